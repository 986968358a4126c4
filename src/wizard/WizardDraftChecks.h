#pragma once

// The two questions the wizard asks before the author loses work or keeps a plugin that can do
// nothing, decided on a summary of the wizard's fields without widgets: whether closing it throws
// away anything entered, and whether the plugin Finish would save could ever show anything.

#include <QString>

namespace WizardDraftChecks {

// The interval the wizard proposes: 25 minutes.
inline const QString sProposedInterval = QStringLiteral("25");
inline constexpr int kProposedIntervalUnit = 0; // the unit list's first row, minutes

// What the wizard holds, as far as the two questions go.
struct Draft
{
    QString sVendor;
    QString sDescription;
    QString sLogoURL;
    QString sURL;
    QString sInterval;                         // the interval box as it reads
    int iIntervalUnit = kProposedIntervalUnit; // the row of the unit list
    qsizetype iAlerts = 0;
    bool bURLOptions = false;  // request options exist: opened by the author, or loaded
    bool bURLAsked = false;    // the plugin asks its user for the URL
    bool bLogoOptions = false; // logo options exist
    bool bLoaded = false;      // an existing plugin was loaded into the wizard
};

// Asked before Cancel, Escape or the close box throws the plugin away.
inline const QString sDiscardQuestion = QStringLiteral("Discard this plugin?");

// Whether closing the wizard would throw away anything the author entered: a text with more than
// blanks in it, an interval other than the proposed one, an alert, request or logo options, or a
// loaded plugin.
bool HoldsWork(const Draft& draft);

// The plugin has no alert, so no run of it ever has anything to show.
bool LacksAlert(const Draft& draft);
// The plugin has no URL to fetch (only blanks), and its user is not asked for one.
bool LacksURL(const Draft& draft);

// What Finish asks before it saves a plugin that can never show anything (no alert, or no URL that
// is not asked of its user): that it is so, and whether to save it anyway. Empty when the plugin
// lacks neither.
QString NothingToShowQuestion(const Draft& draft);

} // namespace WizardDraftChecks
