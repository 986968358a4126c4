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

// Local wall-clock seconds: the engine compares date-times as a clock on the wall reads them.
inline qint64 WallClock(const QDateTime& dt)
{
    return QDateTime(dt.date(), dt.time(), Qt::UTC).toSecsSinceEpoch();
}

} // namespace PluginValues
