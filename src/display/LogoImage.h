#pragma once

// Logo pictures as images: the engine keeps a logo as its bytes (LogoPicture); a window decodes
// them to show it.

#include "LogoPicture.h"

#include <QImage>
#include <QString>

namespace LogoImage {

// The decoded picture, or a null image when the bytes do not decode after all (a picture whose
// header is sound but whose data is broken).
QImage ToImage(const LogoPicture& picture);

// The image as a picture: its bytes are the image written as PNG. A null image gives a null
// picture.
LogoPicture FromImage(const QImage& image);

// modShowImage::ShowLogo with the picture decoded: the same loading, keeping and CRC, and the image
// of the picture that was loaded (null when none was, or when it does not decode).
QString ShowLogo(QImage& image, const QString& sLoadFilename, const QString& sSaveFilename, bool bReturnCRC32);

} // namespace LogoImage
