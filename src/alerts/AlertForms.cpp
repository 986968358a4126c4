/*
 * Makes the alert windows the plugin engine asks for and registers them as its form factory: a
 * sticky flag chooses a sticky or an animated popup, and every popup gets the tally given at
 * install. Install also reads the popup work area and reads it again whenever a screen is added,
 * removed, made primary or changes its geometry.
 */
#include "AlertForms.h"

#include "DesktopBrowser.h"
#include "frmInput.h"
#include "frmKestro.h"
#include "frmStickyKestro.h"
#include "modKestro.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

std::unique_ptr<PopupContent> AlertForms::CreatePopup(bool bSticky)
{
    if (bSticky)
        return std::make_unique<frmStickyKestro>(m_pTally);
    return std::make_unique<frmKestro>(m_pTally);
}

IQuestionDialog* AlertForms::CreateQuestionDialog()
{
    // Nothing here keeps the dialog; the caller holds the only pointer to it.
    return new frmInput();
}

namespace {

void refreshWorkArea()
{
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
}

void watchScreen(QScreen* pScreen)
{
    QObject::connect(pScreen, &QScreen::availableGeometryChanged, qApp, [] { refreshWorkArea(); });
    QObject::connect(pScreen, &QScreen::geometryChanged, qApp, [] { refreshWorkArea(); });
}

} // namespace

void AlertForms::Install(std::function<void()> showHistory, IAlertTally* pTally)
{
    // The single instance lives for the whole program, so the pointer handed to the engine stays
    // valid; a later call only swaps the tally that later popups get.
    static AlertForms forms;
    forms.m_pTally = pTally;
    PluginHost::SetFormFactory(&forms);
    modKestro::SetHistoryOpener(std::move(showHistory));
    DesktopBrowser::Install();
    refreshWorkArea();
    for (QScreen* pScreen : QGuiApplication::screens())
        watchScreen(pScreen);
    // A new screen is watched before the work area is read again.
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [](QScreen* pScreen) {
        watchScreen(pScreen);
        refreshWorkArea();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, [] { refreshWorkArea(); });
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, [] { refreshWorkArea(); });
}
