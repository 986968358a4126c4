#include "modHttp.h"

#include "CurlMulti.h"
#include "EngineSettings.h"
#include "HttpBodyReader.h"
#include "LocalHttpServer.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "modCrc.h"
#include "modDebug.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <curl/curl.h>

#include <brotli/encode.h>
#include <zstd.h>

#include <chrono>
#include <optional>

Q_DECLARE_METATYPE(modHttp::FetchFailure)

using namespace modHttp;
using TestSupport::LocalHttpServer;

namespace {

// Sets the connection limits for the life of the object, then restores the fetch settings.
class ScopedConnectionLimits
{
public:
    ScopedConnectionLimits(qint32 lPerHost, qint32 lTotal) : m_saved(GetFetchSettings())
    {
        FetchSettings settings = m_saved;
        settings.lMaxConnectionsPerHost = lPerHost;
        settings.lMaxConnections = lTotal;
        SetFetchSettings(settings);
    }
    ~ScopedConnectionLimits() { SetFetchSettings(m_saved); }
    ScopedConnectionLimits(const ScopedConnectionLimits&) = delete;
    ScopedConnectionLimits& operator=(const ScopedConnectionLimits&) = delete;

private:
    const FetchSettings m_saved;
};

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

using Framing = LocalHttpServer::Framing;

// The three forms of compressed bodies: "deflate" as HTTP means it (a zlib stream), the bare
// deflate data some servers send instead, and a gzip member. qCompress gives a zlib stream behind
// a four-byte length.
QByteArray zlibStream(const QByteArray& data)
{
    return qCompress(data, 9).sliced(4);
}

QByteArray rawDeflate(const QByteArray& data)
{
    const QByteArray stream = zlibStream(data);
    return stream.sliced(2, stream.size() - 6); // without the two-byte header and the Adler-32
}

QByteArray littleEndian32(quint32 lValue)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(lValue, bytes.data());
    return bytes;
}

QByteArray gzip(const QByteArray& data)
{
    return QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + rawDeflate(data) +
           littleEndian32(modCrc::CRC32(data)) + littleEndian32(static_cast<quint32>(data.size()));
}

QByteArray brotli(const QByteArray& data)
{
    QByteArray out(static_cast<qsizetype>(BrotliEncoderMaxCompressedSize(static_cast<size_t>(data.size()))), '\0');
    size_t iSize = static_cast<size_t>(out.size());
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               static_cast<size_t>(data.size()), reinterpret_cast<const uint8_t*>(data.constData()),
                               &iSize, reinterpret_cast<uint8_t*>(out.data())))
        qFatal("brotli compression failed");
    out.resize(static_cast<qsizetype>(iSize));
    return out;
}

QByteArray zstd(const QByteArray& data)
{
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(data.size()))), '\0');
    const size_t iSize = ZSTD_compress(out.data(), static_cast<size_t>(out.size()), data.constData(),
                                       static_cast<size_t>(data.size()), 3);
    if (ZSTD_isError(iSize))
        qFatal("zstd compression failed");
    out.resize(static_cast<qsizetype>(iSize));
    return out;
}

// A SOCKS5 proxy on 127.0.0.1 that takes no login and answers every connect request with the
// reply code it is given, then closes.
class SocksProxy final : public QObject
{
public:
    explicit SocksProxy(char cReply) : m_cReply(cReply)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* pSocket = m_server.nextPendingConnection()) {
                pSocket->setParent(this);
                connect(pSocket, &QTcpSocket::readyRead, this, [this, pSocket] { onReadyRead(pSocket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    int requestCount() const { return m_iRequests; }

private:
    void onReadyRead(QTcpSocket* pSocket)
    {
        QByteArray& data = m_pending[pSocket];
        data += pSocket->readAll();
        // The greeting: version, number of methods, the methods.
        if (!m_greeted.contains(pSocket)) {
            if (data.size() < 2 || data.size() < 2 + static_cast<unsigned char>(data[1]))
                return;
            data.remove(0, 2 + static_cast<unsigned char>(data[1]));
            m_greeted.insert(pSocket);
            pSocket->write(QByteArray("\x05\x00", 2)); // no login
        }
        // The request: version, command, reserved, address type, address, port.
        if (data.size() < 5)
            return;
        const char cType = data[3];
        const qsizetype iAddress = cType == 1 ? 4 : cType == 4 ? 16 : 1 + static_cast<unsigned char>(data[4]);
        if (data.size() < 4 + iAddress + 2)
            return;
        ++m_iRequests;
        pSocket->write(QByteArray("\x05", 1) + m_cReply + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8));
        pSocket->disconnectFromHost();
        m_pending.remove(pSocket);
    }

    char m_cReply;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QSet<QTcpSocket*> m_greeted;
    int m_iRequests = 0;
};

QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(KESTRO_VERSION_MAJOR).arg(KESTRO_VERSION_MINOR).arg(KESTRO_VERSION_REVISION);
}

} // namespace

Q_DECLARE_METATYPE(LocalHttpServer::Framing)
Q_DECLARE_METATYPE(LocalHttpServer::Response)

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
    void everyEncoding_data();
    void everyEncoding();
    void pagesInManyCharsets_data();
    void pagesInManyCharsets();
    void binaryAndLargeBodies();
    void bodyLimit_data();
    void bodyLimit();
    void contentEncodings_data();
    void contentEncodings();
    void everyCodingIsOffered();
    void digestLogin_data();
    void digestLogin();
    void proxyFromEnvironment_data();
    void proxyFromEnvironment();
    void proxyRefusalTimesOut_data();
    void proxyRefusalTimesOut();
    void asyncFetchesRunTogether();
    void asyncFetchEndsOnceAndLater_data();
    void asyncFetchEndsOnceAndLater();
    void asyncFetchStopsWithItsContext();
    void asyncCallbackMayWaitForAnotherFetch();
    void callbackMayWaitForATransferThatEndedWithIt();
    void abortOffTheApplicationThreadDoesNothing();
    void abortAllEndsAsyncFetches();
    void fetchesTakeTurns_data();
    void fetchesTakeTurns();
    void waitingFetchGetsItsWholeTime();
    void fetchesWithoutTurnsDoNotWait();
    void unreachableTimesOut_data();
    void unreachableTimesOut();
    void failureTellsWhy_data();
    void failureTellsWhy();
    void stalledServerTimesOutWhileEventsRun();
    void deadlineCoversTheWholeFetch_data();
    void deadlineCoversTheWholeFetch();
    void bodyCutShort_data();
    void bodyCutShort();
    void oversizedBodyFails();
    void bombNeverFillsBeyondTheLimit_data();
    void bombNeverFillsBeyondTheLimit();
    void logLinesHideSecrets_data();
    void logLinesHideSecrets();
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
    SetTimeoutForTesting(kDefaultTimeout);
    modDebug::ClearLog();
}

