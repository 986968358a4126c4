#include "modHttp.h"

#include "HttpBodyReader.h"
#include "PageCharset.h"
#include "ProgramState.h"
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
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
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

// How far the network thread reads ahead of a fetch's own reading.
constexpr qint64 kReadAheadBytes = 1024 * 1024;

// One fetch in progress, as AbortAll and the wait see it.
struct OpenFetch
{
    QNetworkReply* pReply = nullptr;
    bool bTimedOut = false;
    bool bAborted = false;
    bool bTooLarge = false;
    bool bUndecodable = false; // a compressed body that does not decompress
};

struct State
{
    QPointer<QNetworkAccessManager> manager;
    std::vector<OpenFetch*> openFetches;
    std::chrono::milliseconds timeout = kDefaultTimeout;
    qint64 iMaxBodyBytes = kMaxBodyBytes;
    bool bLogForTesting = false;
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

// Writes a line of the debug log; the text is made only when the line is written.
template <typename MakeText>
void writeLog(MakeText&& makeText)
{
    if constexpr (modDebug::bDiagnostics)
        modDebug::WriteDebugLog(makeText());
    else if (state().bLogForTesting && !ProgramState::IsExiting())
        modDebug::AppendLine(makeText());
}

bool isWebScheme(const QUrl& url)
{
    const QString sScheme = url.scheme(); // QUrl keeps schemes in lower case
    return sScheme == QLatin1StringView("http") || sScheme == QLatin1StringView("https");
}

// --- Outcome of a fetch ------------------------------------------------------------------------

enum class Outcome { Page, TimedOut, Failed };

Outcome outcomeOf(const OpenFetch& fetch)
{
    if (fetch.bAborted || fetch.bTooLarge || fetch.bUndecodable)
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
};

struct RequestResult
{
    Outcome outcome = Outcome::Failed;
    QByteArray body;        // the response body, as it came
    QByteArray contentType; // its Content-Type header
    int iStatusCode = 0;    // the status of the answer that carries the body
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

RequestResult runRequest(QNetworkAccessManager* pManager, const Request& planned, const QDeadlineTimer& deadline)
{
    RequestResult result;
    if (deadline.hasExpired()) {
        result.outcome = Outcome::TimedOut;
        return result;
    }

    QNetworkRequest request(planned.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    // Asking for compressed bodies ourselves keeps the library from decompressing them where no
    // limit holds; they are decompressed here as they arrive.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip, deflate"));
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
    // The network thread reads no further ahead of this fetch than this, so a server that sends
    // without end cannot fill the memory before the body is refused.
    pReply->setReadBufferSize(kReadAheadBytes);

    OpenFetch fetch;
    fetch.pReply = pReply;
    std::vector<OpenFetch*>& openFetches = state().openFetches;
    openFetches.push_back(&fetch);

    QEventLoop loop;
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const auto stop = [&fetch](bool& bReason) {
        if (fetch.bTimedOut || fetch.bAborted || fetch.bTooLarge || fetch.bUndecodable)
            return;
        bReason = true;
        fetch.pReply->abort();
    };
    // The deadline is also checked as data comes, in case a flood of it delays the timer.
    const auto deadlinePassed = [&] {
        if (!deadline.hasExpired())
            return false;
        stop(fetch.bTimedOut);
        return true;
    };

    const qint64 iLimit = state().iMaxBodyBytes;
    std::optional<BodyReader> reader;
    const auto readBody = [&](bool bLast) {
        if ((!bLast && deadlinePassed()) || fetch.bTooLarge || fetch.bUndecodable)
            return;
        // The codings are those of the answer that carries the body, after any redirect.
        if (!reader)
            reader.emplace(pReply->rawHeader(QByteArrayLiteral("Content-Encoding")), iLimit);
        const QByteArray bytes = pReply->readAll();
        switch (reader->Add(bytes)) {
        case BodyReader::Status::TooLarge:
            stop(fetch.bTooLarge);
            break;
        case BodyReader::Status::Undecodable:
            stop(fetch.bUndecodable);
            break;
        case BodyReader::Status::Reading:
            break;
        }
    };
    QObject::connect(pReply, &QNetworkReply::readyRead, &loop, [&readBody] { readBody(false); });
    // A body announced beyond the limit is refused at once.
    QObject::connect(pReply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (deadlinePassed())
            return;
        if (pReply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > iLimit)
            stop(fetch.bTooLarge);
    });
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
    // A precise timer: a coarse one may fire a twentieth of its time early or late.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { stop(fetch.bTimedOut); });
    timer.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));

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
            readBody(true); // what came with the end
            if (!reader)
                reader.emplace(pReply->rawHeader(QByteArrayLiteral("Content-Encoding")), iLimit);
            if (reader->Finish() != BodyReader::Status::Reading || fetch.bTooLarge || fetch.bUndecodable) {
                result.outcome = fetch.bTimedOut ? Outcome::TimedOut : Outcome::Failed;
            } else {
                result.body = reader->TakeBody();
                result.contentType = pReply->rawHeader(QByteArrayLiteral("Content-Type"));
                result.iStatusCode = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            }
        }
    }
    pReply->deleteLater();
    return result;
}

