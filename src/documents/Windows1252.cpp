#include "Windows1252.h"

#include <array>

namespace {

// Code points of the bytes 0x80-0x9F. The five bytes Windows leaves undefined keep their C1 value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> makeDecodeTable()
{
    std::array<char16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<char16_t>(i);
    for (int i = 0; i < 32; ++i)
        table[0x80 + i] = kHighControls[i];
    return table;
}

constexpr std::array<char16_t, 256> kDecodeTable = makeDecodeTable();

// The UTF-8 form of each byte from 0x80 on: its length, then up to three bytes.
struct Utf8Form
{
    char length;
    char bytes[3];
};

constexpr std::array<Utf8Form, 128> makeUtf8Table()
{
    std::array<Utf8Form, 128> table{};
    for (int i = 0; i < 128; ++i) {
        const char16_t c = kDecodeTable[0x80 + i];
        if (c < 0x800)
            table[i] = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
        else
            table[i] = {3,
                        {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))}};
    }
    return table;
}

constexpr std::array<Utf8Form, 128> kUtf8Table = makeUtf8Table();

char encodeChar(char16_t c)
{
    const int iByte = Windows1252::ByteOf(c);
    return iByte < 0 ? '?' : static_cast<char>(iByte);
}

} // namespace

namespace Windows1252 {

int ByteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

QByteArray ToUtf8(QByteArrayView bytes)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype iLength = n;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] >= 0x80)
            iLength += kUtf8Table[in[i] - 0x80].length - 1;
    }
    QByteArray utf8(iLength, Qt::Uninitialized);
    char* out = utf8.data();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
            continue;
        }
        const Utf8Form& form = kUtf8Table[b - 0x80];
        for (int k = 0; k < form.length; ++k)
            *out++ = form.bytes[k];
    }
    return utf8;
}

QString Decode(QByteArrayView bytes)
{
    QString sText(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(sText.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = kDecodeTable[in[i]];
    return sText;
}

QByteArray Encode(QStringView sText)
{
    const qsizetype n = sText.size();
    const char16_t* in = sText.utf16();
    QByteArray bytes(n, Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1]))
            ++i; // one character outside the set, one "?"
        *out++ = encodeChar(c);
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

} // namespace Windows1252
