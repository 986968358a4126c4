#include "modXMLUtilities.h"

#include "CrOps.h"
#include "PluginDocument.h"
#include "Windows1252.h"
#include "XMLWriter.h"
#include "modDebug.h"
#include "modUtilities.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using modDebug::WriteDebugLog;

namespace modXMLUtilities {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype;
constexpr QLatin1StringView kDeclaration{"<?xml version=\"1.0\"?>\r\n"};

std::string toUtf8(const QString& sText)
{
    return sText.toStdString();
}

// A value as the DOM stores it.
QByteArray storable(const QString& sText)
{
    return XMLWriter::StorableUtf8(sText);
}

bool g_bReadOnly = false;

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
    constexpr size_t kMaxPaths = 512;
    static std::unordered_map<QString, std::unique_ptr<pugi::xpath_query>> cache;
    QString sKey = sPath.toString();
    auto found = cache.find(sKey);
    if (found != cache.end())
        return found->second.get();
    if (cache.size() >= kMaxPaths)
        cache.clear();
    std::unique_ptr<pugi::xpath_query> query;
    try {
        query = std::make_unique<pugi::xpath_query>(toUtf8(sKey).c_str());
    } catch (const pugi::xpath_exception&) {
    }
    return cache.emplace(std::move(sKey), std::move(query)).first->second.get();
}

// A path of plain element names, walked over the DOM without the XPath engine. It selects what
// XPath selects for these forms, in document order:
//   "//a/b/c"                    a at any depth in the document, then child steps
//   "/a/b"                       child steps from the document node
//   "a/b"                        child steps from the context node
//   "descendant-or-self::a/b"    a as the context node or below it, then child steps
// A name is ASCII: a letter or '_', then letters, digits, '_', '-' and '.'. Any other path (axes,
// predicates, attributes, wildcards, prefixes, spaces, other characters) is left to XPath.
class ElementPath
{
public:
    // Whether the path has one of the forms above; only then may the path be walked.
    bool Parse(QAnyStringView sPath)
    {
        // The path's characters; Latin-1 and UTF-8 bytes past ASCII are refused below, whatever
        // they encode.
        char16_t text[kMaxChars];
        qsizetype iSize = 0;
        const bool bFits = sPath.visit([&](auto view) {
            if (view.size() >= kMaxChars)
                return false;
            iSize = view.size();
            if constexpr (std::is_same_v<decltype(view), QStringView>) {
                std::copy(view.utf16(), view.utf16() + iSize, text);
            } else {
                const auto* pBytes = reinterpret_cast<const unsigned char*>(view.data());
                std::copy(pBytes, pBytes + iSize, text);
            }
            return true;
        });
        if (!bFits)
            return false;
        const auto at = [&text](qsizetype i) { return text[i]; };
        qsizetype i = 0;
        constexpr QLatin1StringView kDescendantOrSelf{"descendant-or-self::"};
        const auto startsWith = [&](QLatin1StringView sPrefix) {
            if (iSize < sPrefix.size())
                return false;
            for (qsizetype j = 0; j < sPrefix.size(); ++j) {
                if (at(j) != static_cast<unsigned char>(sPrefix[j].toLatin1()))
                    return false;
            }
            return true;
        };
        if (startsWith(kDescendantOrSelf)) {
            m_anchor = Anchor::ContextOrBelow;
            i = kDescendantOrSelf.size();
        } else if (startsWith(QLatin1StringView("//"))) {
            m_anchor = Anchor::Anywhere;
            i = 2;
        } else if (startsWith(QLatin1StringView("/"))) {
            m_anchor = Anchor::Document;
            i = 1;
        } else {
            m_anchor = Anchor::Context;
        }
        m_iSteps = 0;
        int iChar = 0;
        while (true) {
            if (m_iSteps == kMaxSteps || i == iSize)
                return false;
            m_steps[m_iSteps++] = m_chars + iChar;
            const char16_t first = at(i);
            if (!isNameStart(first))
                return false;
            while (i < iSize && isNameChar(at(i)))
                m_chars[iChar++] = static_cast<char>(at(i++));
            m_chars[iChar++] = '\0';
            if (i == iSize)
                return true;
            if (at(i) != u'/')
                return false;
            ++i;
        }
    }

