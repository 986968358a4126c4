#pragma once

// The idle monitor: how long the user has not touched mouse or keyboard, and whether that is longer
// than the idle threshold of the settings. The main window's timer sets the user Away while idle and
// Here again afterwards (IdleStatus.h).
//
// The times are the system's 32-bit tick counts (milliseconds since it started), which wrap after
// about 49.7 days; elapsed times are taken modulo 2^32, so a wrap between the last input and now
// gives the small elapsed time it is.

#include "CycleInterfaces.h"

#include <QtGlobal>

class UserSettings;

namespace modIdle {

// Where the tick counts come from: the platform by default, a fake in tests.
class IIdleSource
{
public:
    virtual ~IIdleSource() = default;
    // The tick count now.
    virtual quint32 TickCount() const = 0;
    // The tick count at the last input, from 0 to 2^32 - 1; -1 when the system cannot tell.
    virtual qint64 LastInputTime() const = 0;
};
// Installs the source (nullptr: the platform's) and returns the one it replaces (nullptr for the
// platform's). The caller keeps ownership.
IIdleSource* SetIdleSource(IIdleSource* pSource);

// The idle threshold in seconds; 0 (the start value) switches the monitor off, and so does a
// negative number, which is kept as 0.
void SetIdleThreshold(qint32 lSeconds);
qint32 GetIdleThreshold();

// The tick count at the last keyboard or mouse input; -1 when the platform cannot tell.
qint64 GetLastInputTime();
// Seconds since the last input, rounded to the nearest whole second, halves to the even one; -1
// when the platform cannot tell the last input.
qint32 GetIdleSeconds();
// True when the monitor is on and more than the threshold has passed since the last input (to the
// millisecond, not rounded); never when the platform cannot tell the last input.
bool IsUserIdle();

// Keeps the threshold at the settings' idle seconds, from their next load and each change on.
void FollowSettings(UserSettings& settings);

// The monitor as the update cycle's tick asks it.
class IdleMonitor final : public IIdleMonitor
{
public:
    qint32 GetIdleThreshold() const override { return modIdle::GetIdleThreshold(); }
    bool IsUserIdle() const override { return modIdle::IsUserIdle(); }
};

} // namespace modIdle
