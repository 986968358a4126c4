#pragma once

// A picture of one colour encoded in a file format, for the tests of what reads pictures.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QtGlobal>

namespace TestSupport {

// pszFormat as QImage writes it ("PNG", "JPG", "BMP", "ICO", "PPM"...).
inline QByteArray EncodedPicture(const char* pszFormat, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, pszFormat))
        qFatal("cannot encode %s", pszFormat);
    return bytes;
}

} // namespace TestSupport
