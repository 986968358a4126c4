#include "modHttp.h"

#include "ProgramState.h"
#include "Windows1252.h"
#include "modDebug.h"
#include "modUtilities.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace modHttp {

namespace {

QString versionText()
{
    return QString::number(KESTRO_VERSION_MAJOR) + QLatin1Char('.') + QString::number(KESTRO_VERSION_MINOR) +
           QLatin1Char('.') + QString::number(KESTRO_VERSION_REVISION);
}

// A body larger than this is refused (failed) instead of filling the memory; real pages are far
// smaller.
constexpr qint64 kMaxBodyBytes = qint64(128) * 1024 * 1024;

// How much of the body is searched for a <meta> charset declaration.
constexpr qsizetype kMetaScanBytes = 4096;

// One fetch in progress, as AbortAll and the wait see it.
struct OpenFetch
{
    QNetworkReply* pReply = nullptr;
    bool bTimedOut = false;
    bool bAborted = false;
    bool bTooLarge = false;
};

struct State
{
    QPointer<QNetworkAccessManager> manager;
    std::vector<OpenFetch*> openFetches;
    std::chrono::milliseconds timeout = kDefaultTimeout;
    UrlOpener opener;
};

State& state()
{
    static State instance;
    return instance;
}

// The one manager of all fetches, made on first use in the application's thread and owned by the
// application object.
QNetworkAccessManager* manager()
{
    State& s = state();
    if (!s.manager) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return nullptr;
        s.manager = new QNetworkAccessManager(app);
    }
    return s.manager;
}

bool openDefault(const QUrl& url)
{
    // The desktop services need the GUI application; without one there is no browser to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}

bool isWebScheme(const QUrl& url)
{
    const QString sScheme = url.scheme(); // QUrl keeps schemes in lower case
    return sScheme == QLatin1StringView("http") || sScheme == QLatin1StringView("https");
}

// --- Decoding the body -------------------------------------------------------------------------

// A charset is told by the decoder the library offers for it; Latin1 stands for Windows-1252,
// which is read with the program's own codec (browsers read every Latin-1 label that way too).
using Charset = std::optional<QStringConverter::Encoding>;
constexpr QStringConverter::Encoding kWindows1252 = QStringConverter::Latin1;

// The labels browsers read as Windows-1252: every Latin-1 and ASCII name among them.
constexpr std::array<QLatin1StringView, 17> kWindows1252Labels = {
    QLatin1StringView("ansi_x3.4-1968"),
    QLatin1StringView("ascii"),
    QLatin1StringView("cp1252"),
    QLatin1StringView("cp819"),
    QLatin1StringView("csisolatin1"),
    QLatin1StringView("ibm819"),
    QLatin1StringView("iso-8859-1"),
    QLatin1StringView("iso-ir-100"),
    QLatin1StringView("iso8859-1"),
    QLatin1StringView("iso88591"),
    QLatin1StringView("iso_8859-1"),
    QLatin1StringView("iso_8859-1:1987"),
    QLatin1StringView("l1"),
    QLatin1StringView("latin1"),
    QLatin1StringView("us-ascii"),
    QLatin1StringView("windows-1252"),
    QLatin1StringView("x-cp1252"),
};

Charset charsetFromLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') && label.back() == label.front())
        label = label.sliced(1, label.size() - 2).trimmed();
    if (label.isEmpty())
        return std::nullopt;
    const QLatin1StringView sLabel(label);
    if (std::find(kWindows1252Labels.begin(), kWindows1252Labels.end(), sLabel) != kWindows1252Labels.end())
        return kWindows1252;
    if (sLabel == QLatin1StringView("unicode-1-1-utf-8"))
        return QStringConverter::Utf8;
    // Beyond those, the library's decoder knows the Unicode forms by name.
    const Charset encoding = QStringConverter::encodingForName(label.constData());
    switch (encoding.value_or(QStringConverter::System)) {
    case QStringConverter::Utf8:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return encoding;
    // A label without byte order means little-endian, as in browsers.
    case QStringConverter::Utf16:
        return QStringConverter::Utf16LE;
    case QStringConverter::Utf32:
        return QStringConverter::Utf32LE;
    default:
        return std::nullopt;
    }
}

