// The idle time on Linux: asked of the X display the program shows its windows on, which takes
// Qt Gui. It is a file (and a library, kestro_platform_idle) of its own so that a program without
// windows links the rest of the platform layer without Qt Gui.

#include "Platform.h"

#include <QGuiApplication>

#include <dlfcn.h>

// After Qt: Xlib's macros (Bool, Status, None) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace Platform {

namespace {

// The MIT-SCREEN-SAVER extension's client library, loaded when it is first needed and kept for the
// program's life. It is loaded at run time so that the program starts on a system without it (a
// Wayland desktop without X11 libraries); the user then never counts as idle.
struct ScreenSaverLibrary
{
    decltype(&XScreenSaverQueryExtension) queryExtension = nullptr;
    decltype(&XScreenSaverQueryInfo) queryInfo = nullptr;
    decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;

    bool IsLoaded() const { return queryExtension && queryInfo && defaultRootWindow; }
};

const ScreenSaverLibrary& screenSaverLibrary()
{
    static const ScreenSaverLibrary library = [] {
        ScreenSaverLibrary l;
        void* pHandle = dlopen("libXss.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!pHandle)
            return l;
        // Xlib's own entry comes through the extension library's dependency on it.
        l.queryExtension = reinterpret_cast<decltype(l.queryExtension)>(dlsym(pHandle, "XScreenSaverQueryExtension"));
        l.queryInfo = reinterpret_cast<decltype(l.queryInfo)>(dlsym(pHandle, "XScreenSaverQueryInfo"));
        l.defaultRootWindow = reinterpret_cast<decltype(l.defaultRootWindow)>(dlsym(pHandle, "XDefaultRootWindow"));
        return l;
    }();
    return library;
}

// The X display the program shows its windows on; none on another platform plugin (offscreen,
// Wayland) or without a QGuiApplication.
Display* programDisplay()
{
    const auto* pApplication = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* pX11 = pApplication ? pApplication->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return pX11 ? pX11->display() : nullptr;
}

// Milliseconds since the user's last input on the display, or -1 when the display cannot tell.
qint64 displayIdleMilliseconds(Display* pDisplay)
{
    const ScreenSaverLibrary& library = screenSaverLibrary();
    if (!pDisplay || !library.IsLoaded())
        return -1;
    // Whether the display has the extension is asked once per display: asking for the information of
    // an extension the display lacks makes Xlib complain on every call.
    static Display* pCheckedDisplay = nullptr;
    static bool bHasExtension = false;
    if (pDisplay != pCheckedDisplay) {
        int iEventBase = 0;
        int iErrorBase = 0;
        bHasExtension = library.queryExtension(pDisplay, &iEventBase, &iErrorBase) != 0;
        pCheckedDisplay = pDisplay;
    }
    if (!bHasExtension)
        return -1;
    XScreenSaverInfo info{};
    if (library.queryInfo(pDisplay, library.defaultRootWindow(pDisplay), &info) == 0)
        return -1;
    return static_cast<qint64>(info.idle);
}

} // namespace

qint64 LastInputTime()
{
    const qint64 llIdle = displayIdleMilliseconds(programDisplay());
    if (llIdle < 0)
        return -1;
    // The server counts the idle time; the tick count it stands for wraps as the tick count does.
    return static_cast<quint32>(TickCount() - static_cast<quint32>(llIdle));
}

} // namespace Platform
