#pragma once

// The rule by which the idle monitor moves the user's status on each tick of the update timer: Away
// when the user has been idle longer than the threshold, Here again when the user comes back. It
// only undoes an Away it set itself; an Away the user chose stays.

#include <QtGlobal>

namespace IdleStatus {

// What the rule reads and changes: the main window's status and the flag that tells that the idle
// monitor set the status Away.
class IIdleStatusHost
{
public:
    virtual ~IIdleStatusHost() = default;
    virtual bool GetMyStatus() const = 0; // true: Here
    virtual void SetMyStatus(bool bHere) = 0;
    virtual bool IsSetAsAwayByIdleMonitor() const = 0;
    virtual void SetSetAsAwayByIdleMonitor(bool bSet) = 0;
};

// What a tick did to the status.
enum class Transition {
    None,
    SetAway, // the monitor set the status Away
    SetHere, // the monitor undid its own Away
};

// The debug log's lines: entering when the monitor first sets Away, coming out when it undoes it.

inline constexpr char kEnteringIdleLine[] = "Entering idle mode";
inline constexpr char kComingOutOfIdleLine[] = "Coming out of idle mode";

// One tick's step, given the idle threshold in seconds (0 or less: the monitor is off) and whether
// the user is idle now:
// - idle, monitor on, status Here: Away and the flag set; the line is written when the flag was not
//   yet set (the user chose Here while the monitor held Away, and is idle again: no second line);
// - idle, monitor on, status Away: nothing (an Away the user chose is left alone);
// - not idle, or the monitor off, flag set: the flag cleared, then the status Here.
// Switching the monitor off while it holds the user Away gives the user back, as coming back would.
Transition ApplyIdleMonitor(IIdleStatusHost& host, qint32 lIdleThreshold, bool bUserIdle);

} // namespace IdleStatus
