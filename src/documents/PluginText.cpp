#include "PluginText.h"

#include "Windows1252.h"
#include "XMLWriter.h"

namespace PluginText {

namespace {

QString forFile(const QString& sText, XMLWriter::Context context)
{
    QByteArray bytes;
    XMLWriter::AppendValue(XMLWriter::StorableUtf8(sText), context, XMLWriter::Charset::Windows1252, bytes);
    return Windows1252::Decode(bytes);
}

} // namespace

QString Boolean(bool bFlag)
{
    return bFlag ? QStringLiteral("True") : QStringLiteral("False");
}

QString Escaped(const QString& sText)
{
    // An attribute's rules: they escape the double quote too, as the format's E(x) does.
    return forFile(sText, XMLWriter::Context::Attribute);
}

QString CDATA(const QString& sText)
{
    return forFile(sText, XMLWriter::Context::CDATA);
}

QString Attribute(QLatin1StringView sName, const QString& sValue)
{
    return u' ' + sName + u'=' + u'"' + sValue + u'"';
}

QString Line(QChar cIndent, int iIndent, const QString& sText)
{
    return QString(iIndent, cIndent) + sText + sLineEnd;
}

} // namespace PluginText