void tst_modHttp::cleanup()
{
    SetTimeoutForTesting(kDefaultTimeout);
    SetMaxBodyBytesForTesting(kMaxBodyBytes);
    SetLogForTesting(false);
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
    QCOMPARE(result.iStatusCode, 200);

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
    QCOMPARE(result.iStatusCode, status);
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
    QTest::newRow("UTF-16BE byte order mark wins")
        << QByteArray("text/html; charset=shift_jis") << QByteArray("\xFE\xFF\x00h\x00\xE9", 6)
        << QStringLiteral("h\u00e9");
    QTest::newRow("header label with blanks around it")
        << QByteArray("text/html; charset= \tShift_JIS ") << QByteArray("\x93\x8C\x8B\x9E")
        << QStringLiteral("\u6771\u4eac");
    QTest::newRow("header gb2312 reads as GBK")
        << QByteArray("text/html; charset=gb2312") << QByteArray("\xB1\xB1\xBE\xA9\x81\x40")
        << QStringLiteral("\u5317\u4eac\u4e02");
    QTest::newRow("header utf-32 is no label") << QByteArray("text/html; charset=utf-32") << utf8Cafe << cafe;
    QTest::newRow("header replacement label")
        << QByteArray("text/html; charset=iso-2022-kr") << QByteArray("\x1B$)C\x0E!!") << QStringLiteral("\ufffd");
    QTest::newRow("header replacement label, empty page")
        << QByteArray("text/html; charset=hz-gb-2312") << QByteArray() << QString();
    QTest::newRow("header x-user-defined") << QByteArray("text/html; charset=x-user-defined") << QByteArray("a\x80\xFF")
                                           << QStringLiteral("a\uf780\uf7ff");
    QTest::newRow("meta koi8-r") << QByteArray("text/html") << QByteArray("<meta charset=\"koi8-r\">\xF0\xD2")
                                 << QStringLiteral("<meta charset=\"koi8-r\">\u041f\u0440");
    QTest::newRow("meta utf-16le on a byte page means utf-8")
        << QByteArray("text/html") << QByteArray("<meta charset='UTF-16LE'>\xC3\xA9")
        << QStringLiteral("<meta charset='UTF-16LE'>\u00e9");
    QTest::newRow("meta x-user-defined means windows-1252")
        << QByteArray("text/html") << QByteArray("<meta charset=x-user-defined>\x80")
        << QStringLiteral("<meta charset=x-user-defined>\u20ac");
    QTest::newRow("meta replacement label")
        << QByteArray("text/html") << QByteArray("<meta charset=iso-2022-cn>\x1B$A") << QStringLiteral("\ufffd");
    QTest::newRow("NUL in UTF-8") << QByteArray("text/html; charset=utf-8") << QByteArray("a\0b\0", 4)
                                  << QStringLiteral("a\ufffdb\ufffd");
    QTest::newRow("NUL in Windows-1252") << QByteArray("text/html; charset=windows-1252") << QByteArray("\0\xE9", 2)
                                         << QStringLiteral("\ufffd\u00e9");
    QTest::newRow("NUL in UTF-16") << QByteArray("text/html; charset=utf-16le") << QByteArray("a\0\0\0", 4)
                                   << QStringLiteral("a\ufffd");
    QTest::newRow("NUL, undeclared") << QByteArray() << QByteArray("x\0y", 3) << QStringLiteral("x\ufffdy");
    // What an XML file cannot hold reads as U+FFFD like NUL; tab and line breaks stay.
    QTest::newRow("C0 controls") << QByteArray("text/html; charset=utf-8") << QByteArray("a\x01\tb\x1F\n\x7F")
                                 << QStringLiteral("a\ufffd\tb\ufffd\r\n\u007f");
    QTest::newRow("U+FFFF and U+FFFE") << QByteArray("text/html; charset=utf-8")
                                       << QByteArray("\xEF\xBF\xBF\xEF\xBF\xBE") << QStringLiteral("\ufffd\ufffd");
    QTest::newRow("lone surrogates in UTF-16") << QByteArray("text/html; charset=utf-16le")
                                               << QByteArray("\x00\xD8"
                                                             "a\x00"
                                                             "\x3D\xD8\x00\xDE"
                                                             "\x00\xDC",
                                                             10)
                                               << QStringLiteral("\ufffda\U0001F600\ufffd");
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

void tst_modHttp::everyEncoding_data()
{
    // One label of each encoding browsers know, with bytes of a word in it: each reaches a decoder
    // that reads it right.
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8") << QByteArray("unicode-1-1-utf-8") << QByteArray("\x47\x72\xC3\xBC\xC3\x9F\x65", 7)
                           << QStringLiteral("Gr\u00fc\u00dfe");
    QTest::newRow("IBM866") << QByteArray("cp866") << QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2", 6)
                            << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    QTest::newRow("ISO-8859-2") << QByteArray("l2") << QByteArray("\xA3\xF3\x64\xBC", 4)
                                << QStringLiteral("\u0141\u00f3d\u017a");
    QTest::newRow("ISO-8859-3") << QByteArray("latin3")
                                << QByteArray("\xA1\x61\x6C\x20\x47\xB1\x61\x72\x67\xB1\x75\x72", 12)
                                << QStringLiteral("\u0126al G\u0127arg\u0127ur");
    QTest::newRow("ISO-8859-4") << QByteArray("iso_8859-4:1988") << QByteArray("\xD3\xEF\x6E\x61", 4)
                                << QStringLiteral("\u0136\u012bna");
    QTest::newRow("ISO-8859-5") << QByteArray("cyrillic") << QByteArray("\xBF\xE0\xD8\xD2\xD5\xE2", 6)
                                << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    QTest::newRow("ISO-8859-6") << QByteArray("arabic") << QByteArray("\xE5\xD1\xCD\xC8\xC7", 5)
                                << QStringLiteral("\u0645\u0631\u062d\u0628\u0627");
    QTest::newRow("ISO-8859-7") << QByteArray("greek8") << QByteArray("\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", 8)
                                << QStringLiteral("\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1");
    QTest::newRow("ISO-8859-8") << QByteArray("hebrew") << QByteArray("\xF9\xEC\xE5\xED", 4)
                                << QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
    QTest::newRow("ISO-8859-8-I") << QByteArray("logical") << QByteArray("\xF9\xEC\xE5\xED", 4)
                                  << QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
    QTest::newRow("ISO-8859-10") << QByteArray("latin6") << QByteArray("\xAF\xBB", 2) << QStringLiteral("\u014a\u0167");
    QTest::newRow("ISO-8859-13") << QByteArray("iso885913") << QByteArray("\xDB\x64\x65\x6E\x73", 5)
                                 << QStringLiteral("\u016adens");
    QTest::newRow("ISO-8859-14") << QByteArray("iso8859-14") << QByteArray("\xD0\xFE", 2)
                                 << QStringLiteral("\u0174\u0177");
    QTest::newRow("ISO-8859-15") << QByteArray("csisolatin9") << QByteArray("\x32\x30\x20\xA4", 4)
                                 << QStringLiteral("20 \u20ac");
    QTest::newRow("ISO-8859-16") << QByteArray("iso-8859-16") << QByteArray("\xAA\x74\x69\x69\x6E\xFE\xE3", 7)
                                 << QStringLiteral("\u0218tiin\u021b\u0103");
    QTest::newRow("KOI8-R") << QByteArray("cskoi8r") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4", 6)
                            << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    QTest::newRow("KOI8-U") << QByteArray("koi8-u") << QByteArray("\xB7\xD6\xC1\xCB", 4)
                            << QStringLiteral("\u0407\u0436\u0430\u043a");
    QTest::newRow("macintosh") << QByteArray("x-mac-roman") << QByteArray("\x43\x61\x66\x8E", 4)
                               << QStringLiteral("Caf\u00e9");
    QTest::newRow("windows-874") << QByteArray("iso-8859-11") << QByteArray("\xCA\xC7\xD1\xCA\xB4\xD5", 6)
                                 << QStringLiteral("\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35");
    QTest::newRow("windows-1250") << QByteArray("cp1250") << QByteArray("\x8A\x9D\x61\x73\x74\x6E\xFD", 7)
                                  << QStringLiteral("\u0160\u0165astn\u00fd");
    QTest::newRow("windows-1251") << QByteArray("x-cp1251") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2", 6)
                                  << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    QTest::newRow("windows-1253") << QByteArray("windows-1253") << QByteArray("\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", 8)
                                  << QStringLiteral("\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1");
    QTest::newRow("windows-1254") << QByteArray("iso-8859-9")
                                  << QByteArray("\xDD\x73\x74\x61\x6E\x62\x75\x6C\x20\xF0", 10)
                                  << QStringLiteral("\u0130stanbul \u011f");
    QTest::newRow("windows-1255") << QByteArray("cp1255") << QByteArray("\xF9\xEC\xE5\xED", 4)
                                  << QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
    QTest::newRow("windows-1256") << QByteArray("cp1256") << QByteArray("\xE3\xD1\xCD\xC8\xC7", 5)
                                  << QStringLiteral("\u0645\u0631\u062d\u0628\u0627");
    QTest::newRow("windows-1257") << QByteArray("windows-1257") << QByteArray("\xDB\x64\x65\x6E\x73", 5)
                                  << QStringLiteral("\u016adens");
    QTest::newRow("windows-1258") << QByteArray("x-cp1258") << QByteArray("\x56\x69\xEA\xF2\x74", 5)
                                  << QStringLiteral("Vi\u00ea\u0323t"); // byte by byte, as browsers: not composed
    QTest::newRow("x-mac-cyrillic") << QByteArray("x-mac-ukrainian") << QByteArray("\x8F\xF0\xE8\xE2\xE5\xF2", 6)
                                    << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    QTest::newRow("GBK") << QByteArray("chinese") << QByteArray("\xB1\xB1\xBE\xA9", 4)
                         << QStringLiteral("\u5317\u4eac");
    QTest::newRow("gb18030") << QByteArray("gb18030") << QByteArray("\xB1\xB1\xBE\xA9\x95\x32\x82\x36", 8)
                             << QStringLiteral("\u5317\u4eac\U00020000");
    QTest::newRow("Big5") << QByteArray("cn-big5") << QByteArray("\xA5\x78\xA5\x5F", 4)
                          << QStringLiteral("\u53f0\u5317");
    QTest::newRow("EUC-JP") << QByteArray("cseucpkdfmtjapanese") << QByteArray("\xC5\xEC\xB5\xFE", 4)
                            << QStringLiteral("\u6771\u4eac");
    QTest::newRow("ISO-2022-JP") << QByteArray("csiso2022jp")
                                 << QByteArray("\x1B\x24\x42\x45\x6C\x35\x7E\x1B\x28\x42", 10)
                                 << QStringLiteral("\u6771\u4eac");
    QTest::newRow("Shift_JIS") << QByteArray("ms_kanji") << QByteArray("\x93\x8C\x8B\x9E", 4)
                               << QStringLiteral("\u6771\u4eac");
    QTest::newRow("EUC-KR") << QByteArray("windows-949") << QByteArray("\xBC\xAD\xBF\xEF\x20\x8C\x63", 7)
                            << QStringLiteral("\uc11c\uc6b8 \ub620");
    QTest::newRow("UTF-16BE") << QByteArray("unicodefffe") << QByteArray("\x00\x47\x00\x72\x00\xFC\x00\xDF\x00\x65", 10)
                              << QStringLiteral("Gr\u00fc\u00dfe");
    QTest::newRow("UTF-16LE") << QByteArray("unicode") << QByteArray("\x47\x00\x72\x00\xFC\x00\xDF\x00\x65\x00", 10)
                              << QStringLiteral("Gr\u00fc\u00dfe");
}

void tst_modHttp::everyEncoding()
{
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    m_server->setResponse("/page", page(body, "text/plain; charset=" + label));

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/page")));
    QCOMPARE(result.sPage, expected);
    QVERIFY(!result.bTimedOut && !result.bFailed);
}

void tst_modHttp::pagesInManyCharsets_data()
{
    // Real pages (tests/fixtures/charsets: NAME.html made from NAME.utf8.html with iconv), each
    // declared by the Content-Type header and, in turn, by a <meta> tag under another label of
    // its encoding.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("meta");
    const QList<std::array<const char*, 3>> pages = {
        {"shift_jis", "shift_jis", "x-sjis"},
        {"euc-jp", "euc-jp", "x-euc-jp"},
        {"iso-2022-jp", "iso-2022-jp", "csiso2022jp"},
        {"gbk", "gbk", "gb2312"},
        {"gb18030", "gb18030", "GB18030"},
        {"big5", "big5", "big5-hkscs"},
        {"euc-kr", "euc-kr", "ks_c_5601-1987"},
        {"koi8-r", "koi8-r", "koi8"},
        {"koi8-u", "koi8-u", "koi8-ru"},
        {"windows-1251", "windows-1251", "cp1251"},
        {"ibm866", "ibm866", "866"},
        {"iso-8859-2", "iso-8859-2", "latin2"},
        {"windows-1250", "windows-1250", "x-cp1250"},
        {"iso-8859-7", "iso-8859-7", "greek"},
        {"iso-8859-8", "iso-8859-8", "iso-8859-8-i"},
        {"windows-1256", "windows-1256", "cp1256"},
        {"windows-874", "windows-874", "tis-620"},
        {"iso-8859-16", "iso-8859-16", "ISO-8859-16"},
        {"iso-8859-15", "iso-8859-15", "l9"},
    };
    for (const auto& [name, header, meta] : pages) {
        const QString sName = QString::fromLatin1(name);
        QTest::addRow("%s by header", name) << sName << "text/html; charset=" + QByteArray(header) << QByteArray();
        QTest::addRow("%s by meta charset", name)
            << sName << QByteArray("text/html") << "<meta charset=\"" + QByteArray(meta) + "\">\n";
        QTest::addRow("%s by meta http-equiv", name)
            << sName << QByteArray()
            << "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" + QByteArray(meta) + "\">\n";
    }
}

void tst_modHttp::pagesInManyCharsets()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, meta);
    const QByteArray bytes = TestSupport::ReadFixture(QStringLiteral("charsets/") + name + QStringLiteral(".html"));
    const QByteArray utf8 = TestSupport::ReadFixture(QStringLiteral("charsets/") + name + QStringLiteral(".utf8.html"));
    QVERIFY(!bytes.isEmpty() && !utf8.isEmpty());
    QVERIFY(bytes != utf8);
    m_server->setResponse("/page", page(meta + bytes, contentType));

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/page")));
    QCOMPARE(result.sPage, QString::fromUtf8(meta + utf8).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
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

void tst_modHttp::bodyLimit_data()
{
    // The limit holds however the body's end is told, and whether or not the body ever ends.
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<qsizetype>("size"); // -1: a body that never ends
    QTest::addColumn<bool>("failed");
    constexpr qsizetype iLimit = 64 * 1024;
    const QList<QPair<const char*, Framing>> framings = {
        {"length", Framing::Length}, {"chunked", Framing::Chunked}, {"ended by close", Framing::Close}};
    for (const auto& [name, framing] : framings) {
        QTest::addRow("%s, at the limit", name) << framing << iLimit << false;
        QTest::addRow("%s, one byte beyond", name) << framing << iLimit + 1 << true;
        if (framing != Framing::Length)
            QTest::addRow("%s, endless", name) << framing << qsizetype(-1) << true;
    }
}

void tst_modHttp::bodyLimit()
{
    QFETCH(Framing, framing);
    QFETCH(qsizetype, size);
    QFETCH(bool, failed);
    SetMaxBodyBytesForTesting(64 * 1024);
    // Long enough that only the limit can end an endless body as failed.
    SetTimeoutForTesting(std::chrono::seconds(20));
    LocalHttpServer::Response response = page(QByteArray(std::max<qsizetype>(size, 0), 'x'), "text/plain");
    response.framing = framing;
    // An endless body floods from the server's own thread, as fast as the client reads.
    std::optional<TestSupport::LocalHttpServerThread> thread;
    LocalHttpServer* pServer = m_server.get();
    if (size < 0) {
        response.endlessPiece = QByteArray(16 * 1024, 'x');
        pServer = &thread.emplace().server();
    }
    pServer->setResponse("/big", response);

    const DownloadResult result = DownloadPage(pServer->url(QStringLiteral("/big")));
    QCOMPARE(result.bFailed, failed);
    QVERIFY(!result.bTimedOut);
    QCOMPARE(result.sPage.size(), failed ? 0 : size);
}

void tst_modHttp::contentEncodings_data()
{
    // Compressed bodies are read decompressed; the limit counts the decompressed bytes, and a body
    // that does not decompress is a failed fetch.
    QTest::addColumn<QByteArray>("encoding"); // the Content-Encoding header
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("failed");
    constexpr qsizetype iLimit = 64 * 1024;
    QByteArray text;
    for (int i = 0; text.size() < 20000; ++i)
        text += "<p>line " + QByteArray::number(i) + " of a compressed page</p>";
    const QString sText = QString::fromLatin1(text);
    const QByteArray bomb(16 * iLimit, '\0');
    const QByteArray atLimit(iLimit, 'x');

    QTest::newRow("gzip") << QByteArray("gzip") << gzip(text) << Framing::Length << sText << false;
    QTest::newRow("x-gzip in capitals") << QByteArray("X-GZIP") << gzip(text) << Framing::Length << sText << false;
    QTest::newRow("gzip, chunked") << QByteArray("gzip") << gzip(text) << Framing::Chunked << sText << false;
    QTest::newRow("gzip, ended by close") << QByteArray("gzip") << gzip(text) << Framing::Close << sText << false;
    QTest::newRow("deflate") << QByteArray("deflate") << zlibStream(text) << Framing::Length << sText << false;
    QTest::newRow("deflate without its zlib wrapper")
        << QByteArray("deflate") << rawDeflate(text) << Framing::Length << sText << false;
    QTest::newRow("identity") << QByteArray("identity") << text << Framing::Length << sText << false;
    QTest::newRow("gzip, decompressed exactly to the limit")
        << QByteArray("gzip") << gzip(atLimit) << Framing::Chunked << QString::fromLatin1(atLimit) << false;
    QTest::newRow("gzip, decompressed one byte beyond the limit")
        << QByteArray("gzip") << gzip(atLimit + 'x') << Framing::Length << QString() << true;
    QTest::newRow("gzip bomb") << QByteArray("gzip") << gzip(bomb) << Framing::Length << QString() << true;
    QTest::newRow("gzip bomb, chunked") << QByteArray("gzip") << gzip(bomb) << Framing::Chunked << QString() << true;
    QTest::newRow("deflate bomb") << QByteArray("deflate") << zlibStream(bomb) << Framing::Close << QString() << true;
    QTest::newRow("gzip cut short") << QByteArray("gzip") << gzip(text).chopped(20) << Framing::Length << QString()
                                    << true;
    QTest::newRow("gzip, wrong checksum")
        << QByteArray("gzip") << gzip(text).chopped(8) + littleEndian32(1) + littleEndian32(quint32(text.size()))
        << Framing::Length << QString() << true;
    QTest::newRow("gzip, not compressed") << QByteArray("gzip") << text << Framing::Length << QString() << true;
    QTest::newRow("deflate, not compressed") << QByteArray("deflate") << text << Framing::Length << QString() << true;
    QTest::newRow("br") << QByteArray("br") << brotli(text) << Framing::Length << sText << false;
    QTest::newRow("br, chunked") << QByteArray("br") << brotli(text) << Framing::Chunked << sText << false;
    QTest::newRow("br, decompressed exactly to the limit")
        << QByteArray("br") << brotli(atLimit) << Framing::Close << QString::fromLatin1(atLimit) << false;
    QTest::newRow("br bomb") << QByteArray("br") << brotli(bomb) << Framing::Length << QString() << true;
    QTest::newRow("br cut short") << QByteArray("br") << brotli(text).chopped(10) << Framing::Length << QString()
                                  << true;
    QTest::newRow("br, not compressed") << QByteArray("br") << text << Framing::Length << QString() << true;
    QTest::newRow("zstd") << QByteArray("zstd") << zstd(text) << Framing::Chunked << sText << false;
    QTest::newRow("zstd, two frames") << QByteArray("zstd") << zstd(text.left(5000)) + zstd(text.mid(5000))
                                      << Framing::Length << sText << false;
    QTest::newRow("zstd bomb") << QByteArray("zstd") << zstd(bomb) << Framing::Length << QString() << true;
    QTest::newRow("zstd cut short") << QByteArray("zstd") << zstd(text).chopped(10) << Framing::Length << QString()
                                    << true;
    QTest::newRow("gzip, then br") << QByteArray("gzip, br") << brotli(gzip(text)) << Framing::Length << sText << false;
}

void tst_modHttp::contentEncodings()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(Framing, framing);
    QFETCH(QString, expected);
    QFETCH(bool, failed);
    SetMaxBodyBytesForTesting(64 * 1024);
    LocalHttpServer::Response response = page(body, "text/html; charset=utf-8");
    response.addHeader("Content-Encoding", encoding);
    response.framing = framing;
    m_server->setResponse("/packed", response);

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/packed")));
    QCOMPARE(result.bFailed, failed);
    QVERIFY(!result.bTimedOut);
    QCOMPARE(result.sPage, expected);
}

