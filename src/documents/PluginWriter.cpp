#include "PluginWriter.h"

#include "PluginText.h"

using PluginText::Attribute;
using PluginText::Boolean;
using PluginText::Escaped;

namespace {

QString BlankLine(int iBlanks, const QString& sText)
{
    return PluginText::Line(QLatin1Char(' '), iBlanks, sText);
}

// <name attributes>content</name>
QString OneLineElement(QLatin1StringView sName, const QString& sAttributes, const QString& sContent)
{
    return u'<' + sName + sAttributes + u'>' + sContent + QLatin1StringView("</") + sName + u'>';
}

QString UrlLines(const PluginDefinition& definition)
{
    const std::optional<clsWizardURLOptions>& options = definition.URLOptions;

    QString sAttributes = Attribute(QLatin1StringView("address"), Escaped(definition.sURL));
    if (options) {
        sAttributes += Attribute(QLatin1StringView("ask"), Boolean(options->bMiscellaneousAskUserURL));
        sAttributes += Attribute(QLatin1StringView("description"), Escaped(options->sMiscellaneousAskUserURLQuestion));
    }
    QString sText = BlankLine(5, QLatin1StringView("<url") + sAttributes + u'>');

    if (options && options->bAuthenticationEnabled) {
        sText += BlankLine(
            11, OneLineElement(QLatin1StringView("username"),
                               Attribute(QLatin1StringView("ask"), Boolean(options->bAuthenticationAskUsername)) +
                                   Attribute(QLatin1StringView("description"),
                                             Escaped(options->sAuthenticationAskUsernameQuestion)),
                               Escaped(options->sAuthenticationDefaultUsername)));
        sText += BlankLine(
            9, OneLineElement(QLatin1StringView("password"),
                              Attribute(QLatin1StringView("ask"), Boolean(options->bAuthenticationAskPassword)) +
                                  Attribute(QLatin1StringView("description"),
                                            Escaped(options->sAuthenticationAskPasswordQuestion)),
                              Escaped(options->sAuthenticationDefaultPassword)));
    }
    if (options) {
        for (const clsHTTPParameter& parameter : options->cHTTPParameters) {
            const QString sType = parameter.iType == 0 ? QStringLiteral("get") : QStringLiteral("post");
            const QString sParameterAttributes =
                Attribute(QLatin1StringView("type"), sType) +
                Attribute(QLatin1StringView("name"), Escaped(parameter.sName)) +
                Attribute(QLatin1StringView("ask"), Boolean(parameter.bAsk)) +
                Attribute(QLatin1StringView("description"), Escaped(parameter.sDescription));
            sText += BlankLine(
                0, OneLineElement(QLatin1StringView("parameter"), sParameterAttributes, Escaped(parameter.sValue)));
        }
    }
    sText += BlankLine(5, QStringLiteral("</url>"));
    return sText;
}

// clickurl, alertTimeout and finalUpdate: written only with URL options.
QString UrlOptionLines(const clsWizardURLOptions& options)
{
    QString sText =
        BlankLine(7, QLatin1StringView("<clickurl") +
                         Attribute(QLatin1StringView("address"), Escaped(options.sClickURL)) + QLatin1StringView("/>"));
    if (options.bMiscellaneousAlertTimeout)
        sText +=
            BlankLine(7, QLatin1StringView("<alertTimeout") +
                             Attribute(QLatin1StringView("display"), Escaped(options.sMiscellaneousAlertTimeoutText)) +
                             QLatin1StringView("/>"));
    if (options.bMiscellaneousFinalUpdate)
        sText += BlankLine(5, OneLineElement(QLatin1StringView("finalUpdate"), {},
                                             QString::number(options.lMiscellaneousFinalUpdate)));
    return sText;
}

QString LogoLines(const PluginDefinition& definition)
{
    const std::optional<clsWizardLogoOptions>& options = definition.LogoOptions;

    QString sAttributes = Attribute(QLatin1StringView("src"), Escaped(definition.sLogoURL));
    if (options && options->iLogoAdvancedOption == 2 && !options->sLogoSaveFilename.trimmed().isEmpty())
        sAttributes += Attribute(QLatin1StringView("filename"), Escaped(options->sLogoSaveFilename));
    QString sText = BlankLine(5, QLatin1StringView("<logo") + sAttributes + u'>');
    if (options && options->iLogoAdvancedOption == 1)
        sText += BlankLine(12, QStringLiteral("<alertChange/>"));
    sText += BlankLine(5, QStringLiteral("</logo>"));
    return sText;
}

} // namespace

QString WritePluginText(PluginDefinition& definition)
{
    QString sText = BlankLine(0, QStringLiteral("<?xml version=\"1.0\"?>"));
    sText += BlankLine(0, QStringLiteral("<kestro>"));
    sText += BlankLine(1, QStringLiteral("<plugin>"));
    sText += BlankLine(5, OneLineElement(QLatin1StringView("vendor"), {}, Escaped(definition.sVendor)));
    sText += BlankLine(5, OneLineElement(QLatin1StringView("description"), {}, Escaped(definition.sDescription)));
    sText += UrlLines(definition);
    if (definition.URLOptions)
        sText += UrlOptionLines(*definition.URLOptions);
    sText += LogoLines(definition);
    sText +=
        BlankLine(5, OneLineElement(QLatin1StringView("interval"), {}, QString::number(definition.lIntervalSeconds)));
    for (clsWizardAlert& alert : definition.Alerts)
        sText += alert.CreateDataXML();
    sText += BlankLine(2, OneLineElement(QLatin1StringView("sticky"), {}, Boolean(definition.bSticky)));
    sText += BlankLine(1, QStringLiteral("</plugin>"));
    sText += BlankLine(0, QStringLiteral("</kestro>"));
    return sText;
}
