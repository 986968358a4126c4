/*
 * Scans settings bytes for a few named numeric values, declining with an empty result whenever any
 * byte or line could be read otherwise by QSettings. PlainValues checks each byte against the
 * special table while it looks for line feeds, then hands each line to scanLine, which fills the
 * shared map and says whether the line is plain, gave a value, or forces a decline.
 */
#include "IniScan.h"

#include <array>

namespace IniScan {

namespace {

// Bytes after which QSettings' reading of a line differs from "name=value": quotes, escapes,
// comments, carriage returns, white space other than blanks, and NUL.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (const unsigned char c : {'"', '\\', ';', '\r', '\t', '\f', '\v', '\0'})
        special[c] = true;
    return special;
}();

bool isPlainNumber(QByteArrayView value)
{
    const QByteArrayView digits = value.startsWith('-') ? value.sliced(1) : value;
    // At most 18 digits, so every accepted value, with or without its minus sign, fits a 64-bit
    // integer.
    if (digits.isEmpty() || digits.size() > 18)
        return false;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

enum class Line { Plain, Found, Declined };

// One line, without its line feed.
Line scanLine(QByteArrayView line, const QList<QByteArray>& names, QHash<QByteArray, QByteArray>& found)
{
    if (line.isEmpty())
        return Line::Plain;
    if (line.startsWith('[') || line.startsWith(' '))
        return line == "[General]" ? Line::Plain : Line::Declined;
    const qsizetype iEquals = line.indexOf('=');
    if (iEquals <= 0)
        return Line::Declined;
    const QByteArrayView key = line.first(iEquals);
    // Escaped or padded names are read by QSettings' rules.
    if (key.contains('%') || key.endsWith(' '))
        return Line::Declined;
    for (const QByteArray& name : names) {
        if (key.size() != name.size() || key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QByteArrayView value = line.sliced(iEquals + 1);
        // A name matching only in other letter case, a second occurrence or a value that is not a
        // plain number declines: for the name Width, "Width=12a" declines and "Width=-40" stores
        // -40.
        if (key != name || found.contains(name) || !isPlainNumber(value))
            return Line::Declined;
        found.insert(name, value.toByteArray());
        return Line::Found;
    }
    return Line::Plain;
}

} // namespace

std::optional<QHash<QByteArray, QByteArray>> PlainValues(QByteArrayView data, const QList<QByteArray>& names)
{
    if (data.startsWith("\xef\xbb\xbf"))
        return std::nullopt; // a byte order mark
    QHash<QByteArray, QByteArray> found;
    qsizetype iLineStart = 0;
    const qsizetype iSize = data.size();
    // Runs one past the end so that the last line is scanned even without a final line feed.
    for (qsizetype i = 0; i <= iSize; ++i) {
        if (i < iSize && data[i] != '\n') {
            if (kSpecial[static_cast<unsigned char>(data[i])])
                return std::nullopt;
            continue;
        }
        if (scanLine(data.sliced(iLineStart, i - iLineStart), names, found) == Line::Declined)
            return std::nullopt;
        iLineStart = i + 1;
    }
    return found;
}

} // namespace IniScan