void tst_modHttp::everyCodingIsOffered()
{
    m_server->setResponse("/page", page("x"));
    QCOMPARE(DownloadPage(m_server->url(QStringLiteral("/page"))).sPage, QStringLiteral("x"));
    const QList<LocalHttpServer::Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QList<QByteArray> offered = requests[0].header("Accept-Encoding").value(0).split(',');
    for (QByteArray& coding : offered)
        coding = coding.trimmed();
    for (const QByteArray coding : {"gzip", "deflate", "br", "zstd"})
        QVERIFY2(offered.contains(coding), coding.constData());
}

void tst_modHttp::digestLogin_data()
{
    QTest::addColumn<QString>("postBody");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    const QString sLogIn = QStringLiteral("<html><body>Log in first</body></html>");
    QTest::newRow("GET, right password") << QString() << kAlice.sPassword << QStringLiteral("members only");
    QTest::newRow("POST, right password")
        << QStringLiteral("a=1") << kAlice.sPassword << QStringLiteral("members only");
    QTest::newRow("wrong password gives the 401 page") << QString() << QStringLiteral("wrong") << sLogIn;
    QTest::newRow("none gives the 401 page") << QString() << QString() << sLogIn;
}

void tst_modHttp::digestLogin()
{
    // A server that asks for Digest authentication gets it; the password itself never travels.
    QFETCH(QString, postBody);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    LocalHttpServer::Response members = protectedPage("members only");
    members.bDigest = true;
    m_server->setResponse("/members", members);

    const Credentials login = password.isEmpty() ? Credentials{} : Credentials{kAlice.sUserName, password};
    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/members?x=1")), postBody, login);
    QCOMPARE(result.sPage, expected);
    QVERIFY(!result.bTimedOut && !result.bFailed);
    QCOMPARE(result.iStatusCode, expected == QStringLiteral("members only") ? 200 : 401);

    const QList<LocalHttpServer::Request> requests = m_server->requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.last().body, postBody.toUtf8());
    for (const LocalHttpServer::Request& request : requests) {
        for (const QByteArray& value : request.headers) {
            QVERIFY(!value.startsWith("Basic"));
            QVERIFY(!value.contains("s3cr"));
        }
    }
}

