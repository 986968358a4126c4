#include "PluginHost.h"

#include "HeadlessForms.h"

#include <utility>

namespace PluginHost {

namespace {

struct State
{
    IFormFactory* pFormFactory = nullptr; // nullptr: the headless forms
    IMainWindowHost* pMainWindow = nullptr;
    Clock clock; // empty: the system clock
};

State& state()
{
    static State instance;
    return instance;
}

} // namespace

void SetFormFactory(IFormFactory* pFactory)
{
    state().pFormFactory = pFactory;
}

IFormFactory& FormFactory()
{
    static HeadlessFormFactory headless;
    IFormFactory* pFactory = state().pFormFactory;
    return pFactory ? *pFactory : headless;
}

void SetMainWindow(IMainWindowHost* pMainWindow)
{
    state().pMainWindow = pMainWindow;
}

IMainWindowHost* MainWindow()
{
    return state().pMainWindow;
}

void SetClock(Clock clock)
{
    state().clock = std::move(clock);
}

QDateTime Now()
{
    const Clock& clock = state().clock;
    return clock ? clock() : QDateTime::currentDateTime();
}

} // namespace PluginHost
