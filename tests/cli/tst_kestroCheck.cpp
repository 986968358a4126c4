// kestro-check run as a process, the way plugin authors run it.

#include "TestSupport.h"
#include "modXMLUtilities.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kPlainPlugin =
    "<?xml version=\"1.0\"?>\r\n<kestro>\r\n <plugin>\r\n     <vendor>A &amp; B</vendor>\r\n"
    "     <description>Caf\xC3\xA9</description>\r\n     <interval>60</interval>\r\n"
    " </plugin>\r\n</kestro>\r\n";

struct Result
{
    int iExitCode = -1;
    QByteArray out;
    QByteArray err;
};

Result runCheck(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KESTRO_CHECK_PATH), arguments);
    if (!process.waitForFinished(60000))
        qFatal("kestro-check did not finish");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

} // namespace

class tst_kestroCheck : public QObject
{
    Q_OBJECT

private slots:
    void encodeThenDecode();
    void decodeLeavesAPlainFileAlone();
    void encodeInPlace();
    void notAPluginIsLeftAsItWas_data();
    void notAPluginIsLeftAsItWas();
    void usage_data();
    void usage();

private:
    QTemporaryDir m_dir;
};

void tst_kestroCheck::encodeThenDecode()
{
    const QString sPlain = m_dir.filePath(QStringLiteral("plain.xml"));
    const QString sArmoured = m_dir.filePath(QStringLiteral("armoured.kst"));
    TestSupport::WriteBytes(sPlain, kPlainPlugin);

    const Result encoded = runCheck({QStringLiteral("encode"), sPlain, QStringLiteral("-o"), sArmoured});
    QCOMPARE(encoded.iExitCode, 0);
    QVERIFY(TestSupport::ReadBytes(sArmoured).startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));
    QCOMPARE(TestSupport::ReadBytes(sPlain), kPlainPlugin);

    const Result decoded = runCheck({QStringLiteral("decode"), sArmoured});
    QCOMPARE(decoded.iExitCode, 0);
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, QString::fromUtf8(decoded.out)));
    QCOMPARE(modXMLUtilities::GetXMLValue(document, QStringLiteral("//kestro/plugin/vendor")), QStringLiteral("A & B"));
    QCOMPARE(modXMLUtilities::GetXMLValue(document, QStringLiteral("//kestro/plugin/description")),
             QStringLiteral("Caf\u00e9"));
}

void tst_kestroCheck::decodeLeavesAPlainFileAlone()
{
    const QString sPlain = m_dir.filePath(QStringLiteral("plain-decode.kst"));
    TestSupport::WriteBytes(sPlain, kPlainPlugin);
    const Result decoded = runCheck({QStringLiteral("decode"), sPlain});
    QCOMPARE(decoded.iExitCode, 0);
    QVERIFY(decoded.out.contains("<vendor>A &amp; B</vendor>"));
    QCOMPARE(TestSupport::ReadBytes(sPlain), kPlainPlugin);
}

void tst_kestroCheck::encodeInPlace()
{
    const QString sFile = m_dir.filePath(QStringLiteral("in-place.kst"));
    TestSupport::WriteBytes(sFile, kPlainPlugin);
    QCOMPARE(runCheck({QStringLiteral("encode"), sFile}).iExitCode, 0);
    const QByteArray armoured = TestSupport::ReadBytes(sFile);
    QVERIFY(armoured.startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));
    // Encoding an armoured file again gives the same file.
    QCOMPARE(runCheck({QStringLiteral("encode"), sFile}).iExitCode, 0);
    QCOMPARE(TestSupport::ReadBytes(sFile), armoured);
}

void tst_kestroCheck::notAPluginIsLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("command");
    QTest::newRow("text, decode") << QByteArray("hello\r\n") << "decode";
    QTest::newRow("text, encode") << QByteArray("hello\r\n") << "encode";
    QTest::newRow("empty, encode") << QByteArray() << "encode";
    QTest::newRow("binary, encode") << QByteArray("\x00\xFF\x10\x80", 4) << "encode";
    QTest::newRow("no interval, encode")
        << QByteArray("<kestro><plugin><vendor>v</vendor><description>d</description></plugin></kestro>") << "encode";
    QTest::newRow("two vendors, decode") << QByteArray("<kestro><plugin><vendor>v</vendor><vendor>w</vendor>"
                                                       "<description>d</description><interval>1</interval>"
                                                       "</plugin></kestro>")
                                         << "decode";
}

void tst_kestroCheck::notAPluginIsLeftAsItWas()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, command);
    const QString sFile = m_dir.filePath(QStringLiteral("bad.kst"));
    TestSupport::WriteBytes(sFile, bytes);
    const Result result = runCheck({command, sFile});
    QCOMPARE(result.iExitCode, 2);
    QVERIFY(result.err.contains("not a plugin"));
    QVERIFY(result.out.isEmpty());
    QCOMPARE(TestSupport::ReadBytes(sFile), bytes);
}

void tst_kestroCheck::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
    QTest::newRow("no command") << QStringList{} << 64;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 64;
    QTest::newRow("decode without a file") << QStringList{QStringLiteral("decode")} << 64;
    QTest::newRow("-o without a name") << QStringList{QStringLiteral("encode"), QStringLiteral("x"),
                                                      QStringLiteral("-o")}
                                       << 64;
    QTest::newRow("missing file") << QStringList{QStringLiteral("decode"), QStringLiteral("/nonexistent/x.kst")} << 2;
}

void tst_kestroCheck::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const Result result = runCheck(arguments);
    QCOMPARE(result.iExitCode, exitCode);
    QVERIFY((exitCode == 0 ? result.out : result.err).contains("Usage: kestro-check") || exitCode == 2);
}

KESTRO_TEST_MAIN(tst_kestroCheck)
#include "tst_kestroCheck.moc"