void tst_modHttp::proxyFromEnvironment_data()
{
    QTest::addColumn<bool>("proxyListening");
    QTest::addColumn<bool>("bypassed"); // the host is in no_proxy
    QTest::addColumn<QString>("host");
    QTest::newRow("the proxy fetches the page") << true << false << QStringLiteral("proxied.kestro.invalid");
    QTest::newRow("a refused proxy times out") << false << false << QStringLiteral("refused.kestro.invalid");
    QTest::newRow("no_proxy goes direct") << true << true << QStringLiteral("direct.kestro.invalid");
}

void tst_modHttp::proxyFromEnvironment()
{
    // The system's proxy, here told by the environment: the page of a host that does not resolve
    // comes through the proxy, which is asked for the whole address.
    QFETCH(bool, proxyListening);
    QFETCH(bool, bypassed);
    QFETCH(QString, host);
    LocalHttpServer proxy;
    QVERIFY(proxy.isListening());
    const QByteArray address = "http://" + host.toLatin1() + "/page?q=1";
    proxy.setResponse("http://" + host.toLatin1() + "/page", page("through the proxy"));
    const quint16 port = proxyListening ? proxy.port() : TestSupport::ClosedPort();
    const TestSupport::ScopedEnvironmentVariable httpProxy("http_proxy",
                                                           "http://127.0.0.1:" + QByteArray::number(port));
    const TestSupport::ScopedEnvironmentVariable noProxy("no_proxy",
                                                         bypassed ? host.toLatin1() : QByteArray("localhost"));

    const DownloadResult result = DownloadPage(QString::fromLatin1(address), {}, kAlice);
    if (proxyListening && !bypassed) {
        QCOMPARE(result.sPage, QStringLiteral("through the proxy"));
        QVERIFY(!result.bTimedOut && !result.bFailed);
        const QList<LocalHttpServer::Request> requests = proxy.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].query, QByteArray("q=1"));
        QCOMPARE(requests[0].header("User-Agent"), QList<QByteArray>{UserAgent().toUtf8()});
        // The page asked for no login: the credentials stayed at home.
        QVERIFY(requests[0].header("Authorization").isEmpty());
    } else {
        // Proxy refused, or the host itself not found.
        QVERIFY(result.bTimedOut);
        QVERIFY(!result.bFailed);
        QCOMPARE(proxy.requests().size(), 0);
    }
}