// One fetch with its redirects, as DownloadPage and DownloadBytes make it.
RequestResult fetch(const QString& sURL, const QString& sPostBody, const Credentials& credentials,
                    const QString& sCallerShownURL)
{
    RequestResult failed;
    if (ProgramState::IsExiting())
        return failed;
    // What the log lines show of the address: never its user info.
    const QString sShownURL = RemoveUserInfo(sCallerShownURL.isEmpty() ? sURL.trimmed() : sCallerShownURL.trimmed());
    QUrl url(sURL.trimmed());
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        writeLog([&] { return QString(QStringLiteral("DownloadPage: not an http or https address: ") + sShownURL); });
        return failed;
    }
    QNetworkAccessManager* pManager = manager();
    if (!pManager) {
        writeLog([&] { return QString(QStringLiteral("DownloadPage: no network outside the application's thread")); });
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
    // One deadline over the whole fetch, redirects included.
    const QDeadlineTimer deadline(state().timeout, Qt::PreciseTimer);

    writeLog([&] {
        return QString(QStringLiteral("DownloadPage: ") +
                       (sPostBody.isEmpty() ? QStringLiteral("GET ") : QStringLiteral("POST ")) + sShownURL);
    });
    RequestResult outcome = runRequest(pManager, request, deadline);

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
            outcome = runRequest(pManager, request, deadline);
        }
    }

    if (outcome.outcome == Outcome::TimedOut)
        writeLog([&] { return QString(QStringLiteral("DownloadPage: timed out: ") + sShownURL); });
    else if (outcome.outcome == Outcome::Failed)
        writeLog([&] { return QString(QStringLiteral("DownloadPage: failed: ") + sShownURL); });
    return outcome;
}

} // namespace

DownloadResult DownloadPage(const QString& sURL, const QString& sPostBody, const Credentials& credentials,
                            const QString& sShownURL)
{
    const RequestResult outcome = fetch(sURL, sPostBody, credentials, sShownURL);
    DownloadResult result;
    result.bTimedOut = outcome.outcome == Outcome::TimedOut;
    result.bFailed = outcome.outcome == Outcome::Failed;
    if (outcome.outcome == Outcome::Page) {
        result.sPage = modUtilities::NormaliseLineEnds(PageCharset::DecodePage(outcome.body, outcome.contentType));
        result.iStatusCode = outcome.iStatusCode;
    }
    return result;
}

DownloadBytesResult DownloadBytes(const QString& sURL)
{
    RequestResult outcome = fetch(sURL, QString(), Credentials{}, QString());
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
        writeLog([&] { return QString(QStringLiteral("OpenInBrowser: not an http or https address: ") + sShownURL); });
        return;
    }
    const UrlOpener& opener = state().opener;
    const bool bOpened = opener ? opener(url) : openDefault(url);
    if (!bOpened)
        writeLog([&] { return QString(QStringLiteral("OpenInBrowser: no browser opened ") + sShownURL); });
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

QString FormEncode(const QString& sText)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = sText.toUtf8();
    QString sOut;
    sOut.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool bValidEscape = c == '%' && i + 2 < utf8.size() &&
                                  std::isxdigit(static_cast<unsigned char>(utf8[i + 1])) &&
                                  std::isxdigit(static_cast<unsigned char>(utf8[i + 2]));
        if (c == ' ') {
            sOut += QLatin1Char('+');
        } else if (bValidEscape) {
            sOut += QLatin1Char('%');
        } else if (c < 0x20 || c >= 0x7F || c == '&' || c == '=' || c == '#' || c == '+' || c == ';' || c == '%') {
            sOut += QLatin1Char('%') + QLatin1Char(kHex[c >> 4]) + QLatin1Char(kHex[c & 15]);
        } else {
            sOut += QLatin1Char(static_cast<char>(c));
        }
    }
    return sOut;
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

void SetMaxBodyBytesForTesting(qint64 iBytes)
{
    state().iMaxBodyBytes = iBytes;
}

void SetLogForTesting(bool bOn)
{
    state().bLogForTesting = bOn;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(state().opener, std::move(opener));
}

} // namespace modHttp
