/*
 * Renders the main window's compiled-in SVG pictures with QImageReader at whatever pixel size a
 * caller needs, looking up each picture's file and design size in a fixed table. ResourcePath
 * registers the resources on first use, and every image, pixmap and icon is built from that path,
 * so registration always happens before a read. Image and Pixmap scale a logical size by a device
 * pixel ratio; Logo and Icon skip the ratio.
 */
#include "MainWindowPictures.h"

#include <QImageReader>

#include <cmath>

// The pictures are compiled into this library; a static library has to register them.
static void InitMainWindowPictures()
{
    // Registration runs once per process; every later call returns at once.
    static bool bDone = false;
    if (bDone)
        return;
    Q_INIT_RESOURCE(MainWindowPictures);
    bDone = true;
}

namespace MainWindowPictures {

namespace {

struct PictureInfo
{
    Picture which;
    const char* pFile;
    QSize designSize;
};

// One row per enumerator; Info searches it linearly, so the row order does not affect lookup.
constexpr PictureInfo kPictures[] = {
    {Picture::Header, "Header.svg", QSize(300, 64)},
    {Picture::StatusArrow, "StatusArrow.svg", QSize(12, 12)},
    {Picture::ControlsBackground, "ControlsBackground.svg", QSize(300, 80)},
    {Picture::RunAllPlugins, "RunAllPlugins.svg", QSize(16, 16)},
    {Picture::FindMorePlugins, "FindMorePlugins.svg", QSize(16, 16)},
    {Picture::CreatePlugin, "CreatePlugin.svg", QSize(16, 16)},
    {Picture::Logo, "Logo.svg", QSize(64, 64)},
    {Picture::WebLink, "WebLink.svg", QSize(16, 16)},
};

const PictureInfo& Info(Picture which)
{
    for (const PictureInfo& info : kPictures) {
        if (info.which == which)
            return info;
    }
    // A value with no row falls back to the first row, the header.
    return kPictures[0];
}

QImage Render(Picture which, QSize pixelSize)
{
    QImageReader reader(ResourcePath(which));
    // An empty size leaves the reader at the SVG's own size.
    if (!pixelSize.isEmpty())
        reader.setScaledSize(pixelSize);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Callers always get premultiplied ARGB; converting only when needed avoids a copy.
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QString ResourcePath(Picture which)
{
    InitMainWindowPictures();
    return QStringLiteral(":/main/") + QLatin1StringView(Info(which).pFile);
}

QSize DesignSize(Picture which)
{
    return Info(which).designSize;
}

QImage Image(Picture which, QSize logicalSize, qreal dpr)
{
    if (logicalSize.isEmpty())
        logicalSize = DesignSize(which);
    if (dpr <= 0)
        dpr = 1.0;
    // Rounded and kept at least one pixel per side: 16x16 at ratio 1.25 gives 20x20, and a side of
    // 1 at ratio 0.4 rounds to 0 and is raised to 1.
    const QSize pixelSize(qMax(1, int(std::lround(logicalSize.width() * dpr))),
                          qMax(1, int(std::lround(logicalSize.height() * dpr))));
    QImage image = Render(which, pixelSize);
    // With the ratio set, the image reports logicalSize as its device-independent size, which
    // PictureBand compares against.
    image.setDevicePixelRatio(dpr);
    return image;
}

QPixmap Pixmap(Picture which, QSize logicalSize, qreal dpr)
{
    return QPixmap::fromImage(Image(which, logicalSize, dpr));
}

QIcon Icon(Picture which)
{
    return QIcon(ResourcePath(which));
}

QImage Logo(int iSize)
{
    // No ratio is set, so the image's pixel size is iSize; sizes below 1 become 1.
    return Render(Picture::Logo, QSize(qMax(1, iSize), qMax(1, iSize)));
}

} // namespace MainWindowPictures