void tst_modHttp::proxyRefusalTimesOut_data()
{
    // A proxy that cannot reach the host, or may not, stands for the host: the fetch times out as
    // when the host is not found. One that wants a login, or fails otherwise, fails the fetch.
    QTest::addColumn<bool>("socks"); // a SOCKS5 proxy's reply code, else an HTTP proxy's answer to CONNECT
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("timedOut");
    QTest::newRow("CONNECT answered 502") << false << 502 << true;
    QTest::newRow("CONNECT answered 403") << false << 403 << true;
    QTest::newRow("CONNECT answered 407") << false << 407 << false;
    QTest::newRow("SOCKS general failure") << true << 1 << false;
    QTest::newRow("SOCKS not allowed") << true << 2 << true;
    QTest::newRow("SOCKS network unreachable") << true << 3 << true;
    QTest::newRow("SOCKS host unreachable") << true << 4 << true;
    QTest::newRow("SOCKS connection refused") << true << 5 << true;
    QTest::newRow("SOCKS command not supported") << true << 7 << false;
}

void tst_modHttp::proxyRefusalTimesOut()
{
    QFETCH(bool, socks);
    QFETCH(int, answer);
    QFETCH(bool, timedOut);
    // A host of its own for each row: the system's answer on the proxy is remembered per host.
    static int iRow = 0;
    const QByteArray host = "refusing-" + QByteArray::number(++iRow) + ".kestro.invalid";
    const TestSupport::ScopedEnvironmentVariable noProxy("no_proxy", "localhost");
    DownloadResult result;
    if (socks) {
        SocksProxy proxy(static_cast<char>(answer));
        QVERIFY(proxy.port() != 0);
        const TestSupport::ScopedEnvironmentVariable httpProxy("http_proxy", "socks5://127.0.0.1:" +
                                                                                 QByteArray::number(proxy.port()));
        result = DownloadPage(QString::fromLatin1("http://" + host + "/page"));
        QCOMPARE(proxy.requestCount(), 1);
    } else {
        // An https address goes through an HTTP proxy as a tunnel, asked for with CONNECT.
        LocalHttpServer proxy;
        QVERIFY(proxy.isListening());
        LocalHttpServer::Response refusal = status(answer, "No", "<h1>no tunnel</h1>");
        if (answer == 407)
            refusal.addHeader("Proxy-Authenticate", "Basic realm=\"proxy\"");
        proxy.setResponse(host + ":443", refusal);
        const TestSupport::ScopedEnvironmentVariable httpsProxy("https_proxy",
                                                                "http://127.0.0.1:" + QByteArray::number(proxy.port()));
        result = DownloadPage(QString::fromLatin1("https://" + host + "/page"));
        const QList<LocalHttpServer::Request> requests = proxy.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("CONNECT"));
    }
    QCOMPARE(result.bTimedOut, timedOut);
    QCOMPARE(result.bFailed, !timedOut);
    QCOMPARE(result.sPage, QString());
    QCOMPARE(result.iStatusCode, 0);
    QCOMPARE(int(result.failure), int(timedOut ? FetchFailure::Proxy : FetchFailure::Other));
}

void tst_modHttp::asyncFetchesRunTogether()
{
    // Two fetches at once: the quick one ends with its page while the stalled one is still open,
    // and the stalled one ends when it is aborted.
    LocalHttpServer::Response stall = page("never");
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    m_server->setPage("/quick", "quick page");

    QList<DownloadResult> slowResults;
    QList<DownloadResult> quickResults;
    const quint64 iSlow = StartDownloadPage(m_server->url(QStringLiteral("/stall")), {}, {}, {}, nullptr,
                                            [&](const DownloadResult& result) { slowResults.append(result); });
    const quint64 iQuick = StartDownloadPage(m_server->url(QStringLiteral("/quick")), {}, {}, {}, nullptr,
                                             [&](const DownloadResult& result) { quickResults.append(result); });
    QVERIFY(iSlow != 0 && iQuick != 0 && iSlow != iQuick);
    QTRY_COMPARE_WITH_TIMEOUT(quickResults.size(), 1, 60000);
    QCOMPARE(quickResults[0].sPage, QStringLiteral("quick page"));
    QCOMPARE(quickResults[0].iStatusCode, 200);
    QVERIFY(!quickResults[0].bFailed && !quickResults[0].bTimedOut);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 2, 60000);
    QVERIFY(slowResults.isEmpty());

    Abort(iSlow);
    QCOMPARE(slowResults.size(), 1);
    QVERIFY(slowResults[0].bFailed && !slowResults[0].bTimedOut && slowResults[0].sPage.isEmpty());

    // Aborting an ended fetch does nothing.
    Abort(iSlow);
    Abort(iQuick);
    QTest::qWait(50);
    QCOMPARE(slowResults.size(), 1);
    QCOMPARE(quickResults.size(), 1);
}

void tst_modHttp::asyncFetchEndsOnceAndLater_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("exiting");
    QTest::addColumn<bool>("failed");
    QTest::newRow("page") << QStringLiteral("/page") << false << false;
    QTest::newRow("not a web address") << QStringLiteral("ftp://127.0.0.1/") << false << true;
    QTest::newRow("while exiting") << QStringLiteral("/page") << true << true;
}

void tst_modHttp::asyncFetchEndsOnceAndLater()
{
    // The callback never runs inside the call that starts the fetch, even when there is nothing to
    // fetch, and runs once.
    QFETCH(QString, url);
    QFETCH(bool, exiting);
    QFETCH(bool, failed);
    m_server->setPage("/page", "the page");
    if (url.startsWith(QLatin1Char('/')))
        url = m_server->url(url);
    ProgramState::SetExiting(exiting);
    int iCalls = 0;
    DownloadBytesResult bytes;
    StartDownloadBytes(url, this, [&](const DownloadBytesResult& result) {
        ++iCalls;
        bytes = result;
    });
    QCOMPARE(iCalls, 0);
    QTRY_COMPARE(iCalls, 1);
    QCOMPARE(bytes.bFailed, failed);
    QVERIFY(!bytes.bTimedOut);
    QCOMPARE(bytes.bytes, failed ? QByteArray() : QByteArray("the page"));
    QTest::qWait(50);
    QCOMPARE(iCalls, 1);
    if (exiting)
        QCOMPARE(m_server->connectionCount(), 0);
}

