#pragma once

// What the library's dialogs share: fitting a text into a width by cutting it short with "...",
// placing a dialog over its owner, and a caption that shows a plugin's title as it is.

#include "FittedText.h"

#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

// One panel across the whole status bar, in the face status texts are fitted in. Its text never
// widens the window: SetFittedStatusText fits it first.
QLabel* AddStatusPanel(QStatusBar* pBar);
// Shows sText in the panel, cut short to the window's width less lPaddingTwips.
void SetFittedStatusText(QLabel* pPanel, const QString& sText, const QWidget* pWindow, int lPaddingTwips);

// Puts a shown window, frame included, in the middle of its owner when the owner is on screen, else
// in the middle of the available area of the owner's (or the primary) screen; in either case wholly
// inside the available area of that screen.
void CentreOnOwner(QWidget* pWindow, const QWidget* pOwner);
// Shows the dialog (centred on its owner when it opens) and brings it to the front.
void ShowInFront(QWidget* pDialog);

// The text for QWidget::setWindowTitle that shows sTitle exactly; a "[*]" in it would otherwise be
// taken for the modified-document mark and vanish.
QString PlainWindowTitle(const QString& sTitle);
