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
