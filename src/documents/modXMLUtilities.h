#pragma once

// Path-based access to plugin documents over pugixml's DOM, and loading and saving plugin files.
//
// Reads never fail: a path that selects nothing, an index past the end or a missing attribute give
// the empty text, false or 0. Paths are XPath location paths of plain element names
// ("//kestro/plugin/url/parameter", "//data/dataStart", or a bare child name from a context node).
// Such paths are walked over the DOM directly; any other XPath expression goes to pugixml's engine
// and gives the same answers, more slowly.

#include <QAnyStringView>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <vector>

namespace modXMLUtilities {

// No real plugin file comes near this size. A larger file is not a plugin: it is neither read nor
// changed, and no save writes one.
inline constexpr qint64 iMaxPluginFileSize = 16 * 1024 * 1024;

// Number of nodes the path selects; 0 for a path that does not compile.
int CountXMLNodes(const pugi::xml_node& node, QAnyStringView sPath);
// The elements the path selects, in the order XPath selection gives them (document order unless
// elements of the same name nest); nodes only: a selected attribute is left out.
std::vector<pugi::xml_node> SelectXMLNodes(const pugi::xml_node& node, QAnyStringView sPath);
// The iIndex-th element the path selects; null when there is none.
pugi::xml_node SelectXMLNode(const pugi::xml_node& node, QAnyStringView sPath, int iIndex = 0);
// Whether the path is walked over the DOM directly: "//a/b", "/a/b", "a/b" or
// "descendant-or-self::a/b", with ASCII names (a letter or '_', then letters, digits, '_', '-', '.').
bool IsPlainElementPath(QAnyStringView sPath);

// The selected element's text (all text and CDATA descendants joined) or, with an attribute name,
// the attribute's value; leading and trailing whitespace removed. Index 0 is the first node.
QString GetXMLValue(const pugi::xml_node& node, QAnyStringView sPath, const QString& sAttribute = {}, int iIndex = 0);
bool GetXMLBoolean(const pugi::xml_node& node, QAnyStringView sPath, const QString& sAttribute = {}, int iIndex = 0);
// The Boolean rule of documents: true only when the text, trimmed and lower-cased, is "true".
bool IsTrue(const QString& sText);
double GetXMLNumber(const pugi::xml_node& node, QAnyStringView sPath, const QString& sAttribute = {}, int iIndex = 0);

// Replaces the selected element's whole content by one text node, or the value of an existing
// attribute. Creates nothing: returns false when the element or the attribute is missing.
// Every setter stores a NUL or a lone surrogate as U+FFFD (the DOM holds neither), so a value is
// never cut short. Saving keeps every other character (see XMLWriter).
bool SetXMLValue(const pugi::xml_node& node, QAnyStringView sPath, const QString& sText, const QString& sAttribute = {},
                 int iIndex = 0);
bool SetXMLBoolean(const pugi::xml_node& node, QAnyStringView sPath, bool bFlag, const QString& sAttribute = {},
                   int iIndex = 0);

// Element-level changes for code that holds the node already (the plugin run, the answers).
// The first child element of that name, appended as the last child when there is none.
pugi::xml_node GetOrCreateChild(pugi::xml_node parent, const QString& sName);
// The element's whole content replaced by one text node.
void SetNodeText(pugi::xml_node element, const QString& sText);
// The attribute's value, the attribute created when missing.
void SetNodeAttribute(pugi::xml_node element, const QString& sName, const QString& sValue);
// Replaces the element by a new element of the same name holding the text in one CDATA section,
// at the same place; gives the new element.
pugi::xml_node ReplaceWithCDATAElement(pugi::xml_node element, const QString& sText);
// The element's text as GetXMLValue reads it.
QString NodeText(const pugi::xml_node& element);

// A new document whose root is a copy of the selected node, so that absolute paths address the
// copy alone; an empty document when nothing is selected.
std::unique_ptr<pugi::xml_document> LoadXMLFromNode(const pugi::xml_node& node, QAnyStringView sPath, int iIndex = 0);

// & first, then <, > and the double quote; the apostrophe stays.
QString EscapeXML(const QString& sText);
// Every "<![CDATA[" removed, then every "]]>".
QString RemoveCDATAMarkers(const QString& sText);

// The numeric reading used for every number in documents and pages: blanks, tabs and line feeds
// removed, then the longest decimal prefix (sign, digits, period, exponent with E or D); 0 without one.
double LeadingNumber(QStringView sText);

// Parses XML text into the document (replacing what it held). Whitespace-only text is not kept,
// nor is anything outside the root element (text, CDATA, comments); a document type declaration
// is refused.
bool LoadXMLText(pugi::xml_document& document, const QString& sText);
// The serialisation of a document (declaration line, CR LF, the tree without layout) or of one node.
QString GetXML(const pugi::xml_node& node);

// The form a plugin file was found in.
enum class FileForm { Armoured, Plain };

// Loads a plugin file: armoured, or plain XML. Only reads: a plain file stays as it is (its owner
// may then rewrite it armoured, see ArmourPlainFile); pForm, when given, is told which form the
// file had.
bool LoadXMLFromFile(pugi::xml_document& document, const QString& sFileName, FileForm* pForm = nullptr);
// The step the owner of a plain plugin file takes after loading it: writes the loaded document to
// the file armoured, when it is a valid plugin. Any other file is left byte for byte as it was.
// False when nothing was written (not a plugin, or SaveXML failed: too large once armoured, a name
// Windows-1252 lacks, a failed write); the file then stays as it was.
bool ArmourPlainFile(const pugi::xml_node& document, const QString& sFileName);
// Writes the armoured document to the file through a new file that replaces the old one. Returns
// false, and leaves the old file whole, when that fails (a full disk among the reasons), when the
// file would be larger than iMaxPluginFileSize, or when a name in the document cannot be stored in
// Windows-1252; psError, when given, then says why.
bool SaveXML(const pugi::xml_node& document, const QString& sFileName, QString* psError = nullptr);

// Reads a plugin file, armoured or plain, without ever changing it. With psText, also gives the
// plain XML text: the armour's content as stored, or the plain file's serialisation.
bool ReadXMLFromFile(pugi::xml_document& document, const QString& sFileName, QString* psText = nullptr);

} // namespace modXMLUtilities
