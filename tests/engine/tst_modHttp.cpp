#include "modHttp.h"

#include "LocalHttpServer.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "modDebug.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace modHttp;
using TestSupport::LocalHttpServer;

namespace {

LocalHttpServer::Response page(const QByteArray& body, const QByteArray& contentType = "text/html")
{
    LocalHttpServer::Response response;
    if (!contentType.isEmpty())
        response.addHeader("Content-Type", contentType);
    response.body = body;
    return response;
}

LocalHttpServer::Response status(int iStatus, const QByteArray& reason, const QByteArray& body)
{
    LocalHttpServer::Response response = page(body);
    response.iStatus = iStatus;
    response.reason = reason;
    return response;
}

LocalHttpServer::Response redirect(const QByteArray& location)
{
    LocalHttpServer::Response response = status(302, "Found", "moved");
    response.addHeader("Location", location);
    return response;
}

LocalHttpServer::Response protectedPage(const QByteArray& body)
{
    LocalHttpServer::Response response = page(body);
    response.requiredUser = "alice";
    response.requiredPassword = "s3cr:et@pw";
    return response;
}

const Credentials kAlice{QStringLiteral("alice"), QStringLiteral("s3cr:et@pw")};

// A port on 127.0.0.1 that nothing listens on: bound, then released.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot bind a port on 127.0.0.1");
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class tst_modHttp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestLine_data();
    void requestLine();
    void errorStatusIsThePage_data();
    void errorStatusIsThePage();
    void lineEnds_data();
    void lineEnds();
    void charsets_data();
    void charsets();
    void binaryAndLargeBodies();
    void unreachableTimesOut_data();
    void unreachableTimesOut();
    void stalledServerTimesOutWhileEventsRun();
    void resetMidBodyFails();
    void oversizedBodyFails();
    void onlyWebSchemesAreFetched_data();
    void onlyWebSchemesAreFetched();
    void redirects_data();
    void redirects();
    void credentials_data();
    void credentials();
    void credentialsFollowRedirects_data();
    void credentialsFollowRedirects();
    void credentialsAreNotReused();
    void abortAllEndsOpenFetches();
    void noFetchWhileExiting();
    void nestedFetchesBothComplete_data();
    void nestedFetchesBothComplete();

    void addVersionParameter_data();
    void addVersionParameter();
    void addCacheBuster_data();
    void addCacheBuster();
    void isURL_data();
    void isURL();
    void removeUserInfo_data();
    void removeUserInfo();
    void userAgent();
    void openInBrowser_data();
    void openInBrowser();

private:
    std::unique_ptr<LocalHttpServer> m_server;
};

void tst_modHttp::init()
{
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    modDebug::ClearLog();
}

void tst_modHttp::cleanup()
{
    SetTimeoutForTesting(kDefaultTimeout);
    SetUrlOpener({});
    ProgramState::SetExiting(false);
    m_server.reset();
}

void tst_modHttp::requestLine_data()
{
    QTest::addColumn<QString>("postBody");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("GET without a body") << QString() << QByteArray("GET") << QByteArray();
    QTest::newRow("POST with a form body") << QStringLiteral("name=J+Doe&city=K%C3%B6ln") << QByteArray("POST")
                                           << QByteArray("application/x-www-form-urlencoded");
}

void tst_modHttp::requestLine()
{
    QFETCH(QString, postBody);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, contentType);
    m_server->setResponse("/form", page("ok"));

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/form?q=1")), postBody);
    QCOMPARE(result.sPage, QStringLiteral("ok"));
    QVERIFY(!result.bTimedOut && !result.bFailed);

    const QList<LocalHttpServer::Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const LocalHttpServer::Request& request = requests[0];
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, QByteArray("/form"));
    QCOMPARE(request.query, QByteArray("q=1"));
    QCOMPARE(request.header("User-Agent"), QList<QByteArray>{UserAgent().toUtf8()});
    QCOMPARE(request.header("Content-Type").value(0), contentType);
    QCOMPARE(request.body, postBody.toUtf8());
}

void tst_modHttp::errorStatusIsThePage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("400") << 400 << QByteArray("Bad Request");
    QTest::newRow("401 without a challenge answer") << 401 << QByteArray("Unauthorized");
    QTest::newRow("404") << 404 << QByteArray("Not Found");
    QTest::newRow("429") << 429 << QByteArray("Too Many Requests");
    QTest::newRow("500") << 500 << QByteArray("Internal Server Error");
    QTest::newRow("503") << 503 << QByteArray("Service Unavailable");
}

