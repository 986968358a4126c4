// The path-based XML access over any document text and any path, attribute name and index.
//
// The input is four lines and the XML text (UTF-8):
//   path LF attribute name LF index LF new value LF xml...
// Missing lines are empty; the index is read as a decimal number, 0 when it is not one. Brackets are
// removed from the path: predicates can make one path cost the size of the document to the power of
// their nesting, and the program's paths have none.
//
// Besides not crashing, it holds these:
// - a value set through a path of plain names reads back (without its outer whitespace), a NUL or
//   lone surrogate in it as U+FFFD, and so it does from the serialisation, in UTF-8 and in the
//   Windows-1252 of plugin files, each character XML cannot hold as U+FFFD;
// - the serialisation of a loaded document still parses after a value was set;
// - an escaped text inside an element reads back as the text;
// - a number written with 17 significant digits reads back as the same number.

#include "Windows1252.h"
#include "XMLWriter.h"
#include "modXMLUtilities.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <pugixml.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace modXMLUtilities;

namespace {

void Require(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

struct Input
{
    QString sPath;
    QString sAttribute;
    int iIndex = 0;
    QString sValue;
    QString sXML;
};

Input Split(const QByteArray& bytes)
{
    QByteArray lines[5];
    qsizetype from = 0;
    for (int i = 0; i < 4 && from <= bytes.size(); ++i) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        lines[i] = bytes.sliced(from, end - from);
        from = end + 1;
    }
    if (from < bytes.size())
        lines[4] = bytes.sliced(from);

    Input input;
    input.sPath = QString::fromUtf8(lines[0]).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    input.sAttribute = QString::fromUtf8(lines[1]);
    input.iIndex = lines[2].toInt(); // 0 when it is not a number
    input.sValue = QString::fromUtf8(lines[3]);
    input.sXML = QString::fromUtf8(lines[4]);
    return input;
}

// A path of the forms the program uses: names joined by "/", after "/" or "//" or nothing.
bool IsPlainPath(const QString& sPath)
{
    static const QRegularExpression plain(
        QStringLiteral(R"(^(//?)?[A-Za-z_][A-Za-z0-9_.-]*(/[A-Za-z_][A-Za-z0-9_.-]*)*$)"));
    return plain.match(sPath).hasMatch();
}

void ReadEverything(const pugi::xml_node& node, const Input& input)
{
    (void)CountXMLNodes(node, input.sPath);
    (void)GetXMLValue(node, input.sPath, input.sAttribute, input.iIndex);
    (void)GetXMLValue(node, input.sPath);
    (void)GetXMLBoolean(node, input.sPath, input.sAttribute, input.iIndex);
    (void)GetXMLNumber(node, input.sPath, input.sAttribute, input.iIndex);
    const auto copy = LoadXMLFromNode(node, input.sPath, input.iIndex);
    const QString sCopy = GetXML(*copy);
    if (copy->first_child()) {
        pugi::xml_document reparsed;
        Require(LoadXMLText(reparsed, sCopy));
    }
}

// The text as the DOM holds it (setters), and as a serialisation gives it back.
QString Held(const QString& sText)
{
    return QString::fromUtf8(XMLWriter::StorableUtf8(sText));
}

QString Written(const QString& sText)
{
    QString sOut = Held(sText);
    for (qsizetype i = 0; i < sOut.size(); ++i) {
        const char16_t c = sOut[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < sOut.size() && sOut[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF)
            sOut[i] = QChar(QChar::ReplacementCharacter);
    }
    return sOut;
}

// The value set reads back from the document's serialisation in both character sets.
void CheckSerialisationReadsBack(const pugi::xml_document& document, const Input& input)
{
    const QString sExpected = Written(input.sValue).trimmed();
    pugi::xml_document utf8;
    Require(LoadXMLText(utf8, GetXML(document)));
    Require(GetXMLValue(utf8, input.sPath, input.sAttribute) == sExpected);
    QByteArray stored;
    if (!XMLWriter::Write(document, XMLWriter::Charset::Windows1252, stored))
        return; // a name Windows-1252 lacks: such a document is never stored
    pugi::xml_document windows1252;
    Require(LoadXMLText(windows1252, Windows1252::Decode(stored)));
    Require(GetXMLValue(windows1252, input.sPath, input.sAttribute) == sExpected);
}

void CheckEscapeReadsBack(const QString& sText)
{
    if (sText.contains(QChar(0)) || sText.contains(QLatin1Char('\r')))
        return; // a NUL ends the text for the parser, and the parser turns CR into LF
    pugi::xml_document document;
    Require(LoadXMLText(document, QLatin1StringView("<a>") + EscapeXML(sText) + QLatin1StringView("</a>")));
    Require(GetXMLValue(document, QStringLiteral("/a")) == sText.trimmed());
}

void CheckNumberReadsBack(const QByteArray& bytes)
{
    double dValue = 0;
    if (bytes.size() < static_cast<qsizetype>(sizeof dValue))
        return;
    std::memcpy(&dValue, bytes.constData(), sizeof dValue);
    if (std::isfinite(dValue))
        Require(LeadingNumber(QString::number(dValue, 'g', 17)) == dValue);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Input input = Split(bytes);

    pugi::xml_document document;
    const bool bLoaded = LoadXMLText(document, input.sXML);
    ReadEverything(document, input);
    ReadEverything(document.document_element(), input);

    const bool bSet = SetXMLValue(document, input.sPath, input.sValue, input.sAttribute, input.iIndex);
    if (bSet && input.iIndex == 0 && IsPlainPath(input.sPath)) {
        Require(GetXMLValue(document, input.sPath, input.sAttribute) == Held(input.sValue).trimmed());
        if (bLoaded)
            CheckSerialisationReadsBack(document, input);
    }
    (void)SetXMLBoolean(document.document_element(), input.sPath, input.iIndex % 2 != 0, input.sAttribute,
                        input.iIndex);
    if (bLoaded) {
        pugi::xml_document reparsed;
        Require(LoadXMLText(reparsed, GetXML(document)));
    }

    CheckEscapeReadsBack(input.sXML);
    (void)RemoveCDATAMarkers(input.sXML);
    (void)LeadingNumber(input.sValue);
    CheckNumberReadsBack(bytes);
    return 0;
}
