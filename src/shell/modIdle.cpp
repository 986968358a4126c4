/*
 * Keeps the idle monitor's process-wide state, which is the installed tick source and the
 * threshold, in one function-local static, and answers every query from it. Each query reads the
 * last input and the tick count afresh from the current source, so a source swapped in by
 * SetIdleSource takes effect on the next call. FollowSettings ties the threshold to the settings'
 * loaded and changed signals.
 */
#include "modIdle.h"

#include "Platform.h"
#include "UserSettings.h"

#include <algorithm>
#include <utility>

namespace modIdle {

namespace {

class PlatformIdleSource final : public IIdleSource
{
public:
    quint32 TickCount() const override { return Platform::TickCount(); }
    qint64 LastInputTime() const override { return Platform::LastInputTime(); }
};

struct State
{
    PlatformIdleSource platform;
    // Not owned: the object SetIdleSource installed must outlive its time as the source.
    IIdleSource* pSource = nullptr; // nullptr: the platform's
    qint32 lThreshold = 0;

    const IIdleSource& source() const
    {
        if (pSource)
            return *pSource;
        return platform;
    }
};

State& state()
{
    static State instance;
    return instance;
}

// Milliseconds from the last input to now, modulo 2^32; -1 when the last input is not known.
qint64 idleMilliseconds()
{
    const IIdleSource& source = state().source();
    const qint64 llLastInput = source.LastInputTime();
    // A value outside 0 to 2^32 - 1 cannot be a 32-bit tick count, so it is treated like -1.
    // Example: tick count 5 and last input 0xFFFFFFF0 give (5 - 0xFFFFFFF0) mod 2^32 = 21 ms.
    if (llLastInput < 0 || llLastInput > 0xFFFFFFFFLL)
        return -1;
    // Unsigned 32-bit subtraction is the difference modulo 2^32.
    return static_cast<quint32>(source.TickCount() - static_cast<quint32>(llLastInput));
}

} // namespace

IIdleSource* SetIdleSource(IIdleSource* pSource)
{
    return std::exchange(state().pSource, pSource);
}

void SetIdleThreshold(qint32 lSeconds)
{
    state().lThreshold = std::max<qint32>(0, lSeconds);
}

void FollowSettings(UserSettings& settings)
{
    const auto take = [&settings] { SetIdleThreshold(settings.Value(Setting::IdleSeconds)); };
    QObject::connect(&settings, &UserSettings::loaded, &settings, take);
    // The settings object is the connection's context, so the handlers go with it; only a change
    // of IdleSeconds reads the threshold again.
    QObject::connect(&settings, &UserSettings::changed, &settings, [take](Setting key) {
        if (key == Setting::IdleSeconds)
            take();
    });
}

qint32 GetIdleThreshold()
{
    return state().lThreshold;
}

qint64 GetLastInputTime()
{
    const qint64 llLastInput = state().source().LastInputTime();
    return llLastInput < 0 || llLastInput > 0xFFFFFFFFLL ? -1 : llLastInput;
}

qint32 GetIdleSeconds()
{
    const qint64 llMilliseconds = idleMilliseconds();
    if (llMilliseconds < 0)
        return -1;
    qint64 llSeconds = llMilliseconds / 1000;
    const qint64 llRest = llMilliseconds % 1000;
    // Halves go to the even second: 2500 ms gives 2, 3500 ms gives 4, 3501 ms gives 4 and 3499 ms
    // gives 3.
    if (llRest > 500 || (llRest == 500 && llSeconds % 2 != 0))
        ++llSeconds;
    return static_cast<qint32>(llSeconds);
}

bool IsUserIdle()
{
    const qint32 lThreshold = state().lThreshold;
    // Checked before the time is read, so a switched-off monitor never asks the source.
    if (lThreshold <= 0)
        return false;
    const qint64 llMilliseconds = idleMilliseconds();
    // Idle when milliseconds / 1000 > threshold, exactly: more than threshold * 1000 milliseconds.
    return llMilliseconds >= 0 && llMilliseconds > static_cast<qint64>(lThreshold) * 1000;
}

} // namespace modIdle
