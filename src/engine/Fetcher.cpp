#include "Fetcher.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkProxy>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

namespace modHttp {

namespace {

// Redirects followed in one fetch before it gives up, as browsers count them.
constexpr int kMaxRedirects = 20;

// Header bytes read of one request before it stops reading: a server that never ends its head is
// left to the deadline, like one that never answers (libcurl itself refuses a little more).
constexpr qint64 kMaxHeaderBytes = 200 * 1024;

// How long the system's answer on which proxy serves an address is used before it is asked again.
constexpr std::chrono::seconds kProxyAnswerLife(30);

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

bool isRedirect(long iStatus)
{
    return iStatus == 301 || iStatus == 302 || iStatus == 303 || iStatus == 307 || iStatus == 308;
}

QPointer<Fetcher>& fetcherInstance()
{
    static QPointer<Fetcher> instance;
    return instance;
}

} // namespace

FetchState& fetchState()
{
    static FetchState instance;
    return instance;
}

bool isWebScheme(const QUrl& url)
{
    const QString sScheme = url.scheme(); // QUrl keeps schemes in lower case
    return sScheme == QLatin1StringView("http") || sScheme == QLatin1StringView("https");
}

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

bool onApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

Fetcher* fetcher()
{
    if (!onApplicationThread())
        return nullptr;
    QPointer<Fetcher>& instance = fetcherInstance();
    if (!instance)
        instance = new Fetcher(QCoreApplication::instance());
    return instance;
}

Fetcher* existingFetcher()
{
    return fetcherInstance();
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
    const FetchSettings& settings = fetchState().settings;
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
    fetch.deadline = QDeadlineTimer(fetchState().timeout, Qt::PreciseTimer);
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
    SetRequestOptions(fetch, pEasy);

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

void Fetcher::SetRequestOptions(Fetch& fetch, CURL* pEasy)
{
    const FetchState& state = fetchState();
    m_multi.Prepare(pEasy);
    curl_easy_setopt(pEasy, CURLOPT_URL, fetch.url.toEncoded().constData());
    curl_easy_setopt(pEasy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(pEasy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A transfer stopped during its name lookup (an abort, the exit, the deadline) leaves the
    // lookup's thread to finish alone instead of waiting for it on this thread.
    curl_easy_setopt(pEasy, CURLOPT_QUICK_EXIT, 1L);
#endif
    const QString& sUserAgent = state.settings.sUserAgent.isEmpty() ? UserAgent() : state.settings.sUserAgent;
    curl_easy_setopt(pEasy, CURLOPT_USERAGENT, sUserAgent.toUtf8().constData());
    // The codings are undone here, where the limit counts the bytes they decode to and a body
    // cut short inside its compressed data is told from a whole one.
    curl_easy_setopt(pEasy, CURLOPT_ACCEPT_ENCODING, BodyReader::AcceptedEncodings().constData());
    curl_easy_setopt(pEasy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(pEasy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    if (!state.certificateFile.isEmpty()) {
        curl_easy_setopt(pEasy, CURLOPT_CAINFO, state.certificateFile.constData());
        curl_easy_setopt(pEasy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // Redirects are followed here, one request each, where the credentials are decided.
    curl_easy_setopt(pEasy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(pEasy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // A body announced beyond the limit is refused at once.
    curl_easy_setopt(pEasy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(state.iMaxBodyBytes));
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
        DropBodyCount(fetch);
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
            fetch.reader.emplace(fetch.contentEncoding, fetchState().iMaxBodyBytes);
    }
    if (fetch.bRedirectBody)
        return iBytes;
    switch (fetch.reader->Add(QByteArrayView(pData, static_cast<qsizetype>(iBytes)))) {
    case BodyReader::Status::Reading:
        fetch.iBodyBytes += qint64(iBytes);
        fetchState().iBodyBytes += qint64(iBytes);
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
        fetch.reader.emplace(fetch.contentEncoding, fetchState().iMaxBodyBytes);
    if (const BodyReader::Status status = fetch.reader->Finish(); status != BodyReader::Status::Reading) {
        End(iId,
            FetchEnd::Without(status == BodyReader::Status::TooLarge ? FetchFailure::TooLarge : FetchFailure::Other));
        return;
    }
    end.body = fetch.reader->TakeBody();
    End(iId, std::move(end));
}

void Fetcher::DropBodyCount(Fetch& fetch)
{
    fetchState().iBodyBytes -= std::exchange(fetch.iBodyBytes, 0);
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
    DropBodyCount(*pFetch);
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

} // namespace modHttp
