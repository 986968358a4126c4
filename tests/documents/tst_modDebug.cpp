/*
 * Checks the in-memory log in modDebug. AppendLine stamps each line with the current time and
 * hands it to an installed sink. WriteDebugLog writes only when the bDiagnostics build switch is
 * on. Nothing is written while ProgramState reports the program as exiting. The init slot clears
 * the log before each test, so every count starts at zero.
 */
#include "modDebug.h"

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
};

void tst_modDebug::appendLineAddsTimeAndReachesTheSink()
{
    QStringList seen;
    SetLogSink([&](const QString& sLine) { seen.append(sLine); });
    AppendLine(QStringLiteral("SaveXML: Saved x.kst"));
    // The sink captures the local list by reference, so it is removed before the function can
    // return.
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
    // The flag is reset before asserting, so a failing check does not leave later tests believing
    // the program is exiting.
    ProgramState::SetExiting(false);
    QVERIFY(LogLines().isEmpty());
}

KESTRO_TEST_MAIN(tst_modDebug)
#include "tst_modDebug.moc"
