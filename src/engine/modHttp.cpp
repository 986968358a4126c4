#include "modHttp.h"

#include "CurlMulti.h"
#include "EngineSettings.h"
#include "HttpBodyReader.h"
#include "PageCharset.h"
#include "ProgramState.h"
#include "modDebug.h"
#include "modUtilities.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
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

// Redirects followed in one fetch before it gives up, as browsers count them.
constexpr int kMaxRedirects = 20;

// Header bytes read of one request before it stops reading: a server that never ends its head is
// left to the deadline, like one that never answers (libcurl itself refuses a little more).
constexpr qint64 kMaxHeaderBytes = 200 * 1024;

// How long the system's answer on which proxy serves an address is used before it is asked again.
constexpr std::chrono::seconds kProxyAnswerLife(30);

struct State
{
    std::chrono::milliseconds timeout = kDefaultTimeout;
    qint64 iMaxBodyBytes = kMaxBodyBytes;
    QByteArray certificateFile; // empty: the system's certificates
    bool bLogForTesting = false;
    UrlOpener opener;
    UrlOpener defaultOpener;
};

State& state()
{
    static State instance;
    return instance;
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

// --- Outcome of a fetch ------------------------------------------------------------------------

enum class Outcome { Page, TimedOut, Failed };

// Why a transfer gave no page (None when it gave one).
FetchFailure failureOf(CURLcode code, CURL* pEasy)
{
    switch (code) {
    case CURLE_OK:
        return FetchFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
        return FetchFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return FetchFailure::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailure::NoAnswer;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FetchFailure::Proxy;
    case CURLE_RECV_ERROR: {
        // An HTTP proxy that would not open the tunnel to the host (could not reach it, or may not)
        // stands for the host; one that asks for a login it did not get is an error.
        long iConnectCode = 0;
        curl_easy_getinfo(pEasy, CURLINFO_HTTP_CONNECTCODE, &iConnectCode);
        return iConnectCode != 0 && iConnectCode / 100 != 2 && iConnectCode != 407 ? FetchFailure::Proxy
                                                                                   : FetchFailure::Other;
    }
    case CURLE_PROXY: {
        // A SOCKS proxy that could not find or reach the host, or may not connect to it.
        long iProxyError = CURLPX_OK;
        curl_easy_getinfo(pEasy, CURLINFO_PROXY_ERROR, &iProxyError);
        switch (iProxyError) {
        case CURLPX_RESOLVE_HOST:
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
        case CURLPX_REPLY_CONNECTION_REFUSED:
        case CURLPX_REPLY_NOT_ALLOWED:
            return FetchFailure::Proxy;
        default:
            return FetchFailure::Other;
        }
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return FetchFailure::Secure;
    case CURLE_FILESIZE_EXCEEDED:
        return FetchFailure::TooLarge;
    default:
        return FetchFailure::Other;
    }
}

// No answer came for these: the host or the proxy is unknown or unreachable, or the time ran out.
Outcome outcomeOf(FetchFailure failure)
{
    switch (failure) {
    case FetchFailure::None:
        return Outcome::Page;
    case FetchFailure::HostNotFound:
    case FetchFailure::ConnectionRefused:
    case FetchFailure::NoAnswer:
    case FetchFailure::Proxy:
        return Outcome::TimedOut;
    case FetchFailure::NotWebAddress:
    case FetchFailure::Secure:
    case FetchFailure::TooLarge:
    case FetchFailure::Other:
        break;
    }
    return Outcome::Failed;
}

// What a fetch ends with.
struct FetchEnd
{
    Outcome outcome = Outcome::Failed;
    QByteArray body;        // the response body, its content codings undone
    QByteArray contentType; // its Content-Type header
    int iStatusCode = 0;    // the status of the answer that carries the body
    FetchFailure failure = FetchFailure::Other;

    // A fetch that ended without a page, for that reason.
    static FetchEnd Without(FetchFailure why) { return FetchEnd{outcomeOf(why), {}, {}, 0, why}; }
};

struct FetchRequest
{
    QString sURL;
    QString sPostBody; // empty for a GET
    Credentials credentials;
    QString sShownURL; // what the log lines may show of the address
    // Waits its turn under the connection limits of the settings (the fetches that run while the
    // caller goes on); the others start at once.
    bool bTakesTurn = false;
};

// The system's proxy for an address, as Qt's proxy factory tells it (the desktop's settings or the
// environment), remembered a while for each server since asking may be slow.
QList<QNetworkProxy> systemProxiesFor(const QUrl& url)
{
    struct Answer
    {
        QList<QNetworkProxy> proxies;
        QDeadlineTimer expiry;
    };
    static QHash<QString, Answer> answers;
    const QString sKey = url.scheme() + QLatin1Char(' ') + url.host() + QLatin1Char(' ') + QString::number(url.port());
    const auto found = answers.constFind(sKey);
    if (found != answers.cend() && !found->expiry.hasExpired())
        return found->proxies;
    if (answers.size() > 1000)
        answers.clear();
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    answers.insert(sKey, Answer{proxies, QDeadlineTimer(kProxyAnswerLife)});
    return proxies;
}

// Hands the system's proxy to libcurl. When the system names none that libcurl can use, libcurl
// looks into the environment (http_proxy, https_proxy, no_proxy ...) itself.
void applyProxy(CURL* pEasy, const QUrl& url)
{
    for (const QNetworkProxy& proxy : systemProxiesFor(url)) {
        QByteArray scheme;
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
            curl_easy_setopt(pEasy, CURLOPT_PROXY, ""); // a direct connection, whatever the environment says
            return;
        case QNetworkProxy::HttpProxy:
            scheme = "http://";
            break;
        case QNetworkProxy::Socks5Proxy:
            scheme = "socks5h://";
            break;
        default:
            continue;
        }
        if (proxy.hostName().isEmpty())
            continue;
        QUrl proxyUrl;
        proxyUrl.setScheme(QString::fromLatin1(scheme.chopped(3)));
        proxyUrl.setHost(proxy.hostName());
        proxyUrl.setPort(proxy.port() > 0 ? proxy.port() : (scheme == "http://" ? 8080 : 1080));
        const QByteArray address = proxyUrl.toEncoded();
        curl_easy_setopt(pEasy, CURLOPT_PROXY, address.constData());
        if (!proxy.user().isEmpty() || !proxy.password().isEmpty()) {
            curl_easy_setopt(pEasy, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
            curl_easy_setopt(pEasy, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
            curl_easy_setopt(pEasy, CURLOPT_PROXYAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM);
        }
        return;
    }
}

// --- The fetches -------------------------------------------------------------------------------

// Every open fetch, over the one multi handle: made on first use in the application's thread and
// owned by the application object.
class Fetcher final : public QObject
{
    Q_DISABLE_COPY_MOVE(Fetcher)

public:
    using Done = std::function<void(FetchEnd&& end)>;

    explicit Fetcher(QObject* parent) : QObject(parent), m_multi(this) {}
    ~Fetcher() override
    {
        // The program is ending, perhaps after the event dispatcher: the fetches stop without
        // calling back, and without a timer or socket notifier being touched for them.
        m_multi.Shutdown();
        for (auto& [iId, pFetch] : m_fetches)
            Release(*pFetch);
        m_fetches.clear();
    }

    quint64 Start(const FetchRequest& request, QObject* pContext, Done done);
    // Ends the fetch as failed; its callback runs before this returns.
    void Abort(quint64 iId) { End(iId, FetchEnd{}); }
    void AbortAll();
    // Ends the fetch without calling back.
    void Cancel(quint64 iId);

private:
    struct Fetch
    {
        quint64 iId = 0;
        QUrl origin;         // the first address, without user info
        QUrl url;            // the address of the current request
        QByteArray postBody; // empty for a GET
        Credentials login;   // for the current request; dropped for good on the way to another server
        QDeadlineTimer deadline;
        // Taking turns: the server it counts against ("host:port" of the first address), and
        // whether it is still waiting for its turn, not yet started.
        QString sTurnKey;
        bool bWaiting = false;
        int iRedirects = 0;
        QString sShownURL;
        QPointer<QObject> context; // when given: no callback once it is gone
        bool bHasContext = false;
        QMetaObject::Connection contextGone;
        Done done;

        // The current request and the answer that is coming in.
        CURL* pEasy = nullptr;
        qint64 iHeaderBytes = 0;
        QByteArray contentEncoding;
        bool bBodyStarted = false;
        bool bRedirectBody = false; // the body of a redirect, not kept
        std::optional<BodyReader> reader;
        bool bTooLarge = false;
        bool bUndecodable = false;
    };

    static size_t onHeader(char* pData, size_t iSize, size_t iCount, void* pFetch);
    static size_t onBody(char* pData, size_t iSize, size_t iCount, void* pFetch);
    void StartRequest(Fetch& fetch);
    void OnRequestEnd(quint64 iId, CURLcode code);
    void End(quint64 iId, FetchEnd end);
    // The fetch out of the list, its transfer released, its turn given up and its context no longer
    // watched; null when it has ended already.
    std::unique_ptr<Fetch> Take(quint64 iId);
    void Release(Fetch& fetch);

    // Turns: a fetch that takes turns starts when fewer than the settings' connections to its
    // server, and in all, are open for such fetches; else it waits, in the order asked, and its time
    // counts from when it starts. A server that never answers holds its own turns only.
    bool HasTurnFor(const QString& sTurnKey) const;
    void Begin(Fetch& fetch);
    void StartWaitingFetches();

    CurlMulti m_multi;
    std::map<quint64, std::unique_ptr<Fetch>> m_fetches;
    quint64 m_iNextId = 1;
    std::deque<quint64> m_waiting;          // fetches waiting their turn, in the order asked
    std::map<QString, int> m_turnsByServer; // turns held, by server
    int m_iTurns = 0;                       // turns held in all
    bool m_bStartWaitingQueued = false;
};

QPointer<Fetcher>& fetcherInstance()
{
    static QPointer<Fetcher> instance;
    return instance;
}

// Whether this is the application's thread, the one the fetches live in. Nothing else touches
// them, not even to look whether there are any.
bool onApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The fetcher of the application's thread; none in any other thread.
Fetcher* fetcher()
{
    if (!onApplicationThread())
        return nullptr;
    QPointer<Fetcher>& instance = fetcherInstance();
    if (!instance)
        instance = new Fetcher(QCoreApplication::instance());
    return instance;
}

quint64 Fetcher::Start(const FetchRequest& request, QObject* pContext, Done done)
{
    auto pFetch = std::make_unique<Fetch>();
    Fetch& fetch = *pFetch;
    fetch.iId = m_iNextId++;
    fetch.done = std::move(done);
    fetch.bHasContext = pContext != nullptr;
    fetch.context = pContext;
    // What the log lines show of the address: never its user info.
    fetch.sShownURL =
        RemoveUserInfo(request.sShownURL.isEmpty() ? request.sURL.trimmed() : request.sShownURL.trimmed());
    m_fetches.emplace(fetch.iId, std::move(pFetch));
    const quint64 iId = fetch.iId;
    if (pContext)
        fetch.contextGone = connect(pContext, &QObject::destroyed, this, [this, iId] { Cancel(iId); });

    // A fetch that cannot start ends from the event loop too, never inside this call.
    const auto endSoon = [this, iId](FetchFailure why) {
        QMetaObject::invokeMethod(
            this, [this, iId, why] { End(iId, FetchEnd::Without(why)); }, Qt::QueuedConnection);
        return iId;
    };
    if (ProgramState::IsExiting())
        return endSoon(FetchFailure::Other);
    QUrl url(request.sURL.trimmed());
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        writeLog(
            [&] { return QString(QStringLiteral("DownloadPage: not an http or https address: ") + fetch.sShownURL); });
        return endSoon(FetchFailure::NotWebAddress);
    }
    // User info written in the address is sent as credentials, never as part of the address.
    fetch.login = request.credentials;
    if (fetch.login.IsEmpty() && !url.userInfo().isEmpty())
        fetch.login = Credentials{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
    url.setUserInfo(QString());
    url.setFragment(QString());
    fetch.origin = url;
    fetch.url = url;
    fetch.postBody = request.sPostBody.toUtf8();

    if (request.bTakesTurn) {
        fetch.sTurnKey = url.host() + QLatin1Char(':') +
                         QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
        if (!HasTurnFor(fetch.sTurnKey)) {
            fetch.bWaiting = true;
            m_waiting.push_back(iId);
            return iId;
        }
    }
    Begin(fetch);
    return iId;
}

bool Fetcher::HasTurnFor(const QString& sTurnKey) const
{
    const EngineSettings& settings = EngineSettings::Current();
    const auto held = m_turnsByServer.find(sTurnKey);
    return m_iTurns < std::max<qint32>(1, settings.lMaxConnections) &&
           (held == m_turnsByServer.end() || held->second < std::max<qint32>(1, settings.lMaxConnectionsPerHost));
}

void Fetcher::Begin(Fetch& fetch)
{
    if (!fetch.sTurnKey.isEmpty()) {
        ++m_turnsByServer[fetch.sTurnKey];
        ++m_iTurns;
    }
    // One deadline over the whole fetch, redirects included.
    fetch.deadline = QDeadlineTimer(state().timeout, Qt::PreciseTimer);
    writeLog([&] {
        return QString(QStringLiteral("DownloadPage: ") +
                       (fetch.postBody.isEmpty() ? QStringLiteral("GET ") : QStringLiteral("POST ")) + fetch.sShownURL);
    });
    StartRequest(fetch);
}

void Fetcher::StartWaitingFetches()
{
    m_bStartWaitingQueued = false;
    if (ProgramState::IsExiting())
        return; // the exit ends every fetch
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const auto found = m_fetches.find(*it);
        if (found == m_fetches.end()) {
            it = m_waiting.erase(it);
            continue;
        }
        Fetch& fetch = *found->second;
        if (!HasTurnFor(fetch.sTurnKey)) {
            ++it;
            continue;
        }
        it = m_waiting.erase(it);
        fetch.bWaiting = false;
        // Starting may end fetches (and so change the list) only from the event loop.
        Begin(fetch);
    }
}

void Fetcher::StartRequest(Fetch& fetch)
{
    const quint64 iId = fetch.iId;
    const auto endTimedOut = [this, iId] {
        QMetaObject::invokeMethod(
            this, [this, iId] { End(iId, FetchEnd::Without(FetchFailure::NoAnswer)); }, Qt::QueuedConnection);
    };
    if (fetch.deadline.hasExpired()) {
        endTimedOut();
        return;
    }
    CURL* pEasy = curl_easy_init();
    if (!pEasy) {
        QMetaObject::invokeMethod(
            this, [this, iId] { End(iId, FetchEnd{}); }, Qt::QueuedConnection);
        return;
    }
    fetch.pEasy = pEasy;
    fetch.iHeaderBytes = 0;
    fetch.contentEncoding.clear();
    fetch.bBodyStarted = false;
    fetch.reader.reset();
    fetch.bTooLarge = false;
    fetch.bUndecodable = false;
    const qint64 iLimit = state().iMaxBodyBytes;

    m_multi.Prepare(pEasy);
    curl_easy_setopt(pEasy, CURLOPT_URL, fetch.url.toEncoded().constData());
    curl_easy_setopt(pEasy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(pEasy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A transfer stopped during its name lookup (an abort, the exit, the deadline) leaves the
    // lookup's thread to finish alone instead of waiting for it on this thread.
    curl_easy_setopt(pEasy, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(pEasy, CURLOPT_USERAGENT, UserAgent().toUtf8().constData());
    // The codings are undone here, where the limit counts the bytes they decode to and a body
    // cut short inside its compressed data is told from a whole one.
    curl_easy_setopt(pEasy, CURLOPT_ACCEPT_ENCODING, BodyReader::AcceptedEncodings().constData());
    curl_easy_setopt(pEasy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(pEasy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    if (!state().certificateFile.isEmpty()) {
        curl_easy_setopt(pEasy, CURLOPT_CAINFO, state().certificateFile.constData());
        curl_easy_setopt(pEasy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // Redirects are followed here, one request each, where the credentials are decided.
    curl_easy_setopt(pEasy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(pEasy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // A body announced beyond the limit is refused at once.
    curl_easy_setopt(pEasy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(iLimit));
    curl_easy_setopt(pEasy, CURLOPT_HEADERFUNCTION, &Fetcher::onHeader);
    curl_easy_setopt(pEasy, CURLOPT_HEADERDATA, &fetch);
    curl_easy_setopt(pEasy, CURLOPT_WRITEFUNCTION, &Fetcher::onBody);
    curl_easy_setopt(pEasy, CURLOPT_WRITEDATA, &fetch);
    // Cookies live in memory for the session, shared by all fetches.
    curl_easy_setopt(pEasy, CURLOPT_COOKIEFILE, "");
    // A POST goes out at once, without waiting for a "100 Continue" first.
    static curl_slist* const pHeaders = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(pEasy, CURLOPT_HTTPHEADER, pHeaders);
    if (!fetch.postBody.isEmpty()) {
        curl_easy_setopt(pEasy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(fetch.postBody.size()));
        curl_easy_setopt(pEasy, CURLOPT_COPYPOSTFIELDS, fetch.postBody.constData());
    }
    if (!fetch.login.IsEmpty()) {
        // Sent only when the server asks, in the way it asks for; libcurl sends them to this
        // address alone.
        curl_easy_setopt(pEasy, CURLOPT_USERNAME, fetch.login.sUserName.toUtf8().constData());
        curl_easy_setopt(pEasy, CURLOPT_PASSWORD, fetch.login.sPassword.toUtf8().constData());
        curl_easy_setopt(pEasy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM);
    }
    applyProxy(pEasy, fetch.url);

    // The time left is taken now, after the system was asked for the proxy, which may be slow.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(fetch.deadline.remainingTimeAsDuration());
    if (fetch.deadline.hasExpired() || remaining.count() <= 0) {
        Release(fetch);
        endTimedOut();
        return;
    }
    curl_easy_setopt(pEasy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    if (!m_multi.Start(pEasy, [this, iId](CURLcode code) { OnRequestEnd(iId, code); })) {
        QMetaObject::invokeMethod(
            this, [this, iId] { End(iId, FetchEnd{}); }, Qt::QueuedConnection);
        return;
    }
}

bool isRedirect(long iStatus)
{
    return iStatus == 301 || iStatus == 302 || iStatus == 303 || iStatus == 307 || iStatus == 308;
}

size_t Fetcher::onHeader(char* pData, size_t iSize, size_t iCount, void* pFetch)
{
    Fetch& fetch = *static_cast<Fetch*>(pFetch);
    const size_t iBytes = iSize * iCount;
    fetch.iHeaderBytes += static_cast<qint64>(iBytes);
    if (fetch.iHeaderBytes > kMaxHeaderBytes)
        return CURL_WRITEFUNC_PAUSE; // reads no more; the deadline ends it
    const QByteArrayView line(pData, static_cast<qsizetype>(iBytes));
    constexpr QByteArrayView kEncoding = "content-encoding:";
    if (line.startsWith("HTTP/")) {
        // A new answer (after an interim one, or a challenge libcurl answers): its body is the one
        // that counts.
        fetch.contentEncoding.clear();
        fetch.bBodyStarted = false;
        fetch.reader.reset();
    } else if (line.size() > kEncoding.size() &&
               qstrnicmp(line.data(), kEncoding.data(), static_cast<uint>(kEncoding.size())) == 0) {
        if (!fetch.contentEncoding.isEmpty())
            fetch.contentEncoding += ',';
        fetch.contentEncoding += line.sliced(kEncoding.size()).trimmed();
    }
    return iBytes;
}

size_t Fetcher::onBody(char* pData, size_t iSize, size_t iCount, void* pFetch)
{
    Fetch& fetch = *static_cast<Fetch*>(pFetch);
    const size_t iBytes = iSize * iCount;
    if (!fetch.bBodyStarted) {
        fetch.bBodyStarted = true;
        long iStatus = 0;
        char* pRedirect = nullptr;
        curl_easy_getinfo(fetch.pEasy, CURLINFO_RESPONSE_CODE, &iStatus);
        curl_easy_getinfo(fetch.pEasy, CURLINFO_REDIRECT_URL, &pRedirect);
        fetch.bRedirectBody = isRedirect(iStatus) && pRedirect;
        if (!fetch.bRedirectBody)
            fetch.reader.emplace(fetch.contentEncoding, state().iMaxBodyBytes);
    }
    if (fetch.bRedirectBody)
        return iBytes;
    switch (fetch.reader->Add(QByteArrayView(pData, static_cast<qsizetype>(iBytes)))) {
    case BodyReader::Status::Reading:
        return iBytes;
    case BodyReader::Status::TooLarge:
        fetch.bTooLarge = true;
        break;
    case BodyReader::Status::Undecodable:
        fetch.bUndecodable = true;
        break;
    }
    return 0; // ends the transfer
}

void Fetcher::OnRequestEnd(quint64 iId, CURLcode code)
{
    const auto found = m_fetches.find(iId);
    if (found == m_fetches.end())
        return;
    if (ProgramState::IsExiting()) {
        End(iId, FetchEnd{});
        return;
    }
    Fetch& fetch = *found->second;
    CURL* pEasy = fetch.pEasy;
    const FetchFailure failure = fetch.bTooLarge      ? FetchFailure::TooLarge
                                 : fetch.bUndecodable ? FetchFailure::Other
                                                      : failureOf(code, pEasy);
    if (failure != FetchFailure::None) {
        End(iId, FetchEnd::Without(failure));
        return;
    }
    FetchEnd end;
    end.outcome = Outcome::Page;
    end.failure = FetchFailure::None;
    long iStatus = 0;
    curl_easy_getinfo(pEasy, CURLINFO_RESPONSE_CODE, &iStatus);
    char* pRedirect = nullptr;
    curl_easy_getinfo(pEasy, CURLINFO_REDIRECT_URL, &pRedirect);
    if (isRedirect(iStatus) && pRedirect) {
        QUrl target = QUrl::fromEncoded(QByteArray(pRedirect));
        const bool bDowngrade =
            fetch.url.scheme() == QLatin1StringView("https") && target.scheme() != QLatin1StringView("https");
        if (!target.isValid() || !isWebScheme(target) || target.host().isEmpty() || bDowngrade ||
            ++fetch.iRedirects > kMaxRedirects) {
            End(iId, FetchEnd{});
            return;
        }
        target.setUserInfo(QString());
        target.setFragment(QString());
        // The credentials go on only to the server they were given for; once left behind they stay
        // behind.
        if (!mayReceiveCredentials(target, fetch.origin))
            fetch.login = Credentials{};
        // 307 and 308 keep the method and its body; the others go on with a GET, as browsers do.
        if (iStatus != 307 && iStatus != 308)
            fetch.postBody.clear();
        fetch.url = target;
        Release(fetch);
        StartRequest(fetch);
        return;
    }
    end.iStatusCode = static_cast<int>(iStatus);
    char* pContentType = nullptr;
    if (curl_easy_getinfo(pEasy, CURLINFO_CONTENT_TYPE, &pContentType) == CURLE_OK && pContentType)
        end.contentType = QByteArray(pContentType);
    if (!fetch.reader)
        fetch.reader.emplace(fetch.contentEncoding, state().iMaxBodyBytes);
    if (const BodyReader::Status status = fetch.reader->Finish(); status != BodyReader::Status::Reading) {
        End(iId,
            FetchEnd::Without(status == BodyReader::Status::TooLarge ? FetchFailure::TooLarge : FetchFailure::Other));
        return;
    }
    end.body = fetch.reader->TakeBody();
    End(iId, std::move(end));
}

void Fetcher::Release(Fetch& fetch)
{
    if (!fetch.pEasy)
        return;
    m_multi.Stop(fetch.pEasy);
    curl_easy_cleanup(fetch.pEasy);
    fetch.pEasy = nullptr;
}

std::unique_ptr<Fetcher::Fetch> Fetcher::Take(quint64 iId)
{
    const auto found = m_fetches.find(iId);
    if (found == m_fetches.end())
        return nullptr;
    std::unique_ptr<Fetch> pFetch = std::move(found->second);
    m_fetches.erase(found);
    Release(*pFetch);
    disconnect(pFetch->contextGone);
    if (pFetch->bWaiting) {
        std::erase(m_waiting, iId);
    } else if (!pFetch->sTurnKey.isEmpty()) {
        const auto held = m_turnsByServer.find(pFetch->sTurnKey);
        if (held != m_turnsByServer.end() && --held->second <= 0)
            m_turnsByServer.erase(held);
        --m_iTurns;
        // The next ones start from the event loop, never inside the end of this one.
        if (!m_waiting.empty() && !m_bStartWaitingQueued) {
            m_bStartWaitingQueued = true;
            QMetaObject::invokeMethod(this, &Fetcher::StartWaitingFetches, Qt::QueuedConnection);
        }
    }
    return pFetch;
}

void Fetcher::End(quint64 iId, FetchEnd end)
{
    const std::unique_ptr<Fetch> pFetch = Take(iId);
    if (!pFetch)
        return;

    // A fetch ends as failed once the program is exiting, whatever came.
    if (ProgramState::IsExiting())
        end = FetchEnd{};
    if (end.outcome == Outcome::TimedOut)
        writeLog([&] { return QString(QStringLiteral("DownloadPage: timed out: ") + pFetch->sShownURL); });
    else if (end.outcome == Outcome::Failed)
        writeLog([&] { return QString(QStringLiteral("DownloadPage: failed: ") + pFetch->sShownURL); });
    if (pFetch->bHasContext && !pFetch->context)
        return;
    pFetch->done(std::move(end));
}

void Fetcher::Cancel(quint64 iId)
{
    Take(iId);
}

void Fetcher::AbortAll()
{
    // The fetches open now; those their callbacks start are left running.
    std::vector<quint64> ids;
    ids.reserve(m_fetches.size());
    for (const auto& [iId, pFetch] : m_fetches)
        ids.push_back(iId);
    for (const quint64 iId : ids)
        Abort(iId);
}

// Runs a fetch and waits for its end in a local event loop.
FetchEnd waitForFetch(const FetchRequest& request)
{
    Fetcher* pFetcher = fetcher();
    if (!pFetcher) {
        writeLog([&] { return QString(QStringLiteral("DownloadPage: no network outside the application's thread")); });
        return FetchEnd{};
    }
    FetchEnd end;
    bool bDone = false;
    QEventLoop loop;
    const quint64 iId = pFetcher->Start(request, nullptr, [&](FetchEnd&& result) {
        end = std::move(result);
        bDone = true;
        loop.quit();
    });
    if (!bDone)
        loop.exec();
    // The loop also returns when the application quits; the fetch then ends here.
    if (!bDone && fetcherInstance())
        fetcherInstance()->Abort(iId);
    return bDone ? std::move(end) : FetchEnd{};
}

DownloadResult pageResult(FetchEnd&& end)
{
    DownloadResult result;
    result.bTimedOut = end.outcome == Outcome::TimedOut;
    result.bFailed = end.outcome == Outcome::Failed;
    result.failure = end.outcome == Outcome::Page ? FetchFailure::None : end.failure;
    if (end.outcome == Outcome::Page) {
        result.sPage = modUtilities::NormaliseLineEnds(PageCharset::DecodePage(end.body, end.contentType));
        result.iStatusCode = end.iStatusCode;
    }
    return result;
}

DownloadBytesResult bytesResult(FetchEnd&& end)
{
    DownloadBytesResult result;
    result.bTimedOut = end.outcome == Outcome::TimedOut;
    result.bFailed = end.outcome == Outcome::Failed;
    if (end.outcome == Outcome::Page)
        result.bytes = std::move(end.body);
    return result;
}

// Starts a fetch for the asynchronous entries; without a fetcher it ends failed from the event loop.
template <typename Result, typename MakeResult>
quint64 startFetch(const FetchRequest& request, QObject* pContext, std::function<void(const Result&)> done,
                   MakeResult makeResult)
{
    Fetcher* pFetcher = fetcher();
    if (!pFetcher) {
        writeLog([&] { return QString(QStringLiteral("DownloadPage: no network outside the application's thread")); });
        return 0;
    }
    return pFetcher->Start(request, pContext, [done = std::move(done), makeResult](FetchEnd&& end) {
        if (done)
            done(makeResult(std::move(end)));
    });
}

} // namespace

DownloadResult DownloadPage(const QString& sURL, const QString& sPostBody, const Credentials& credentials,
                            const QString& sShownURL)
{
    return pageResult(waitForFetch(FetchRequest{sURL, sPostBody, credentials, sShownURL}));
}

DownloadBytesResult DownloadBytes(const QString& sURL)
{
    return bytesResult(waitForFetch(FetchRequest{sURL, QString(), Credentials{}, QString()}));
}

quint64 StartDownloadPage(const QString& sURL, const QString& sPostBody, const Credentials& credentials,
                          const QString& sShownURL, QObject* pContext, std::function<void(const DownloadResult&)> done)
{
    return startFetch<DownloadResult>(FetchRequest{sURL, sPostBody, credentials, sShownURL, true}, pContext,
                                      std::move(done), &pageResult);
}

quint64 StartDownloadBytes(const QString& sURL, QObject* pContext, std::function<void(const DownloadBytesResult&)> done)
{
    return startFetch<DownloadBytesResult>(FetchRequest{sURL, QString(), Credentials{}, QString(), true}, pContext,
                                           std::move(done), &bytesResult);
}

void Abort(quint64 iFetch)
{
    if (!onApplicationThread())
        return;
    if (Fetcher* pFetcher = fetcherInstance())
        pFetcher->Abort(iFetch);
}

void AbortAll()
{
    if (!onApplicationThread())
        return;
    if (Fetcher* pFetcher = fetcherInstance())
        pFetcher->AbortAll();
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
    const UrlOpener& opener = state().opener ? state().opener : state().defaultOpener;
    const bool bOpened = opener && opener(url);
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

void SetCertificatesForTesting(const QString& sPemFile)
{
    state().certificateFile = QFile::encodeName(sPemFile);
}

void SetLogForTesting(bool bOn)
{
    state().bLogForTesting = bOn;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(state().opener, std::move(opener));
}

void SetDefaultUrlOpener(UrlOpener opener)
{
    state().defaultOpener = std::move(opener);
}

} // namespace modHttp
