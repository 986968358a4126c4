#pragma once

// The HTTP client: fetches pages for plugin runs and the wizard, opens addresses in the user's web
// browser, and the small address operations (version parameter, cache buster, telling an address
// from a local path, hiding user info).
//
// Everything runs on the user interface thread. Fetches go through libcurl, whose transfers the
// thread's event loop drives, so several may run at once over shared connections. DownloadPage and
// DownloadBytes wait in a local event loop, so timers, clicks and other fetches run while they
// wait; callers must not assume that nothing else happened in between. StartDownloadPage and
// StartDownloadBytes return at once and call back when the fetch ends.

#include "FetchSettings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

class QObject;
class QUrl;

namespace modHttp {

// Why a fetch gave no page, finer than the two flags of its result and always agreeing with them:
// HostNotFound, ConnectionRefused, NoAnswer and Proxy come with bTimedOut, the others with bFailed.
enum class FetchFailure {
    None,              // a page came
    NotWebAddress,     // not an http or https address (an empty one included); nothing was sent
    HostNotFound,      // the host's name did not resolve
    ConnectionRefused, // no connection to the server: refused, or the server out of reach
    NoAnswer,          // the deadline passed before the answer was complete
    Proxy,             // the proxy was not found, or could not or would not reach the host
    Secure,            // the secure connection could not be made (handshake or certificate)
    TooLarge,          // the body was beyond the largest a fetch accepts
    Other,             // any other error: protocol, reset, a refused redirect, the fetch aborted
};

// The outcome of one fetch. At most one flag is true; on either, the page text is empty. A fetch
// that succeeded has both false, even when the page is empty or the server answered with an error
// status (its body is the page).
struct DownloadResult
{
    QString sPage;          // the body as text, every line break written as CR LF
    bool bTimedOut = false; // gave up: time-out, host not found, no connection
    bool bFailed = false;   // any other error, or the address was not http/https
    // The status code of the answer that gave the page (the last one, after redirects); 0 when the
    // fetch timed out or failed, so no page came.
    int iStatusCode = 0;
    FetchFailure failure = FetchFailure::None;
};

// A user name and password for the request, sent when the server of the address asks for them
// (HTTP Basic, Digest or NTLM authentication, as it asks), to it again after a redirect, never to
// another server nor over http after https. They never end up in a log line, a returned text or an
// address, and no later fetch sends them unless it is given them too.
struct Credentials
{
    QString sUserName;
    QString sPassword;

