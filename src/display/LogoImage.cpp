/*
 * Converts between the engine's byte-held LogoPicture and a decodable QImage, PNG-encoding on the
 * way back, and wraps modShowImage::ShowLogo so its loaded picture arrives already decoded.
 */
#include "LogoImage.h"

#include "modShowImage.h"

#include <QBuffer>
#include <QImageReader>

namespace LogoImage {

QImage ToImage(const LogoPicture& picture)
{
    if (picture.isNull())
        return {};
    QByteArray bytes = picture.bytes(); // shared, not copied: the buffer only reads
    QBuffer buffer(&bytes);
    // The picture's own recorded format is handed to the reader.
    QImageReader reader(&buffer, picture.format());
    return reader.read();
}

LogoPicture FromImage(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed PNG write gives a null picture instead of partial bytes.
    if (!image.save(&buffer, "PNG"))
        return {};
    return LogoPicture::FromBytes(std::move(bytes));
}

QString ShowLogo(QImage& image, const QString& sLoadFilename, const QString& sSaveFilename, bool bReturnCRC32)
{
    LogoPicture picture;
    const QString sCRC = modShowImage::ShowLogo(picture, sLoadFilename, sSaveFilename, bReturnCRC32);
    // A null picture from ShowLogo becomes a null image through ToImage's first check.
    image = ToImage(picture);
    return sCRC;
}

} // namespace LogoImage
