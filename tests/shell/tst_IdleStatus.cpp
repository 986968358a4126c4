#include "IdleStatus.h"

#include "FakeIdleSource.h"
#include "TestSupport.h"
#include "modDebug.h"

#include <QStandardPaths>
#include <QtTest>

Q_DECLARE_METATYPE(IdleStatus::Transition)

namespace {

// The main window's status and the idle monitor's flag, and how often the status was set.
class FakeHost final : public IdleStatus::IIdleStatusHost
{
public:
    bool GetMyStatus() const override { return bHere; }
    void SetMyStatus(bool bNewHere) override
    {
        bHere = bNewHere;
        ++iStatusSet;
    }
    bool IsSetAsAwayByIdleMonitor() const override { return bSetAsAway; }
    void SetSetAsAwayByIdleMonitor(bool bSet) override { bSetAsAway = bSet; }

    bool bHere = true;
    bool bSetAsAway = false;
    int iStatusSet = 0;
};

} // namespace

class tst_IdleStatus : public QObject
{
    Q_OBJECT

private slots:
    void init() { modDebug::ClearLog(); }
    void oneTick_data();
    void oneTick();
    void userAwayOutlastsIdleness();
    void logLines();
};

void tst_IdleStatus::oneTick_data()
{
    using IdleStatus::Transition;
    QTest::addColumn<qint32>("lThreshold");
    QTest::addColumn<bool>("bUserIdle");
    QTest::addColumn<bool>("bHere");
    QTest::addColumn<bool>("bSetAsAway");
    QTest::addColumn<bool>("bHereAfter");
    QTest::addColumn<bool>("bSetAsAwayAfter");
    QTest::addColumn<Transition>("transition");

    QTest::newRow("idle while Here: Away") << 1800 << true << true << false << false << true << Transition::SetAway;
    QTest::newRow("still idle: stays Away") << 1800 << true << false << true << false << true << Transition::None;
    QTest::newRow("back: Here again") << 1800 << false << false << true << true << false << Transition::SetHere;
    QTest::newRow("not idle, Here: nothing") << 1800 << false << true << false << true << false << Transition::None;

    // An Away the user chose is never undone.
    QTest::newRow("idle, user's Away: left") << 1800 << true << false << false << false << false << Transition::None;
    QTest::newRow("back, user's Away: left") << 1800 << false << false << false << false << false << Transition::None;

    // The user chose Here while the monitor held Away.
    QTest::newRow("user's Here, idle: Away again")
        << 1800 << true << true << true << false << true << Transition::SetAway;
    QTest::newRow("user's Here, back: flag cleared")
        << 1800 << false << true << true << true << false << Transition::SetHere;

    // The monitor off (0, or negative as the settings may hold): it moves nothing to Away, and gives
    // back an Away it set before it was switched off.
    QTest::newRow("off: idle changes nothing") << 0 << true << true << false << true << false << Transition::None;
    QTest::newRow("negative: off") << -5 << true << true << false << true << false << Transition::None;
    QTest::newRow("off while holding Away: Here") << 0 << true << false << true << true << false << Transition::SetHere;
    QTest::newRow("off, user's Away: left") << 0 << false << false << false << false << false << Transition::None;
}

void tst_IdleStatus::oneTick()
{
    QFETCH(qint32, lThreshold);
    QFETCH(bool, bUserIdle);
    QFETCH(bool, bHere);
    QFETCH(bool, bSetAsAway);
    QFETCH(bool, bHereAfter);
    QFETCH(bool, bSetAsAwayAfter);
    QFETCH(IdleStatus::Transition, transition);

    FakeHost host;
    host.bHere = bHere;
    host.bSetAsAway = bSetAsAway;
    QCOMPARE(IdleStatus::ApplyIdleMonitor(host, lThreshold, bUserIdle), transition);
    QCOMPARE(host.bHere, bHereAfter);
    QCOMPARE(host.bSetAsAway, bSetAsAwayAfter);
    // The status is set only when it changes.
    QCOMPARE(host.iStatusSet, transition == IdleStatus::Transition::None ? 0 : 1);
}

void tst_IdleStatus::userAwayOutlastsIdleness()
{
    // Ticks over the idle monitor itself: idle, back, then the user chooses Away, goes idle and comes
    // back again.
    FakeIdleSource source;
    modIdle::SetIdleThreshold(60);
    FakeHost host;
    const auto tick = [&] {
        return IdleStatus::ApplyIdleMonitor(host, modIdle::GetIdleThreshold(), modIdle::IsUserIdle());
    };
    using IdleStatus::Transition;

    source.Set(1000, 1000 + 61000);
    QCOMPARE(tick(), Transition::SetAway);
    QVERIFY(!host.bHere);
    source.Set(70000, 70000 + 15000);
    QCOMPARE(tick(), Transition::SetHere);
    QVERIFY(host.bHere);

    host.SetMyStatus(false); // the user's choice
    source.Set(90000, 90000 + 3600000);
    QCOMPARE(tick(), Transition::None);
    source.Set(4000000, 4000000 + 1000);
    QCOMPARE(tick(), Transition::None);
    QVERIFY(!host.bHere);
    QVERIFY(!host.bSetAsAway);
    modIdle::SetIdleThreshold(0);
}

void tst_IdleStatus::logLines()
{
    if constexpr (!modDebug::bDiagnostics)
        QSKIP("the debug log is compiled in only with the diagnostics switch on");
    FakeHost host;
    IdleStatus::ApplyIdleMonitor(host, 60, true);
    host.SetMyStatus(true); // the user's Here while the monitor holds Away
    IdleStatus::ApplyIdleMonitor(host, 60, true);
    IdleStatus::ApplyIdleMonitor(host, 60, false);
    const QStringList lines = modDebug::LogLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QStringLiteral(": Entering idle mode")));
    QVERIFY(lines[1].endsWith(QStringLiteral(": Coming out of idle mode")));
}

KESTRO_TEST_MAIN(tst_IdleStatus)
#include "tst_IdleStatus.moc"
