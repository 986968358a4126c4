/*
 * Gives the alert windows fixed fonts and measures text and screen sizes in twips, using the
 * twips-per-pixel figure from modKestro.
 */
#include "AlertStyle.h"

#include "modKestro.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace AlertStyle {

QFont WindowFont(bool bBold)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    font.setBold(bBold);
    return font;
}

QFont ExtraTextFont(bool bBold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    font.setBold(bBold);
    font.setUnderline(true);
    return font;
}

QFont StatusFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

int TextWidth(const QFont& font, const QString& sText)
{
    // The width is measured in fractional pixels and scaled before rounding: at 15 twips per
    // pixel, 10.4 pixels gives 156 twips, not 150.
    return static_cast<int>(std::lround(QFontMetricsF(font).horizontalAdvance(sText) * TwipsPerPixel()));
}

int TextHeight(const QFont& font)
{
    return static_cast<int>(std::lround(QFontMetricsF(font).height() * TwipsPerPixel()));
}

int TwipsPerPixel()
{
    return modKestro::TwipsPerPixel();
}

int ToPixels(int lTwips)
{
    // Rounds to the nearest pixel: at 15 twips per pixel, 100 twips gives 7 pixels, which ToTwips
    // turns back into 105.
    return static_cast<int>(std::lround(double(lTwips) / TwipsPerPixel()));
}

int ToTwips(int iPixels)
{
    return iPixels * TwipsPerPixel();
}

int ScreenWidth()
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    // Without a primary screen the size is 0.
    return pScreen ? ToTwips(pScreen->geometry().width()) : 0;
}

int ScreenHeight()
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen ? ToTwips(pScreen->geometry().height()) : 0;
}

} // namespace AlertStyle
