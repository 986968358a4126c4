#pragma once

// The HTTP client: fetches pages for plugin runs and the wizard, opens addresses in the user's web
// browser, and the small address operations (version parameter, cache buster, telling an address
// from a local path, hiding user info).
//
// Everything runs on the user interface thread. A fetch waits in a local event loop, so timers,
// clicks and other fetches run while it waits; callers must not assume that nothing else happened
// in between.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

class QUrl;

namespace modHttp {

// The outcome of one fetch. At most one flag is true; on either, the page text is empty. A fetch
// that succeeded has both false, even when the page is empty or the server answered with an error
// status (its body is the page).
struct DownloadResult
{
    QString sPage;          // the body as text, every line break written as CR LF
    bool bTimedOut = false; // gave up: time-out, host not found, no connection
    bool bFailed = false;   // any other error, or the address was not http/https
};

// A user name and password for the request, sent as HTTP Basic authentication to the server of the
// address (and to it again after a redirect), never to another server. They never end up in a log
// line, a returned text or an address, and no later fetch sends them unless it is given them too.
struct Credentials
{
    QString sUserName;
    QString sPassword;

    bool IsEmpty() const { return sUserName.isEmpty() && sPassword.isEmpty(); }
};

inline constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(30);

// Fetches the address: a GET, or a POST of the form-encoded body when it is not empty. Only http
// and https addresses are fetched. User info inside the address is used as the credentials when
// none are given, and is never sent as part of the address.
DownloadResult DownloadPage(const QString& sURL, const QString& sPostBody = {}, const Credentials& credentials = {});

// The raw bytes behind an address (pictures), fetched as DownloadPage fetches a page (GET, no
// credentials). An error status still gives its body; the caller decides what the bytes are.
struct DownloadBytesResult
{
    QByteArray bytes;
    bool bTimedOut = false;
    bool bFailed = false;
};
DownloadBytesResult DownloadBytes(const QString& sURL);

// Ends every open fetch as failed; their waits return. The exit procedure calls it after setting
// the exiting flag.
void AbortAll();

// Opens the address in the user's web browser, without its user info. Empty addresses and any
// scheme but http and https are ignored.
void OpenInBrowser(const QString& sURL);

// The address + "?" (or "&" when it holds a "?") + "app_version=" + the program's version.
QString AddVersionParameter(const QString& sURL);

// An address (IsURL) with a random number from 1 to 100000 appended after "?" (or "&" when it
// holds a "?"), written "r" or, with bPair, "r=r". Any other text comes back unchanged.
QString AddCacheBuster(const QString& sURL, bool bPair);

// True when the text contains "://".
bool IsURL(const QString& sText);

// The address without the user info ("name:password@") of its authority; everything else stays as
// written. Texts that are not addresses come back unchanged.
QString RemoveUserInfo(const QString& sURL);

// "Kestro/<major>.<minor>.<revision> (from <web site address>)", the value of the User-Agent header
// of every fetch.
QString UserAgent();

// The product web site's address, without a trailing "/".
QString WebSiteAddress();

// Seams for tests. The time-out of a fetch (kDefaultTimeout unless changed), and the function that
// hands an address to the browser (QDesktopServices::openUrl unless changed); SetUrlOpener returns
// the opener it replaces, and an empty opener restores the default.
void SetTimeoutForTesting(std::chrono::milliseconds timeout);
using UrlOpener = std::function<bool(const QUrl& url)>;
UrlOpener SetUrlOpener(UrlOpener opener);

} // namespace modHttp
