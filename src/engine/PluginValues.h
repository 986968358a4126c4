#pragma once

// How the plugin object and its run read and write numbers and times.

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PluginValues {

// A number as plugin documents write it: decimal, period as separator, whole numbers without a
// fraction or an exponent.
inline QString DecimalText(double dValue)
{
    if (std::isfinite(dValue) && dValue == std::trunc(dValue) && std::fabs(dValue) < 1e15)
        return QString::number(static_cast<qint64>(dValue));
    return QString::number(dValue, 'g', 15);
}

// Rounds to the nearest whole number, halves to even, within the range of int.
inline int RoundToInt(double dValue)
{
    if (!std::isfinite(dValue))
        return 0;
    const double dRounded = std::nearbyint(dValue);
    return static_cast<int>(
        std::clamp(dRounded, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// A double clamped into [lMin, lMax] and rounded (halves to even); NaN gives lMin. Every number a
// plugin or a page gives becomes an integer through here or RoundToInt, so none is converted out of
// the range of its type.
inline qint64 ClampToInteger(double dValue, qint64 lMin, qint64 lMax)
{
    if (std::isnan(dValue))
        return lMin;
    return static_cast<qint64>(std::nearbyint(std::clamp(dValue, double(lMin), double(lMax))));
}

// The interval between runs in whole seconds: at least a second, at most a hundred years, which
// any date-time the program keeps can add without leaving its range. Beyond that a plugin would
// never run again anyway.
inline constexpr qint64 kMinIntervalSeconds = 1;
inline constexpr qint64 kMaxIntervalSeconds = qint64(100) * 366 * 24 * 60 * 60;
inline qint64 IntervalSeconds(double dInterval)
{
    return ClampToInteger(dInterval, kMinIntervalSeconds, kMaxIntervalSeconds);
}

// A Unix time in whole seconds within the years 1 to 9999, the dates the program shows and stores.
inline constexpr qint64 kMinUnixTime = -62135596800; // 0001-01-01 00:00:00 UTC
inline constexpr qint64 kMaxUnixTime = 253402300799; // 9999-12-31 23:59:59 UTC
inline qint64 UnixTimeSeconds(double dUnixTime)
{
    return ClampToInteger(dUnixTime, kMinUnixTime, kMaxUnixTime);
}

// Local wall-clock seconds: the engine compares date-times as a clock on the wall reads them.
inline qint64 WallClock(const QDateTime& dt)
{
    return QDateTime(dt.date(), dt.time(), Qt::UTC).toSecsSinceEpoch();
}

} // namespace PluginValues
