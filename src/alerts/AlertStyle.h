#pragma once

// What the alert windows share: their fonts, text measuring in twips, and the conversion between
// twips and pixels. Layout rules work in twips (1/1440 inch) over measured text widths; a window
// converts to pixels once, at its edge.

#include "modXPTheme.h"

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace AlertStyle {

// Verdana 8.25 pt bold: the popups' window font. The question dialog uses it without bold.
QFont WindowFont(bool bBold = true);
// Tahoma 8.25 pt underlined at the window font's weight: the extra-text line.
QFont ExtraTextFont(bool bBold = true);
// The face asked for when the dialog's status text is fitted.
QFont StatusFont();

inline const QColor kTitleStripColour{55, 55, 55};
inline const QColor kExtraTextColour{0, 0, 128};
using modXPTheme::kButtonColour;
inline const QColor kEditColour{252, 252, 252};

// The width of the text in the font, in twips.
int TextWidth(const QFont& font, const QString& sText);
// The height of one line of text in the font, in twips.
int TextHeight(const QFont& font);

// Twips per pixel of the primary screen (15 at 96 dots per inch).
int TwipsPerPixel();
int ToPixels(int lTwips);
int ToTwips(int iPixels);

// The primary screen's size and work area, in twips.
int ScreenWidth();
int ScreenHeight();

} // namespace AlertStyle
