/*
 * Keeps the engine's process-wide hooks in one lazily created State and hands them out through the
 * setters and accessors, each of which reads that state afresh on every call. Where a hook is
 * unset, the accessors fall back to a default: FormFactory to a static headless factory, Now to
 * the system clock, and in KESTRO_PAGE_SOURCE builds the fetch functions to modHttp. The setters
 * store raw pointers and functions only, so the caller keeps each installed object alive while it
 * is set.
 */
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
#if KESTRO_PAGE_SOURCE
    PageSource pageSource;
    PictureSource pictureSource;
#endif
};

State& state()
{
    // Created on first use, so every hook has its default before any setter runs.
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
    // Built on the first call and kept for the process, so the returned reference stays valid even
    // if a factory is installed later.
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

#if KESTRO_PAGE_SOURCE
void SetPageSource(PageSource pageSource, PictureSource pictureSource)
{
    state().pageSource = std::move(pageSource);
    state().pictureSource = std::move(pictureSource);
}
#endif

modHttp::DownloadResult FetchPage(const QString& sURL, const QString& sPostBody,
                                  const modHttp::Credentials& credentials, const QString& sShownURL)
{
#if KESTRO_PAGE_SOURCE
    // Only the address and the body reach the source; the credentials and the shown address are
    // dropped.
    if (state().pageSource)
        return state().pageSource(sURL, sPostBody);
#endif
    return modHttp::DownloadPage(sURL, sPostBody, credentials, sShownURL);
}

modHttp::DownloadBytesResult FetchPicture(const QString& sURL)
{
#if KESTRO_PAGE_SOURCE
    if (state().pictureSource)
        return state().pictureSource(sURL);
#endif
    return modHttp::DownloadBytes(sURL);
}

bool CanFetchAhead()
{
#if KESTRO_PAGE_SOURCE
    // A fetch ahead starts through modHttp directly and would bypass the installed source.
    if (state().pageSource)
        return false;
#endif
    return true;
}

} // namespace PluginHost
