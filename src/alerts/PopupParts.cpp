/*
 * Makes, fills and places the logo label, the extra-text label and the grid that both popups show.
 * AddContentParts creates them on the window and hands them back through its reference parameters.
 * ShowContent later puts a PopupContent's logo and text into the labels. SetGeometryTwips and
 * PlaceLogo turn the layouts' twips into pixel geometry.
 */
#include "PopupParts.h"

#include "LogoImage.h"
#include "PopupGrid.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace PopupParts {

void SetColour(QWidget* pWidget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = pWidget->palette();
    palette.setColor(role, colour);
    pWidget->setPalette(palette);
}

void SetGeometryTwips(QWidget* pWidget, int lLeft, int lTop, int lWidth, int lHeight)
{
    using AlertStyle::ToPixels;
    // The clamp comes after the conversion, so any width or height that converts to negative
    // pixels becomes 0 instead of an invalid size.
    pWidget->setGeometry(ToPixels(lLeft), ToPixels(lTop), std::max(0, ToPixels(lWidth)),
                         std::max(0, ToPixels(lHeight)));
}

void AddContentParts(QWidget* pWindow, QLabel*& picLogo, QLabel*& lblExtraText, PopupGrid*& flxGrid)
{
    picLogo = new QLabel(pWindow);
    picLogo->setObjectName(QStringLiteral("picLogo"));
    picLogo->hide();

    lblExtraText = new QLabel(pWindow);
    lblExtraText->setObjectName(QStringLiteral("lblExtraText"));
    lblExtraText->setTextFormat(Qt::PlainText);
    lblExtraText->setWordWrap(false);
    // The weight comes from the window's current font, so the window's font must be set before
    // this call.
    lblExtraText->setFont(AlertStyle::ExtraTextFont(pWindow->font().bold()));
    SetColour(lblExtraText, QPalette::WindowText, AlertStyle::kExtraTextColour);
    lblExtraText->hide();

    flxGrid = new PopupGrid(pWindow);
    flxGrid->setObjectName(QStringLiteral("flxGrid"));
}

void ShowContent(const PopupContent& content, QLabel* picLogo, QLabel* lblExtraText)
{
    lblExtraText->setText(content.GetExtraText());
    const QImage logo = LogoImage::ToImage(content.Logo());
    // A logo that yields a null image sets an empty pixmap, which clears any picture left from
    // earlier content.
    picLogo->setPixmap(logo.isNull() ? QPixmap() : QPixmap::fromImage(logo));
}

void PlaceLogo(QLabel* picLogo, const LogoPicture& logo, int lLeft, int lTop)
{
    // The picture's width and height are already pixels, so only the position is converted.
    picLogo->setGeometry(AlertStyle::ToPixels(lLeft), AlertStyle::ToPixels(lTop), logo.width(), logo.height());
    // The label is placed even without a picture but is shown only when there is one.
    picLogo->setVisible(!logo.isNull());
}

} // namespace PopupParts
