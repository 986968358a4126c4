#pragma once

// A logo picture as the engine keeps it: the bytes it was loaded from, told to be a picture by their
// format signature and the size their header gives. Nothing is decoded here; the windows that show
// a logo decode its bytes, and a run compares the CRC-32 of the bytes with the one it kept.

#include <QByteArray>
#include <QSize>

class LogoPicture
{
public:
    LogoPicture() = default;

    // The bytes as a picture when they begin like a PNG, GIF, JPEG, BMP, ICO or CUR file or a
    // portable any-map (PBM, PGM, PPM), their header gives a size of at least 1 x 1 pixel and no more
    // pixels than kMaxPixels, and they are not cut off before the picture's data; else a null picture.
    static LogoPicture FromBytes(QByteArray bytes);

    // As many pixels as a decoder may allocate a picture for (256 MiB of 32-bit pixels): a header
    // that claims more is taken for a broken or hostile file.
    static constexpr qint64 kMaxPixels = 64 * 1024 * 1024;

    bool isNull() const { return m_bytes.isEmpty(); }
    const QByteArray& bytes() const { return m_bytes; }
    // "png", "gif", "jpeg", "bmp", "ico", "cur", "pbm", "pgm" or "ppm"; empty for a null picture.
    QByteArray format() const { return m_format; }
    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }

    friend bool operator==(const LogoPicture& a, const LogoPicture& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const LogoPicture& a, const LogoPicture& b) { return !(a == b); }

private:
    QByteArray m_bytes;
    QByteArray m_format;
    QSize m_size;
};