    // Calls visit with each selected element, until visit returns false, in the order pugixml's
    // engine gives them: each step applied to the nodes the step before selected, one after the
    // other. The elements that carry the first name come in document order, then, for each, what
    // the later steps select below it. Nested elements of the same name can make that differ from
    // document order ("//a/b" with an a inside the first b).
    template <class Visit>
    void ForEach(const pugi::xml_node& context, Visit&& visit) const
    {
        switch (m_anchor) {
        case Anchor::Context:
            childSteps(context, 0, visit);
            return;
        case Anchor::Document:
            childSteps(context.root(), 0, visit);
            return;
        case Anchor::Anywhere:
            // The document node is no element: every element may carry the first name.
            walk(context.root(), false, [&](const pugi::xml_node& element) {
                return !isElement(element, m_steps[0]) || nextSteps(element, visit);
            });
            return;
        case Anchor::ContextOrBelow:
            walk(context, true, [&](const pugi::xml_node& element) {
                return !isElement(element, m_steps[0]) || nextSteps(element, visit);
            });
            return;
        }
    }

    // The selected element that comes first in document order (what XPath's first node is); null
    // when none.
    pugi::xml_node First(const pugi::xml_node& context) const
    {
        pugi::xml_node found;
        const auto take = [&found](const pugi::xml_node& element) {
            found = element;
            return false;
        };
        switch (m_anchor) {
        case Anchor::Context:
        case Anchor::Document:
            // Child steps alone select in document order.
            ForEach(context, take);
            break;
        case Anchor::Anywhere:
            walk(context.root(), false,
                 [&](const pugi::xml_node& element) { return !ends(element, pugi::xml_node()) || take(element); });
            break;
        case Anchor::ContextOrBelow:
            walk(context, true,
                 [&](const pugi::xml_node& element) { return !ends(element, context) || take(element); });
            break;
        }
        return found;
    }

private:
    enum class Anchor { Anywhere, Document, Context, ContextOrBelow };
    static constexpr int kMaxSteps = 16;
    static constexpr int kMaxChars = 256;

    static bool isNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool isNameChar(char16_t c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }
    static bool isElement(const pugi::xml_node& node, const char* sName)
    {
        if (node.type() != pugi::node_element)
            return false;
        const char* sNodeName = node.name();
        return sNodeName[0] == sName[0] && std::strcmp(sNodeName, sName) == 0;
    }

    // The steps after the first, from an element that carries the first name.
    template <class Visit>
    bool nextSteps(const pugi::xml_node& element, Visit& visit) const
    {
        return m_iSteps == 1 ? visit(element) : childSteps(element, 1, visit);
    }

    template <class Visit>
    bool childSteps(const pugi::xml_node& parent, int iStep, Visit& visit) const
    {
        const bool bLast = iStep + 1 == m_iSteps;
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
            if (!isElement(child, m_steps[iStep]))
                continue;
            if (!(bLast ? visit(child) : childSteps(child, iStep + 1, visit)))
                return false;
        }
        return true;
    }

    // Whether the element ends the steps: its ancestors, nearest first, carry the names before the
    // last step. With a scope, the element that carries the first name must be the scope or lie
    // below it.
    bool ends(pugi::xml_node element, const pugi::xml_node& scope) const
    {
        if (!isElement(element, m_steps[m_iSteps - 1]))
            return false;
        for (int iStep = m_iSteps - 2; iStep >= 0; --iStep) {
            if (scope && element == scope)
                return false;
            element = element.parent();
            if (!isElement(element, m_steps[iStep]))
                return false;
        }
        return true;
    }

    // Calls visit with every node below top (and top itself when asked) in document order, until
    // visit returns false.
    template <class Visit>
    static void walk(const pugi::xml_node& top, bool bWithTop, Visit&& visit)
    {
        if (!top)
            return;
        if (bWithTop && !visit(top))
            return;
        pugi::xml_node current = top.first_child();
        while (current) {
            if (!visit(current))
                return;
            if (const pugi::xml_node child = current.first_child()) {
                current = child;
                continue;
            }
            pugi::xml_node next = current.next_sibling();
            while (!next) {
                current = current.parent();
                if (current == top)
                    return;
                next = current.next_sibling();
            }
            current = next;
        }
    }

    Anchor m_anchor = Anchor::Context;
    const char* m_steps[kMaxSteps] = {};
    int m_iSteps = 0;
    char m_chars[kMaxChars] = {};
};

