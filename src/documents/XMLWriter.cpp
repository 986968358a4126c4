/*
 * Serialises pugixml nodes and single values as XML bytes in UTF-8 or Windows-1252. Write walks
 * the tree without recursion, writing tags through appendStartTag and appendEndTag and each text
 * or CDATA node through a fresh ValueWriter; AppendValue uses a ValueWriter directly. A
 * ValueWriter copies runs of bytes that its context's PlainTable marks harmless. Every other byte
 * is decoded as UTF-8 and handled by character, which escapes markup, replaces characters XML
 * cannot hold and, for Windows-1252, writes a character reference where the set has no byte.
 * StorableUtf8 stands apart: it prepares Qt text for storing in the DOM.
 */
#include "XMLWriter.h"

#include "Windows1252.h"

#include <array>

namespace XMLWriter {

namespace {

// What decodeUtf8 gives for a malformed sequence, and what character substitutes for any character
// isXMLChar rejects.
constexpr char32_t kReplacement = 0xFFFD;

// The ASCII bytes each context copies as they are; every other byte takes the careful path.
using PlainTable = std::array<bool, 256>;

// Only 0x20-0x7F start out plain, so every control byte and every byte of a multi-byte UTF-8
// sequence goes through character. Tab and line feed are plain in Text and CDATA but not in
// Attribute, where character writes them as references; carriage return is never plain.
constexpr PlainTable makePlainTable(Context context)
{
    PlainTable table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[c] = true;
    // In CDATA, & and < need no escape. The bracket is taken out so that character can count
    // brackets, and > so that it can see whether it completes "]]>".
    if (context == Context::CDATA) {
        table[']'] = table['>'] = false; // only "]]>" ends a section
    } else {
        table['&'] = table['<'] = table['>'] = false;
    }
    if (context == Context::Attribute)
        table['"'] = false;
    else
        table['\t'] = table['\n'] = true;
    return table;
}

constexpr PlainTable kPlainText = makePlainTable(Context::Text);
constexpr PlainTable kPlainAttribute = makePlainTable(Context::Attribute);
constexpr PlainTable kPlainCDATA = makePlainTable(Context::CDATA);

bool isXMLChar(char32_t c)
{
    // The Char production of XML 1.0: no C0 control but tab, LF and CR, no surrogate, no U+FFFE or
    // U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at p (p < end) into c and gives its length; a sequence that is not
// well-formed gives U+FFFD for its first byte. Encoded surrogates decode as such (the caller
// replaces them).
int decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& c)
{
    const unsigned char b0 = p[0];
    int iLength = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 and above would exceed
    // U+10FFFF, so they fall to the replacement branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        iLength = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        iLength = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        iLength = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        c = kReplacement;
        return 1;
    }
    // A sequence cut short by the end consumes only its lead byte, so the bytes after it are
    // examined again.
    if (end - p < iLength) {
        c = kReplacement;
        return 1;
    }
    // E2 82 AC: c starts as 0x2, becomes 0x82, then 0x20AC, and the length is 3.
    for (int k = 1; k < iLength; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            c = kReplacement;
            return 1;
        }
        c = (c << 6) | (p[k] & 0x3F);
    }
    // min rejects overlong three- and four-byte forms (E0 80 80 gives 0, below 0x800); the upper
    // bound rejects F4 90 and above.
    if (c < min || c > 0x10FFFF) {
        c = kReplacement;
        return 1;
    }
    return iLength;
}

// Fills the buffer from its end, lowest digit first, so the digits read in order with no leading
// zeros: 0x65E5 gives "&#x65E5;". At most eight digits and four other characters are needed,
// within the 16 bytes.
void appendReference(QByteArray& out, char32_t c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    char buffer[16];
    int i = sizeof(buffer);
    buffer[--i] = ';';
    do {
        buffer[--i] = kHex[c & 0xF];
        c >>= 4;
    } while (c != 0);
    buffer[--i] = 'x';
    buffer[--i] = '#';
    buffer[--i] = '&';
    out.append(buffer + i, static_cast<qsizetype>(sizeof(buffer)) - i);
}

