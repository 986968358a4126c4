#include "modXMLUtilities.h"

#include "CrOps.h"
#include "Windows1252.h"
#include "modDebug.h"
#include "modUtilities.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cctype>
#include <charconv>
#include <memory>
#include <string>
#include <unordered_map>

using modDebug::WriteDebugLog;

namespace modXMLUtilities {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype;
constexpr QLatin1StringView kDeclaration{"<?xml version=\"1.0\"?>\r\n"};

std::string toUtf8(const QString& sText)
{
    return sText.toStdString();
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
// past that (paths built from input).
const pugi::xpath_query* compiled(const QString& sPath)
{
    constexpr size_t kMaxPaths = 512;
    static std::unordered_map<QString, std::unique_ptr<pugi::xpath_query>> cache;
    auto found = cache.find(sPath);
    if (found != cache.end())
        return found->second.get();
    if (cache.size() >= kMaxPaths)
        cache.clear();
    std::unique_ptr<pugi::xpath_query> query;
    try {
        query = std::make_unique<pugi::xpath_query>(toUtf8(sPath).c_str());
    } catch (const pugi::xpath_exception&) {
    }
    return cache.emplace(sPath, std::move(query)).first->second.get();
}

// Runs the path; an expression that does not compile or is not a node set selects nothing.
pugi::xpath_node_set selectNodes(const pugi::xml_node& node, const QString& sPath)
{
    if (!node)
        return {};
    const pugi::xpath_query* q = compiled(sPath);
    if (!q)
        return {};
    try {
        return node.select_nodes(*q);
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

pugi::xpath_node selectNode(const pugi::xml_node& node, const QString& sPath, int iIndex)
{
    if (!node || iIndex < 0)
        return {};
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
    const pugi::xpath_node_set nodes = selectNodes(node, sPath);
    return static_cast<size_t>(iIndex) < nodes.size() ? nodes[static_cast<size_t>(iIndex)] : pugi::xpath_node();
}

// All text and CDATA below the node, in document order.
std::string innerText(const pugi::xml_node& node)
{
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return node.value();
    std::string text;
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata)
            text += current.value();
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current && current != node && !current.next_sibling())
            current = current.parent();
        if (!current || current == node)
            break;
        current = current.next_sibling();
    }
    return text;
}

struct StringWriter final : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The encoding a plain XML file declares in its first line, lower-cased; empty when none.
QByteArray declaredEncoding(const QByteArray& bytes)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*?\sencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(bytes.left(512)));
    return match.hasMatch() ? match.captured(1).toLower().toLatin1() : QByteArray();
}

// The text of a plain XML file: by its byte order mark, else its declared encoding, else UTF-8.
// Returns false for an encoding the program does not read.
bool decodeXMLFile(const QByteArray& bytes, QString& sText)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        sText = QString::fromUtf8(bytes.sliced(3));
        return true;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool bLittle = bytes.startsWith("\xFF\xFE");
        QStringDecoder decoder(bLittle ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        sText = decoder(bytes.sliced(2));
        return !decoder.hasError();
    }
    const QByteArray encoding = declaredEncoding(bytes);
    if (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8") {
        sText = QString::fromUtf8(bytes);
        return true;
    }
    static const QList<QByteArray> singleByte = {"windows-1252", "cp1252",   "iso-8859-1", "iso8859-1",
                                                 "latin1",       "latin-1",  "us-ascii",   "ascii",
                                                 "iso_8859-1",   "x-cp1252", "l1"};
    if (singleByte.contains(encoding)) {
        sText = Windows1252::Decode(bytes);
        return true;
    }
    return false;
}

// Whether the document still parses once its text went through Windows-1252, as the armour stores it.
bool survivesWindows1252(const pugi::xml_document& document)
{
    pugi::xml_document copy;
    return LoadXMLText(copy, Windows1252::Decode(Windows1252::Encode(GetXML(document))));
}

} // namespace

int CountXMLNodes(const pugi::xml_node& node, const QString& sPath)
{
    return static_cast<int>(selectNodes(node, sPath).size());
}