void tst_modHttp::asyncFetchStopsWithItsContext()
{
    // The object a fetch reports to is deleted while the fetch is open: no callback comes, not even
    // when the fetch is aborted afterwards, and other fetches go on.
    LocalHttpServer::Response stall = page("never");
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    LocalHttpServer::Response slow = page("slow page");
    slow.iDelayMs = 200;
    m_server->setResponse("/slow", slow);
    auto* pContext = new QObject;
    int iCalls = 0;
    const quint64 iFetch = StartDownloadPage(m_server->url(QStringLiteral("/stall")), {}, {}, {}, pContext,
                                             [&](const DownloadResult&) { ++iCalls; });
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 60000);
    delete pContext;
    Abort(iFetch);
    QCOMPARE(iCalls, 0);

    DownloadResult other;
    bool bOtherDone = false;
    StartDownloadPage(m_server->url(QStringLiteral("/slow")), {}, {}, {}, this, [&](const DownloadResult& result) {
        other = result;
        bOtherDone = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(bOtherDone, 60000);
    QCOMPARE(other.sPage, QStringLiteral("slow page"));
    AbortAll();
    QCOMPARE(iCalls, 0);
}

void tst_modHttp::asyncCallbackMayWaitForAnotherFetch()
{
    // A callback that waits in a fetch of its own (a local event loop inside the client's own
    // dispatch), while a third fetch ends meanwhile.
    m_server->setPage("/first", "first");
    m_server->setPage("/second", "second");
    LocalHttpServer::Response third = page("third");
    third.iDelayMs = 100;
    m_server->setResponse("/third", third);
    QStringList pages;
    bool bDone = false;
    StartDownloadPage(m_server->url(QStringLiteral("/third")), {}, {}, {}, this,
                      [&](const DownloadResult& result) { pages.append(result.sPage); });
    StartDownloadPage(m_server->url(QStringLiteral("/first")), {}, {}, {}, this, [&](const DownloadResult& result) {
        pages.append(result.sPage);
        LocalHttpServer::Response second = page("second");
        second.iDelayMs = 300;
        m_server->setResponse("/second", second);
        pages.append(DownloadPage(m_server->url(QStringLiteral("/second"))).sPage);
        bDone = true;
    });
    QTRY_VERIFY(bDone);
    QCOMPARE(pages, (QStringList{QStringLiteral("first"), QStringLiteral("third"), QStringLiteral("second")}));
}

void tst_modHttp::callbackMayWaitForATransferThatEndedWithIt()
{
    // Two transfers that libcurl ends in one go (local files, read at once): whichever is called
    // back first waits in a local event loop for the other, whose callback comes from there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sPath = dir.filePath(QStringLiteral("page.txt"));
    TestSupport::WriteBytes(sPath, "local page");
    const QByteArray url = QUrl::fromLocalFile(sPath).toEncoded();
    const auto discard = +[](char*, size_t iSize, size_t iCount, void*) -> size_t { return iSize * iCount; };
    const auto cleanup = [](CURL* pEasy) { curl_easy_cleanup(pEasy); };
    std::vector<std::unique_ptr<CURL, decltype(cleanup)>> handles;
    CurlMulti multi; // stops before the handles go
    QVERIFY(multi.IsValid());

    int iDone = 0;
    bool bOtherCameWhileWaiting = false;
    QEventLoop* pWaiting = nullptr;
    const auto finished = [&](CURLcode code) {
        QCOMPARE(code, CURLE_OK);
        if (++iDone == 2) {
            if (pWaiting)
                pWaiting->quit();
            return;
        }
        QEventLoop loop;
        pWaiting = &loop;
        // Only to end the test when the other never comes.
        QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);
        loop.exec();
        pWaiting = nullptr;
        bOtherCameWhileWaiting = iDone == 2;
    };
    for (int i = 0; i < 2; ++i) {
        handles.emplace_back(curl_easy_init(), cleanup);
        CURL* pEasy = handles.back().get();
        QVERIFY(pEasy); // not given the shared data (Prepare): these handles outlive the multi handle
        curl_easy_setopt(pEasy, CURLOPT_URL, url.constData());
        curl_easy_setopt(pEasy, CURLOPT_WRITEFUNCTION, discard);
        QVERIFY(multi.Start(pEasy, finished));
    }
    QTRY_COMPARE_WITH_TIMEOUT(iDone, 2, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(bOtherCameWhileWaiting, 60000);
}

void tst_modHttp::abortOffTheApplicationThreadDoesNothing()
{
    // Abort and AbortAll from another thread leave the fetches alone; on the application's thread
    // they end them.
    LocalHttpServer::Response stall = page("never");
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    QList<DownloadResult> results;
    const quint64 iFetch = StartDownloadPage(m_server->url(QStringLiteral("/stall")), {}, {}, {}, this,
                                             [&](const DownloadResult& result) { results.append(result); });
    QVERIFY(iFetch != 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 60000);

    std::unique_ptr<QThread> thread(QThread::create([iFetch] {
        Abort(iFetch);
        AbortAll();
    }));
    thread->start();
    QVERIFY(thread->wait(QDeadlineTimer(std::chrono::minutes(1))));
    QCoreApplication::processEvents();
    QVERIFY(results.isEmpty());

    Abort(iFetch);
    QCOMPARE(results.size(), 1);
    QVERIFY(results[0].bFailed && !results[0].bTimedOut);
}

void tst_modHttp::abortAllEndsAsyncFetches()
{
    // With the full time-out in force, only AbortAll ends these fetches; every callback has run when
    // it returns, with a failed result.
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    QList<DownloadResult> results;
    for (int i = 0; i < 3; ++i)
        StartDownloadPage(m_server->url(QStringLiteral("/stall")), {}, {}, {}, this,
                          [&](const DownloadResult& result) { results.append(result); });
    QTRY_COMPARE(m_server->requests().size(), 3);
    ProgramState::SetExiting(true);
    AbortAll();
    QCOMPARE(results.size(), 3);
    for (const DownloadResult& result : results)
        QVERIFY(result.bFailed && !result.bTimedOut && result.sPage.isEmpty());
}

// Fetches that run while the caller goes on keep to the connection limits: those beyond them wait,
// and start as turns come free. X1, Y1, X2, Y2 are asked in that order, X and Y two servers whose
// pages never come; then the first is aborted.
void tst_modHttp::fetchesTakeTurns_data()
{
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("onX"); // connections each server has seen, before and after the abort
    QTest::addColumn<int>("onY");
    QTest::addColumn<int>("onXAfter");
    QTest::addColumn<int>("onYAfter");
    QTest::newRow("room for all") << 6 << 24 << 2 << 2 << 2 << 2;
    QTest::newRow("one a server") << 1 << 24 << 1 << 1 << 2 << 1;
    QTest::newRow("one in all") << 6 << 1 << 1 << 0 << 1 << 1;
    QTest::newRow("three in all") << 6 << 3 << 2 << 1 << 2 << 2;
}

void tst_modHttp::fetchesTakeTurns()
{
    QFETCH(int, perHost);
    QFETCH(int, total);
    QFETCH(int, onX);
    QFETCH(int, onY);
    QFETCH(int, onXAfter);
    QFETCH(int, onYAfter);
    const ScopedConnectionLimits limits(perHost, total);
    LocalHttpServer other;
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    other.setResponse("/stall", stall);

    QList<quint64> fetches;
    int iEnded = 0;
    for (LocalHttpServer* pServer : {m_server.get(), &other, m_server.get(), &other})
        fetches.append(StartDownloadPage(pServer->url(QStringLiteral("/stall")), {}, {}, {}, this,
                                         [&iEnded](const DownloadResult&) { ++iEnded; }));
    QTRY_COMPARE(m_server->connectionCount(), onX);
    QTRY_COMPARE(other.connectionCount(), onY);
    // A fetch beyond the limits would have come by now.
    QTest::qWait(300);
    QCOMPARE(m_server->connectionCount(), onX);
    QCOMPARE(other.connectionCount(), onY);

    Abort(fetches.first());
    QCOMPARE(iEnded, 1);
    QTRY_COMPARE(m_server->connectionCount(), onXAfter);
    QTRY_COMPARE(other.connectionCount(), onYAfter);
    AbortAll();
    QCOMPARE(iEnded, 4); // the waiting ones end too
}

// A fetch's time-out counts from when its turn comes, not from when it was asked: the second one
// waits the whole time-out of the first, which never answers, and still gets its page.
void tst_modHttp::waitingFetchGetsItsWholeTime()
{
    const ScopedConnectionLimits limits(1, FetchSettings().lMaxConnections);
    SetTimeoutForTesting(std::chrono::seconds(5));
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    m_server->setPage("/page", "the page");

    std::optional<DownloadResult> first;
    std::optional<DownloadResult> second;
    StartDownloadPage(m_server->url(QStringLiteral("/stall")), {}, {}, {}, this,
                      [&first](const DownloadResult& result) { first = result; });
    StartDownloadPage(m_server->url(QStringLiteral("/page")), {}, {}, {}, this,
                      [&second](const DownloadResult& result) { second = result; });
    QTRY_VERIFY_WITH_TIMEOUT(first && second, 60000);
    QVERIFY(first->bTimedOut);
    QVERIFY(!second->bTimedOut && !second->bFailed);
    QCOMPARE(second->sPage, QStringLiteral("the page"));
}

// A fetch the caller waits for goes at once, whatever the fetches taking turns hold.
void tst_modHttp::fetchesWithoutTurnsDoNotWait()
{
    const ScopedConnectionLimits limits(1, 1);
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server->setResponse("/stall", stall);
    m_server->setPage("/page", "the page");
    StartDownloadPage(m_server->url(QStringLiteral("/stall")), {}, {}, {}, this, [](const DownloadResult&) {});
    QTRY_COMPARE(m_server->connectionCount(), 1);
    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/page")));
    QCOMPARE(result.sPage, QStringLiteral("the page"));
    AbortAll();
}

void tst_modHttp::unreachableTimesOut_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("host not found") << QStringLiteral("http://nonexistent.invalid/");
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/").arg(TestSupport::ClosedPort());
}

