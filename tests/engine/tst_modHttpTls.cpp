// Fetches over TLS: HTTP/2 from a local server that speaks nothing else, and the certificate checks.
//
// The server is nghttpd (Debian's nghttp2-server) on 127.0.0.1, serving a folder of the test with
// a certificate the test makes with openssl. nghttpd answers HTTP/2 alone: a client that does not
// negotiate it gets no answer at all, so every page that comes proves the fetch spoke HTTP/2.

#include "modHttp.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace modHttp;

namespace {

QString FindTool(const QString& sName)
{
    QString sPath = QStandardPaths::findExecutable(sName);
    if (sPath.isEmpty())
        sPath = QStandardPaths::findExecutable(sName, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return sPath;
}

// Runs a tool to its end; the error text, empty when it succeeded.
QString RunTool(const QString& sProgram, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(sProgram, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return sProgram + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

// A local HTTP/2 server over TLS with a certificate of its own, serving the files of docs().
class LocalH2Server
{
public:
    LocalH2Server() = default;
    ~LocalH2Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    LocalH2Server(const LocalH2Server&) = delete;
    LocalH2Server& operator=(const LocalH2Server&) = delete;

    // Makes a self-signed certificate for the subject alternative name (for instance
    // "IP:127.0.0.1") and starts the server with it; the error text, empty when it listens.
    QString Start(const QString& sAltName)
    {
        if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("docs")))
            return QStringLiteral("no temporary folder");
        const QString sServer = FindTool(QStringLiteral("nghttpd"));
        const QString sOpenSsl = FindTool(QStringLiteral("openssl"));
        if (sServer.isEmpty() || sOpenSsl.isEmpty())
            return QStringLiteral("these tests need nghttpd (package nghttp2-server) and openssl");
        const QString sError = RunTool(
            sOpenSsl,
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-subj"), QStringLiteral("/CN=Kestro test"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=") + sAltName, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-keyout"), keyFile(), QStringLiteral("-out"), certificateFile()});
        if (!sError.isEmpty())
            return sError;
        // The port is one found free a moment ago; another program may take it first, so a server
        // that ends at once is started again on another.
        for (int iTry = 0; iTry < 5; ++iTry) {
            m_port = TestSupport::ClosedPort();
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start(sServer, {QStringLiteral("--address=127.0.0.1"), QStringLiteral("--htdocs=") + docs(),
                                      QString::number(m_port), keyFile(), certificateFile()});
            if (!m_process.waitForStarted(30000))
                return QStringLiteral("nghttpd did not start");
            if (WaitUntilListening())
                return {};
        }
        return QStringLiteral("nghttpd did not listen: ") + QString::fromLocal8Bit(m_process.readAll());
    }

    QString docs() const { return m_folder.filePath(QStringLiteral("docs")); }
    QString certificateFile() const { return m_folder.filePath(QStringLiteral("cert.pem")); }
    QString url(const QString& sPath) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(sPath); }

private:
    QString keyFile() const { return m_folder.filePath(QStringLiteral("key.pem")); }

    // True once a connection to the port is taken, false when the server ended instead (or never
    // listened within a minute).
    bool WaitUntilListening()
    {
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(60000)) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(5000))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        m_process.kill();
        m_process.waitForFinished(30000);
        return false;
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace

class tst_modHttpTls : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void http2Pages_data();
    void http2Pages();
    void http2FetchesRunTogether();
    void certificateChecks_data();
    void certificateChecks();
};

void tst_modHttpTls::cleanup()
{
    SetCertificatesForTesting({});
}

void tst_modHttpTls::http2Pages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("file"); // written under the path; none when empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("page"); // what the fetch gives; empty: the file as Latin-1 with CR LF
    QByteArray large;
    for (int i = 0; large.size() < 3 * 1024 * 1024; ++i)
        large += "line " + QByteArray::number(i) + " of a page larger than every window of the stream\n";
    QTest::newRow("page") << QStringLiteral("/page.html") << QByteArray("<html><b>12.90 EUR</b></html>\n") << 200
                          << QStringLiteral("<html><b>12.90 EUR</b></html>\r\n");
    QTest::newRow("utf-8 page") << QStringLiteral("/utf8.html")
                                << QByteArray("<html><head><meta charset=\"utf-8\"></head>Gr\xC3\xBC\xC3\x9F"
                                              "e \xE2\x82\xAC</html>")
                                << 200 << QStringLiteral("<html><head><meta charset=\"utf-8\"></head>Grüße €</html>");
    QTest::newRow("three megabytes in many frames") << QStringLiteral("/large.txt") << large << 200 << QString();
    QTest::newRow("missing page is an answer")
        << QStringLiteral("/missing.html") << QByteArray() << 404 << QStringLiteral("?");
}

