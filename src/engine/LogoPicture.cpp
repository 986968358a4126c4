#include "LogoPicture.h"

#include "modCrc.h"

#include <QByteArrayView>

#include <optional>

namespace {

struct Header
{
    const char* pszFormat;
    qint64 llWidth;
    qint64 llHeight;
};

quint32 be32(QByteArrayView b, qsizetype i)
{
    return (quint32(quint8(b[i])) << 24) | (quint32(quint8(b[i + 1])) << 16) | (quint32(quint8(b[i + 2])) << 8) |
           quint32(quint8(b[i + 3]));
}

quint32 be16(QByteArrayView b, qsizetype i)
{
    return (quint32(quint8(b[i])) << 8) | quint32(quint8(b[i + 1]));
}

quint32 le16(QByteArrayView b, qsizetype i)
{
    return quint32(quint8(b[i])) | (quint32(quint8(b[i + 1])) << 8);
}

qint32 le32(QByteArrayView b, qsizetype i)
{
    return static_cast<qint32>(le16(b, i) | (le16(b, i + 2) << 16));
}

// PNG: the signature, then the IHDR chunk with a correct CRC, and the IEND chunk at the end.
std::optional<Header> png(QByteArrayView b)
{
    static constexpr char kSignature[] = "\x89PNG\r\n\x1A\n";
    static constexpr char kEnd[] = "\0\0\0\0IEND\xAE\x42\x60\x82";
    if (!b.startsWith(QByteArrayView(kSignature, 8)) || b.size() < 8 + 25 + 12)
        return std::nullopt;
    if (be32(b, 8) != 13 || b.sliced(12, 4) != QByteArrayView("IHDR"))
        return std::nullopt;
    if (modCrc::CRC32(b.sliced(12, 17)) != be32(b, 29))
        return std::nullopt;
    if (b.lastIndexOf(QByteArrayView(kEnd, 12)) < 33) // cut off before its end
        return std::nullopt;
    return Header{"png", be32(b, 16), be32(b, 20)};
}

// GIF: the signature, the logical screen's size, and the trailer byte at the end.
std::optional<Header> gif(QByteArrayView b)
{
    if (!(b.startsWith("GIF87a") || b.startsWith("GIF89a")) || b.size() < 14 || b.back() != ';')
        return std::nullopt;
    return Header{"gif", le16(b, 6), le16(b, 8)};
}

// JPEG: the start-of-image marker, then segments up to a start-of-frame segment, which gives the
// size. A file cut off later still shows, as decoders show what they read of it.
std::optional<Header> jpeg(QByteArrayView b)
{
    if (!b.startsWith("\xFF\xD8\xFF"))
        return std::nullopt;
    qsizetype i = 2;
    while (i + 4 <= b.size()) {
        if (quint8(b[i]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(b[i + 1]);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        const qsizetype iLength = be16(b, i + 2);
        if (iLength < 2)
            return std::nullopt;
        const bool bStartOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (bStartOfFrame) {
            if (i + 9 > b.size() || iLength < 8)
                return std::nullopt;
            return Header{"jpeg", be16(b, i + 7), be16(b, i + 5)};
        }
        if (marker == 0xDA || marker == 0xD9) // scan or end before any frame
            return std::nullopt;
        i += 2 + iLength;
    }
    return std::nullopt;
}

// BMP: the file header, a known info header, and pixel data that starts inside the file.
std::optional<Header> bmp(QByteArrayView b)
{
    if (!b.startsWith("BM") || b.size() < 26)
        return std::nullopt;
    const qint64 llDataOffset = static_cast<quint32>(le32(b, 10));
    const qint64 llInfoSize = static_cast<quint32>(le32(b, 14));
    if (llDataOffset >= b.size() || llDataOffset < 14 + llInfoSize)
        return std::nullopt;
    if (llInfoSize == 12) // the OS/2 header: 16-bit sizes
        return Header{"bmp", le16(b, 18), le16(b, 20)};
    if (llInfoSize < 40 || b.size() < 14 + 40)
        return std::nullopt;
    const qint64 llHeight = le32(b, 22);
    return Header{"bmp", le32(b, 18), llHeight < 0 ? -llHeight : llHeight}; // negative: top-down rows
}

// ICO and CUR: the directory, whose first picture is the one shown (a size byte of 0 means 256),
// and that picture's bytes inside the file.
std::optional<Header> ico(QByteArrayView b)
{
    if (b.size() < 6 + 16 || le16(b, 0) != 0 || (le16(b, 2) != 1 && le16(b, 2) != 2) || le16(b, 4) == 0)
        return std::nullopt;
    const qint64 llBytes = static_cast<quint32>(le32(b, 6 + 8));
    const qint64 llOffset = static_cast<quint32>(le32(b, 6 + 12));
    if (llBytes == 0 || llOffset < 6 + 16 * qint64(le16(b, 4)) || llOffset + llBytes > b.size())
        return std::nullopt;
    const auto side = [](quint8 v) { return v == 0 ? 256 : int(v); };
    return Header{le16(b, 2) == 1 ? "ico" : "cur", side(quint8(b[6])), side(quint8(b[7]))};
}

// PBM, PGM and PPM, plain or raw: "P1" to "P6", then width and height as decimal numbers, with
// blanks and comments between.
std::optional<Header> anyMap(QByteArrayView b)
{
    if (b.size() < 3 || b[0] != 'P' || b[1] < '1' || b[1] > '6')
        return std::nullopt;
    static constexpr const char* kFormats[] = {"pbm", "pgm", "ppm"};
    const char* pszFormat = kFormats[(b[1] - '1') % 3];
    qsizetype i = 2;
    qint64 values[2] = {0, 0};
    for (qint64& value : values) {
        for (;;) {
            while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r'))
                ++i;
            if (i < b.size() && b[i] == '#') {
                while (i < b.size() && b[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        if (i == 2 || i >= b.size() || b[i] < '0' || b[i] > '9')
            return std::nullopt; // "P6" must be followed by a blank, and a number must follow
        while (i < b.size() && b[i] >= '0' && b[i] <= '9' && value <= LogoPicture::kMaxPixels)
            value = value * 10 + (b[i++] - '0');
    }
    return Header{pszFormat, values[0], values[1]};
}

std::optional<Header> header(QByteArrayView b)
{
    for (auto read : {png, gif, jpeg, bmp, ico, anyMap}) {
        if (auto found = read(b))
            return found;
    }
    return std::nullopt;
}

} // namespace

LogoPicture LogoPicture::FromBytes(QByteArray bytes)
{
    const std::optional<Header> found = header(bytes);
    if (!found || found->llWidth < 1 || found->llHeight < 1 || found->llWidth > kMaxPixels ||
        found->llHeight > kMaxPixels || found->llWidth * found->llHeight > kMaxPixels)
        return {};
    LogoPicture picture;
    picture.m_bytes = std::move(bytes);
    picture.m_format = found->pszFormat;
    picture.m_size = QSize(static_cast<int>(found->llWidth), static_cast<int>(found->llHeight));
    return picture;
}
