// kestro-check run as a process, the way plugin authors run it.

#include "FullDisk.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "modXMLUtilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Plain plugin text with CRLF line ends, an escaped ampersand and a two-byte UTF-8 character, so a
// round trip has to keep entities, line ends and non-ASCII text. Tests compare files against these
// exact bytes to show that a command left them unchanged.
const QByteArray kPlainPlugin =
    "<?xml version=\"1.0\"?>\r\n<kestro>\r\n <plugin>\r\n     <vendor>A &amp; B</vendor>\r\n"
    "     <description>Caf\xC3\xA9</description>\r\n     <interval>60</interval>\r\n"
    " </plugin>\r\n</kestro>\r\n";

using Result = TestSupport::ProcessResult;

// Runs kestro-check with the given arguments and returns its exit code and output. childSetup is
// empty by default and is handed to TestSupport::RunWhileServing;
// failedSavesEndWithTheirOwnExitCode passes limitFileSize through it. The run tests fetch pages
// from m_server while the child is running.
Result runCheck(const QStringList& arguments, const std::function<void()>& childSetup = {})
{
    return TestSupport::RunWhileServing(QStringLiteral(KESTRO_CHECK_PATH), arguments, childSetup);
}

// In the child: no file may grow past a few bytes, so that every save fails as on a full disk (with
// EFBIG, not a signal).
void limitFileSize()
{
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG, which the program can report.
    // The default action for that signal would end the process instead, and no exit code of its
    // own would be seen.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both 64 bytes. Every plugin written by writeRunPlugin is far longer
    // than that, so any save of it fails. An unprivileged child cannot raise the limit back above
    // the hard limit.
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Parses one line of --json output. Text that is not valid JSON, or is not an object, stops the
// whole test binary with qFatal and prints the line. This way no caller indexes into an empty
// object and fails with a misleading message.
QJsonObject jsonLine(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("not a JSON object: %s", line.constData());
    return document.object();
}

} // namespace

// Every slot runs kestro-check as a separate process. Plugin files go in m_dir and the pages come
// from m_server; both live as long as the test object, so all slots and data rows share them.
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
    void runJson();
    void runReadableAndQuestions();
    void runNoSaveAndInvalid();
    void runNoSaveLeavesAPlainPluginAsItWas_data();
    void runNoSaveLeavesAPlainPluginAsItWas();
    void rememberedValuesOutsideWindows1252AlertOnce();
    void runSeveralFilesPrintsInFileOrder();
    void runSameFileTwiceStartsFromTheFirstRun();
    void runMoreFilesThanFetchedAhead_data();
    void runMoreFilesThanFetchedAhead();
    void failedSavesEndWithTheirOwnExitCode_data();
    void failedSavesEndWithTheirOwnExitCode();
    void aLogoOnTheOpenInputIsNotWaitedFor();

private:
    // Writes a plain, unarmoured plugin named sName into m_dir and returns its full path. The
    // plugin watches m_server at sPath, and sExtra goes inside the url element.
    QString writeRunPlugin(const QString& sName, const QString& sPath, const QString& sExtra = {});

    // One folder for the whole object. Slots therefore use distinct file names, and data rows that
    // need separate files build their names from the data tag.
    QTemporaryDir m_dir;
    // Requests accumulate across slots, so counts must filter by path or clear the list first, as
    // runReadableAndQuestions and runMoreFilesThanFetchedAhead do.
    TestSupport::LocalHttpServer m_server;
};

void tst_kestroCheck::encodeThenDecode()
{
    const QString sPlain = m_dir.filePath(QStringLiteral("plain.xml"));
    const QString sArmoured = m_dir.filePath(QStringLiteral("armoured.kst"));
    TestSupport::WriteBytes(sPlain, kPlainPlugin);

    // With -o, encode writes the armoured form to the second name and leaves the source alone.
    const Result encoded = runCheck({QStringLiteral("encode"), sPlain, QStringLiteral("-o"), sArmoured});
    QCOMPARE(encoded.iExitCode, 0);
    // An armoured file always begins with this header line, including its CRLF.
    QVERIFY(TestSupport::ReadBytes(sArmoured).startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));
    QCOMPARE(TestSupport::ReadBytes(sPlain), kPlainPlugin);

    const Result decoded = runCheck({QStringLiteral("decode"), sArmoured});
    QCOMPARE(decoded.iExitCode, 0);
    pugi::xml_document document;
    // decode prints plain XML on standard output. Once parsed, it must give back the original
    // vendor with the entity resolved and the accented description intact.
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
    // A plain file is printed as it is written, with the entity still escaped, and the file itself
    // is not rewritten.
    QVERIFY(decoded.out.contains("<vendor>A &amp; B</vendor>"));
    QCOMPARE(TestSupport::ReadBytes(sPlain), kPlainPlugin);
}

