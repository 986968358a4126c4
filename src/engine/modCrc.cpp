/*
 * Computes the zlib CRC-32 of bytes or of a whole file and writes it as uppercase hex.
 * GetFileCRC32 opens the file through Platform, reads it at once, and logs its size and result.
 */
#include "modCrc.h"

#include "Platform.h"
#include "modDebug.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <limits>

using modDebug::WriteDebugLog;

namespace modCrc {

quint32 CRC32(QByteArrayView bytes)
{
    // With a null buffer crc32 returns the start value, so empty input gives 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    qsizetype remaining = bytes.size();
    // zlib takes the length as a 32-bit count.
    while (remaining > 0) {
        // A 5 GiB buffer goes in as 4 GiB minus one byte, then the rest, each chunk continuing
        // from the previous crc.
        const auto chunk = static_cast<uInt>(std::min<qsizetype>(remaining, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, data, chunk);
        data += chunk;
        remaining -= chunk;
    }
    return static_cast<quint32>(crc);
}

QString CRC32Text(quint32 lCrc)
{
    // No zero padding: 0x0000ABCD gives "ABCD".
    return QString::number(lCrc, 16).toUpper();
}

QString GetFileCRC32(const QString& sPath)
{
    QFile file(sPath);
    const bool bOpen = Platform::OpenRegularFile(file);
    // A file that failed to open counts as zero bytes, so reading is skipped and the result is
    // empty.
    const qint64 llSize = bOpen ? file.size() : 0;
    WriteDebugLog(QLatin1StringView("CRC32 ") + sPath + QLatin1StringView(" (") + QString::number(llSize) +
                  QLatin1StringView(" bytes)"));
    QString sResult;
    if (llSize > 0) {
        const QByteArray bytes = file.readAll();
        if (!bytes.isEmpty())
            sResult = CRC32Text(CRC32(bytes));
    }
    WriteDebugLog(QLatin1StringView("CRC32 Complete (") + sResult + QLatin1Char(')'));
    return sResult;
}

} // namespace modCrc
