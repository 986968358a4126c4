#include "modDebug.h"

#include "CrOps.h"
#include "TestSupport.h"

#include <QtTest>

using namespace modDebug;

class tst_modDebug : public QObject
{
    Q_OBJECT

private slots:
    void init() { ClearLog(); }
    void appendLineAddsTimeAndReachesTheSink();
    void writeDebugLogFollowsTheBuildSwitch();
    void nothingIsWrittenWhileExiting();
    void redactSecrets_data();
    void redactSecrets();
    void armouredTextIsHidden();
};

void tst_modDebug::appendLineAddsTimeAndReachesTheSink()
{
    QStringList seen;
    SetLogSink([&](const QString& sLine) { seen.append(sLine); });
    AppendLine(QStringLiteral("SaveXML: Saved x.kst"));
    SetLogSink({});
    QCOMPARE(LogLines().size(), 1);
    QCOMPARE(seen, LogLines());
    QVERIFY(LogLines().first().endsWith(QStringLiteral(": SaveXML: Saved x.kst")));
    QVERIFY(LogLines().first().contains(QTime::currentTime().toString(QStringLiteral("HH:"))));
}

void tst_modDebug::writeDebugLogFollowsTheBuildSwitch()
{
    WriteDebugLog(QStringLiteral("CRC32 1234"));
    QCOMPARE(LogLines().size(), bDiagnostics ? 1 : 0);
}

void tst_modDebug::nothingIsWrittenWhileExiting()
{
    ProgramState::SetExiting(true);
    WriteDebugLog(QStringLiteral("late line"));
    ProgramState::SetExiting(false);
    QVERIFY(LogLines().isEmpty());
}

void tst_modDebug::redactSecrets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("user name and password elements")
        << "<url address=\"a\"><username ask=\"False\">joe</username><password><![CDATA[s3cr]]>et]]></password></url>"
        << "<url address=\"a\"><username ask=\"False\">***</username><password>***</password></url>";
    QTest::newRow("password parameter") << "<parameter type=\"post\" name=\"pin\" password=\" True \">1234</parameter>"
                                           "<parameter name=\"q\">open</parameter>"
                                        << "<parameter type=\"post\" name=\"pin\" password=\" True \">***</parameter>"
                                           "<parameter name=\"q\">open</parameter>";
    QTest::newRow("user info in a URL") << "Fetching https://joe:pw@example.test/x?a=1 now"
                                        << "Fetching https://***@example.test/x?a=1 now";
    QTest::newRow("empty elements stay") << "<username/><password></password>"
                                         << "<username/><password>***</password>";
    QTest::newRow("plain text stays") << "LoadXMLFromFile: Load1 True"
                                      << "LoadXMLFromFile: Load1 True";
}

void tst_modDebug::redactSecrets()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RedactSecrets(text), expected);
}

void tst_modDebug::armouredTextIsHidden()
{
    // The armour is reversible, so armoured text is replaced by its length.
    const QString sArmoured =
        ArmourText(QStringLiteral("<kestro><plugin><password>pw</password></plugin></kestro>"), false);
    const QString sRedacted =
        RedactSecrets(QStringLiteral("LoadXMLFromFile: Data ") + sArmoured + QStringLiteral("\r\n"));
    QCOMPARE(sRedacted, QStringLiteral("LoadXMLFromFile: Data [armoured plugin text, ") +
                            QString::number(sArmoured.size()) + QStringLiteral(" characters]\r\n"));
    const QString sCut = sArmoured.left(40);
    QVERIFY(!RedactSecrets(sCut).contains(sCut.mid(35)));
}

KESTRO_TEST_MAIN(tst_modDebug)
#include "tst_modDebug.moc"