void tst_kestroCheck::encodeInPlace()
{
    const QString sFile = m_dir.filePath(QStringLiteral("in-place.kst"));
    TestSupport::WriteBytes(sFile, kPlainPlugin);
    // Without -o, encode rewrites the named file itself.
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
    // The length is given explicitly because the data starts with a NUL byte, and the char-pointer
    // constructor would stop there.
    QTest::newRow("binary, encode") << QByteArray("\x00\xFF\x10\x80", 4) << "encode";
    // Well-formed plugin XML that lacks the interval element must be refused like any non-plugin.
    QTest::newRow("no interval, encode")
        << QByteArray("<kestro><plugin><vendor>v</vendor><description>d</description></plugin></kestro>") << "encode";
    // A duplicated vendor element makes the file invalid, even though everything else is present.
    QTest::newRow("two vendors, decode") << QByteArray("<kestro><plugin><vendor>v</vendor><vendor>w</vendor>"
                                                       "<description>d</description><interval>1</interval>"
                                                       "</plugin></kestro>")
                                         << "decode";
    // Larger than any plugin: refused unread, whatever it holds.
    const QByteArray oversized = kPlainPlugin + QByteArray(16 * 1024 * 1024 + 1 - kPlainPlugin.size(), ' ');
    // kPlainPlugin padded with spaces to 16 MiB plus one byte. The file would be a valid plugin
    // but for its size, so these rows test the size limit alone, once for each command.
    QTest::newRow("over 16 MiB, encode") << oversized << "encode";
    QTest::newRow("over 16 MiB, decode") << oversized << "decode";
    QTest::newRow("over 16 MiB, run") << oversized << "run";
    // The same incomplete plugin that encode refuses must also be refused by run.
    QTest::newRow("XML, not a plugin, run")
        << QByteArray("<kestro><plugin><vendor>v</vendor><description>d</description></plugin></kestro>") << "run";
    QTest::newRow("another program's XML, run")
        << QByteArray("<?xml version=\"1.0\"?>\n<settings><a b=\"c\"/></settings>\n") << "run";
}

void tst_kestroCheck::notAPluginIsLeftAsItWas()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, command);
    const QString sFile = m_dir.filePath(QStringLiteral("bad.kst"));
    TestSupport::WriteBytes(sFile, bytes);
    // Each command runs once as given; run also runs a second time with --no-save, and the other
    // commands skip that pass.
    for (const bool bNoSave : {false, true}) {
        if (bNoSave && command != QLatin1StringView("run"))
            continue;
        const QStringList arguments =
            bNoSave ? QStringList{command, QStringLiteral("--no-save"), sFile} : QStringList{command, sFile};
        const Result result = runCheck(arguments);
        // Every refusal ends with exit code 2, names the problem on standard error and prints
        // nothing on standard output, not even a JSON line.
        QCOMPARE(result.iExitCode, 2);
        QVERIFY(result.err.contains("not a plugin"));
        QVERIFY(result.out.isEmpty());
        // The file keeps its exact bytes, even for run, which otherwise rewrites a plain plugin
        // when it saves.
        QCOMPARE(TestSupport::ReadBytes(sFile), bytes);
    }
}

