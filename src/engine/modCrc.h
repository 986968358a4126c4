#pragma once

// CRC-32 of files (the ISO-HDLC checksum of zlib and PNG), as the text a plugin stores to tell
// whether its picture changed.

#include <QByteArrayView>
#include <QString>

namespace modCrc {

// Uppercase hexadecimal without leading zeros; empty for an empty, missing or unreadable file.
QString GetFileCRC32(const QString& sPath);

quint32 CRC32(QByteArrayView bytes);
QString CRC32Text(quint32 lCrc);

} // namespace modCrc