void tst_modHttp::errorStatusIsThePage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    LocalHttpServer::Response response = ::status(status, reason, "<h1>" + reason + "</h1>");
    if (status == 401)
        response.addHeader("WWW-Authenticate", "Basic realm=\"x\"");
    m_server->setResponse("/error", response);

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/error")));
    QCOMPARE(result.sPage, QStringLiteral("<h1>") + QString::fromLatin1(reason) + QStringLiteral("</h1>"));
    QVERIFY(!result.bTimedOut);
    QVERIFY(!result.bFailed);
}

void tst_modHttp::lineEnds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("CR LF kept") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb");
    QTest::newRow("mixed") << QByteArray("a\r\n\nb\r\rc") << QStringLiteral("a\r\n\r\nb\r\n\r\nc");
    QTest::newRow("empty page") << QByteArray() << QString();
}

void tst_modHttp::lineEnds()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    m_server->setResponse("/lines", page(body, "text/plain"));

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/lines")));
    QCOMPARE(result.sPage, expected);
    QVERIFY(!result.bTimedOut && !result.bFailed);
}

void tst_modHttp::charsets_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray utf8Cafe = "caf\xC3\xA9 \xE2\x82\xAC";
    const QString cafe = QStringLiteral("caf\u00e9 \u20ac");
    QTest::newRow("header utf-8") << QByteArray("text/html; charset=utf-8") << utf8Cafe << cafe;
    QTest::newRow("header quoted and in capitals") << QByteArray("text/html;Charset=\"UTF-8\"") << utf8Cafe << cafe;
    QTest::newRow("header iso-8859-1 reads as Windows-1252")
        << QByteArray("text/html; charset=iso-8859-1") << QByteArray("\x80 \xE9") << QStringLiteral("\u20ac \u00e9");
    QTest::newRow("header us-ascii reads as Windows-1252")
        << QByteArray("text/html; charset=us-ascii") << QByteArray("\x93q\x94") << QStringLiteral("\u201cq\u201d");
    QTest::newRow("header wins over meta")
        << QByteArray("text/html; charset=utf-8") << QByteArray("<meta charset=\"iso-8859-1\">caf\xC3\xA9")
        << QStringLiteral("<meta charset=\"iso-8859-1\">caf\u00e9");
    QTest::newRow("header utf-16le") << QByteArray("text/plain; charset=utf-16le") << QByteArray("h\0\xE9\0", 4)
                                     << QStringLiteral("h\u00e9");
    QTest::newRow("meta charset") << QByteArray("text/html") << QByteArray("<meta charset=utf-8>caf\xC3\xA9")
                                  << QStringLiteral("<meta charset=utf-8>caf\u00e9");
    QTest::newRow("meta http-equiv latin1")
        << QByteArray("text/html")
        << QByteArray("<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">"
                      "</head>\xA3\x80")
        << QStringLiteral("<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">"
                          "</head>\u00a3\u20ac");
    QTest::newRow("meta utf-16 on a byte page means utf-8")
        << QByteArray() << QByteArray("<meta charset=utf-16>\xC3\xA9") << QStringLiteral("<meta charset=utf-16>\u00e9");
    QTest::newRow("unknown label, valid UTF-8") << QByteArray("text/html; charset=x-no-such-set") << utf8Cafe << cafe;
    QTest::newRow("unknown label, not UTF-8")
        << QByteArray("text/html; charset=x-no-such-set") << QByteArray("caf\xE9 \x80") << cafe;
    QTest::newRow("no label, valid UTF-8") << QByteArray("text/html") << utf8Cafe << cafe;
    QTest::newRow("no label, not UTF-8") << QByteArray("text/html") << QByteArray("caf\xE9 \x80") << cafe;
    QTest::newRow("no content type, not UTF-8") << QByteArray() << QByteArray("caf\xE9 \x80") << cafe;
    QTest::newRow("UTF-8 byte order mark wins")
        << QByteArray("text/html; charset=iso-8859-1") << QByteArray("\xEF\xBB\xBF") + utf8Cafe << cafe;
}

void tst_modHttp::charsets()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    m_server->setResponse("/page", page(body, contentType));

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/page")));
    QCOMPARE(result.sPage, expected);
    QVERIFY(!result.bTimedOut && !result.bFailed);
}