void tst_kestroCheck::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Only --help exits with 0 and prints its usage text to standard output.
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
    // Exit code 64 marks a command line that could not be understood: no command, an unknown one,
    // or a missing operand.
    QTest::newRow("no command") << QStringList{} << 64;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 64;
    QTest::newRow("decode without a file") << QStringList{QStringLiteral("decode")} << 64;
    QTest::newRow("-o without a name") << QStringList{QStringLiteral("encode"), QStringLiteral("x"),
                                                      QStringLiteral("-o")}
                                       << 64;
    // A file that cannot be read ends with 2, the same code as a file that is not a plugin, rather
    // than with a usage error.
    QTest::newRow("missing file") << QStringList{QStringLiteral("decode"), QStringLiteral("/nonexistent/x.kst")} << 2;
}

void tst_kestroCheck::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const Result result = runCheck(arguments);
    QCOMPARE(result.iExitCode, exitCode);
    // Usage errors must show the usage text on standard error; for exit code 2 the message is not
    // checked.
    QVERIFY((exitCode == 0 ? result.out : result.err).contains("Usage: kestro-check") || exitCode == 2);
}

QString tst_kestroCheck::writeRunPlugin(const QString& sName, const QString& sPath, const QString& sExtra)
{
    // The Price item takes the text between the first <b> and </b>, and the Note item the text
    // between <i> and </i>. CDATA keeps those markers as text instead of elements. The interval of
    // 300 is what runJson expects to see in nextUpdate.
    const QString sText =
        QStringLiteral(
            "<kestro><plugin><vendor>Shop</vendor><description>Price</description>"
            "<url address=\"%1\">%2</url><interval>300</interval>"
            "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\"><description>Price</description>"
            "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
            "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd><alertChange/></data>"
            "<data always=\"True\" trimWhitespace=\"True\" ignoreHTML=\"True\"><description>Note</description>"
            "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<i>]]></dataStart>"
            "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</i>]]></dataEnd></data>"
            "</plugin></kestro>")
            .arg(m_server.url(sPath), sExtra);
    const QString sFile = m_dir.filePath(sName);
    TestSupport::WriteBytes(sFile, sText.toUtf8());
    return sFile;
}

void tst_kestroCheck::runJson()
{
    // The value contains an entity, which the run output must show decoded.
    m_server.setPage("/price", "<b>10 &amp; more</b><i>fresh</i>");
    const QString sFile = writeRunPlugin(QStringLiteral("run.kst"), QStringLiteral("/price"));
    // --repeat 2 runs the plugin twice within one process. Without --no-save, each run stores what
    // it saw in the file.
    const Result result = runCheck({QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--repeat"),
                                    QStringLiteral("2"), QStringLiteral("--data-dir"), m_dir.path(), sFile});
    // How the process ended and what it printed, should it not be what is expected.
    const QByteArray printed = result.Describe();
    // Exit code 1 means at least one run alerted: the first run, which has no earlier value, shows
    // a popup.
    QVERIFY2(result.iExitCode == 1, printed.constData());
    // --json prints one object per run on its own line, so two repeats give two lines.
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QVERIFY2(lines.size() == 2, printed.constData());
    // Keys in the documented order.
    QVERIFY(lines[0].startsWith("{\"file\":"));
    // Key order is checked on the raw text, because QJsonObject sorts its keys and would hide the
    // order.
    QVERIFY(lines[0].indexOf("\"run\"") < lines[0].indexOf("\"title\""));
    QVERIFY(lines[0].indexOf("\"logoChanged\"") < lines[0].indexOf("\"nextUpdate\""));
    const QJsonObject first = jsonLine(lines[0]);
    QCOMPARE(first[QStringLiteral("file")].toString(), sFile);
    QCOMPARE(first[QStringLiteral("run")].toInt(), 1);
    QCOMPARE(first[QStringLiteral("title")].toString(), QStringLiteral("Shop - Price"));
    QCOMPARE(first[QStringLiteral("outcome")].toString(), QStringLiteral("popup"));
    const QJsonArray rows = first[QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][QStringLiteral("label")].toString(), QStringLiteral("Price:"));
    QCOMPARE(rows[0][QStringLiteral("value")].toString(), QStringLiteral("10 & more"));
    QCOMPARE(rows[1][QStringLiteral("label")].toString(), QStringLiteral("Note:"));
    QCOMPARE(rows[1][QStringLiteral("position")].toInt(), 1);
    QCOMPARE(first[QStringLiteral("logoChanged")].toBool(), false);
    const qint64 llNow = QDateTime::currentSecsSinceEpoch();
    // nextUpdate is in seconds since the epoch, about now plus the interval of 300. For example, a
    // run at 1000 must report between 1241 and 1359; the 60 seconds of slack allow for a slow
    // process start.
    QVERIFY(qAbs(first[QStringLiteral("nextUpdate")].toInteger() - (llNow + 300)) < 60);
    const QJsonObject second = jsonLine(lines[1]);
    QCOMPARE(second[QStringLiteral("run")].toInt(), 2);
    // The second run sees the same page, so nothing is shown and no rows are listed.
    QCOMPARE(second[QStringLiteral("outcome")].toString(), QStringLiteral("none"));
    QVERIFY(second[QStringLiteral("rows")].toArray().isEmpty());

    // A new process compares with what the file remembered.
    const Result again = runCheck({QStringLiteral("run"), QStringLiteral("--json"), sFile});
    // What the second process printed, how many pages were asked for and the file, should this fail.
    const QByteArray seen = again.out + again.err + "\nrequests: " + QByteArray::number(m_server.requests().size()) +
                            "\nfile:\n" + TestSupport::ReadBytes(sFile).left(600);
    // Exit code 0 with outcome none shows that the earlier process saved the value into the plugin
    // file; had nothing been stored, this run would alert again.
    QVERIFY2(again.iExitCode == 0, seen.constData());
    QCOMPARE(jsonLine(again.out.trimmed())[QStringLiteral("outcome")].toString(), QStringLiteral("none"));
}

