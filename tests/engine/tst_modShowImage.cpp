/*
 * Tests how modShowImage's ShowLogo loads a logo from an http address or a file, what CRC text it
 * returns, how it retries a failed download, where it keeps a copy under a save name, and when it
 * gives nothing. Each test starts in init with a fresh temporary data folder and a fresh
 * LocalHttpServer, and cleanup drops both. QueryRefusingServer stands in for a server that refuses
 * cache-breaking query text. CRCOf and SomePicture give the expected return value and a non-null
 * starting picture.
 */
#include "modShowImage.h"

#include "DataFolder.h"
#include "EncodedPicture.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "modCrc.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using TestSupport::LocalHttpServer;

using TestSupport::EncodedPicture;

namespace {

// A 1 x 1 GIF (Qt reads GIF but does not write it).
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                                            "010001000002024401003b");

// ShowLogo's expected result: the CRC32 text of the raw bytes downloaded or read, not of the
// decoded image.
QString CRCOf(const QByteArray& bytes)
{
    return modCrc::CRC32Text(modCrc::CRC32(bytes));
}

// A non-null 3 x 3 picture to start from, so a test can tell a cleared picture (isNull) from one
// left untouched (equal to a fresh SomePicture()).
LogoPicture SomePicture()
{
    return LogoPicture::FromBytes(EncodedPicture("PNG", {3, 3}));
}

// A server that answers 404 to any request carrying query text and the picture to the others, as
// some servers treat cache-breaking numbers. Records the request targets it was asked for.
class QueryRefusingServer
{
public:
    // Port 0 lets the system pick a free local port; url() reads it back from the listening
    // server.
    explicit QueryRefusingServer(QByteArray picture) : m_picture(std::move(picture))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* pSocket = m_server.nextPendingConnection()) {
                // Parenting each socket to the server deletes the sockets together with it.
                pSocket->setParent(&m_server);
                QObject::connect(pSocket, &QTcpSocket::readyRead, pSocket, [this, pSocket] { onReadyRead(pSocket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString& sPath) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()) + sPath;
    }
    QList<QByteArray> targets() const { return m_targets; }

private:
    // Bytes are gathered per socket until the blank line that ends the request head. The target is
    // the second space-separated field, e.g. "GET /logo.png?123 HTTP/1.1" gives "/logo.png?123".
    // Content-Length and Connection: close tell the client where the body ends.
    void onReadyRead(QTcpSocket* pSocket)
    {
        QByteArray& head = m_heads[pSocket];
        head += pSocket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        const QByteArray target = head.split(' ').value(1);
        m_targets.append(target);
        // Any '?' in the target, as in "/logo.png?42", gets a 404 with an html body; only the bare
        // path gets the picture.
        const bool bRefused = target.contains('?');
        const QByteArray body = bRefused ? QByteArray("<html>no</html>") : m_picture;
        pSocket->write((bRefused ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
                       QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body);
        pSocket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_picture;
    // The request head received so far for each socket, which may arrive over several readyRead
    // signals.
    QHash<QTcpSocket*, QByteArray> m_heads;
    // Targets in the order they arrived, so a test can check which try came last.
    QList<QByteArray> m_targets;
};

} // namespace

class tst_modShowImage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsEachFormat_data();
    void showsEachFormat();
    void triesCacheBreakersThenTheAddress();
    void shownAfterTheThirdTry();
    void refusesSaveNamesOutsideTheImagesFolder_data();
    void refusesSaveNamesOutsideTheImagesFolder();
    void keptLogoGivesTheSameCRCLater();
    void brokenPictureGivesNothing_data();
    void brokenPictureGivesNothing();

private:
    // Appends the name directly to ImagesFolder(), where ShowLogo writes the copy kept under a
    // save name.
    QString KeptPath(const QString& sName) const { return modShowImage::ImagesFolder() + sName; }

    std::unique_ptr<QTemporaryDir> m_dataFolder;
    std::unique_ptr<LocalHttpServer> m_server;
};

void tst_modShowImage::init()
{
    m_dataFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataFolder->isValid());
    // Points the data folder at the temporary directory, so anything the code under test writes
    // there is deleted after each test.
    DataFolder::SetDataFolder(m_dataFolder->path());
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
}

void tst_modShowImage::cleanup()
{
    // The data folder is unset before the temporary directory it points to is deleted.
    DataFolder::SetDataFolder(QString());
    m_server.reset();
    m_dataFolder.reset();
}

// Each format gets two rows, e.g. "logo.png from address" and "logo.png from file", so both ways
// of loading see the same bytes and size.
void tst_modShowImage::showsEachFormat_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sName");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("bFromAddress");

    const struct
    {
        const char* pszName;
        QByteArray bytes;
        QSize size;
    } formats[] = {
        {"logo.png", EncodedPicture("PNG", {24, 16}), {24, 16}},
        {"logo.gif", kGif, {1, 1}},
        {"logo.jpg", EncodedPicture("JPG", {16, 8}), {16, 8}},
        {"logo.bmp", EncodedPicture("BMP", {5, 7}), {5, 7}},
    };
    for (const auto& format : formats) {
        const QString sName = QLatin1StringView(format.pszName);
        QTest::addRow("%s from address", format.pszName) << format.bytes << sName << format.size << true;
        QTest::addRow("%s from file", format.pszName) << format.bytes << sName << format.size << false;
    }
}