void tst_modHttp::binaryAndLargeBodies()
{
    // Every byte value once: not UTF-8, so read as Windows-1252; the LF and the lone CR each gain a
    // partner.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(static_cast<char>(i));
    m_server->setResponse("/binary", page(binary, "application/octet-stream"));
    DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/binary")));
    QVERIFY(!result.bTimedOut && !result.bFailed);
    QCOMPARE(result.sPage.size(), 258);
    QCOMPARE(result.sPage.at(0x80 + 2), QChar(0x20AC));
    QCOMPARE(result.sPage.at(0xFF + 2), QChar(0xFF));

    // 50 MiB of text with a lone LF every 1000 bytes.
    constexpr qsizetype iSize = 50 * 1024 * 1024;
    QByteArray large(iSize, 'x');
    for (qsizetype i = 999; i < iSize; i += 1000)
        large[i] = '\n';
    m_server->setResponse("/large", page(large, "text/plain"));
    large.clear();
    result = DownloadPage(m_server->url(QStringLiteral("/large")));
    QVERIFY(!result.bTimedOut && !result.bFailed);
    QCOMPARE(result.sPage.size(), iSize + iSize / 1000);
    QCOMPARE(result.sPage.first(1001), QString(999, QLatin1Char('x')) + QStringLiteral("\r\n"));
}

void tst_modHttp::unreachableTimesOut_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("host not found") << QStringLiteral("http://nonexistent.invalid/");
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
}

void tst_modHttp::unreachableTimesOut()
{
    QFETCH(QString, url);
    const DownloadResult result = DownloadPage(url);
    QVERIFY(result.bTimedOut);
    QVERIFY(!result.bFailed);
    QCOMPARE(result.sPage, QString());
}

void tst_modHttp::stalledServerTimesOutWhileEventsRun()
{
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    SetTimeoutForTesting(std::chrono::milliseconds(300));

    int iTicks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&iTicks] { ++iTicks; });
    ticker.start(10);
    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/stall")));
    ticker.stop();

    QVERIFY(result.bTimedOut);
    QVERIFY(!result.bFailed);
    QCOMPARE(result.sPage, QString());
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(iTicks > 0);
}

void tst_modHttp::resetMidBodyFails()
{
    LocalHttpServer::Response response = page(QByteArray(10000, 'x'));
    response.iCloseAfterBodyBytes = 100;
    m_server->setResponse("/cut", response);

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/cut")));
    QVERIFY(result.bFailed);
    QVERIFY(!result.bTimedOut);
    QCOMPARE(result.sPage, QString());
}

void tst_modHttp::oversizedBodyFails()
{
    // A body announced far beyond any page is refused as soon as it is announced: the fetch fails
    // where it would otherwise wait for the rest and time out.
    LocalHttpServer::Response response = page("x");
    response.addHeader("Content-Length", "10000000000");
    response.bKeepOpen = true;
    m_server->setResponse("/huge", response);
    SetTimeoutForTesting(std::chrono::seconds(5));

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/huge")));
    QVERIFY(result.bFailed);
    QVERIFY(!result.bTimedOut);
    QCOMPARE(result.sPage, QString());
}

void tst_modHttp::onlyWebSchemesAreFetched_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:PORT/page");
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("javascript") << QStringLiteral("javascript:fetch('http://127.0.0.1:PORT/page')");
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:PORT/page");
    QTest::newRow("no host") << QStringLiteral("http:///page");
    QTest::newRow("empty") << QString();
}

void tst_modHttp::onlyWebSchemesAreFetched()
{
    QFETCH(QString, url);
    url.replace(QStringLiteral("PORT"), QString::number(m_server->port()));
    m_server->setResponse("/page", page("should not be fetched"));

    const DownloadResult result = DownloadPage(url);
    QVERIFY(result.bFailed);
    QVERIFY(!result.bTimedOut);
    QCOMPARE(result.sPage, QString());
    QCOMPARE(m_server->connectionCount(), 0);
}

void tst_modHttp::redirects_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("failed");
    QTest::newRow("same server") << QByteArray("/target") << QStringLiteral("target page") << false;
    QTest::newRow("to a local file") << QByteArray("file:///etc/hostname") << QString() << true;
    QTest::newRow("to ftp") << QByteArray("ftp://127.0.0.1/target") << QString() << true;
    QTest::newRow("loop") << QByteArray("/start") << QString() << true;
}