void tst_kestroCheck::runReadableAndQuestions()
{
    m_server.setPage("/ask", "<b>42</b><i>n</i>");
    // The parameter with ask set to True is the question; it is answered with the element's own
    // text and sent as the query q.
    const QString sFile = writeRunPlugin(
        QStringLiteral("ask.kst"), QStringLiteral("/ask"),
        QStringLiteral("<parameter type=\"get\" name=\"q\" ask=\"True\" description=\"Q?\">apples</parameter>"));
    // Cleared so that last() is the request made by this run and not one left by an earlier slot.
    m_server.clearRequests();
    const Result result = runCheck({QStringLiteral("run"), sFile});
    QVERIFY2(result.iExitCode == 1, result.Describe().constData());
    // Without --json, the output is the title, then each row indented by two spaces as label and
    // value.
    QCOMPARE(result.out, QByteArray("Shop - Price\n  Price: 42\n  Note: n\n"));
    // The question was answered with its proposed answer.
    QCOMPARE(m_server.requests().last().query, QByteArray("q=apples"));
}

void tst_kestroCheck::runNoSaveAndInvalid()
{
    m_server.setPage("/ns", "<b>1</b><i>n</i>");
    const QString sFile = writeRunPlugin(QStringLiteral("ns.kst"), QStringLiteral("/ns"));
    // Encoded first, so that the bytes kept in before are already armoured; a saving run would
    // then have only the remembered values to change.
    QCOMPARE(runCheck({QStringLiteral("encode"), sFile}).iExitCode, 0);
    const QByteArray before = TestSupport::ReadBytes(sFile);
    const Result first = runCheck({QStringLiteral("run"), QStringLiteral("--no-save"), sFile});
    QVERIFY2(first.iExitCode == 1, first.Describe().constData());
    // --no-save still runs and alerts, but the file keeps every byte.
    QCOMPARE(TestSupport::ReadBytes(sFile), before);

    const QString sBad = m_dir.filePath(QStringLiteral("bad-run.kst"));
    TestSupport::WriteBytes(sBad, "nothing");
    const Result mixed =
        runCheck({QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--no-save"), sBad, sFile});
    // The invalid file still gets an "invalid" line in its place, and the valid one runs and
    // alerts. Exit code 2 takes precedence over the 1 for an alert.
    QCOMPARE(mixed.iExitCode, 2);
    const QList<QByteArray> lines = mixed.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(jsonLine(lines[0])[QStringLiteral("outcome")].toString(), QStringLiteral("invalid"));
    QCOMPARE(jsonLine(lines[1])[QStringLiteral("outcome")].toString(), QStringLiteral("popup"));
    QVERIFY(mixed.err.contains("not a plugin"));
    // A repeat count of 0 is rejected as a usage error before any file is run.
    QCOMPARE(runCheck({QStringLiteral("run"), QStringLiteral("--repeat"), QStringLiteral("0"), sFile}).iExitCode, 64);
}

void tst_kestroCheck::runNoSaveLeavesAPlainPluginAsItWas_data()
{
    QTest::addColumn<bool>("bNoSave");
    QTest::addColumn<bool>("bQuestion"); // the plugin asks a question first
    // A run that may save keeps the file: a plain one is armoured, as the program's library does.
    QTest::newRow("--no-save") << true << false;
    QTest::newRow("--no-save, a question answered") << true << true;
    QTest::newRow("saving") << false << false;
    QTest::newRow("saving, a question answered") << false << true;
}

void tst_kestroCheck::runNoSaveLeavesAPlainPluginAsItWas()
{
    QFETCH(bool, bNoSave);
    QFETCH(bool, bQuestion);
    m_server.setPage("/plain", "<b>1</b><i>n</i>");
    // The question row adds a parameter the run must answer. With --no-save, even that answer must
    // not reach the file.
    const QString sFile = writeRunPlugin(
        QStringLiteral("plain-run.kst"), QStringLiteral("/plain"),
        bQuestion
            ? QStringLiteral("<parameter type=\"get\" name=\"q\" ask=\"True\" description=\"Q?\">pears</parameter>")
            : QString());
    const QByteArray before = TestSupport::ReadBytes(sFile);
    const Result result = bNoSave ? runCheck({QStringLiteral("run"), QStringLiteral("--no-save"), sFile})
                                  : runCheck({QStringLiteral("run"), sFile});
    QVERIFY2(result.iExitCode == 1, result.Describe().constData());
    if (bNoSave)
        QCOMPARE(TestSupport::ReadBytes(sFile), before);
    else
        QVERIFY(TestSupport::ReadBytes(sFile).startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));
}

void tst_kestroCheck::rememberedValuesOutsideWindows1252AlertOnce()
{
    // A Japanese page watched by a plugin with a Cyrillic vendor: the value remembered in the file
    // by the first process is the value the second sees, so only the first alerts.
    const QString sValue = QStringLiteral("\u6771\u4EAC \u6674\u308C \U0001F324");
    const QString sVendor = QStringLiteral("\u041F\u043E\u0433\u043E\u0434\u0430");
    m_server.setPage(
        "/tenki",
        (QStringLiteral("<html><body><b>") + sValue + QStringLiteral("</b><i>\u65E5\u672C</i></body></html>")).toUtf8(),
        "text/html; charset=utf-8");
    const QString sFile = writeRunPlugin(QStringLiteral("tenki.kst"), QStringLiteral("/tenki"));
    QByteArray plain = TestSupport::ReadBytes(sFile);
    // writeRunPlugin always writes the vendor Shop, so the raw bytes are edited afterwards and
    // written back.
    plain.replace("<vendor>Shop</vendor>", QByteArray("<vendor>" + sVendor.toUtf8() + "</vendor>"));
    TestSupport::WriteBytes(sFile, plain);

    const Result first = runCheck({QStringLiteral("run"), QStringLiteral("--json"), sFile});
    QVERIFY2(first.iExitCode == 1, first.Describe().constData());
    const QJsonObject alert = jsonLine(first.out.trimmed());
    QCOMPARE(alert[QStringLiteral("title")].toString(), sVendor + QStringLiteral(" - Price"));
    // The first run must show the value unchanged, character for character.
    QCOMPARE(alert[QStringLiteral("rows")].toArray()[0][QStringLiteral("value")].toString(), sValue);

    const Result second = runCheck({QStringLiteral("run"), QStringLiteral("--json"), sFile});
    // Exit code 0 with outcome none means the stored value compared equal to the page's text. Any
    // loss of characters on saving would make this run alert again.
    QCOMPARE(second.iExitCode, 0);
    const QJsonObject none = jsonLine(second.out.trimmed());
    QCOMPARE(none[QStringLiteral("outcome")].toString(), QStringLiteral("none"));
    QCOMPARE(none[QStringLiteral("title")].toString(), sVendor + QStringLiteral(" - Price"));

    const Result decoded = runCheck({QStringLiteral("decode"), sFile});
    QCOMPARE(decoded.iExitCode, 0);
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, QString::fromUtf8(decoded.out)));
    // Decoding the file shows the value stored under data/previousValue.
    QCOMPARE(modXMLUtilities::GetXMLValue(document, QStringLiteral("//kestro/plugin/data/previousValue")), sValue);
}