// Runs the path; an expression that does not compile or is not a node set selects nothing.
pugi::xpath_node_set selectNodesByXPath(const pugi::xml_node& node, QAnyStringView sPath)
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

pugi::xpath_node selectNodeByXPath(const pugi::xml_node& node, QAnyStringView sPath, int iIndex)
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
    const pugi::xpath_node_set nodes = selectNodesByXPath(node, sPath);
    return static_cast<size_t>(iIndex) < nodes.size() ? nodes[static_cast<size_t>(iIndex)] : pugi::xpath_node();
}

// The iIndex-th node the path selects: walked for a plain element path, else by XPath.
pugi::xpath_node selectNode(const pugi::xml_node& node, QAnyStringView sPath, int iIndex)
{
    ElementPath path;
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
    if (iSize < static_cast<qsizetype>(sizeof buffer)) {
        const QChar* p = sName.constData();
        bool bAscii = true;
        for (qsizetype i = 0; i < iSize && bAscii; ++i) {
            const char16_t c = p[i].unicode();
            bAscii = c != 0 && c < 0x80;
            buffer[i] = static_cast<char>(c);
        }
        if (bAscii) {
            buffer[iSize] = '\0';
            return f(static_cast<const char*>(buffer));
        }
    }
    return f(toUtf8(sName).c_str());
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

// Parses UTF-8 XML text into the document: one root element and no document type declaration (a
// DTD could declare entities, which plugin documents never need). Whitespace-only text is not kept,
// and nothing outside the root element is: the document is the root element alone.
bool loadUtf8(pugi::xml_document& document, QByteArrayView utf8)
{
    const pugi::xml_parse_result result =
        document.load_buffer(utf8.data(), static_cast<size_t>(utf8.size()), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        document.reset();
        return false;
    }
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
    // pugixml drops text, comments and processing instructions that stand outside the root element
    // but keeps a CDATA section there. No XML reader takes one there, nothing reads it and no file
    // could store it (a reference the writer puts for a character the file cannot hold would be
    // dropped as text is): it goes as the rest does.
    pugi::xml_node child = document.first_child();
    while (child) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() != pugi::node_element)
            document.remove_child(child);
        child = next;
    }
    return true;
}

// The armour of a file's bytes decoded into the document; the Windows-1252 text when asked.
bool loadArmoured(pugi::xml_document& document, const QByteArray& bytes, QByteArray* pText = nullptr)
{
    // Lines end as ReadFile reads them (a lone CR ends one too).
    const QByteArray text = ArmourBytes(modUtilities::WithCrLfLines(bytes), true);
    if (pText)
        *pText = text;
    return !text.isEmpty() && loadUtf8(document, Windows1252::ToUtf8(text));
}

bool loadPlain(pugi::xml_document& document, const QByteArray& bytes)
{
    QString sText;
    if (!decodeXMLFile(bytes, sText)) {
        document.reset();
        return false;
    }
    return LoadXMLText(document, sText);
}

// What the log shows of a file's content: armoured text is reversible, so only its length.
[[maybe_unused]] QString describeContent(const QByteArray& bytes)
{
    if (bytes.contains(QByteArrayView(CrOps::sBeginMarker.data(), CrOps::sBeginMarker.size())))
        return QLatin1StringView("[armoured plugin text, ") + QString::number(bytes.size()) +
               QLatin1StringView(" characters]");
    return u'[' + QString::number(bytes.size()) + QLatin1StringView(" bytes]");
}

// The armoured form of a document as the file stores it; false when a name cannot be stored.
bool armoured(const pugi::xml_node& document, QByteArray& bytes)
{
    QByteArray text;
    if (document.type() == pugi::node_document)
        text.append(kDeclaration.data(), kDeclaration.size());
    if (!XMLWriter::Write(document, XMLWriter::Charset::Windows1252, text))
        return false;
    bytes = ArmourBytes(text, false);
    return true;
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
    for (const pugi::xpath_node& selected : selectNodesByXPath(node, sPath)) {
        if (selected.node())
            elements.push_back(selected.node());
    }
    return elements;
}