void tst_modHttp::redirects()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, expected);
    QFETCH(bool, failed);
    m_server->setResponse("/start", redirect(location));
    m_server->setResponse("/target", page("target page"));

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/start")));
    QCOMPARE(result.sPage, expected);
    QCOMPARE(result.bFailed, failed);
    QVERIFY(!result.bTimedOut);
}

void tst_modHttp::credentials_data()
{
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    const QString sSecret = QStringLiteral("members only");
    const QString sLogIn = QStringLiteral("<html><body>Log in first</body></html>");
    QTest::newRow("given to the request") << QString() << kAlice.sUserName << kAlice.sPassword << sSecret;
    QTest::newRow("written in the address")
        << QStringLiteral("alice:s3cr%3Aet%40pw@") << QString() << QString() << sSecret;
    QTest::newRow("wrong password gives the 401 page")
        << QString() << kAlice.sUserName << QStringLiteral("wrong") << sLogIn;
    QTest::newRow("none gives the 401 page") << QString() << QString() << QString() << sLogIn;
}

void tst_modHttp::credentials()
{
    QFETCH(QString, userInfo);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    m_server->setResponse("/members", protectedPage("members only"));

    const QString sURL = QStringLiteral("http://") + userInfo + QStringLiteral("127.0.0.1:") +
                         QString::number(m_server->port()) + QStringLiteral("/members");
    const DownloadResult result = DownloadPage(sURL, {}, Credentials{userName, password});
    QCOMPARE(result.sPage, expected);
    QVERIFY(!result.bTimedOut && !result.bFailed);

    // The secret travels only in the Authorization header, and never comes back in a text.
    const QByteArray encoded = (kAlice.sUserName + QLatin1Char(':') + kAlice.sPassword).toUtf8().toBase64();
    for (const LocalHttpServer::Request& request : m_server->requests()) {
        QCOMPARE(request.path, QByteArray("/members"));
        QVERIFY(!request.query.contains("s3cr"));
    }
    const QString sLog = modDebug::LogLines().join(QLatin1Char('\n'));
    for (const QString& sText : {result.sPage, sLog}) {
        QVERIFY(!sText.contains(QStringLiteral("s3cr")));
        QVERIFY(!sText.contains(QString::fromLatin1(encoded)));
    }
}