// The charset parameter of a Content-Type value, or empty.
QByteArray charsetParameter(const QByteArray& contentType)
{
    static const QRegularExpression parameter(QStringLiteral(R"(;\s*charset\s*=\s*("[^"]*"|[^;\s]*))"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = parameter.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// The charset declared by a <meta charset> or <meta http-equiv ... content="...; charset=..."> in
// the first bytes of the page, or empty.
QByteArray metaCharset(QByteArrayView body)
{
    static const QRegularExpression meta(QStringLiteral(R"(<meta\b[^>]*?\bcharset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString sHead = QString::fromLatin1(body.first(std::min(body.size(), kMetaScanBytes)));
    const QRegularExpressionMatch match = meta.match(sHead);
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString decodeAs(QStringConverter::Encoding encoding, QByteArrayView body)
{
    if (encoding == kWindows1252)
        return Windows1252::Decode(body);
    QStringDecoder decoder(encoding);
    return decoder.decode(body);
}

// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeUndeclared(QByteArrayView body)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    QString sText = decoder.decode(body);
    if (decoder.hasError())
        return Windows1252::Decode(body);
    return sText;
}

// The body as text. A byte order mark decides first (as in browsers), then the Content-Type
// charset, then a <meta> declaration, else the bytes themselves. A meta tag cannot declare UTF-16
// or UTF-32: a page whose tag could be read that way is in fact UTF-8.
QString decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return decodeAs(QStringConverter::Utf8, body); // the decoder drops the mark
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))
        return decodeAs(QStringConverter::Utf16, body); // the mark tells the byte order

    Charset charset = charsetFromLabel(charsetParameter(contentType));
    if (!charset) {
        charset = charsetFromLabel(metaCharset(body));
        if (charset && *charset != kWindows1252)
            charset = QStringConverter::Utf8;
    }
    return charset ? decodeAs(*charset, body) : decodeUndeclared(body);
}

// --- Outcome of a fetch ------------------------------------------------------------------------

enum class Outcome { Page, TimedOut, Failed };

Outcome outcomeOf(const OpenFetch& fetch)
{
    if (fetch.bAborted || fetch.bTooLarge)
        return Outcome::Failed;
    if (fetch.bTimedOut)
        return Outcome::TimedOut;

    QNetworkReply* pReply = fetch.pReply;
    switch (pReply->error()) {
    case QNetworkReply::NoError:
        return Outcome::Page;
    // No answer came: the host is unknown or unreachable, or the time ran out.
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyTimeoutError:
        return Outcome::TimedOut;
    // The errors the library derives from an HTTP status: the server answered, and its answer is
    // the page.
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ? Outcome::Page : Outcome::Failed;
    default:
        return Outcome::Failed;
    }
}

// One request with its wait, as DownloadPage makes it.
struct Request
{
    QUrl url;            // without user info
    QByteArray postBody; // empty for a GET
    Credentials login;
    std::chrono::milliseconds timeout;
};

struct RequestResult
{
    Outcome outcome = Outcome::Failed;
    QByteArray body;        // the response body, as it came
    QByteArray contentType; // its Content-Type header
    // Set when a request with credentials was sent to another server: it stopped there, to be
    // made again without them.
    QUrl redirectedElsewhere;
    bool bKeepMethod = false; // a 307 or 308 keeps a POST a POST
};

QByteArray basicAuthorization(const Credentials& credentials)
{
    return QByteArrayLiteral("Basic ") +
           (credentials.sUserName + QLatin1Char(':') + credentials.sPassword).toUtf8().toBase64();
}

// Whether credentials meant for the origin may go to the target: the same server, or the same
// host moving from http to https on the default ports.
bool mayReceiveCredentials(const QUrl& target, const QUrl& origin)
{
    if (target.host().compare(origin.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (target.scheme() == origin.scheme())
        return target.port(-1) == origin.port(-1);
    return origin.scheme() == QLatin1StringView("http") && target.scheme() == QLatin1StringView("https") &&
           origin.port(80) == 80 && target.port(443) == 443;
}

RequestResult runRequest(QNetworkAccessManager* pManager, const Request& planned)
{
    QNetworkRequest request(planned.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    // The library's own authentication keeps credentials for later requests to the same server
    // (in its cache and on its open connections), and a fetch must never send what another fetch
    // was given; so it stays off, and a fetch with credentials carries them itself.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (!planned.login.IsEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), basicAuthorization(planned.login));
        // The library would copy that header into a redirect to any server; each redirect is
        // checked below instead.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    }

    QNetworkReply* pReply = nullptr;
    if (planned.postBody.isEmpty()) {
        pReply = pManager->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        pReply = pManager->post(request, planned.postBody);
    }

    OpenFetch fetch;
    fetch.pReply = pReply;
    std::vector<OpenFetch*>& openFetches = state().openFetches;
    openFetches.push_back(&fetch);
    RequestResult result;

    QEventLoop loop;
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A body beyond the limit is refused as soon as its length is announced, or else once that
    // much has come.
    const auto refuseBeyond = [&fetch](qint64 iBytes) {
        if (iBytes > kMaxBodyBytes && !fetch.bTimedOut && !fetch.bAborted && !fetch.bTooLarge) {
            fetch.bTooLarge = true;
            fetch.pReply->abort();
        }
    };
    QObject::connect(pReply, &QNetworkReply::metaDataChanged, &loop, [&fetch, refuseBeyond] {
        refuseBeyond(fetch.pReply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(pReply, &QNetworkReply::downloadProgress, &loop,
                     [refuseBeyond](qint64 iReceived, qint64) { refuseBeyond(iReceived); });
    if (!planned.login.IsEmpty()) {
        QObject::connect(pReply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
            if (mayReceiveCredentials(target, planned.url)) {
                emit pReply->redirectAllowed();
                return;
            }
            const int iStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.redirectedElsewhere = target;
            result.bKeepMethod = iStatus == 307 || iStatus == 308;
            pReply->abort();
        });
    }
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&fetch] {
        if (fetch.bTooLarge)
            return;
        fetch.bTimedOut = true;
        fetch.pReply->abort();
    });
    timer.start(planned.timeout);

    if (!pReply->isFinished())
        loop.exec();
    timer.stop();
    openFetches.erase(std::find(openFetches.begin(), openFetches.end(), &fetch));

    if (ProgramState::IsExiting() || fetch.bAborted) {
        result.outcome = Outcome::Failed;
        result.redirectedElsewhere.clear();
    } else if (!result.redirectedElsewhere.isEmpty()) {
        result.outcome = Outcome::Failed;
    } else {
        result.outcome = outcomeOf(fetch);
        if (result.outcome == Outcome::Page) {
            result.body = pReply->readAll();
            result.contentType = pReply->rawHeader(QByteArrayLiteral("Content-Type"));
        }
    }
    pReply->deleteLater();
    return result;
}

// One fetch with its redirects, as DownloadPage and DownloadBytes make it.
RequestResult fetch(const QString& sURL, const QString& sPostBody, const Credentials& credentials)
{
    RequestResult failed;
    if (ProgramState::IsExiting())
        return failed;
    const QString sShownURL = RemoveUserInfo(sURL.trimmed());
    QUrl url(sURL.trimmed());
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        modDebug::WriteDebugLog(QStringLiteral("DownloadPage: not an http or https address: ") + sShownURL);
        return failed;
    }
    QNetworkAccessManager* pManager = manager();
    if (!pManager) {
        modDebug::WriteDebugLog(QStringLiteral("DownloadPage: no network outside the application's thread"));
        return failed;
    }

    // User info written in the address is sent as credentials, never as part of the address.
    Request request;
    request.login = credentials;
    if (request.login.IsEmpty() && !url.userInfo().isEmpty())
        request.login = Credentials{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
    url.setUserInfo(QString());
    request.url = url;
    request.postBody = sPostBody.toUtf8();
    const QDeadlineTimer deadline(state().timeout);
    request.timeout = state().timeout;

    modDebug::WriteDebugLog(QStringLiteral("DownloadPage: ") +
                            (sPostBody.isEmpty() ? QStringLiteral("GET ") : QStringLiteral("POST ")) + sShownURL);
    RequestResult outcome = runRequest(pManager, request);

    // A redirect to another server is followed without the credentials, as a new request (a GET
    // unless the redirect keeps the method), and never from https down to http.
    if (!outcome.redirectedElsewhere.isEmpty()) {
        const QUrl target = outcome.redirectedElsewhere;
        const bool bDowngrade = url.scheme() == QLatin1StringView("https") && target.scheme() != url.scheme();
        if (!bDowngrade && isWebScheme(target) && !target.host().isEmpty()) {
            request.url = target;
            request.url.setUserInfo(QString());
            request.login = Credentials{};
            if (!outcome.bKeepMethod)
                request.postBody.clear();
            request.timeout = std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
            outcome = runRequest(pManager, request);
        }
    }

    if (outcome.outcome == Outcome::TimedOut)
        modDebug::WriteDebugLog(QStringLiteral("DownloadPage: timed out: ") + sShownURL);
    else if (outcome.outcome == Outcome::Failed)
        modDebug::WriteDebugLog(QStringLiteral("DownloadPage: failed: ") + sShownURL);
    return outcome;
}

} // namespace

DownloadResult DownloadPage(const QString& sURL, const QString& sPostBody, const Credentials& credentials)
{
    const RequestResult outcome = fetch(sURL, sPostBody, credentials);
    DownloadResult result;
    result.bTimedOut = outcome.outcome == Outcome::TimedOut;
    result.bFailed = outcome.outcome == Outcome::Failed;
    if (outcome.outcome == Outcome::Page)
        result.sPage = modUtilities::NormaliseLineEnds(decodeBody(outcome.body, outcome.contentType));
    return result;
}

DownloadBytesResult DownloadBytes(const QString& sURL)
{
    RequestResult outcome = fetch(sURL, QString(), Credentials{});
    DownloadBytesResult result;
    result.bTimedOut = outcome.outcome == Outcome::TimedOut;
    result.bFailed = outcome.outcome == Outcome::Failed;
    if (outcome.outcome == Outcome::Page)
        result.bytes = std::move(outcome.body);
    return result;
}

void AbortAll()
{
    // Aborting finishes the reply at once and so quits its wait; the wait removes the fetch from the
    // list only after this returns, but a copy keeps the loop safe either way.
    const std::vector<OpenFetch*> fetches = state().openFetches;
    for (OpenFetch* pFetch : fetches) {
        pFetch->bAborted = true;
        pFetch->pReply->abort();
    }
}

void OpenInBrowser(const QString& sURL)
{
    if (sURL.isEmpty())
        return;
    const QString sShownURL = RemoveUserInfo(sURL.trimmed());
    const QUrl url(sShownURL);
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        modDebug::WriteDebugLog(QStringLiteral("OpenInBrowser: not an http or https address: ") + sShownURL);
        return;
    }
    const UrlOpener& opener = state().opener;
    const bool bOpened = opener ? opener(url) : openDefault(url);
    if (!bOpened)
        modDebug::WriteDebugLog(QStringLiteral("OpenInBrowser: no browser opened ") + sShownURL);
}

QString AddVersionParameter(const QString& sURL)
{
    return sURL + (sURL.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QLatin1StringView("app_version=") + versionText();
}

QString AddCacheBuster(const QString& sURL, bool bPair)
{
    if (!IsURL(sURL))
        return sURL;
    const QString sNumber = QString::number(QRandomGenerator::global()->bounded(1, 100001));
    return sURL + (sURL.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           (bPair ? sNumber + QLatin1Char('=') + sNumber : sNumber);
}

bool IsURL(const QString& sText)
{
    return sText.contains(QLatin1StringView("://"));
}

QString RemoveUserInfo(const QString& sURL)
{
    const qsizetype iSchemeEnd = sURL.indexOf(QLatin1StringView("://"));
    if (iSchemeEnd < 0)
        return sURL;
    // The authority runs to the first "/", "\", "?" or "#"; the user info is all of it up to its
    // last "@".
    const qsizetype iStart = iSchemeEnd + 3;
    qsizetype iEnd = iStart;
    while (iEnd < sURL.size()) {
        const QChar c = sURL[iEnd];
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        ++iEnd;
    }
    const qsizetype iAt = QStringView(sURL).sliced(iStart, iEnd - iStart).lastIndexOf(QLatin1Char('@'));
    if (iAt < 0)
        return sURL;
    return sURL.left(iStart) + QStringView(sURL).sliced(iStart + iAt + 1);
}

QString UserAgent()
{
    return QLatin1StringView("Kestro/") + versionText() + QLatin1StringView(" (from ") + WebSiteAddress() +
           QLatin1Char(')');
}

QString WebSiteAddress()
{
    QString sAddress = QStringLiteral(KESTRO_WEBSITE);
    while (sAddress.endsWith(QLatin1Char('/')))
        sAddress.chop(1);
    return sAddress;
}

void SetTimeoutForTesting(std::chrono::milliseconds timeout)
{
    state().timeout = timeout;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(state().opener, std::move(opener));
}

} // namespace modHttp
