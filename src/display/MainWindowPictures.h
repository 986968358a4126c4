#pragma once

// The main window's own pictures and the product logo, drawn as SVG and compiled in (resource prefix
// ":/main/"). Each is rendered at the size it is shown and the device pixel ratio of the screen, so
// it is sharp at every scale; the backgrounds stretch to any shape.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace MainWindowPictures {

enum class Picture {
    Header,             // the band behind "My Status:" and "My Alerts:"
    StatusArrow,        // the small arrow left of the status and style values
    ControlsBackground, // the shortcut panel's background, stretched
    RunAllPlugins,      // the shortcut icons
    FindMorePlugins,
    CreatePlugin,
    Logo,    // the product logo of the statistics popup and the about box
    WebLink, // the icon of the about box's web-site link
};

// Every picture, in the order of the enumeration.
inline constexpr Picture kAllPictures[] = {
    Picture::Header,        Picture::StatusArrow,     Picture::ControlsBackground,
    Picture::RunAllPlugins, Picture::FindMorePlugins, Picture::CreatePlugin,
    Picture::Logo,          Picture::WebLink};

// The size the logo is given in the statistics popup, in pixels.
inline constexpr int kPopupLogoSize = 48;

// The resource the picture is drawn from, e.g. ":/main/Logo.svg".
QString ResourcePath(Picture which);
// The size the picture was designed at, in logical pixels.
QSize DesignSize(Picture which);

// The picture at logicalSize (its design size when empty) for a screen of that device pixel ratio:
// the image has logicalSize * dpr pixels and carries the ratio. A null image only if the resource
// cannot be read.
QImage Image(Picture which, QSize logicalSize = {}, qreal dpr = 1.0);
QPixmap Pixmap(Picture which, QSize logicalSize = {}, qreal dpr = 1.0);
// The picture as an icon, drawn afresh at whatever size and scale it is asked for.
QIcon Icon(Picture which);

// The product logo, iSize by iSize pixels at ratio 1 (the popups place images by their pixel size).
QImage Logo(int iSize = kPopupLogoSize);

} // namespace MainWindowPictures
