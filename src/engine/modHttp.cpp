#include "modHttp.h"

#include "Fetcher.h"
#include "PageCharset.h"
#include "modUtilities.h"

#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <cctype>
#include <utility>

namespace modHttp {

namespace {

QString versionText()
{
    return QString::number(KESTRO_VERSION_MAJOR) + QLatin1Char('.') + QString::number(KESTRO_VERSION_MINOR) +
           QLatin1Char('.') + QString::number(KESTRO_VERSION_REVISION);
}

struct OpenerState
{
    UrlOpener opener;
    UrlOpener defaultOpener;
};

OpenerState& openers()
{
    static OpenerState instance;
    return instance;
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
    if (!bDone && existingFetcher())
        existingFetcher()->Abort(iId);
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
    if (Fetcher* pFetcher = existingFetcher())
        pFetcher->Abort(iFetch);
}

void AbortAll()
{
    if (!onApplicationThread())
        return;
    if (Fetcher* pFetcher = existingFetcher())
        pFetcher->AbortAll();
}

qint64 BytesInFlight()
{
    return fetchState().iBodyBytes;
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
    const UrlOpener& opener = openers().opener ? openers().opener : openers().defaultOpener;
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

void SetFetchSettings(const FetchSettings& settings)
{
    fetchState().settings = settings;
}

FetchSettings GetFetchSettings()
{
    return fetchState().settings;
}

void SetTimeoutForTesting(std::chrono::milliseconds timeout)
{
    fetchState().timeout = timeout;
}

void SetMaxBodyBytesForTesting(qint64 iBytes)
{
    fetchState().iMaxBodyBytes = iBytes;
}

void SetCertificatesForTesting(const QString& sPemFile)
{
    fetchState().certificateFile = QFile::encodeName(sPemFile);
}

void SetLogForTesting(bool bOn)
{
    fetchState().bLogForTesting = bOn;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(openers().opener, std::move(opener));
}

void SetDefaultUrlOpener(UrlOpener opener)
{
    openers().defaultOpener = std::move(opener);
}

} // namespace modHttp
