#include "PluginFileFormat.h"

#include "CrOps.h"
#include "Windows1252.h"
#include "modUtilities.h"

#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

namespace PluginFileFormat {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype;
constexpr QLatin1StringView kDeclaration{"<?xml version=\"1.0\"?>\r\n"};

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

} // namespace

bool ParseUtf8(pugi::xml_document& document, QByteArrayView utf8)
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

bool LoadArmoured(pugi::xml_document& document, const QByteArray& bytes, QByteArray* pText)
{
    // Lines end as ReadFile reads them (a lone CR ends one too).
    const QByteArray text = ArmourBytes(modUtilities::WithCrLfLines(bytes), true);
    if (pText)
        *pText = text;
    return !text.isEmpty() && ParseUtf8(document, Windows1252::ToUtf8(text));
}

bool LoadPlain(pugi::xml_document& document, const QByteArray& bytes)
{
    QString sText;
    if (!decodeXMLFile(bytes, sText)) {
        document.reset();
        return false;
    }
    return ParseUtf8(document, sText.toUtf8());
}

bool Serialise(const pugi::xml_node& node, XMLWriter::Charset charset, QByteArray& out)
{
    if (node.type() == pugi::node_document)
        out.append(kDeclaration.data(), kDeclaration.size());
    return XMLWriter::Write(node, charset, out);
}

bool Armour(const pugi::xml_node& document, QByteArray& bytes)
{
    QByteArray text;
    if (!Serialise(document, XMLWriter::Charset::Windows1252, text))
        return false;
    bytes = ArmourBytes(text, false);
    return true;
}

QString DescribeContent(const QByteArray& bytes)
{
    if (bytes.contains(QByteArrayView(CrOps::sBeginMarker.data(), CrOps::sBeginMarker.size())))
        return QLatin1StringView("[armoured plugin text, ") + QString::number(bytes.size()) +
               QLatin1StringView(" characters]");
    return u'[' + QString::number(bytes.size()) + QLatin1StringView(" bytes]");
}

} // namespace PluginFileFormat