// Without a save name, the CRC is that of the picture's bytes: of the download for an address (taken
// on the first try), of the file itself for a file, which is not copied anywhere.
void tst_modShowImage::showsEachFormat()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sName);
    QFETCH(QSize, size);
    QFETCH(bool, bFromAddress);

    QString sLoad;
    if (bFromAddress) {
        m_server->setPage('/' + sName.toLatin1(), bytes, "application/octet-stream");
        sLoad = m_server->url(QLatin1Char('/') + sName);
    } else {
        sLoad = m_dataFolder->filePath(sName);
        TestSupport::WriteBytes(sLoad, bytes);
    }

    LogoPicture picture;
    // An empty save name means nothing is kept, which the check that ImagesFolder() does not exist
    // confirms.
    QCOMPARE(modShowImage::ShowLogo(picture, sLoad, QString(), true), CRCOf(bytes));
    QCOMPARE(picture.size(), size);
    QCOMPARE(modShowImage::LoadPictureFromPath(sLoad).size(), size);

    QVERIFY(!QDir(modShowImage::ImagesFolder()).exists());
    if (bFromAddress)
        QCOMPARE(m_server->requests().size(), 2); // ShowLogo's first try, then LoadPictureFromPath
    else
        QCOMPARE(TestSupport::ReadBytes(sLoad), bytes);
}

// The server has no page for /missing.png, so every try fails. ShowLogo returns empty text, clears
// the picture and makes exactly three requests for the same path: first with a bare number as
// query, then with that number as "n=n", then with no query.
void tst_modShowImage::triesCacheBreakersThenTheAddress()
{
    LogoPicture picture = SomePicture();
    QCOMPARE(modShowImage::ShowLogo(picture, m_server->url(QStringLiteral("/missing.png")), QString(), true),
             QString());
    QVERIFY(picture.isNull());

    const QList<LocalHttpServer::Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    for (const auto& request : requests)
        QCOMPARE(request.path, QByteArray("/missing.png"));

    // A positive number without a leading zero; the second pattern's \1 requires the same digits
    // on both sides, e.g. "4821=4821".
    const auto number =
        QRegularExpression(QStringLiteral("^([1-9][0-9]*)$")).match(QLatin1StringView(requests[0].query));
    QVERIFY2(number.hasMatch(), requests[0].query.constData());
    QVERIFY(number.captured(1).toInt() <= 100000);
    const auto pair =
        QRegularExpression(QStringLiteral("^([1-9][0-9]*)=\\1$")).match(QLatin1StringView(requests[1].query));
    QVERIFY2(pair.hasMatch(), requests[1].query.constData());
    QVERIFY(pair.captured(1).toInt() <= 100000);
    QCOMPARE(requests[2].query, QByteArray());
}

// The two cache-breaking tries get 404 from QueryRefusingServer, so only the third, plain address
// gives the picture; its downloaded bytes are then kept under the save name.
void tst_modShowImage::shownAfterTheThirdTry()
{
    const QByteArray bytes = EncodedPicture("PNG", {10, 4});
    QueryRefusingServer server(bytes);

    LogoPicture picture;
    QCOMPARE(modShowImage::ShowLogo(picture, server.url(QStringLiteral("/logo.png")), QStringLiteral("logo.png"), true),
             CRCOf(bytes));
    QCOMPARE(picture.size(), QSize(10, 4));
    QCOMPARE(server.targets().size(), 3);
    QCOMPARE(server.targets().last(), QByteArray("/logo.png"));
    QCOMPARE(TestSupport::ReadBytes(KeptPath(QStringLiteral("logo.png"))), bytes);
}

// Save names with a separator, a dot name, a leading or trailing full stop, a drive colon or a
// wildcard; each must be refused.
void tst_modShowImage::refusesSaveNamesOutsideTheImagesFolder_data()
{
    QTest::addColumn<QString>("sSaveFilename");
    QTest::newRow("backslash") << QStringLiteral("sub\\logo.png");
    QTest::newRow("slash") << QStringLiteral("sub/logo.png");
    QTest::newRow("parent") << QStringLiteral("..");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("hidden") << QStringLiteral(".logo.png");
    QTest::newRow("trailing full stop") << QStringLiteral("logo.png.");
    QTest::newRow("drive colon") << QStringLiteral("c:logo.png");
    QTest::newRow("wildcard") << QStringLiteral("logo*.png");
}

