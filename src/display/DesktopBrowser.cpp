/*
 * Hands modHttp a default URL opener that passes each address to the desktop through
 * QDesktopServices.
 */
#include "DesktopBrowser.h"

#include "modHttp.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace DesktopBrowser {

void Install()
{
    modHttp::SetDefaultUrlOpener([](const QUrl& url) {
        // A plain QCoreApplication has no desktop session, so the opener reports failure instead
        // of asking.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        return QDesktopServices::openUrl(url);
    });
}

} // namespace DesktopBrowser
