#include "LibraryDialogSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QString ShortenToFit(QString sText, int lMaxWidth, const std::function<int(const QString&)>& measure)
{
    static const QString sEllipsis = QStringLiteral("...");
    // Every pass makes the text one character shorter, so the loop ends; below four characters
    // there is nothing left to cut.
    while (sText.size() >= 4 && measure(sText) > lMaxWidth) {
        qsizetype iKeep = sText.size() - 4;
        if (iKeep > 0 && sText.at(iKeep - 1).isHighSurrogate())
            --iKeep;
        sText = sText.left(iKeep) + sEllipsis;
    }
    return sText;
}

void CentreOnOwner(QWidget* pWindow, const QWidget* pOwner)
{
    QRect frame = pWindow->frameGeometry();
    if (pOwner && pOwner->isVisible() && !pOwner->isMinimized()) {
        frame.moveCenter(pOwner->window()->frameGeometry().center());
    } else {
        QScreen* pScreen = pOwner ? pOwner->screen() : nullptr;
        if (!pScreen)
            pScreen = QGuiApplication::primaryScreen();
        if (!pScreen)
            return;
        frame.moveCenter(pScreen->availableGeometry().center());
    }
    pWindow->move(frame.topLeft());
}

void ShowInFront(QWidget* pDialog)
{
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
    return sEscaped.replace(QLatin1StringView("[*]"), QLatin1StringView("[*][*]"));
}