// Called only with a character isXMLChar accepts or with U+FFFD, so c is at most 0x10FFFF and
// never a surrogate.
void appendUtf8(QByteArray& out, char32_t c)
{
    char buffer[4];
    int n = 0;
    if (c < 0x80) {
        buffer[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        buffer[n++] = static_cast<char>(0xC0 | (c >> 6));
        buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        buffer[n++] = static_cast<char>(0xE0 | (c >> 12));
        buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        buffer[n++] = static_cast<char>(0xF0 | (c >> 18));
        buffer[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.append(buffer, n);
}

// Writes one value. In a CDATA context the section is opened before the first literal text and
// closed before each reference, so no empty sections are written between references.
class ValueWriter
{
public:
    // m_plain binds to one of the three namespace-level tables, which outlive every writer.
    ValueWriter(QByteArray& out, Context context, Charset charset)
        : m_out(out), m_context(context), m_charset(charset), m_plain(context == Context::Text        ? kPlainText
                                                                      : context == Context::Attribute ? kPlainAttribute
                                                                                                      : kPlainCDATA)
    {}

    // Alternates between a maximal plain run, appended in one piece, and one decoded character. A
    // run resets the bracket count, because any plain byte between brackets breaks a "]]>".
    void write(QByteArrayView utf8)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* end = p + utf8.size();
        while (p < end) {
            const auto* run = p;
            while (p < end && m_plain[*p])
                ++p;
            if (p > run) {
                literal(QByteArrayView(run, p - run));
                m_iBrackets = 0;
                continue;
            }
            char32_t c = 0;
            const int iLength = decodeUtf8(p, end, c);
            character(c, QByteArrayView(p, iLength));
            p += iLength;
        }
        // An open section is closed at the end. A value that wrote nothing still gets one empty
        // section, so the output always holds a CDATA section in this context.
        if (m_context == Context::CDATA) {
            if (m_bOpen)
                m_out.append("]]>");
            else if (!m_bWritten)
                m_out.append("<![CDATA[]]>");
        }
    }

private:
    // Opens a section only on the first literal byte after the start or after a reference, so no
    // empty sections stand between references.
    void literal(QByteArrayView bytes)
    {
        if (m_context == Context::CDATA && !m_bOpen) {
            m_out.append("<![CDATA[");
            m_bOpen = true;
        }
        m_out.append(bytes);
        m_bWritten = true;
    }

    // An open section is closed first, since a reference inside CDATA would be read as literal
    // text. The bracket count restarts because the section it counted in has ended.
    void reference(QByteArrayView text)
    {
        if (m_bOpen) {
            m_out.append("]]>");
            m_bOpen = false;
        }
        m_out.append(text);
        m_bWritten = true;
        m_iBrackets = 0;
    }

    // The same as reference, for a hexadecimal character reference built by appendReference.
    void referenceTo(char32_t c)
    {
        if (m_bOpen) {
            m_out.append("]]>");
            m_bOpen = false;
        }
        appendReference(m_out, c);
        m_bWritten = true;
        m_iBrackets = 0;
    }

    // Reached only for bytes that are not plain in the context. & and < therefore arrive only in
    // Text and Attribute; the double quote, tab and line feed arrive only in Attribute; the
    // bracket arrives only in CDATA. Carriage return arrives in every context.
    void character(char32_t c, QByteArrayView source)
    {
        switch (c) {
        case '&':
            return reference("&amp;");
        case '<':
            return reference("&lt;");
        case '>':
            // In a CDATA section only the ">" of "]]>" needs to stand outside it.
            if (m_context == Context::CDATA && m_iBrackets < 2) {
                literal(source);
                m_iBrackets = 0;
                return;
            }
            return reference("&gt;");
        case '"':
            return reference("&quot;");
        case ']':
            literal(source);
            // Consecutive brackets are counted up to two, since a longer run still ends in the two
            // that matter. Trace of "]]>": two literal brackets raise the count to 2, so the >
            // closes the section and becomes &gt;, giving <![CDATA[]]]]>&gt;.
            m_iBrackets = m_iBrackets < 2 ? m_iBrackets + 1 : 2;
            return;
        case '\r':
            return reference("&#13;");
        case '\t':
            return reference("&#9;");
        case '\n':
            return reference("&#10;");
        default:
            break;
        }
        m_iBrackets = 0;
        // Surrogates decoded from UTF-8 also fail here. Clearing source makes the UTF-8 branch
        // encode U+FFFD afresh instead of copying the original bytes.
        if (!isXMLChar(c)) {
            c = kReplacement;
            source = {};
        }
        // A character that kept its source is copied as its input bytes, unchanged.
        if (m_charset == Charset::Utf8) {
            if (source.isEmpty()) {
                QByteArray bytes;
                appendUtf8(bytes, c);
                literal(bytes);
            } else {
                literal(source);
            }
            return;
        }
        // In Windows-1252 a character the set holds is written as its byte, any other as a
        // character reference, which closes a CDATA section around it.
        const int iByte = Windows1252::ByteOf(c);
        if (iByte < 0)
            return referenceTo(c);
        const char byte = static_cast<char>(iByte);
        literal(QByteArrayView(&byte, 1));
    }

    QByteArray& m_out;
    const Context m_context;
    const Charset m_charset;
    const PlainTable& m_plain;
    bool m_bOpen = false;    // a CDATA section is open
    bool m_bWritten = false; // anything was written
    int m_iBrackets = 0;     // "]" just written in the open section, up to 2
};

// A name as it is, or in Windows-1252; false when the charset lacks one of its characters.
bool appendName(QByteArray& out, const char* name, Charset charset)
{
    // In UTF-8 the name is copied unchecked. In Windows-1252 each character must have a byte and
    // be an XML character; on failure, the characters before it are already appended.
    const QByteArrayView utf8(name);
    if (charset == Charset::Utf8) {
        out.append(utf8);
        return true;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        char32_t c = 0;
        p += decodeUtf8(p, end, c);
        const int iByte = Windows1252::ByteOf(c);
        if (iByte < 0 || !isXMLChar(c))
            return false;
        out.append(static_cast<char>(iByte));
    }
    return true;
}

bool appendStartTag(QByteArray& out, const pugi::xml_node& element, Charset charset)
{
    // On failure, out keeps the partial tag and Write stops. Attribute values pass through an
    // Attribute ValueWriter, so double quotes, tabs and line feeds become references. An element
    // with no children self-closes and gets no end tag from Write.
    out.append('<');
    if (!appendName(out, element.name(), charset))
        return false;
    for (const pugi::xml_attribute& attribute : element.attributes()) {
        out.append(' ');
        if (!appendName(out, attribute.name(), charset))
            return false;
        out.append("=\"");
        ValueWriter(out, Context::Attribute, charset).write(QByteArrayView(attribute.value()));
        out.append('"');
    }
    out.append(element.first_child() ? ">" : "/>");
    return true;
}

// The end tag is completed even when its name fails, and the failure is still returned.
bool appendEndTag(QByteArray& out, const pugi::xml_node& element, Charset charset)
{
    out.append("</");
    const bool bNamed = appendName(out, element.name(), charset);
    out.append('>');
    return bNamed;
}

// The node itself, without its children; false when a name cannot be written.
bool appendOpening(QByteArray& out, const pugi::xml_node& node, Charset charset)
{
    // Node types other than element, text and CDATA write nothing and count as success.
    switch (node.type()) {
    case pugi::node_element:
        return appendStartTag(out, node, charset);
    case pugi::node_pcdata:
        ValueWriter(out, Context::Text, charset).write(QByteArrayView(node.value()));
        return true;
    case pugi::node_cdata:
        ValueWriter(out, Context::CDATA, charset).write(QByteArrayView(node.value()));
        return true;
    default:
        return true;
    }
}

} // namespace

void AppendValue(QByteArrayView utf8, Context context, Charset charset, QByteArray& out)
{
    ValueWriter(out, context, charset).write(utf8);
}

bool Write(const pugi::xml_node& node, Charset charset, QByteArray& out)
{
    // A null node appends nothing and succeeds. A document node has no tag of its own, so only its
    // children are written.
    if (!node)
        return true;
    if (node.type() != pugi::node_document && !appendOpening(out, node, charset))
        return false;
    // Depth first without recursion: documents may nest deeper than the stack would allow.
    pugi::xml_node current = node.first_child();
    // Pre-order walk: descend into an element's first child; otherwise climb through parents with
    // no next sibling, closing each on the way, until a sibling turns up or node is reached. For
    // <a><b/>x</a> from a: "<a>", then b self-closes, then x is written; x has no sibling, so the
    // climb reaches a and the loop ends.
    while (current) {
        const bool bElement = current.type() == pugi::node_element;
        if (!bElement && current.type() != pugi::node_pcdata && current.type() != pugi::node_cdata) {
            // Comments, processing instructions and the like: loading keeps none.
        } else if (!appendOpening(out, current, charset)) {
            return false;
        }
        if (bElement && current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != node && !current.next_sibling()) {
            current = current.parent();
            // node's own end tag is left to the code after the loop. That code also closes an
            // element whose children are all of skipped types.
            if (current == node)
                break;
            if (!appendEndTag(out, current, charset))
                return false;
        }
        if (current == node)
            break;
        current = current.next_sibling();
    }
    if (node.type() == pugi::node_element && node.first_child())
        return appendEndTag(out, node, charset);
    return true;
}

QByteArray StorableUtf8(QStringView sText)
{
    const char16_t* p = sText.utf16();
    const qsizetype n = sText.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (c == 0 || QChar::isSurrogate(c))
            break;
    }
    if (i == n)
        return sText.toUtf8();
    QString sClean = sText.toString();
    for (; i < n; ++i) {
        const char16_t c = p[i];
        // Reads come from the original view, so a replacement never affects a later pair check. A
        // valid pair is skipped whole so that its low half is not taken for a lone surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            ++i;
            continue;
        }
        if (c == 0 || QChar::isSurrogate(c))
            sClean[i] = QChar(QChar::ReplacementCharacter);
    }
    return sClean.toUtf8();
}

} // namespace XMLWriter