QString GetXMLValue(const pugi::xml_node& node, const QString& sPath, const QString& sAttribute, int iIndex)
{
    const pugi::xpath_node selected = selectNode(node, sPath, iIndex);
    if (selected.attribute())
        return sAttribute.isEmpty() ? fromUtf8(selected.attribute().value()).trimmed() : QString();
    const pugi::xml_node element = selected.node();
    if (!element)
        return {};
    if (sAttribute.isEmpty())
        return QString::fromStdString(innerText(element)).trimmed();
    const pugi::xml_attribute attribute = element.attribute(toUtf8(sAttribute).c_str());
    return attribute ? fromUtf8(attribute.value()).trimmed() : QString();
}

bool GetXMLBoolean(const pugi::xml_node& node, const QString& sPath, const QString& sAttribute, int iIndex)
{
    return GetXMLValue(node, sPath, sAttribute, iIndex).compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
}

double GetXMLNumber(const pugi::xml_node& node, const QString& sPath, const QString& sAttribute, int iIndex)
{
    return LeadingNumber(GetXMLValue(node, sPath, sAttribute, iIndex));
}

bool SetXMLValue(const pugi::xml_node& node, const QString& sPath, const QString& sText, const QString& sAttribute,
                 int iIndex)
{
    pugi::xml_node element = selectNode(node, sPath, iIndex).node();
    if (!element || element.type() != pugi::node_element)
        return false;
    const std::string text = toUtf8(sText);
    if (!sAttribute.isEmpty()) {
        pugi::xml_attribute attribute = element.attribute(toUtf8(sAttribute).c_str());
        return attribute && attribute.set_value(text.c_str());
    }
    while (element.first_child())
        element.remove_child(element.first_child());
    return element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

bool SetXMLBoolean(const pugi::xml_node& node, const QString& sPath, bool bFlag, const QString& sAttribute, int iIndex)
{
    return SetXMLValue(node, sPath, bFlag ? QStringLiteral("true") : QStringLiteral("false"), sAttribute, iIndex);
}

pugi::xml_node GetOrCreateChild(pugi::xml_node parent, const QString& sName)
{
    const std::string name = toUtf8(sName);
    pugi::xml_node child = parent.child(name.c_str());
    return child ? child : parent.append_child(name.c_str());
}

void SetNodeText(pugi::xml_node element, const QString& sText)
{
    while (element.first_child())
        element.remove_child(element.first_child());
    element.append_child(pugi::node_pcdata).set_value(toUtf8(sText).c_str());
}

void SetNodeAttribute(pugi::xml_node element, const QString& sName, const QString& sValue)
{
    const std::string name = toUtf8(sName);
    pugi::xml_attribute attribute = element.attribute(name.c_str());
    if (!attribute)
        attribute = element.append_attribute(name.c_str());
    attribute.set_value(toUtf8(sValue).c_str());
}

pugi::xml_node ReplaceWithCDATAElement(pugi::xml_node element, const QString& sText)
{
    pugi::xml_node parent = element.parent();
    pugi::xml_node fresh = parent.insert_child_before(element.name(), element);
    fresh.append_child(pugi::node_cdata).set_value(toUtf8(sText).c_str());
    parent.remove_child(element);
    return fresh;
}

QString NodeText(const pugi::xml_node& element)
{
    return element ? QString::fromStdString(innerText(element)).trimmed() : QString();
}

std::unique_ptr<pugi::xml_document> LoadXMLFromNode(const pugi::xml_node& node, const QString& sPath, int iIndex)
{
    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_node selected = selectNode(node, sPath, iIndex).node();
    if (selected && selected.type() == pugi::node_element)
        document->append_copy(selected);
    return document;
}

QString EscapeXML(const QString& sText)
{
    QString sEscaped = sText;
    sEscaped.replace(QLatin1Char('&'), QLatin1StringView("&amp;"));
    sEscaped.replace(QLatin1Char('<'), QLatin1StringView("&lt;"));
    sEscaped.replace(QLatin1Char('>'), QLatin1StringView("&gt;"));
    sEscaped.replace(QLatin1Char('"'), QLatin1StringView("&quot;"));
    return sEscaped;
}

QString RemoveCDATAMarkers(const QString& sText)
{
    // Most texts hold no marker: the single-character searches are quick to tell.
    const QStringView text(sText);
    const bool bOpen = text.contains(u'!') && text.contains(QStringView(u"<![CDATA["));
    const bool bClose = text.contains(u']') && text.contains(QStringView(u"]]>"));
    if (!bOpen && !bClose)
        return sText;
    QString sClean = sText;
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
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        const bool bNumberChar = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' ||
                                 c == u'E' || c == u'd' || c == u'D';
        if (!bNumberChar)
            break;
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
    if (i == mantissaStart || (i == mantissaStart + 1 && ascii[mantissaStart] == '.'))
        return 0;
    size_t end = i;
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
    if (*first == '+')
        ++first;
    double value = 0;
    std::from_chars(first, ascii.data() + end, value);
    return value;
}

bool LoadXMLText(pugi::xml_document& document, const QString& sText)
{
    const QByteArray utf8 = sText.toUtf8();
    const pugi::xml_parse_result result =
        document.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        document.reset();
        return false;
    }
    // One root element and no document type declaration: a DTD could declare entities, which
    // plugin documents never need.
    int iElements = 0;
    for (const pugi::xml_node& child : document.children()) {
        if (child.type() == pugi::node_doctype) {
            document.reset();
            return false;
        }
        if (child.type() == pugi::node_element)
            ++iElements;
    }
    if (iElements != 1) {
        document.reset();
        return false;
    }
    return true;
}

