/*
 * Decides whether the statistics popup appears and fills a PopupContent the caller made with its
 * title, logo, two counted rows and a short local time stamp. The fill checks ShouldShow first and
 * returns before touching the popup.
 */
#include "WelcomePopup.h"

#include "LogoImage.h"
#include "MainWindowPictures.h"
#include "PopupContent.h"

#include <QLocale>

bool WelcomePopup::ShouldShow(bool bFromMenu, int iActivePlugins, qint32 lAlertsDisplayed)
{
    if (bFromMenu)
        return true;
    // E.g. 2 alerts with 1 plugin show it; 1 alert with 5 plugins does not.
    return lAlertsDisplayed > 1 && iActivePlugins > 0;
}

bool FillWelcomePopup(PopupContent& popup, bool bFromMenu, int iActivePlugins, qint32 lAlertsDisplayed,
                      const QDateTime& now)
{
    if (!WelcomePopup::ShouldShow(bFromMenu, iActivePlugins, lAlertsDisplayed))
        return false;

    popup.SetTitle(WelcomePopup::sTitle);
    popup.SetLogoPicture(LogoImage::FromImage(MainWindowPictures::Logo()));
    popup.AddItem(WelcomePopup::sActivePluginsLabel, QString::number(iActivePlugins), 0);
    popup.AddItem(WelcomePopup::sAlertsDisplayedLabel, QString::number(lAlertsDisplayed), 1);
    if (!bFromMenu) {
        popup.SetProgressBar(true);
        popup.TimeMultiplier = 2;
    }
    popup.SetLastUpdate(QLocale::system().toString(now, QLocale::ShortFormat));
    popup.DoNotCountAsDisplayedAlert = true;
    return true;
}