void tst_modHttp::unreachableTimesOut()
{
    QFETCH(QString, url);
    const DownloadResult result = DownloadPage(url);
    QVERIFY(result.bTimedOut);
    QVERIFY(!result.bFailed);
    QCOMPARE(result.sPage, QString());
    QCOMPARE(result.iStatusCode, 0); // no status line came
}

void tst_modHttp::failureTellsWhy_data()
{
    // The address (PORT: the local server's, CLOSED: a port nothing listens on), what the local
    // server answers on /page, and why the fetch gave no page.
    QTest::addColumn<QString>("url");
    QTest::addColumn<LocalHttpServer::Response>("response");
    QTest::addColumn<FetchFailure>("failure");
    QTest::addColumn<bool>("timedOut");

    LocalHttpServer::Response stall;
    stall.bStall = true;
    LocalHttpServer::Response huge = page(QByteArray(4096, 'x'));
    LocalHttpServer::Response reset = page("cut");
    reset.iCloseAfterBodyBytes = 1;
    reset.bReset = true;
    QTest::newRow("a page") << "http://127.0.0.1:PORT/page" << page("x") << FetchFailure::None << false;
    QTest::newRow("an error status is a page")
        << "http://127.0.0.1:PORT/page" << status(404, "Not Found", "gone") << FetchFailure::None << false;
    QTest::newRow("connection refused") << "http://127.0.0.1:CLOSED/page" << page("x")
                                        << FetchFailure::ConnectionRefused << true;
    QTest::newRow("host not found") << "http://nonexistent.invalid/page" << page("x") << FetchFailure::HostNotFound
                                    << true;
    QTest::newRow("no answer") << "http://127.0.0.1:PORT/page" << stall << FetchFailure::NoAnswer << true;
    QTest::newRow("empty address") << "" << page("x") << FetchFailure::NotWebAddress << false;
    QTest::newRow("not a web address") << "ftp://127.0.0.1:PORT/page" << page("x") << FetchFailure::NotWebAddress
                                       << false;
    QTest::newRow("too large") << "http://127.0.0.1:PORT/page" << huge << FetchFailure::TooLarge << false;
    QTest::newRow("reset") << "http://127.0.0.1:PORT/page" << reset << FetchFailure::Other << false;
}

void tst_modHttp::failureTellsWhy()
{
    QFETCH(QString, url);
    QFETCH(LocalHttpServer::Response, response);
    QFETCH(FetchFailure, failure);
    QFETCH(bool, timedOut);
    m_server->setResponse("/page", response);
    url.replace(QStringLiteral("PORT"), QString::number(m_server->port()));
    url.replace(QStringLiteral("CLOSED"), QString::number(TestSupport::ClosedPort()));
    SetMaxBodyBytesForTesting(1024);
    // Only the stalled server waits for the deadline; nothing else is cut short by a slow machine.
    if (response.bStall)
        SetTimeoutForTesting(std::chrono::milliseconds(300));

    // A name the resolver does not know is told as such; where the machine's resolver cannot be
    // reached either, its lookup runs out of time first, which is told as no answer. Both time out.
    const auto told = [failure](FetchFailure seen) {
        return seen == failure || (failure == FetchFailure::HostNotFound && seen == FetchFailure::NoAnswer);
    };
    const DownloadResult result = DownloadPage(url);
    QVERIFY2(told(result.failure), qPrintable(QString::number(int(result.failure))));
    QCOMPARE(result.bTimedOut, timedOut);
    QCOMPARE(result.bFailed, !timedOut && failure != FetchFailure::None);
    if (failure != FetchFailure::None)
        QCOMPARE(result.sPage, QString());

    // A fetch that runs while the caller goes on tells the same.
    std::optional<DownloadResult> later;
    StartDownloadPage(url, {}, {}, {}, nullptr, [&later](const DownloadResult& r) { later = r; });
    QTRY_VERIFY_WITH_TIMEOUT(later.has_value(), 60000);
    QVERIFY(told(later->failure));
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
    QVERIFY(iTicks > 0);
    // The connection was made: it was the stalled server the fetch gave up on. The server may
    // take it only now, however late, but it never reads more than the one request.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 1, 60000);
    QVERIFY(m_server->requests().size() <= 1);
}

void tst_modHttp::deadlineCoversTheWholeFetch_data()
{
    // Whatever the server keeps sending, the fetch gives up at its deadline.
    // The server sends from its own thread where it floods: as fast as the client reads.
    QTest::addColumn<LocalHttpServer::Response>("response");
    QTest::addColumn<bool>("ownThread");
    LocalHttpServer::Response headers = page("never");
    headers.bEndlessHeaders = true;
    QTest::newRow("header lines flooding") << headers << true;
    headers.iPieceIntervalMs = 10;
    QTest::newRow("header lines trickling") << headers << false;
    LocalHttpServer::Response stall = page("never");
    stall.bStall = true;
    QTest::newRow("stall") << stall << false;
    LocalHttpServer::Response stream = page("start", "text/plain");
    stream.endlessPiece = QByteArray(16384, 'x');
    stream.iPieceIntervalMs = 1;
    stream.framing = Framing::Chunked;
    QTest::newRow("chunked body streaming") << stream << true;

    LocalHttpServer::Response trickle = page("start", "text/plain");
    trickle.endlessPiece = "x";
    trickle.iPieceIntervalMs = 10;
    trickle.framing = Framing::Chunked;
    QTest::newRow("chunked body trickling") << trickle << false;
    trickle.framing = Framing::Close;
    QTest::newRow("body without a length trickling") << trickle << false;
}

void tst_modHttp::deadlineCoversTheWholeFetch()
{
    QFETCH(LocalHttpServer::Response, response);
    QFETCH(bool, ownThread);
    std::optional<TestSupport::LocalHttpServerThread> thread;
    LocalHttpServer* pServer = m_server.get();
    if (ownThread)
        pServer = &thread.emplace().server();
    pServer->setResponse("/endless", response);
    constexpr std::chrono::milliseconds kDeadline(500);
    SetTimeoutForTesting(kDeadline);

    QElapsedTimer elapsed;
    elapsed.start();
    const DownloadResult result = DownloadPage(pServer->url(QStringLiteral("/endless")));
    const auto took = std::chrono::milliseconds(elapsed.elapsed());

    QVERIFY(result.bTimedOut);
    QVERIFY(!result.bFailed);
    QCOMPARE(result.sPage, QString());
    // The deadline is the behaviour under test: it may not come early, and a generous margin
    // separates a late one from one that is not kept.
    QVERIFY2(took >= kDeadline - std::chrono::milliseconds(50), qPrintable(QString::number(took.count())));
    QVERIFY2(took < 10 * kDeadline, qPrintable(QString::number(took.count())));
}