bool LoadXMLFile(pugi::xml_document& document, const QString& sFileName)
{
    QFile file(sFileName);
    QString sText;
    if (!file.open(QIODevice::ReadOnly) || !decodeXMLFile(file.readAll(), sText)) {
        document.reset();
        return false;
    }
    return LoadXMLText(document, sText);
}

QString GetXML(const pugi::xml_node& node)
{
    StringWriter writer;
    node.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    const QString sTree = QString::fromStdString(writer.text);
    return node.type() == pugi::node_document ? kDeclaration + sTree : sTree;
}

bool LoadXMLFromFile(pugi::xml_document& document, const QString& sFileName)
{
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: File ") + sFileName);
    QString sText = modUtilities::ReadFile(sFileName);
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data ") + sText);

    bool bLoaded = LoadXMLText(document, ArmourText(sText, true));
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Load1 ") + trueFalse(bLoaded));
    if (bLoaded) {
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Loaded - CrOp successful"));
    } else {
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Not loaded - CrOp failed / resaving"));
        const bool bPlain = LoadXMLFile(document, sFileName);
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Reloaded ") + sFileName);
        if constexpr (modDebug::bDiagnostics)
            WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data is now: ") + GetXML(document));
        if (bPlain) {
            // A plain plugin is rewritten armoured and read back through the armour. The file is
            // left as it is, and the plain document stays loaded, when the file cannot be written
            // or when the armour's character set would break the document (a name outside
            // Windows-1252 becomes "?"), so that the user's file is never replaced by one that
            // does not load.
            if (!survivesWindows1252(document) || !SaveXML(document, sFileName)) {
                bLoaded = true;
            } else {
                WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Saved ") + sFileName);
                WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Attempt to reload"));
                sText = modUtilities::ReadFile(sFileName);
                WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Reloaded data: ") + sText);
                const QString sDecoded = ArmourText(sText, true);
                WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data after CrOp to make usable: ") + sDecoded);
                bLoaded = LoadXMLText(document, sDecoded);
            }
        }
    }
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Finished loading ") + sFileName +
                  QLatin1StringView(" (Success: ") + trueFalse(bLoaded) + QLatin1Char(')'));
    return bLoaded;
}

bool SaveXML(const pugi::xml_node& document, const QString& sFileName)
{
    const QString sXML = GetXML(document);
    WriteDebugLog(QLatin1StringView("SaveXML: File ") + sFileName);
    WriteDebugLog(QLatin1StringView("SaveXML: Data ") + sXML);
    const QString sArmoured = ArmourText(sXML, false);
    WriteDebugLog(QLatin1StringView("SaveXML: After making unusable ") + sArmoured);
    QString sError;
    if (!modUtilities::WriteTextFile(sFileName, sArmoured, &sError)) {
        WriteDebugLog(QLatin1StringView("SaveXML: ") + sFileName + QLatin1StringView(": ") + sError);
        return false;
    }
    WriteDebugLog(QLatin1StringView("SaveXML: Saved ") + sFileName);
    return true;
}

} // namespace modXMLUtilities