void tst_kestroCheck::runSeveralFilesPrintsInFileOrder()
{
    // The pages are fetched together and come in any order: the first is slow, one host refuses
    // the connection (a timed-out fetch, shown with the plugin's time-out row), one file is no plugin.
    TestSupport::LocalHttpServer::Response slow;
    slow.body = "<b>slow</b><i>s</i>";
    // The first page is delayed 300 ms, so the faster pages arrive before it.
    slow.iDelayMs = 300;
    m_server.setResponse("/order-slow", slow);
    m_server.setPage("/order-fast", "<b>fast</b><i>f</i>");
    m_server.setPage("/order-last", "<b>last</b><i>l</i>");
    const QString sSlow = writeRunPlugin(QStringLiteral("order-slow.kst"), QStringLiteral("/order-slow"));
    const QString sFast = writeRunPlugin(QStringLiteral("order-fast.kst"), QStringLiteral("/order-fast"));
    const QString sBad = m_dir.filePath(QStringLiteral("order-bad.kst"));
    TestSupport::WriteBytes(sBad, "nothing");
    const QString sDead = writeRunPlugin(QStringLiteral("order-dead.kst"), QStringLiteral("/order-dead"));
    QByteArray dead = TestSupport::ReadBytes(sDead);
    dead.replace(m_server.url(QStringLiteral("/order-dead")).toUtf8(),
                 QByteArray("http://127.0.0.1:" + QByteArray::number(TestSupport::ClosedPort()) + "/order-dead"));
    // alertTimeout makes the failed fetch a popup whose first row value is Down.
    dead.replace("</plugin>", "<alertTimeout display=\"Down\"/></plugin>");
    TestSupport::WriteBytes(sDead, dead);
    const QString sLast = writeRunPlugin(QStringLiteral("order-last.kst"), QStringLiteral("/order-last"));

    const QStringList files = {sSlow, sFast, sBad, sDead, sLast};
    const Result result =
        runCheck(QStringList{QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--no-save"),
                             QStringLiteral("--data-dir"), m_dir.path()} +
                 files);
    const QByteArray printed = result.Describe();
    // The invalid file makes the exit code 2, although every other file alerted.
    QVERIFY2(result.iExitCode == 2, printed.constData());
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QVERIFY2(lines.size() == files.size(), printed.constData());
    // The expected first row value for each file, in argument order; the entry for the invalid
    // file is never read.
    const QStringList firstValues = {QStringLiteral("slow"), QStringLiteral("fast"), QString(), QStringLiteral("Down"),
                                     QStringLiteral("last")};
    // Lines must follow the order of the arguments, not the order in which the pages arrived.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QJsonObject line = jsonLine(lines[i]);
        QCOMPARE(line[QStringLiteral("file")].toString(), files[i]);
        if (files[i] == sBad) {
            QCOMPARE(line[QStringLiteral("outcome")].toString(), QStringLiteral("invalid"));
            continue;
        }
        QCOMPARE(line[QStringLiteral("outcome")].toString(), QStringLiteral("popup"));
        QCOMPARE(line[QStringLiteral("rows")].toArray()[0][QStringLiteral("value")].toString(), firstValues[i]);
    }
    // Each page was asked for once.
    for (const QByteArray& path : {QByteArray("/order-slow"), QByteArray("/order-fast"), QByteArray("/order-last")}) {
        int iCount = 0;
        for (const TestSupport::LocalHttpServer::Request& request : m_server.requests())
            iCount += request.path == path ? 1 : 0;
        QCOMPARE(iCount, 1);
    }
}

