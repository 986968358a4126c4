/*
 * Checks modIdle's idle detection against a fake idle source. Each row of idleTime sets a
 * threshold, a last input tick and a current tick, then checks the threshold read back, the idle
 * seconds and whether the user counts as idle. Other tests check that the threshold follows a
 * Settings object and that a platform without a display never reports the user idle. cleanup puts
 * the threshold back to 0 after every test so that no threshold leaks into the next.
 */
#include "modIdle.h"

#include "FakeIdleSource.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class tst_modIdle : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function, so a threshold set by one test, or by one data row, never
    // reaches the next.
    void cleanup() { modIdle::SetIdleThreshold(0); }
    void idleTime_data();
    void idleTime();
    void thresholdFromSettings();
    void platformWithoutDisplay();
};

void tst_modIdle::idleTime_data()
{
    QTest::addColumn<qint32>("lThreshold");
    QTest::addColumn<qint64>("llLastInput");
    QTest::addColumn<quint32>("lNow");
    QTest::addColumn<qint32>("lIdleSeconds");
    QTest::addColumn<bool>("bIdle");

    QTest::newRow("1800 s of 1800: not idle") << 1800 << 5000LL << 5000U + 1800000U << 1800 << false;
    // 1800001 ms still rounds to 1800 s, yet the user counts as idle: the idle flag follows the
    // milliseconds past the threshold, not the rounded seconds.
    QTest::newRow("a millisecond more: idle") << 1800 << 5000LL << 5000U + 1800001U << 1800 << true;
    QTest::newRow("1801 s of 1800: idle") << 1800 << 5000LL << 5000U + 1801000U << 1801 << true;
    QTest::newRow("just touched") << 1800 << 5000LL << 5000U << 0 << false;
    // A threshold of 0 turns detection off, so even 4000000 s without input is not idle.
    QTest::newRow("threshold 0: never idle") << 0 << 0LL << 4000000000U << 4000000 << false;
    QTest::newRow("negative threshold: off") << -5 << 1000LL << 11000U << 10 << false;

    // The tick count wraps after 2^32 ms: a last input just before and a test just after.
    QTest::newRow("wrap: 512 ms") << 1 << 0xFFFFFF00LL << 0x100U << 1 << false;
    // Elapsed time is taken modulo 2^32. That gives 0x1000 ms before the wrap plus 10000 ms after
    // it, 14096 ms in all, which is 14 s and past the threshold of 10.
    QTest::newRow("wrap: idle past the threshold") << 10 << 0xFFFFF000LL << 10000U << 14 << true;
    QTest::newRow("last input at the last tick before the wrap") << 1 << 0xFFFFFFFFLL << 1U << 0 << false;
    // Now being one tick behind the last input reads as the longest span, 2^32 - 1 ms, which is
    // 4294967 s.
    QTest::newRow("longest idle time") << 1 << 1LL << 0U << 4294967 << true;

    // Halves to the even second.
    QTest::newRow("0.5 s: 0") << 1 << 0LL << 500U << 0 << false;
    // 1500 ms rounds up to 2, and the next row shows 2500 ms rounding down to 2: halves go to the
    // even second.
    QTest::newRow("1.5 s: 2") << 1 << 0LL << 1500U << 2 << true;
    QTest::newRow("2.5 s: 2") << 1 << 0LL << 2500U << 2 << true;
    QTest::newRow("2.501 s: 3") << 1 << 0LL << 2501U << 3 << true;
    QTest::newRow("3.499 s: 3") << 1 << 0LL << 3499U << 3 << true;
    QTest::newRow("1800.5 s: 1800, idle") << 1800 << 0LL << 1800500U << 1800 << true;

    // The platform cannot tell: never idle, whatever the threshold.
    QTest::newRow("no last input") << 1 << -1LL << 900000U << -1 << false;
    // With no last input the idle seconds read -1, so even a tick count far past the threshold
    // does not make the user idle.
    QTest::newRow("no last input, 1800") << 1800 << -1LL << 4000000000U << -1 << false;
}

void tst_modIdle::idleTime()
{
    QFETCH(qint32, lThreshold);
    QFETCH(qint64, llLastInput);
    QFETCH(quint32, lNow);
    QFETCH(qint32, lIdleSeconds);
    QFETCH(bool, bIdle);

    FakeIdleSource source;
    source.Set(llLastInput, lNow);
    modIdle::SetIdleThreshold(lThreshold);
    // A negative threshold reads back as 0, which is what the clamp here expects.
    QCOMPARE(modIdle::GetIdleThreshold(), std::max(0, lThreshold));
    QCOMPARE(modIdle::GetLastInputTime(), llLastInput);
    QCOMPARE(modIdle::GetIdleSeconds(), lIdleSeconds);
    QCOMPARE(modIdle::IsUserIdle(), bIdle);
}

void tst_modIdle::thresholdFromSettings()
{
    QTemporaryDir dir;
    Settings settings(Platform::SettingsLocation{dir.filePath(QStringLiteral("Kestro.conf")), QSettings::IniFormat});
    modIdle::FollowSettings(settings);
    settings.SetValue(Setting::IdleSeconds, 300);
    QCOMPARE(modIdle::GetIdleThreshold(), 300);
    settings.SetValue(Setting::IdleSeconds, -60);
    QCOMPARE(modIdle::GetIdleThreshold(), 0);
    // Loaded: the first start's default.
    settings.Load();
    // The temporary folder is new, so loading finds no saved value and the threshold goes back to
    // the default of 1800.
    QCOMPARE(modIdle::GetIdleThreshold(), 1800);
}

void tst_modIdle::platformWithoutDisplay()
{
    // The offscreen platform has no display to ask: the user never counts as idle.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    modIdle::SetIdleThreshold(1);
    QCOMPARE(modIdle::GetLastInputTime(), -1);
    QCOMPARE(modIdle::GetIdleSeconds(), -1);
    QVERIFY(!modIdle::IsUserIdle());
}

KESTRO_GUI_TEST_MAIN(tst_modIdle)
#include "tst_modIdle.moc"