    bool IsEmpty() const { return sUserName.isEmpty() && sPassword.isEmpty(); }
};

inline constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(30);

// A body larger than this, once its content encoding is undone, is refused (failed) instead of
// filling the memory; real pages are far smaller.
inline constexpr qint64 kMaxBodyBytes = qint64(128) * 1024 * 1024;

// Fetches the address: a GET, or a POST of the form-encoded body when it is not empty. Only http
// and https addresses are fetched. User info inside the address is used as the credentials when
// none are given, and is never sent as part of the address. The whole fetch, redirects included,
// has one deadline (kDefaultTimeout), counted from the call: a fetch that waits for a free
// connection (at most the FetchSettings' limits: to one server, and in all)
// waits within it. A body is read decompressed (every content coding libcurl
// knows: gzip, deflate, br, zstd) and refused beyond kMaxBodyBytes, counted as it came and as it
// decompressed; one that does not decompress is a failed fetch. Redirects are followed (at most
// 20, never from https to http, only to http and https). The system's proxy is used (the
// desktop's settings as Qt reads them, else the environment's http_proxy, https_proxy and
// no_proxy), and HTTP/2 where the server offers it over TLS. Certificates are checked; cookies
// live in memory for the session, shared by all fetches. The page is decoded as
// browsers decode it (byte order mark, Content-Type charset, <meta> charset, else UTF-8 when
// valid, else Windows-1252), with a NUL read as U+FFFD.
// sShownURL is the address as log lines may show it (the caller leaves out password parameters);
// when empty, the address is shown without its user info, which is never shown.
DownloadResult DownloadPage(const QString& sURL, const QString& sPostBody = {}, const Credentials& credentials = {},
                            const QString& sShownURL = {});

// The raw bytes behind an address (pictures), fetched as DownloadPage fetches a page (GET, no
// credentials). An error status still gives its body; the caller decides what the bytes are.
struct DownloadBytesResult
{
    QByteArray bytes;
    bool bTimedOut = false;
    bool bFailed = false;
};
DownloadBytesResult DownloadBytes(const QString& sURL);

// Fetches that run while the caller goes on, for fetching several pages at once. Each starts a
// fetch as DownloadPage (DownloadBytes) makes it and returns at once with the number that names it
// (never 0). done runs exactly once with the fetch's result: from the event loop when the fetch
// ends, or from within Abort or AbortAll; never from within the call that starts it, not even when
// the fetch cannot start (an address that is not http or https, the exiting flag set: failed).
// While the program is exiting every fetch ends as failed; the callback must check the exiting flag
// and its own objects as after any wait. With a context object, the fetch stops without calling
// back when the context is destroyed. Outside the application's thread nothing starts: the result
// is 0 and done is never called.
// These fetches take turns: at most the FetchSettings' lMaxConnectionsPerHost of them to one server
// (host and port of the address asked) and lMaxConnections in all run at once; the others wait, and
// the turn that comes free goes to the one that has waited longest. Their time-out counts from
// when they start. DownloadPage and
// DownloadBytes never wait for a turn.
quint64 StartDownloadPage(const QString& sURL, const QString& sPostBody, const Credentials& credentials,
                          const QString& sShownURL, QObject* pContext, std::function<void(const DownloadResult&)> done);
quint64 StartDownloadBytes(const QString& sURL, QObject* pContext,
                           std::function<void(const DownloadBytesResult&)> done);

// Ends that fetch as failed; its callback runs before Abort returns. A number that names no open
// fetch (ended, or 0) is ignored. Called outside the application's thread it does nothing.
void Abort(quint64 iFetch);

// Ends every open fetch as failed: the waits of DownloadPage and DownloadBytes return, and the
// callbacks of the others run before AbortAll returns. The exit procedure calls it after setting
// the exiting flag. Called outside the application's thread it does nothing.
void AbortAll();

// The body bytes the open fetches have gathered so far: what they will hold once they end.
qint64 BytesInFlight();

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

// A request parameter's name or value, form-encoded: a blank becomes "+"; "&", "=", "#", "+", ";", a
// "%" that does not start a %XX escape, control characters and everything outside ASCII (as UTF-8)
// become %XX escapes; a valid %XX escape already in the text is kept as it is.
QString FormEncode(const QString& sText);

// The address without the user info ("name:password@") of its authority; everything else stays as
// written. Texts that are not addresses come back unchanged.
QString RemoveUserInfo(const QString& sURL);

// The connection limits and the User-Agent line of the fetches from now on (the defaults of
// FetchSettings until set); whoever builds a run queue hands them in.
void SetFetchSettings(const FetchSettings& settings);
FetchSettings GetFetchSettings();

// "Kestro/<major>.<minor>.<revision> (from <web site address>)", the value of the User-Agent header
// of every fetch unless the FetchSettings name another.
QString UserAgent();

// The product web site's address, without a trailing "/".
QString WebSiteAddress();

// Seams for tests. The time-out of a fetch (kDefaultTimeout unless changed), and the function that
// hands an address to the browser (the default opener unless changed); SetUrlOpener returns the
// opener it replaces, and an empty opener restores the default.
void SetTimeoutForTesting(std::chrono::milliseconds timeout);
// The largest body a fetch accepts, counted after its content encoding is undone (kMaxBodyBytes
// unless changed).
void SetMaxBodyBytesForTesting(qint64 iBytes);
// The certificates a fetch over https trusts, from one PEM file, instead of the system's; an empty
// path restores the system's. Checks stay on either way.
void SetCertificatesForTesting(const QString& sPemFile);
// With true, the fetches' log lines go to the debug log even in a build without diagnostics, so a
// test can read what they would show.
void SetLogForTesting(bool bOn);
using UrlOpener = std::function<bool(const QUrl& url)>;
UrlOpener SetUrlOpener(UrlOpener opener);
// The default opener: none in the engine, which has no desktop to ask (OpenInBrowser then opens
// nothing and notes it in the log); the desktop program installs the desktop's browser at start
// (DesktopBrowser::Install).
void SetDefaultUrlOpener(UrlOpener opener);

} // namespace modHttp
