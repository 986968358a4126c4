#pragma once

// The text of a new plugin as the wizard writes it: a fixed layout of lines, each ending in CR LF,
// indented with blanks for the plugin's own elements and with tabs inside the data sections.

#include "clsWizardAlert.h"
#include "clsWizardLogoOptions.h"
#include "clsWizardURLOptions.h"

#include <QList>
#include <QString>

#include <optional>

// What the wizard's form holds of a new plugin.
struct PluginDefinition
{
    QString sVendor;
    QString sDescription;
    QString sURL;
    QString sLogoURL;
    qint64 lIntervalSeconds = 0; // already converted to whole seconds
    bool bSticky = false;
    std::optional<clsWizardURLOptions> URLOptions;   // absent until the author opened the URL options
    std::optional<clsWizardLogoOptions> LogoOptions; // absent until the author opened the logo options
    QList<clsWizardAlert> Alerts;                    // one data item each, in this order
};

// The plugin text of the definition. Writing cleans the markers of its alerts in place (see
// clsWizardAlert::CreateDataXML), so the definition holds what was written.
QString WritePluginText(PluginDefinition& definition);

// The tag and line rules the plugin text is built with.
namespace PluginText {

inline constexpr QLatin1StringView sLineEnd{"\r\n"};

// "True" or "False".
QString Boolean(bool bFlag);
// A value escaped for element text or an attribute: the four entities, and every character the
// plugin file cannot carry as it is as a character reference (see XMLWriter). The result is all
// Windows-1252, so the armour stores it as it is.
QString Escaped(const QString& sText);
// A CDATA section holding the text, closed around what must stand outside it as a reference.
QString CDATA(const QString& sText);
// One blank, the name, "=" and the value in double quotes; the value is taken as it is (escaped
// by the caller).
QString Attribute(QLatin1StringView sName, const QString& sValue);
// iIndent copies of cIndent, the text and CR LF.
QString Line(QChar cIndent, int iIndent, const QString& sText);

} // namespace PluginText
