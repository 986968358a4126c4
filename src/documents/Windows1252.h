#pragma once

// The single-byte character set of plugin files and their armour: Windows-1252 on every platform.
// The 32 code points 0x80-0x9F map as Windows maps them, the five it leaves undefined map to the
// C1 controls of the same value, so every byte round-trips. Encode turns a character outside the
// set into "?"; writers that must not lose one ask ByteOf first (see XMLWriter).

#include <QByteArray>
#include <QString>

namespace Windows1252 {

QString Decode(QByteArrayView bytes);
QByteArray Encode(QStringView sText);

// The byte of a code point, or -1 when the set has none for it.
int ByteOf(char32_t c);
// The bytes as UTF-8 text.
QByteArray ToUtf8(QByteArrayView bytes);

} // namespace Windows1252
