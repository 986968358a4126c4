#include "Platform.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

class tst_Platform : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Platform::SetStartWithSystem(QString(), false); }
    void startWithSystem();
    void lastInputWithoutDisplay();
    void tickCountInMilliseconds();
};

void tst_Platform::startWithSystem()
{
    const QString sExecutable = QStringLiteral("/opt/My \"Apps\"/100% $HOME/kestro");
    QVERIFY(!Platform::IsStartWithSystem(sExecutable));
    QVERIFY(Platform::SetStartWithSystem(sExecutable, true));
    QVERIFY(Platform::IsStartWithSystem(sExecutable));

    const QString sEntry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/autostart/kestro.desktop");
    const QByteArray entry = TestSupport::ReadBytes(sEntry);
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY2(entry.contains("\nExec=\"/opt/My \\\"Apps\\\"/100%% \\$HOME/kestro\"\n"), entry.constData());

    // Any entry counts, whatever it holds.
    TestSupport::WriteBytes(sEntry, "something else");
    QVERIFY(Platform::IsStartWithSystem(sExecutable));

    QVERIFY(Platform::SetStartWithSystem(sExecutable, false));
    QVERIFY(!Platform::IsStartWithSystem(sExecutable));
    QVERIFY(Platform::SetStartWithSystem(sExecutable, false));
}

void tst_Platform::lastInputWithoutDisplay()
{
    // No X11 display to ask (the offscreen platform, as on Wayland without XWayland): unknown, so
    // the user never counts as idle.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QCOMPARE(Platform::LastInputTime(), -1);
    QCOMPARE(Platform::LastInputTime(), -1);
}

void tst_Platform::tickCountInMilliseconds()
{
    // The tick count advances with the clock, in milliseconds (modulo 2^32).
    QElapsedTimer clock;
    clock.start();
    const quint32 lStart = Platform::TickCount();
    QThread::msleep(50);
    const quint32 lElapsed = Platform::TickCount() - lStart;
    const qint64 llMeasured = clock.elapsed();
    QVERIFY2(lElapsed + 1 >= 50, qPrintable(QString::number(lElapsed)));
    // However slow the machine, the tick count does not run ahead of the clock.
    QVERIFY2(lElapsed <= llMeasured + 1, qPrintable(QString::number(lElapsed)));
}

KESTRO_GUI_TEST_MAIN(tst_Platform)
#include "tst_Platform.moc"
