/*
 * Finds, reads, edits and stores values in pugixml trees, and loads and saves plugin files. A path
 * that ElementPath can parse as a plain element path is walked directly; any other path goes to
 * XPath, whose compiled queries are cached by their text. Getters return trimmed text, and a
 * missing node gives empty text, false or 0; setters store text in the form
 * XMLWriter::StorableUtf8 gives. Loading reads a file no larger than iMaxPluginFileSize and tries
 * the armoured form before the plain one, telling the caller which form worked, so that a plain
 * plugin can then be rewritten armoured with ArmourPlainFile. Saving armours the tree, checks the
 * same size cap and writes the bytes through modUtilities.
 */
#include "modXMLUtilities.h"

#include "ElementPath.h"
#include "PluginDocument.h"
#include "PluginFileFormat.h"
#include "Windows1252.h"
#include "XMLWriter.h"
#include "modDebug.h"
#include "modUtilities.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using modDebug::WriteDebugLog;

namespace modXMLUtilities {

namespace {

std::string toUtf8(const QString& sText)
{
    // QString::toStdString gives UTF-8, the form the char-based pugixml calls below are given.
    return sText.toStdString();
}

// A value as the DOM stores it.
QByteArray storable(const QString& sText)
{
    return XMLWriter::StorableUtf8(sText);
}

QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

QLatin1StringView trueFalse(bool bFlag)
{
    return bFlag ? QLatin1StringView("True") : QLatin1StringView("False");
}

// The compiled form of a path; null for a path that does not compile. The program uses a small,
// fixed set of paths, so each is compiled once and kept; the cache is emptied should it ever grow
// past that (paths built from input). The engine runs on one thread, and so does this cache.
const pugi::xpath_query* compiled(QAnyStringView sPath)
{
    // Once the cache holds this many paths, every compiled query is discarded at once, not only
    // the oldest.
    constexpr size_t kMaxPaths = 512;
    static std::unordered_map<QString, std::unique_ptr<pugi::xpath_query>> cache;
    QString sKey = sPath.toString();
    auto found = cache.find(sKey);
    if (found != cache.end())
        return found->second.get();
    // Clearing destroys every query handed out before, so a returned pointer may be used only
    // until the next call; each caller here uses it at once.
    if (cache.size() >= kMaxPaths)
        cache.clear();
    std::unique_ptr<pugi::xpath_query> query;
    // A path that does not compile throws; the null query is still cached, so the failure is
    // remembered and the path is not compiled again.
    try {
        query = std::make_unique<pugi::xpath_query>(toUtf8(sKey).c_str());
    } catch (const pugi::xpath_exception&) {
    }
    return cache.emplace(std::move(sKey), std::move(query)).first->second.get();
}

// Runs the path; an expression that does not compile or is not a node set selects nothing.
pugi::xpath_node_set selectNodesByXPath(const pugi::xml_node& node, QAnyStringView sPath)
{
    if (!node)
        return {};
    const pugi::xpath_query* q = compiled(sPath);
    if (!q)
        return {};
    // A query whose result is not a node set throws at run time, and that counts as selecting
    // nothing.
    try {
        return node.select_nodes(*q);
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

pugi::xpath_node selectNodeByXPath(const pugi::xml_node& node, QAnyStringView sPath, int iIndex)
{
    if (!node || iIndex < 0)
        return {};
    // Index 0 asks pugixml for a single node, so the whole set is never built.
    if (iIndex == 0) {
        const pugi::xpath_query* q = compiled(sPath);
        if (!q)
            return {};
        try {
            return node.select_node(*q);
        } catch (const pugi::xpath_exception&) {
            return {};
        }
    }
    // Any other index builds the whole set; with three matches, index 2 gives the last and index 3
    // gives the null node.
    const pugi::xpath_node_set nodes = selectNodesByXPath(node, sPath);
    return static_cast<size_t>(iIndex) < nodes.size() ? nodes[static_cast<size_t>(iIndex)] : pugi::xpath_node();
}

// The iIndex-th node the path selects: walked for a plain element path, else by XPath.
pugi::xpath_node selectNode(const pugi::xml_node& node, QAnyStringView sPath, int iIndex)
{
    ElementPath path;
    // A path ElementPath cannot parse goes to XPath, which checks the node and the index itself.
    if (!path.Parse(sPath))
        return selectNodeByXPath(node, sPath, iIndex);
    if (!node || iIndex < 0)
        return {};
    if (iIndex == 0) {
        const pugi::xml_node first = path.First(node);
        return first ? pugi::xpath_node(first) : pugi::xpath_node();
    }
    pugi::xml_node found;
    int iSeen = 0;
    // The first iIndex elements are passed over, the next is kept and the lambda answers false;
    // for iIndex 2, the elements counted as 0 and 1 are skipped and the third is returned.
    path.ForEach(node, [&](const pugi::xml_node& element) {
        if (iSeen++ < iIndex)
            return true;
        found = element;
        return false;
    });
    return found ? pugi::xpath_node(found) : pugi::xpath_node();
}

// Calls the attribute name's UTF-8 form with f, without allocating for a short ASCII name.
template <class F>
decltype(auto) withName(const QString& sName, F&& f)
{
    char buffer[64];
    const qsizetype iSize = sName.size();
    // At most 63 characters fit, leaving room for the terminating zero.
    if (iSize < static_cast<qsizetype>(sizeof buffer)) {
        const QChar* p = sName.constData();
        bool bAscii = true;
        for (qsizetype i = 0; i < iSize && bAscii; ++i) {
            const char16_t c = p[i].unicode();
            // A zero character would end the C string early, and a non-ASCII one needs more than
            // one UTF-8 byte, so either of them sends the name to the converting path.
            bAscii = c != 0 && c < 0x80;
            buffer[i] = static_cast<char>(c);
        }
        if (bAscii) {
            buffer[iSize] = '\0';
            return f(static_cast<const char*>(buffer));
        }
    }
    // The temporary string lives until the end of this statement, so its pointer stays valid while
    // f runs.
    return f(toUtf8(sName).c_str());
}

// All text and CDATA below the node, in document order.
std::string innerText(const pugi::xml_node& node)
{
    // A text or CDATA node given directly yields its own value.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return node.value();
    std::string text;
    // A depth-first walk that uses parent links instead of recursion, so deep trees cannot exhaust
    // the stack.
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata)
            text += current.value();
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        // Climbs until it reaches an ancestor that has a next sibling, stopping at the starting
        // node so that its own siblings are never visited.
        while (current && current != node && !current.next_sibling())
            current = current.parent();
        if (!current || current == node)
            break;
        current = current.next_sibling();
    }
    return text;
}

} // namespace

int CountXMLNodes(const pugi::xml_node& node, QAnyStringView sPath)
{
    ElementPath path;
    if (!path.Parse(sPath))
        return static_cast<int>(selectNodesByXPath(node, sPath).size());
    int iCount = 0;
    path.ForEach(node, [&iCount](const pugi::xml_node&) {
        ++iCount;
        return true;
    });
    return iCount;
}

std::vector<pugi::xml_node> SelectXMLNodes(const pugi::xml_node& node, QAnyStringView sPath)
{
    std::vector<pugi::xml_node> elements;
    ElementPath path;
    if (path.Parse(sPath)) {
        path.ForEach(node, [&elements](const pugi::xml_node& element) {
            elements.push_back(element);
            return true;
        });
        return elements;
    }
    // An attribute selected by XPath carries no node, so it is dropped here; only node results are
    // returned.
    for (const pugi::xpath_node& selected : selectNodesByXPath(node, sPath)) {
        if (selected.node())
            elements.push_back(selected.node());
    }
    return elements;
}

pugi::xml_node SelectXMLNode(const pugi::xml_node& node, QAnyStringView sPath, int iIndex)
{
    // An attribute match gives the null node.
    return selectNode(node, sPath, iIndex).node();
}

bool IsPlainElementPath(QAnyStringView sPath)
{
    ElementPath path;
    return path.Parse(sPath);
}

QString GetXMLValue(const pugi::xml_node& node, QAnyStringView sPath, const QString& sAttribute, int iIndex)
{
    const pugi::xpath_node selected = selectNode(node, sPath, iIndex);
    // When the path itself selects an attribute, that attribute's value is returned; asking for a
    // named attribute of an attribute gives empty text.
    if (selected.attribute())
        return sAttribute.isEmpty() ? fromUtf8(selected.attribute().value()).trimmed() : QString();
    const pugi::xml_node element = selected.node();
    if (!element)
        return {};
    if (sAttribute.isEmpty())
        return QString::fromStdString(innerText(element)).trimmed();
    const pugi::xml_attribute attribute =
        withName(sAttribute, [&element](const char* sName) { return element.attribute(sName); });
    return attribute ? fromUtf8(attribute.value()).trimmed() : QString();
}

bool GetXMLBoolean(const pugi::xml_node& node, QAnyStringView sPath, const QString& sAttribute, int iIndex)
{
    return IsTrue(GetXMLValue(node, sPath, sAttribute, iIndex));
}

bool IsTrue(const QString& sText)
{
    // Only "true" in any letter case, with surrounding blanks ignored, counts; "1", "yes" and
    // empty text all give false.
    return sText.trimmed().compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
}

double GetXMLNumber(const pugi::xml_node& node, QAnyStringView sPath, const QString& sAttribute, int iIndex)
{
    // Missing text gives 0 through LeadingNumber.
    return LeadingNumber(GetXMLValue(node, sPath, sAttribute, iIndex));
}

bool SetXMLValue(const pugi::xml_node& node, QAnyStringView sPath, const QString& sText, const QString& sAttribute,
                 int iIndex)
{
    pugi::xml_node element = selectNode(node, sPath, iIndex).node();
    // Only an element can take text or attributes; an attribute or text selection, which has no
    // element node, gives false.
    if (!element || element.type() != pugi::node_element)
        return false;
    const QByteArray text = storable(sText);
    // Only an attribute that already exists is set; a missing one gives false and is not created,
    // unlike in SetNodeAttribute.
    if (!sAttribute.isEmpty()) {
        pugi::xml_attribute attribute = element.attribute(toUtf8(sAttribute).c_str());
        return attribute && attribute.set_value(text.constData());
    }
    // Every child is removed, child elements included, so the element ends up holding one text
    // node.
    while (element.first_child())
        element.remove_child(element.first_child());
    return element.append_child(pugi::node_pcdata).set_value(text.constData());
}

bool SetXMLBoolean(const pugi::xml_node& node, QAnyStringView sPath, bool bFlag, const QString& sAttribute, int iIndex)
{
    // Writes lowercase words, which IsTrue reads back; the capitalised trueFalse form is used only
    // in log lines.
    return SetXMLValue(node, sPath, bFlag ? QStringLiteral("true") : QStringLiteral("false"), sAttribute, iIndex);
}

pugi::xml_node GetOrCreateChild(pugi::xml_node parent, const QString& sName)
{
    const std::string name = toUtf8(sName);
    pugi::xml_node child = parent.child(name.c_str());
    // A missing child is appended after the parent's existing children.
    return child ? child : parent.append_child(name.c_str());
}

void SetNodeText(pugi::xml_node element, const QString& sText)
{
    while (element.first_child())
        element.remove_child(element.first_child());
    element.append_child(pugi::node_pcdata).set_value(storable(sText).constData());
}

void SetNodeAttribute(pugi::xml_node element, const QString& sName, const QString& sValue)
{
    const std::string name = toUtf8(sName);
    pugi::xml_attribute attribute = element.attribute(name.c_str());
    // A missing attribute is created, and it becomes the element's last attribute.
    if (!attribute)
        attribute = element.append_attribute(name.c_str());
    attribute.set_value(storable(sValue).constData());
}

pugi::xml_node ReplaceWithCDATAElement(pugi::xml_node element, const QString& sText)
{
    pugi::xml_node parent = element.parent();
    // The new element carries only the old one's name, with none of its attributes or children,
    // and stands where the old one stood; the old handle must not be used once this returns.
    pugi::xml_node fresh = parent.insert_child_before(element.name(), element);
    fresh.append_child(pugi::node_cdata).set_value(storable(sText).constData());
    parent.remove_child(element);
    return fresh;
}

QString NodeText(const pugi::xml_node& element)
{
    return element ? QString::fromStdString(innerText(element)).trimmed() : QString();
}

std::unique_ptr<pugi::xml_document> LoadXMLFromNode(const pugi::xml_node& node, QAnyStringView sPath, int iIndex)
{
    // The result is never null: when nothing matches, or the match is not an element, the document
    // is empty.
    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_node selected = selectNode(node, sPath, iIndex).node();
    if (selected && selected.type() == pugi::node_element)
        document->append_copy(selected);
    return document;
}

QString EscapeXML(const QString& sText)
{
    QString sEscaped = sText;
    // The ampersand is replaced first so that the entities added by the later replacements are not
    // escaped again; "<" becomes "&lt;", not "&amp;lt;".
    sEscaped.replace(QLatin1Char('&'), QLatin1StringView("&amp;"));
    sEscaped.replace(QLatin1Char('<'), QLatin1StringView("&lt;"));
    sEscaped.replace(QLatin1Char('>'), QLatin1StringView("&gt;"));
    sEscaped.replace(QLatin1Char('"'), QLatin1StringView("&quot;"));
    return sEscaped;
}

namespace {

// Whether the text holds "<![CDATA[" or "]]>". One pass: eight characters at a time are tested
// for a '!' or a ']' with vector instructions, and only where one stands is a marker looked for.
// Most pages hold neither marker and few of those characters.
bool containsCDATAMarker(QStringView text)
{
    const char16_t* pText = text.utf16();
    const qsizetype iSize = text.size();
    const auto markerAt = [&](qsizetype i) {
        // A '!' belongs to a start marker only when a '<' stands right before it, so the test
        // begins one character earlier.
        if (pText[i] == u'!')
            return i > 0 && text.sliced(i - 1).startsWith(QStringView(u"<![CDATA["));
        return pText[i] == u']' && text.sliced(i).startsWith(QStringView(u"]]>"));
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i bang = _mm_set1_epi16(u'!');
    const __m128i bracket = _mm_set1_epi16(u']');
    // Each step compares eight UTF-16 units at once; a zero mask means the block holds neither
    // character and is skipped.
    for (; i + 8 <= iSize; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(chars, bang), _mm_cmpeq_epi16(chars, bracket));
        if (_mm_movemask_epi8(hits) == 0)
            continue;
        // The marker test may read past the block, so a marker that spans two blocks is still
        // found.
        for (qsizetype j = i; j < i + 8; ++j) {
            if (markerAt(j))
                return true;
        }
    }
#endif
    // Checks the last few characters, fewer than eight, or the whole text when SSE2 is not
    // available.
    for (; i < iSize; ++i) {
        if (markerAt(i))
            return true;
    }
    return false;
}

} // namespace

QString RemoveCDATAMarkers(const QString& sText)
{
    if (!containsCDATAMarker(sText))
        return sText;
    QString sClean = sText;
    // Start and end markers are removed on their own, not as pairs, and the text between them
    // stays; "<![CDATA[a]]>" becomes "a".
    sClean.remove(QLatin1StringView("<![CDATA["));
    sClean.remove(QLatin1StringView("]]>"));
    return sClean;
}

double LeadingNumber(QStringView sText)
{
    // The characters that can belong to a number, up to the first that cannot; blanks, tabs and
    // line feeds are skipped wherever they stand.
    std::string ascii;
    ascii.reserve(static_cast<size_t>(std::min<qsizetype>(sText.size(), 64)));
    for (const QChar ch : sText) {
        const char16_t c = ch.unicode();
        // Skipping blanks lets "1 000" read as 1000.
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        const bool bNumberChar = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' ||
                                 c == u'E' || c == u'd' || c == u'D';
        // Reading stops at the first character that cannot be part of a number, so "12px" gives
        // 12.
        if (!bNumberChar)
            break;
        // A D exponent becomes e, so "1.5D3" reads as 1500.
        ascii.push_back(c == u'D' || c == u'd' ? 'e' : static_cast<char>(c));
    }
    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits].
    size_t i = 0;
    const size_t n = ascii.size();
    if (i < n && (ascii[i] == '+' || ascii[i] == '-'))
        ++i;
    const size_t mantissaStart = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(ascii[i])))
        ++i;
    if (i < n && ascii[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(ascii[i])))
            ++i;
    }
    // With no digits at all, as in "", "-" or ".", the result is 0.
    if (i == mantissaStart || (i == mantissaStart + 1 && ascii[mantissaStart] == '.'))
        return 0;
    size_t end = i;
    // An exponent counts only when digits follow it, so "2e" and "2e+" both give 2.
    if (i < n && (ascii[i] == 'e' || ascii[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (ascii[j] == '+' || ascii[j] == '-'))
            ++j;
        const size_t digits = j;
        while (j < n && std::isdigit(static_cast<unsigned char>(ascii[j])))
            ++j;
        if (j > digits)
            end = j;
    }
    const char* first = ascii.data();
    // std::from_chars does not accept a leading plus sign, so it is skipped.
    if (*first == '+')
        ++first;
    double value = 0;
    // The result code is ignored: on an out-of-range value such as "1e999", from_chars leaves the
    // value unchanged, so the result is 0.
    std::from_chars(first, ascii.data() + end, value);
    return value;
}

