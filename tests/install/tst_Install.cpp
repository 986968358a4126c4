// What `cmake --install` puts in place: the two programs, the menu entry, the plugin files' MIME type
// and the application icon. This build is installed into a temporary prefix, and the MIME type is
// checked as a file manager finds it, through the shared MIME database of that prefix.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programs();
    void desktopEntry();
    void icon();
    void pluginFilesAreKnown_data();
    void pluginFilesAreKnown();

private:
    QTemporaryDir m_prefix;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    install.start(QStringLiteral(KESTRO_CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(KESTRO_BINARY_DIR),
                                                         QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAllStandardError().constData());
}

void tst_Install::programs()
{
    for (const QString& sProgram : {QStringLiteral("bin/kestro"), QStringLiteral("bin/kestro-check")}) {
        const QFileInfo info(m_prefix.filePath(sProgram));
        QVERIFY2(info.isFile() && info.isExecutable(), qPrintable(sProgram));
    }
}

void tst_Install::desktopEntry()
{
    const QString sFile = m_prefix.filePath(QStringLiteral("share/applications/kestro.desktop"));
    QVERIFY(QFileInfo::exists(sFile));
    QSettings entry(sFile, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Kestro"));
    // Files opened from a file manager come as arguments, which a running Kestro takes over.
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("kestro %F"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("kestro"));
    QVERIFY(entry.value(QStringLiteral("MimeType")).toString().contains(QStringLiteral("application/x-kestro-plugin")));
}

void tst_Install::icon()
{
    QImageReader reader(m_prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/kestro.svg")));
    reader.setScaledSize(QSize(48, 48));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(48, 48));
}

void tst_Install::pluginFilesAreKnown_data()
{
    QTest::addColumn<QString>("sName");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("by extension") << QStringLiteral("shop.kst") << QByteArray("anything");
    QTest::newRow("by content") << QStringLiteral("shop") << QByteArray("----- BEGIN KESTRO PLUGIN -----\r\nabc\r\n");
}

void tst_Install::pluginFilesAreKnown()
{
    QFETCH(QString, sName);
    QFETCH(QByteArray, content);
    // The MIME database is read at its first use, from the data folders named then.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_prefix.filePath(QStringLiteral("share"))));
    QTemporaryDir dir;
    const QString sFile = dir.filePath(sName);
    TestSupport::WriteBytes(sFile, content);
    QCOMPARE(QMimeDatabase().mimeTypeForFile(sFile).name(), QStringLiteral("application/x-kestro-plugin"));
}

KESTRO_GUI_TEST_MAIN(tst_Install)
#include "tst_Install.moc"
