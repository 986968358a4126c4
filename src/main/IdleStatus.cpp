/*
 * Applies the idle rule to the host once per call and reports which transition it made.
 */
#include "IdleStatus.h"

#include "modDebug.h"

namespace IdleStatus {

Transition ApplyIdleMonitor(IIdleStatusHost& host, qint32 lIdleThreshold, bool bUserIdle)
{
    if (lIdleThreshold > 0 && bUserIdle) {
        // Already Away, whether chosen by the user or held by the monitor: nothing changes.
        if (!host.GetMyStatus())
            return Transition::None;
        host.SetMyStatus(false);
        if (!host.IsSetAsAwayByIdleMonitor())
            modDebug::WriteDebugLog(QLatin1StringView(kEnteringIdleLine));
        host.SetSetAsAwayByIdleMonitor(true);
        return Transition::SetAway;
    }
    // Only an Away the monitor set itself is undone here.
    if (!host.IsSetAsAwayByIdleMonitor())
        return Transition::None;
    host.SetSetAsAwayByIdleMonitor(false);
    host.SetMyStatus(true);
    modDebug::WriteDebugLog(QLatin1StringView(kComingOutOfIdleLine));
    return Transition::SetHere;
}

} // namespace IdleStatus