void tst_modHttp::bodyCutShort_data()
{
    // The connection ends, by a close or by a reset, before the body is complete.
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("failed");
    QTest::newRow("length, closed") << Framing::Length << false << true;
    QTest::newRow("length, reset") << Framing::Length << true << true;
    QTest::newRow("chunked, closed") << Framing::Chunked << false << true;
    QTest::newRow("chunked, reset") << Framing::Chunked << true << true;
    // Without a length, a close is how the body ends: what came is the page.
    QTest::newRow("no length, closed") << Framing::Close << false << false;
    QTest::newRow("no length, reset") << Framing::Close << true << true;
}

void tst_modHttp::bodyCutShort()
{
    QFETCH(Framing, framing);
    QFETCH(bool, reset);
    QFETCH(bool, failed);
    LocalHttpServer::Response response = page(QByteArray(10000, 'x'), "text/plain");
    response.framing = framing;
    response.iCloseAfterBodyBytes = 100;
    response.bReset = reset;
    m_server->setResponse("/cut", response);

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/cut")));
    QVERIFY(!result.bTimedOut);
    QCOMPARE(result.bFailed, failed);
    if (!result.bFailed)
        QCOMPARE(result.sPage, QString(100, QLatin1Char('x')));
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

void tst_modHttp::bombNeverFillsBeyondTheLimit_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    const QByteArray bomb(4 * 1024 * 1024, '\0');
    QTest::newRow("gzip") << QByteArray("gzip") << gzip(bomb);
    QTest::newRow("deflate") << QByteArray("deflate") << zlibStream(bomb);
    QTest::newRow("br") << QByteArray("br") << brotli(bomb);
    QTest::newRow("zstd") << QByteArray("zstd") << zstd(bomb);
    QTest::newRow("gzip, then br") << QByteArray("gzip, br") << brotli(gzip(bomb));
}

void tst_modHttp::bombNeverFillsBeyondTheLimit()
{
    // A body that decompresses far beyond the limit, coming in small pieces as from the network:
    // refused, and the body it kept never passed the limit.
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    constexpr qint64 iLimit = 100 * 1000;
    BodyReader reader(encoding, iLimit);
    BodyReader::Status status = BodyReader::Status::Reading;
    for (qsizetype i = 0; i < body.size() && status == BodyReader::Status::Reading; i += 64)
        status = reader.Add(QByteArrayView(body).sliced(i, std::min<qsizetype>(64, body.size() - i)));
    QVERIFY(status == BodyReader::Status::TooLarge);
    const QByteArray kept = reader.TakeBody();
    QVERIFY2(kept.size() <= iLimit, qPrintable(QString::number(kept.size())));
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
    QTest::addColumn<int>("statusCode"); // of the last answer
    QTest::newRow("same server") << QByteArray("/target") << QStringLiteral("target page") << false << 200;
    QTest::newRow("to a page that asks for a login")
        << QByteArray("/login") << QStringLiteral("login first") << false << 401;
    QTest::newRow("to a local file") << QByteArray("file:///etc/hostname") << QString() << true << 0;
    QTest::newRow("to ftp") << QByteArray("ftp://127.0.0.1/target") << QString() << true << 0;
    QTest::newRow("loop") << QByteArray("/start") << QString() << true << 0;
}

void tst_modHttp::redirects()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, expected);
    QFETCH(bool, failed);
    QFETCH(int, statusCode);
    m_server->setResponse("/start", redirect(location));
    m_server->setResponse("/target", page("target page"));
    m_server->setResponse(
        "/login", status(401, "Unauthorized", "login first").addHeader("WWW-Authenticate", "Basic realm=\"x\""));

    const DownloadResult result = DownloadPage(m_server->url(QStringLiteral("/start")));
    QCOMPARE(result.sPage, expected);
    QCOMPARE(result.bFailed, failed);
    QVERIFY(!result.bTimedOut);
    QCOMPARE(result.iStatusCode, statusCode);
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
    SetLogForTesting(true);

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

void tst_modHttp::logLinesHideSecrets_data()
{
    // The log shows the address the caller says it may show, or else the address without its user
    // info, whatever the fetch's outcome. PORT is the server's port, CLOSED one nothing listens on.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shownURL");
    QTest::addColumn<QString>("shown"); // what the log shows of the address
    const QString sPage = QStringLiteral("127.0.0.1:PORT/page");
    QTest::newRow("user info, page") << QStringLiteral("http://alice:hunter2@") + sPage << QString()
                                     << QStringLiteral("http://") + sPage;
    QTest::newRow("user info, timed out") << QStringLiteral("http://alice:hunter2@127.0.0.1:CLOSED/page") << QString()
                                          << QStringLiteral("http://127.0.0.1:CLOSED/page");
    QTest::newRow("user info, failed") << QStringLiteral("http://alice:hunter2@127.0.0.1:PORT/cut") << QString()
                                       << QStringLiteral("http://127.0.0.1:PORT/cut");
    QTest::newRow("user info, not a web address")
        << QStringLiteral("ftp://alice:hunter2@127.0.0.1/") << QString() << QStringLiteral("ftp://127.0.0.1/");
    QTest::newRow("password parameter hidden by the caller")
        << QStringLiteral("http://") + sPage + QStringLiteral("?user=alice&pw=hunter2")
        << QStringLiteral("http://") + sPage + QStringLiteral("?user=alice")
        << QStringLiteral("http://") + sPage + QStringLiteral("?user=alice");
    QTest::newRow("password parameter hidden by the caller, failed")
        << QStringLiteral("http://127.0.0.1:PORT/cut?pw=hunter2") << QStringLiteral("http://127.0.0.1:PORT/cut")
        << QStringLiteral("http://127.0.0.1:PORT/cut");
    QTest::newRow("user info in the shown address too")
        << QStringLiteral("http://alice:hunter2@") + sPage + QStringLiteral("?pw=hunter2")
        << QStringLiteral("http://alice:hunter2@") + sPage << QStringLiteral("http://") + sPage;
}

void tst_modHttp::logLinesHideSecrets()
{
    QFETCH(QString, url);
    QFETCH(QString, shownURL);
    QFETCH(QString, shown);
    const QString sPort = QString::number(m_server->port());
    const QString sClosed = QString::number(TestSupport::ClosedPort());
    for (QString* pText : {&url, &shownURL, &shown})
        pText->replace(QStringLiteral("CLOSED"), sClosed).replace(QStringLiteral("PORT"), sPort);
    m_server->setResponse("/page", page("page"));
    LocalHttpServer::Response cut = page(QByteArray(1000, 'x'));
    cut.iCloseAfterBodyBytes = 10;
    m_server->setResponse("/cut", cut);
    SetLogForTesting(true);

    DownloadPage(url, {}, {}, shownURL);
    const QStringList lines = modDebug::LogLines();
    QVERIFY(!lines.isEmpty());
    for (const QString& sLine : lines) {
        QVERIFY2(sLine.contains(QStringLiteral("DownloadPage: ")), qPrintable(sLine));
        QVERIFY2(sLine.contains(shown), qPrintable(sLine));
        QVERIFY2(!sLine.contains(QStringLiteral("hunter2")), qPrintable(sLine));
        QVERIFY2(!sLine.contains(QStringLiteral("alice:")), qPrintable(sLine));
    }
}

void tst_modHttp::addVersionParameter_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    const QString sParameter = QStringLiteral("app_version=") + versionText();
    QTest::newRow("no query") << QStringLiteral("https://www.kestro.example/help/")
                              << QStringLiteral("https://www.kestro.example/help/?") + sParameter;
    QTest::newRow("with a query") << QStringLiteral("https://www.kestro.example/?a=1")
                                  << QStringLiteral("https://www.kestro.example/?a=1&") + sParameter;
    QTest::newRow("empty") << QString() << QLatin1Char('?') + sParameter;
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
    QString sWebSite = QStringLiteral(KESTRO_WEBSITE);
    while (sWebSite.endsWith(QLatin1Char('/')))
        sWebSite.chop(1);
    QCOMPARE(WebSiteAddress(), sWebSite);
    QCOMPARE(UserAgent(),
             QStringLiteral("Kestro/") + versionText() + QStringLiteral(" (from ") + sWebSite + QLatin1Char(')'));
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