pugi::xml_node SelectXMLNode(const pugi::xml_node& node, QAnyStringView sPath, int iIndex)
{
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
    return sText.trimmed().compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
}

double GetXMLNumber(const pugi::xml_node& node, QAnyStringView sPath, const QString& sAttribute, int iIndex)
{
    return LeadingNumber(GetXMLValue(node, sPath, sAttribute, iIndex));
}

bool SetXMLValue(const pugi::xml_node& node, QAnyStringView sPath, const QString& sText, const QString& sAttribute,
                 int iIndex)
{
    pugi::xml_node element = selectNode(node, sPath, iIndex).node();
    if (!element || element.type() != pugi::node_element)
        return false;
    const QByteArray text = storable(sText);
    if (!sAttribute.isEmpty()) {
        pugi::xml_attribute attribute = element.attribute(toUtf8(sAttribute).c_str());
        return attribute && attribute.set_value(text.constData());
    }
    while (element.first_child())
        element.remove_child(element.first_child());
    return element.append_child(pugi::node_pcdata).set_value(text.constData());
}

bool SetXMLBoolean(const pugi::xml_node& node, QAnyStringView sPath, bool bFlag, const QString& sAttribute, int iIndex)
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
    element.append_child(pugi::node_pcdata).set_value(storable(sText).constData());
}

void SetNodeAttribute(pugi::xml_node element, const QString& sName, const QString& sValue)
{
    const std::string name = toUtf8(sName);
    pugi::xml_attribute attribute = element.attribute(name.c_str());
    if (!attribute)
        attribute = element.append_attribute(name.c_str());
    attribute.set_value(storable(sValue).constData());
}

pugi::xml_node ReplaceWithCDATAElement(pugi::xml_node element, const QString& sText)
{
    pugi::xml_node parent = element.parent();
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

namespace {

// Whether the text holds "<![CDATA[" or "]]>". One pass: eight characters at a time are tested
// for a '!' or a ']' with vector instructions, and only where one stands is a marker looked for.
// Most pages hold neither marker and few of those characters.
bool containsCDATAMarker(QStringView text)
{
    const char16_t* pText = text.utf16();
    const qsizetype iSize = text.size();
    const auto markerAt = [&](qsizetype i) {
        if (pText[i] == u'!')
            return i > 0 && text.sliced(i - 1).startsWith(QStringView(u"<![CDATA["));
        return pText[i] == u']' && text.sliced(i).startsWith(QStringView(u"]]>"));
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i bang = _mm_set1_epi16(u'!');
    const __m128i bracket = _mm_set1_epi16(u']');
    for (; i + 8 <= iSize; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(chars, bang), _mm_cmpeq_epi16(chars, bracket));
        if (_mm_movemask_epi8(hits) == 0)
            continue;
        for (qsizetype j = i; j < i + 8; ++j) {
            if (markerAt(j))
                return true;
        }
    }
#endif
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
    return loadUtf8(document, sText.toUtf8());
}

bool LoadXMLFile(pugi::xml_document& document, const QString& sFileName)
{
    QByteArray bytes;
    if (modUtilities::ReadFileBytes(sFileName, iMaxPluginFileSize, bytes) != modUtilities::FileRead::Read) {
        document.reset();
        return false;
    }
    return loadPlain(document, bytes);
}

QString GetXML(const pugi::xml_node& node)
{
    QByteArray text;
    if (node.type() == pugi::node_document)
        text.append(kDeclaration.data(), kDeclaration.size());
    XMLWriter::Write(node, XMLWriter::Charset::Utf8, text);
    return QString::fromUtf8(text);
}

bool LoadXMLFromFile(pugi::xml_document& document, const QString& sFileName)
{
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: File ") + sFileName);
    QByteArray bytes;
    const modUtilities::FileRead read = modUtilities::ReadFileBytes(sFileName, iMaxPluginFileSize, bytes);
    if (read == modUtilities::FileRead::TooLarge) {
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data [larger than a plugin file may be: not read]"));
        document.reset();
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Finished loading ") + sFileName +
                      QLatin1StringView(" (Success: False)"));
        return false;
    }
    if constexpr (modDebug::bDiagnostics)
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data ") + describeContent(bytes));

    bool bLoaded = loadArmoured(document, bytes);
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Load1 ") + trueFalse(bLoaded));
    if (bLoaded) {
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Loaded - CrOp successful"));
    } else {
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Not loaded - CrOp failed / resaving"));
        bLoaded = loadPlain(document, bytes);
        WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Reloaded ") + sFileName);
        if constexpr (modDebug::bDiagnostics)
            WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data is now: ") +
                          PluginDocument::GetXMLWithoutCredentials(document));
        // Only a plugin is rewritten armoured: the folders are tried file by file, and a file that
        // is not a plugin is not ours to change. The plain document stays loaded when the file is
        // not rewritten (read only, too large once armoured, a name Windows-1252 lacks, a failed
        // write) or does not read back.
        if (bLoaded && !g_bReadOnly && PluginDocument::IsValidPlugin(document) && SaveXML(document, sFileName)) {
            WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Saved ") + sFileName);
            WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Attempt to reload"));
            QByteArray saved;
            modUtilities::ReadFileBytes(sFileName, iMaxPluginFileSize, saved);
            if constexpr (modDebug::bDiagnostics)
                WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Reloaded data: ") + describeContent(saved));
            pugi::xml_document reloaded;
            if (loadArmoured(reloaded, saved)) {
                if constexpr (modDebug::bDiagnostics)
                    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Data after CrOp to make usable: ") +
                                  PluginDocument::GetXMLWithoutCredentials(reloaded));
                document.reset(reloaded);
            }
        }
    }
    WriteDebugLog(QLatin1StringView("LoadXMLFromFile: Finished loading ") + sFileName +
                  QLatin1StringView(" (Success: ") + trueFalse(bLoaded) + QLatin1Char(')'));
    return bLoaded;
}