bool LoadXMLText(pugi::xml_document& document, const QString& sText)
{
    return PluginFileFormat::ParseUtf8(document, sText.toUtf8());
}

QString GetXML(const pugi::xml_node& node)
{
    QByteArray text;
    PluginFileFormat::Serialise(node, XMLWriter::Charset::Utf8, text);
    return QString::fromUtf8(text);
}

bool LoadXMLFromFile(pugi::xml_document& document, const QString& sFileName, FileForm* pForm)
{
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: File ") + sFileName);
    QByteArray bytes;
    const modUtilities::FileRead read = modUtilities::ReadFileBytes(sFileName, iMaxPluginFileSize, bytes);
    // Only an oversized file stops here; a read that failed otherwise goes on with the bytes it
    // gave.
    if (read == modUtilities::FileRead::TooLarge) {
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data [larger than a plugin file may be: not read]"));
        // The document is emptied so that the caller never sees a tree left over from an earlier
        // load.
        document.reset();
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Finished loading ") + sFileName +
                      QLatin1StringView(" (Success: False)"));
        return false;
    }
    if constexpr (modDebug::bDiagnostics)
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data ") + PluginFileFormat::DescribeContent(bytes));

    // The armoured form is tried first; a file that does not load that way is parsed as plain XML.
    bool bLoaded = PluginFileFormat::LoadArmoured(document, bytes);
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Load1 ") + trueFalse(bLoaded));
    FileForm form = FileForm::Armoured;
    if (bLoaded) {
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Loaded - CrOp successful"));
    } else {
        // The file is only read: its owner rewrites a plain plugin armoured (ArmourPlainFile).
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Not loaded - CrOp failed / resaving"));
        bLoaded = PluginFileFormat::LoadPlain(document, bytes);
        // The form is reported as plain even when the plain load fails too; the return value says
        // whether anything loaded.
        form = FileForm::Plain;
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Reloaded ") + sFileName);
        if constexpr (modDebug::bDiagnostics)
            WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data is now: ") +
                          PluginDocument::GetXMLWithoutCredentials(document));
    }
    if (pForm)
        *pForm = form;
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Finished loading ") + sFileName +
                  QLatin1StringView(" (Success: ") + trueFalse(bLoaded) + QLatin1Char(')'));
    return bLoaded;
}