// A file named twice (once through another path) runs the second time from what the first run
// saved, as two runs one after the other would: the unchanged price shows nothing the second time.
void tst_kestroCheck::runSameFileTwiceStartsFromTheFirstRun()
{
    m_server.setPage("/twice", "<b>12</b><i>n</i>");
    const QString sFile = writeRunPlugin(QStringLiteral("twice.kst"), QStringLiteral("/twice"));
    // The dot segment makes a different path string for the same file, so the file appears under
    // two names.
    const QString sAgain = m_dir.path() + QStringLiteral("/./twice.kst");
    const Result result = runCheck(
        {QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--data-dir"), m_dir.path(), sFile, sAgain});
    const QByteArray printed = result.out + result.err;
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    // Both names run, and each gets its own line.
    QVERIFY2(lines.size() == 2, printed.constData());
    QCOMPARE(jsonLine(lines[0])[QStringLiteral("outcome")].toString(), QStringLiteral("popup"));
    // The second run starts from what the first one saved, sees the same price and shows nothing.
    QCOMPARE(jsonLine(lines[1])[QStringLiteral("outcome")].toString(), QStringLiteral("none"));
}

void tst_kestroCheck::runMoreFilesThanFetchedAhead_data()
{
    QTest::addColumn<bool>("bNoSave");
    QTest::addColumn<int>("iFirstDelayMs");

    // The pages are fetched ahead by the run queue within the connection limits, more files than
    // connections; a first page that keeps its run waiting does not keep the others from being
    // fetched meanwhile.
    QTest::newRow("no save") << true << 0;
    QTest::newRow("saving") << false << 0;
    // Only the first page is delayed by 1.5 seconds, while the other 59 are served at once.
    QTest::newRow("no save, the first page slow") << true << 1500;
}

void tst_kestroCheck::runMoreFilesThanFetchedAhead()
{
    QFETCH(bool, bNoSave);
    QFETCH(int, iFirstDelayMs);

    // The data tag with spaces turned into hyphens, for example "no save" becomes "no-save". Rows
    // then use separate pages on m_server and separate files in m_dir.
    const QString sRow = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    // Sixty files, more than the connections the fetch ahead may open at once.
    constexpr int kFiles = 60;
    QStringList files;
    for (int i = 1; i <= kFiles; ++i) {
        const QString sPath = QStringLiteral("/many-%1-%2").arg(sRow).arg(i);
        TestSupport::LocalHttpServer::Response page;
        page.body = "<b>" + QByteArray::number(i) + "</b><i>n</i>";
        // Page i returns i as its price, so each line can be matched to its file.
        page.iDelayMs = i == 1 ? iFirstDelayMs : 0;
        m_server.setResponse(sPath.toUtf8(), page);
        files.append(writeRunPlugin(QStringLiteral("many-%1-%2.kst").arg(sRow).arg(i), sPath));
    }

    QStringList arguments{QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--data-dir"), m_dir.path()};
    if (bNoSave)
        arguments.append(QStringLiteral("--no-save"));
    const Result result = runCheck(arguments + files);
    const QByteArray printed = result.Describe();
    QVERIFY2(result.iExitCode == 1, printed.constData());
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QVERIFY2(lines.size() == kFiles, printed.constData());
    for (int i = 0; i < kFiles; ++i) {
        const QJsonObject line = jsonLine(lines[i]);
        QCOMPARE(line[QStringLiteral("file")].toString(), files[i]);
        QCOMPARE(line[QStringLiteral("outcome")].toString(), QStringLiteral("popup"));
        // The line index starts at 0 and the pages are numbered from 1, so line i must show i + 1.
        QCOMPARE(line[QStringLiteral("rows")].toArray()[0][QStringLiteral("value")].toString(), QString::number(i + 1));
    }
    // Each page was asked for once.
    const QByteArray prefix = QByteArray("/many-") + sRow.toUtf8() + '-';
    QHash<QByteArray, int> asked;
    for (const TestSupport::LocalHttpServer::Request& request : m_server.requests()) {
        if (request.path.startsWith(prefix))
            ++asked[request.path];
    }
    // Sixty distinct paths, each asked for once, means every page was fetched and none twice.
    QCOMPARE(asked.size(), kFiles);
    for (const int iCount : std::as_const(asked))
        QCOMPARE(iCount, 1);
}

void tst_kestroCheck::failedSavesEndWithTheirOwnExitCode_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("fullDisk"); // a real full file system, else a file size limit
    QTest::newRow("run, full disk") << QStringLiteral("run") << true;
    QTest::newRow("run, size limit") << QStringLiteral("run") << false;
    QTest::newRow("encode, full disk") << QStringLiteral("encode") << true;
    QTest::newRow("encode, size limit") << QStringLiteral("encode") << false;
}

// A save that fails leaves the plugin byte for byte as it was, names the file on the error output and
// ends with exit code 3, even when the run alerted.
void tst_kestroCheck::failedSavesEndWithTheirOwnExitCode()
{
    QFETCH(QString, command);
    QFETCH(bool, fullDisk);
    // Created for every row; only the full-disk rows use it.
    TestSupport::FullDisk disk;
    if (fullDisk)
        KESTRO_REQUIRE_FULL_DISK(disk);
    m_server.setPage("/full", "<b>7</b><i>n</i>");
    const QString sWritten = writeRunPlugin(QStringLiteral("full-%1.xml").arg(command), QStringLiteral("/full"));
    QString sFile = sWritten;
    if (fullDisk) {
        // The plugin is copied onto the small file system before it is filled. The file exists in
        // full, and only rewriting it runs out of space.
        sFile = disk.FilePath(QStringLiteral("watch.xml"));
        QVERIFY(QFile::copy(sWritten, sFile));
        disk.Fill();
    }
    // Read after the fill, so the comparison below covers exactly what was on disk before the run.
    const QByteArray before = TestSupport::ReadBytes(sFile);
    const QStringList arguments = command == QLatin1StringView("run")
                                      ? QStringList{command, QStringLiteral("--data-dir"), m_dir.path(), sFile}
                                      : QStringList{command, sFile};
    // The size-limit rows run limitFileSize in the child; the full-disk rows pass an empty
    // function and need no setup.
    const Result result = runCheck(arguments, fullDisk ? std::function<void()>() : limitFileSize);
    // Exit code 3 wins even over the 1 for an alert, because the run did alert.
    QVERIFY2(result.iExitCode == 3, result.Describe().constData());
    // The message names the file exactly as it was given, followed by the reason.
    QVERIFY2(result.err.contains(QByteArray("kestro-check: could not save " + sFile.toUtf8() + ": ")),
             result.err.constData());
    QCOMPARE(TestSupport::ReadBytes(sFile), before);
    if (command == QLatin1StringView("run"))
        QCOMPARE(result.out, QByteArray("Shop - Price\n  Price: 7\n  Note: n\n"));
}

// A watched logo named /proc/self/fd/0 while the input is an open pipe nobody writes to: the run is not
// held by it, and alerts on its value.
void tst_kestroCheck::aLogoOnTheOpenInputIsNotWaitedFor()
{
    m_server.setPage("/stdin-logo", "<b>9</b><i>n</i>");
    const QString sFile = writeRunPlugin(QStringLiteral("stdin-logo.kst"), QStringLiteral("/stdin-logo"));
    QByteArray plugin = TestSupport::ReadBytes(sFile);
    // /proc/self/fd/0 is the reading process's own standard input.
    plugin.replace("</plugin>", "<logo src=\"/proc/self/fd/0\"><alertChange/></logo></plugin>");
    TestSupport::WriteBytes(sFile, plugin);
    // The process's input is a pipe the test keeps open and never writes to.
    const Result result = runCheck({QStringLiteral("run"), QStringLiteral("--no-save"), sFile});
    // The run ends and alerts on the price instead of waiting on the pipe for the logo.
    QVERIFY2(result.iExitCode == 1, result.Describe().constData());
    QCOMPARE(result.out, QByteArray("Shop - Price\n  Price: 9\n  Note: n\n"));
}

KESTRO_TEST_MAIN(tst_kestroCheck)
#include "tst_kestroCheck.moc"
