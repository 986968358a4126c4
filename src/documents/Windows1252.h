#pragma once

// The single-byte character set of plugin files and their armour: Windows-1252 on every platform.
// The 32 code points 0x80-0x9F map as Windows maps them, the five it leaves undefined map to the
// C1 controls of the same value, so every byte round-trips. Characters outside the set become "?".

#include <QByteArray>
#include <QString>

namespace Windows1252 {

QString Decode(QByteArrayView bytes);
QByteArray Encode(QStringView sText);

} // namespace Windows1252