bool ArmourPlainFile(const pugi::xml_node& document, const QString& sFileName)
{
    // Only a plugin is rewritten: the folders are tried file by file, and a file that is not a
    // plugin is not ours to change.
    if (!PluginDocument::IsValidPlugin(document) || !SaveXML(document, sFileName))
        return false;
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Saved ") + sFileName);
    return true;
}

bool SaveXML(const pugi::xml_node& document, const QString& sFileName, QString* psError)
{
    WriteDebugLog(QLatin1StringView("SaveXML: File ") + sFileName);
    if constexpr (modDebug::bDiagnostics)
        WriteDebugLog(QLatin1StringView("SaveXML: Data ") + PluginDocument::GetXMLWithoutCredentials(document));
    // Logs the reason, passes it to the caller when asked, and gives false, so each check below
    // ends in a single return.
    const auto failed = [&sFileName, psError](const QString& sReason) {
        WriteDebugLog(QLatin1StringView("SaveXML: ") + sFileName + QLatin1StringView(": ") + sReason);
        if (psError)
            *psError = sReason;
        return false;
    };
    QByteArray bytes;
    if (!PluginFileFormat::Armour(document, bytes))
        return failed(QStringLiteral("a name holds a character the file cannot store"));
    if constexpr (modDebug::bDiagnostics)
        WriteDebugLog(QLatin1StringView("SaveXML: After making unusable ") + PluginFileFormat::DescribeContent(bytes));
    // The check is made on the armoured bytes, under the same cap LoadXMLFromFile reads with, so a
    // saved file is never refused for its size when read back.
    if (bytes.size() > iMaxPluginFileSize)
        return failed(QStringLiteral("larger than a plugin file may be"));
    QString sError;
    // By WriteFileBytes's rule, a failed write leaves the existing file unchanged.
    if (!modUtilities::WriteFileBytes(sFileName, bytes, &sError))
        return failed(sError);
    WriteDebugLog(QLatin1StringView("SaveXML: Saved ") + sFileName);
    return true;
}

bool ReadXMLFromFile(pugi::xml_document& document, const QString& sFileName, QString* psText)
{
    QByteArray bytes;
    // Unlike LoadXMLFromFile, any unsuccessful read, including a merely failed one, empties the
    // document and stops, with nothing logged.
    if (modUtilities::ReadFileBytes(sFileName, iMaxPluginFileSize, bytes) != modUtilities::FileRead::Read) {
        document.reset();
        return false;
    }
    QByteArray text;
    if (PluginFileFormat::LoadArmoured(document, bytes, &text)) {
        // For an armoured file, the text is what the armour held, decoded from Windows-1252; for a
        // plain one it is the loaded tree written out again as UTF-8 XML.
        if (psText)
            *psText = Windows1252::Decode(text);
        return true;
    }
    // When neither form loads, psText is left as it was.
    if (!PluginFileFormat::LoadPlain(document, bytes))
        return false;
    if (psText)
        *psText = GetXML(document);
    return true;
}

} // namespace modXMLUtilities
