/*
 * Helpers shared by the library's dialogs: placing a window over its owner or screen, escaping a
 * title for setWindowTitle, and a status panel whose text is shortened by measuring it in twips
 * through AlertStyle.
 */
#include "LibraryDialogSupport.h"

#include "AlertStyle.h"
#include "WindowPlacement.h"

#include <QLabel>
#include <QStatusBar>
#include <QWidget>

void CentreOnOwner(QWidget* pWindow, const QWidget* pOwner)
{
    // A hidden or minimised owner gives no useful position, so the window is centred on a screen
    // instead; otherwise the centre of the owner's top-level frame is used.
    if (pOwner && pOwner->isVisible() && !pOwner->isMinimized())
        WindowPlacement::centreWindow(pWindow, pOwner->window()->frameGeometry().center(), pOwner);
    else
        WindowPlacement::centreOnScreen(pWindow, pOwner);
}

void ShowInFront(QWidget* pDialog)
{
    // Read before show changes it, so only the first showing centres the dialog; one already open
    // keeps the place the user moved it to.
    const bool bOpening = !pDialog->isVisible();
    pDialog->show();
    // Placed once shown, when the frame around the window is known.
    if (bOpening)
        CentreOnOwner(pDialog, pDialog->parentWidget());
    pDialog->raise();
    pDialog->activateWindow();
}

QString PlainWindowTitle(const QString& sTitle)
{
    QString sEscaped = sTitle;
    // For example, "A [*] B" becomes "A [*][*] B", which Qt shows as "A [*] B".
    return sEscaped.replace(QLatin1StringView("[*]"), QLatin1StringView("[*][*]"));
}

QLabel* AddStatusPanel(QStatusBar* pBar)
{
    auto* pPanel = new QLabel(pBar);
    pPanel->setObjectName(QStringLiteral("lblStatus"));
    pPanel->setTextFormat(Qt::PlainText);
    pPanel->setFont(AlertStyle::StatusFont());
    // Ignored horizontal size policy: the text's width never asks the layout for more room.
    pPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pBar->addWidget(pPanel, 1);
    return pPanel;
}

void SetFittedStatusText(QLabel* pPanel, const QString& sText, const QWidget* pWindow, int lPaddingTwips)
{
    const QFont statusFont = pPanel->font();
    // The width allowed is the window's width in twips less the padding, measured in the panel's
    // own font.
    pPanel->setText(ShortenToFit(sText, AlertStyle::ToTwips(pWindow->width()) - lPaddingTwips,
                                 [&statusFont](const QString& s) { return AlertStyle::TextWidth(statusFont, s); }));
}