void tst_modHttpTls::http2Pages()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QString, page);
    LocalH2Server server;
    const QString sError = server.Start(QStringLiteral("IP:127.0.0.1"));
    QVERIFY2(sError.isEmpty(), qPrintable(sError));
    if (!file.isEmpty())
        TestSupport::WriteBytes(server.docs() + path, file);
    SetCertificatesForTesting(server.certificateFile());

    const DownloadResult result = DownloadPage(server.url(path));
    QVERIFY(!result.bTimedOut);
    QVERIFY(!result.bFailed);
    QCOMPARE(result.iStatusCode, status);
    if (page == QLatin1String("?"))
        QVERIFY(!result.sPage.isEmpty()); // the server's own error page
    else if (page.isEmpty())
        QCOMPARE(result.sPage, QString::fromLatin1(file).replace(QLatin1Char('\n'), QLatin1String("\r\n")));
    else
        QCOMPARE(result.sPage, page);
}

// Two fetches started together over HTTP/2 each get their own page.
void tst_modHttpTls::http2FetchesRunTogether()
{
    LocalH2Server server;
    const QString sError = server.Start(QStringLiteral("IP:127.0.0.1"));
    QVERIFY2(sError.isEmpty(), qPrintable(sError));
    TestSupport::WriteBytes(server.docs() + QStringLiteral("/a.html"), "page a");
    TestSupport::WriteBytes(server.docs() + QStringLiteral("/b.html"), "page b");
    SetCertificatesForTesting(server.certificateFile());

    QObject context;
    std::optional<DownloadResult> a;
    std::optional<DownloadResult> b;
    QVERIFY(StartDownloadPage(server.url(QStringLiteral("/a.html")), {}, {}, {}, &context,
                              [&a](const DownloadResult& result) { a = result; }) != 0);
    QVERIFY(StartDownloadPage(server.url(QStringLiteral("/b.html")), {}, {}, {}, &context,
                              [&b](const DownloadResult& result) { b = result; }) != 0);
    QTRY_VERIFY_WITH_TIMEOUT(a && b, 60000);
    QCOMPARE(a->sPage, QStringLiteral("page a"));
    QCOMPARE(b->sPage, QStringLiteral("page b"));
}

// A server whose certificate is not trusted, or is made for another name, gives no page: the
// fetch failed (it did not time out), and nothing of the page comes through.
void tst_modHttpTls::certificateChecks_data()
{
    QTest::addColumn<QString>("altName");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("self-signed, not trusted") << QStringLiteral("IP:127.0.0.1") << false;
    QTest::newRow("trusted, for another name") << QStringLiteral("DNS:shop.example") << true;
}

void tst_modHttpTls::certificateChecks()
{
    QFETCH(QString, altName);
    QFETCH(bool, trusted);
    LocalH2Server server;
    const QString sError = server.Start(altName);
    QVERIFY2(sError.isEmpty(), qPrintable(sError));
    TestSupport::WriteBytes(server.docs() + QStringLiteral("/page.html"), "secret page");
    if (trusted)
        SetCertificatesForTesting(server.certificateFile());

    const DownloadResult result = DownloadPage(server.url(QStringLiteral("/page.html")));
    QVERIFY(result.bFailed);
    QVERIFY(!result.bTimedOut);
    QCOMPARE(result.iStatusCode, 0);
    QVERIFY(result.sPage.isEmpty());
    QCOMPARE(int(result.failure), int(FetchFailure::Secure));
}

KESTRO_TEST_MAIN(tst_modHttpTls)
#include "tst_modHttpTls.moc"