void tst_modHttp::credentialsFollowRedirects_data()
{
    QTest::addColumn<bool>("otherServer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("targetProtected");
    QTest::addColumn<QString>("postBody");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("targetMethod");
    const QString sLogIn = QStringLiteral("<html><body>Log in first</body></html>");
    QTest::newRow("same server keeps them")
        << false << 302 << true << QString() << QStringLiteral("target") << QByteArray("GET");
    QTest::newRow("other server does not get them") << true << 302 << true << QString() << sLogIn << QByteArray("GET");
    QTest::newRow("other server, open page")
        << true << 302 << false << QString() << QStringLiteral("target") << QByteArray("GET");
    QTest::newRow("other server, 303 turns a POST into a GET")
        << true << 303 << false << QStringLiteral("a=1") << QStringLiteral("target") << QByteArray("GET");
    QTest::newRow("other server, 307 keeps the POST")
        << true << 307 << false << QStringLiteral("a=1") << QStringLiteral("target") << QByteArray("POST");
}

void tst_modHttp::credentialsFollowRedirects()
{
    // A protected page redirects: the credentials go on to a page of the same server, never to
    // another one, and the redirect is followed either way.
    QFETCH(bool, otherServer);
    QFETCH(int, status);
    QFETCH(bool, targetProtected);
    QFETCH(QString, postBody);
    QFETCH(QString, expected);
    QFETCH(QByteArray, targetMethod);
    LocalHttpServer other;
    QVERIFY(other.isListening());
    LocalHttpServer& target = otherServer ? other : *m_server;
    target.setResponse("/target", targetProtected ? protectedPage("target") : page("target"));
    LocalHttpServer::Response moved = protectedPage("moved");
    moved.iStatus = status;
    moved.reason = "Moved";
    moved.addHeader("Location", target.url(QStringLiteral("/target")).toUtf8());
    m_server->setResponse("/members", moved);

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/members")), postBody, kAlice);
    QCOMPARE(result.sPage, expected);
    QVERIFY(!result.bTimedOut && !result.bFailed);

    const QList<LocalHttpServer::Request> requests = target.requests();
    QVERIFY(!requests.isEmpty());
    const LocalHttpServer::Request& last = requests.last();
    QCOMPARE(last.path, QByteArray("/target"));
    QCOMPARE(last.method, targetMethod);
    QCOMPARE(last.body, targetMethod == "POST" ? postBody.toUtf8() : QByteArray());
    if (otherServer) {
        for (const LocalHttpServer::Request& request : requests)
            QVERIFY(request.header("Authorization").isEmpty());
    }
}

void tst_modHttp::credentialsAreNotReused()
{
    m_server->setResponse("/members", protectedPage("members only"));
    const QString sURL = m_server->url(QStringLiteral("/members"));
    QCOMPARE(DownloadPage(sURL, {}, kAlice).sPage, QStringLiteral("members only"));
    QCOMPARE(DownloadPage(sURL).sPage, QStringLiteral("<html><body>Log in first</body></html>"));
}

void tst_modHttp::abortAllEndsOpenFetches()
{
    // With the full time-out in force, only the abort can end these fetches: an outer one and one
    // started while it waits.
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    const QString sURL = m_server->url(QStringLiteral("/stall"));

    DownloadResult inner;
    QTimer::singleShot(0, this, [&] { inner = DownloadPage(sURL); });
    QTimer::singleShot(100, this, [] {
        ProgramState::SetExiting(true);
        AbortAll();
    });
    const DownloadResult outer = DownloadPage(sURL);

    for (const DownloadResult& result : {outer, inner}) {
        QVERIFY(result.bFailed);
        QVERIFY(!result.bTimedOut);
        QCOMPARE(result.sPage, QString());
    }
}

void tst_modHttp::noFetchWhileExiting()
{
    m_server->setResponse("/page", page("x"));
    ProgramState::SetExiting(true);
    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/page")));
    QVERIFY(result.bFailed);
    QCOMPARE(m_server->connectionCount(), 0);
}

void tst_modHttp::nestedFetchesBothComplete_data()
{
    QTest::addColumn<int>("outerDelay");
    QTest::addColumn<int>("innerDelay");
    QTest::newRow("inner ends first") << 300 << 0;
    QTest::newRow("outer ends first") << 0 << 300;
}

void tst_modHttp::nestedFetchesBothComplete()
{
    // A fetch started from an event handled while another fetch waits.
    QFETCH(int, outerDelay);
    QFETCH(int, innerDelay);
    LocalHttpServer::Response outerPage = page("outer page");
    outerPage.iDelayMs = outerDelay;
    LocalHttpServer::Response innerPage = page("inner page");
    innerPage.iDelayMs = innerDelay;
    m_server->setResponse("/outer", outerPage);
    m_server->setResponse("/inner", innerPage);

    DownloadResult inner;
    QTimer::singleShot(0, this, [&] { inner = DownloadPage(m_server->url(QStringLiteral("/inner"))); });
    const DownloadResult outer = DownloadPage(m_server->url(QStringLiteral("/outer")));

    QCOMPARE(outer.sPage, QStringLiteral("outer page"));
    QCOMPARE(inner.sPage, QStringLiteral("inner page"));
    QVERIFY(!outer.bFailed && !outer.bTimedOut && !inner.bFailed && !inner.bTimedOut);
}

void tst_modHttp::addVersionParameter_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no query") << QStringLiteral("https://www.kestro.example/help/")
                              << QStringLiteral("https://www.kestro.example/help/?app_version=1.0.137");
    QTest::newRow("with a query") << QStringLiteral("https://www.kestro.example/?a=1")
                                  << QStringLiteral("https://www.kestro.example/?a=1&app_version=1.0.137");
    QTest::newRow("empty") << QString() << QStringLiteral("?app_version=1.0.137");
}

void tst_modHttp::addVersionParameter()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(AddVersionParameter(url), expected);
}

void tst_modHttp::addCacheBuster_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("pair");
    QTest::addColumn<QString>("pattern"); // what the result must match; N is the drawn number
    QTest::newRow("number after ?") << QStringLiteral("http://a.example/logo.gif") << false
                                    << QStringLiteral("http://a.example/logo.gif?N");
    QTest::newRow("pair after &") << QStringLiteral("http://a.example/logo.gif?s=1") << true
                                  << QStringLiteral("http://a.example/logo.gif?s=1&N=N");
    QTest::newRow("pair after ?") << QStringLiteral("https://a.example/") << true
                                  << QStringLiteral("https://a.example/?N=N");
    QTest::newRow("local path unchanged")
        << QStringLiteral("C:\\images\\logo.gif") << true << QStringLiteral("C:\\images\\logo.gif");
    QTest::newRow("relative path unchanged") << QStringLiteral("logo.gif?x") << false << QStringLiteral("logo.gif?x");
}