bool SaveXML(const pugi::xml_node& document, const QString& sFileName, QString* psError)
{
    WriteDebugLog(QLatin1StringView("SaveXML: File ") + sFileName);
    if constexpr (modDebug::bDiagnostics)
        WriteDebugLog(QLatin1StringView("SaveXML: Data ") + PluginDocument::GetXMLWithoutCredentials(document));
    const auto failed = [&sFileName, psError](const QString& sReason) {
        WriteDebugLog(QLatin1StringView("SaveXML: ") + sFileName + QLatin1StringView(": ") + sReason);
        if (psError)
            *psError = sReason;
        return false;
    };
    if (g_bReadOnly)
        return failed(QStringLiteral("not written, files are kept as they are"));
    QByteArray bytes;
    if (!armoured(document, bytes))
        return failed(QStringLiteral("a name holds a character the file cannot store"));
    if constexpr (modDebug::bDiagnostics)
        WriteDebugLog(QLatin1StringView("SaveXML: After making unusable ") + describeContent(bytes));
    if (bytes.size() > iMaxPluginFileSize)
        return failed(QStringLiteral("larger than a plugin file may be"));
    QString sError;
    if (!modUtilities::WriteFileBytes(sFileName, bytes, &sError))
        return failed(sError);
    WriteDebugLog(QLatin1StringView("SaveXML: Saved ") + sFileName);
    return true;
}

bool ReadXMLFromFile(pugi::xml_document& document, const QString& sFileName, QString* psText)
{
    QByteArray bytes;
    if (modUtilities::ReadFileBytes(sFileName, iMaxPluginFileSize, bytes) != modUtilities::FileRead::Read) {
        document.reset();
        return false;
    }
    QByteArray text;
    if (loadArmoured(document, bytes, &text)) {
        if (psText)
            *psText = Windows1252::Decode(text);
        return true;
    }
    if (!loadPlain(document, bytes))
        return false;
    if (psText)
        *psText = GetXML(document);
    return true;
}

void SetReadOnly(bool bReadOnly)
{
    g_bReadOnly = bReadOnly;
}

bool IsReadOnly()
{
    return g_bReadOnly;
}

} // namespace modXMLUtilities
