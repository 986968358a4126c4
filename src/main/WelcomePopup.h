#pragma once

// The statistics popup the main window shows at start-up and from "&Statistics": whether it is shown
// and what it says. The caller makes the animated popup, has it filled here and animates it.

#include "ProductInfo.h"

#include <QDateTime>
#include <QString>

class PopupContent;

namespace WelcomePopup {

inline const QString sTitle = QStringLiteral("Welcome to ") + ProductInfo::sProductName;
inline const QString sActivePluginsLabel = QStringLiteral("Active plugins");
inline const QString sAlertsDisplayedLabel = QStringLiteral("Alerts displayed so far");

// Whether the popup is shown: always when asked for from the menu; otherwise only once more than
// one alert has been displayed and some plugin is active.
bool ShouldShow(bool bFromMenu, int iActivePlugins, qint32 lAlertsDisplayed);

} // namespace WelcomePopup

// Fills the popup with the title, the logo, the two rows (the number of active plugins, the count
// of alerts displayed so far), the time of now as its last update and the mark that it is no alert
// the user was shown; shown at start-up it also gets the time-remaining bar and twice the display
// time. False, leaving the popup untouched, when ShouldShow says no.
bool FillWelcomePopup(PopupContent& popup, bool bFromMenu, int iActivePlugins, qint32 lAlertsDisplayed,
                      const QDateTime& now);