void tst_modHttp::addCacheBuster()
{
    QFETCH(QString, url);
    QFETCH(bool, pair);
    QFETCH(QString, pattern);
    const QString sPattern = QRegularExpression::escape(pattern).replace(QLatin1Char('N'), QStringLiteral("(\\d+)"));
    const QRegularExpression expression(QRegularExpression::anchoredPattern(sPattern));
    for (int i = 0; i < 200; ++i) {
        const QRegularExpressionMatch match = expression.match(AddCacheBuster(url, pair));
        QVERIFY2(match.hasMatch(), qPrintable(AddCacheBuster(url, pair)));
        if (match.lastCapturedIndex() >= 1) {
            const int iNumber = match.captured(1).toInt();
            QVERIFY(iNumber >= 1 && iNumber <= 100000);
            if (pair)
                QCOMPARE(match.captured(2), match.captured(1));
        }
    }
}

void tst_modHttp::isURL_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("http") << QStringLiteral("http://a.example/") << true;
    QTest::newRow("any scheme") << QStringLiteral("x-y://z") << true;
    QTest::newRow("windows path") << QStringLiteral("C:\\a\\b.gif") << false;
    QTest::newRow("mailto") << QStringLiteral("mailto:a@b.example") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_modHttp::isURL()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(IsURL(text), expected);
}

void tst_modHttp::removeUserInfo_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name and password") << QStringLiteral("http://bob:pw@a.example/x?y=1")
                                       << QStringLiteral("http://a.example/x?y=1");
    QTest::newRow("name only, with port")
        << QStringLiteral("https://bob@a.example:8443") << QStringLiteral("https://a.example:8443");
    QTest::newRow("@ in the password") << QStringLiteral("http://bob:p@ss@a.example/")
                                       << QStringLiteral("http://a.example/");
    QTest::newRow("@ in the path stays") << QStringLiteral("http://a.example/users/@bob?to=x@y")
                                         << QStringLiteral("http://a.example/users/@bob?to=x@y");
    QTest::newRow("@ in the fragment stays")
        << QStringLiteral("http://a.example#me@there") << QStringLiteral("http://a.example#me@there");
    QTest::newRow("rest written as it was")
        << QStringLiteral("HTTP://u:p@A.example/%7e a") << QStringLiteral("HTTP://A.example/%7e a");
    QTest::newRow("no user info") << QStringLiteral("http://a.example/") << QStringLiteral("http://a.example/");
    QTest::newRow("not an address") << QStringLiteral("bob@a.example") << QStringLiteral("bob@a.example");
}

void tst_modHttp::removeUserInfo()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(RemoveUserInfo(url), expected);
}

void tst_modHttp::userAgent()
{
    QCOMPARE(UserAgent(), QStringLiteral("Kestro/1.0.137 (from ") + WebSiteAddress() + QLatin1Char(')'));
    QVERIFY(WebSiteAddress().startsWith(QStringLiteral("http")));
    QVERIFY(!WebSiteAddress().endsWith(QLatin1Char('/')));
}

void tst_modHttp::openInBrowser_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened"); // empty: nothing is opened
    QTest::newRow("http") << QStringLiteral("http://a.example/p?q=1") << QStringLiteral("http://a.example/p?q=1");
    QTest::newRow("https without user info")
        << QStringLiteral("https://bob:pw@a.example/") << QStringLiteral("https://a.example/");
    QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://a.example/") << QStringLiteral("http://a.example/");
    QTest::newRow("ftp") << QStringLiteral("ftp://a.example/") << QString();
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("local path") << QStringLiteral("C:\\page.htm") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_modHttp::openInBrowser()
{
    QFETCH(QString, url);
    QFETCH(QString, opened);
    QStringList openedUrls;
    SetUrlOpener([&openedUrls](const QUrl& target) {
        openedUrls.append(target.toString());
        return true;
    });
    OpenInBrowser(url);
    QCOMPARE(openedUrls, opened.isEmpty() ? QStringList() : QStringList{opened});
}

KESTRO_TEST_MAIN(tst_modHttp)
#include "tst_modHttp.moc"
