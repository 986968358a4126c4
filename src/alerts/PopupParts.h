#pragma once

// The parts that the animated and the sticky popup both show, made and measured the same way in
// both: the logo picture, the extra-text line and the grid of rows. Positions and sizes are in
// twips, as the layouts give them.

#include "AlertStyle.h"
#include "PopupContent.h"

#include <QPalette>

class PopupGrid;
class QColor;
class QLabel;
class QWidget;

namespace PopupParts {

// Sets one colour of the widget's palette.
void SetColour(QWidget* pWidget, QPalette::ColorRole role, const QColor& colour);
// Places the widget in twips; a negative width or height becomes 0.
void SetGeometryTwips(QWidget* pWidget, int lLeft, int lTop, int lWidth, int lHeight);

// Makes the children that show a popup's content on the window, in this order: picLogo "picLogo"
// (hidden), lblExtraText "lblExtraText" (plain text on one line, in the extra-text font at the
// weight of the window's font and in the extra-text colour, hidden) and flxGrid "flxGrid". Set the
// window's font first.
void AddContentParts(QWidget* pWindow, QLabel*& picLogo, QLabel*& lblExtraText, PopupGrid*& flxGrid);

// Puts the content's logo picture and extra text into their labels.
void ShowContent(const PopupContent& content, QLabel* picLogo, QLabel* lblExtraText);

// The logo box takes the size of its picture at lLeft, lTop; without a picture there is nothing to
// show.
void PlaceLogo(QLabel* picLogo, const LogoPicture& logo, int lLeft, int lTop);

// Fills in what both layouts measure of the content: the logo's size (lNoLogoWidth x lNoLogoHeight
// without a picture), whether there is an extra line and its width in extraTextFont (the label's
// own font), and the label and value widths of every row. Both columns are measured in the window
// font, as the value cells are drawn.
template <typename Measure>
void MeasureContent(Measure& measure, const PopupContent& content, const QFont& windowFont, const QFont& extraTextFont,
                    int lNoLogoWidth, int lNoLogoHeight)
{
    const LogoPicture& logo = content.Logo();
    if (logo.isNull()) {
        measure.lLogoWidth = lNoLogoWidth;
        measure.lLogoHeight = lNoLogoHeight;
    } else {
        measure.lLogoWidth = AlertStyle::ToTwips(logo.width());
        measure.lLogoHeight = AlertStyle::ToTwips(logo.height());
    }

    measure.bExtraText = !content.GetExtraText().isEmpty();
    if (measure.bExtraText)
        measure.lExtraTextWidth = AlertStyle::TextWidth(extraTextFont, content.GetExtraText());

    const QList<PopupItem>& items = content.Items();
    measure.rows.reserve(static_cast<decltype(measure.rows.size())>(items.size()));
    for (const PopupItem& item : items)
        measure.rows.push_back(
            {AlertStyle::TextWidth(windowFont, item.sLabel), AlertStyle::TextWidth(windowFont, item.sValue)});
}

} // namespace PopupParts