// Nothing is loaded, shown or saved; the picture keeps what it had.
void tst_modShowImage::refusesSaveNamesOutsideTheImagesFolder()
{
    QFETCH(QString, sSaveFilename);
    m_server->setPage("/logo.png", EncodedPicture("PNG", {4, 4}), "image/png");

    LogoPicture picture = SomePicture();
    QCOMPARE(modShowImage::ShowLogo(picture, m_server->url(QStringLiteral("/logo.png")), sSaveFilename, true),
             QString());
    QCOMPARE(picture, SomePicture());
    // No connection at all: the save name is rejected before any download starts.
    QCOMPARE(m_server->connectionCount(), 0);
    QVERIFY(!QDir(modShowImage::ImagesFolder()).exists());
}

// The plugin run first keeps the logo from its address, later loads the kept file; the two CRCs
// must agree or every run after the first would report a changed logo.
void tst_modShowImage::keptLogoGivesTheSameCRCLater()
{
    // The kept file must hold exactly the downloaded bytes, so loading it later gives the same CRC
    // as the download did.
    const QByteArray bytes = kGif;
    m_server->setPage("/logo.gif", bytes, "image/gif");

    LogoPicture first;
    const QString sFirst =
        modShowImage::ShowLogo(first, m_server->url(QStringLiteral("/logo.gif")), QStringLiteral("acme.gif"), true);
    QCOMPARE(sFirst, CRCOf(bytes));
    QCOMPARE(TestSupport::ReadBytes(KeptPath(QStringLiteral("acme.gif"))), bytes);

    LogoPicture later;
    QCOMPARE(modShowImage::ShowLogo(later, KeptPath(QStringLiteral("acme.gif")), QString(), true), sFirst);
    QCOMPARE(later, first);
    // Still one request, so the second call read the kept file and not the address.
    QCOMPARE(m_server->requests().size(), 1);

    // A changed picture replaces the kept one and gives another CRC.
    const QByteArray changed = EncodedPicture("PNG", {2, 2});
    // Same path, new bytes: the kept copy is overwritten and the CRC follows the new bytes.
    m_server->setPage("/logo.gif", changed, "image/png");
    QCOMPARE(
        modShowImage::ShowLogo(later, m_server->url(QStringLiteral("/logo.gif")), QStringLiteral("acme.gif"), true),
        CRCOf(changed));
    QCOMPARE(TestSupport::ReadBytes(KeptPath(QStringLiteral("acme.gif"))), changed);
}

// "{server}" and "{data}" are replaced in the test, the latter by the temporary data folder. The
// rows cover bytes that are no picture, an address that is not http, and a file that does not
// exist.
void tst_modShowImage::brokenPictureGivesNothing_data()
{
    QTest::addColumn<QString>("sLoad"); // "{server}" stands for the local server's address
    QTest::addColumn<QString>("sSaveFilename");
    QTest::addColumn<bool>("bOldKeptFile");
    QTest::newRow("address, no save name") << QStringLiteral("{server}/broken.png") << QString() << false;
    QTest::newRow("address, save name") << QStringLiteral("{server}/broken.png") << QStringLiteral("broken.png")
                                        << false;
    QTest::newRow("address, old kept file stays")
        << QStringLiteral("{server}/broken.png") << QStringLiteral("broken.png") << true;
    QTest::newRow("not http") << QStringLiteral("ftp://127.0.0.1/logo.png") << QString() << false;
    QTest::newRow("missing file") << QStringLiteral("{data}/missing.png") << QStringLiteral("missing.png") << false;
}

void tst_modShowImage::brokenPictureGivesNothing()
{
    QFETCH(QString, sLoad);
    QFETCH(QString, sSaveFilename);
    QFETCH(bool, bOldKeptFile);
    // Served as image/png, so the download succeeds but the bytes cannot be decoded as a picture.
    m_server->setPage("/broken.png", "this is not a picture", "image/png");
    // url() with an empty path gives the bare server address, so "{server}/broken.png" becomes a
    // full address.
    sLoad.replace(QStringLiteral("{server}"), m_server->url(QString()));
    sLoad.replace(QStringLiteral("{data}"), m_dataFolder->path());
    const QByteArray old = EncodedPicture("PNG", {3, 3});
    if (bOldKeptFile) {
        // The images folder does not exist yet in a fresh data folder, so it is made before the
        // old file is written.
        QVERIFY(QDir().mkpath(modShowImage::ImagesFolder()));
        TestSupport::WriteBytes(KeptPath(sSaveFilename), old);
    }

    LogoPicture picture = SomePicture();
    QCOMPARE(modShowImage::ShowLogo(picture, sLoad, sSaveFilename, true), QString());
    QVERIFY(picture.isNull());
    // A failed load leaves an earlier kept file as it was and creates none where there was none.
    if (bOldKeptFile)
        QCOMPARE(TestSupport::ReadBytes(KeptPath(sSaveFilename)), old);
    else if (!sSaveFilename.isEmpty())
        QVERIFY(!QFileInfo::exists(KeptPath(sSaveFilename)));
}

KESTRO_TEST_MAIN(tst_modShowImage)
#include "tst_modShowImage.moc"
