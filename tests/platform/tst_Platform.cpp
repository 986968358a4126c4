/*
 * Tests the Platform services the program uses on the system: the start-with-system entry, the
 * last input time and tick count behind idle detection, termination signals, the choice between
 * X11 and Wayland, and the private folder check. Most cases call Platform directly under the
 * offscreen platform. lastInputOnX11Display starts an Xvfb server of its own and runs the probe
 * program named by KESTRO_IDLE_PROBE against it, reading its one-line answer. cleanup runs after
 * each test function and turns start-with-system off, so no autostart entry outlives a case.
 */
#include "Platform.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <optional>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_Platform : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls cleanup after every test function, even a failed one, so a failed
    // startWithSystem still has its entry turned off.
    void cleanup() { Platform::SetStartWithSystem(QString(), false); }
    void startWithSystem();
    void isWindowsMatchesTheSystem();
    void lastInputWithoutDisplay();
    void tickCountInMilliseconds();
    void terminationRequests();
    void lastInputOnX11Display_data();
    void lastInputOnX11Display();
    void preferX11_data();
    void preferX11();
    void privateFolder_data();
    void privateFolder();
};

void tst_Platform::preferX11_data()
{
    // The environment as a session gives it: empty values are variables that are not set.
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Wayland with XWayland")
        << QByteArray() << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("xcb");
    QTest::newRow("Wayland display only named")
        << QByteArray() << QByteArray() << QByteArray("wayland-0") << QByteArray(":1") << QByteArray("xcb");
    QTest::newRow("Wayland without XWayland")
        << QByteArray() << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray() << QByteArray();
    QTest::newRow("X11 session") << QByteArray() << QByteArray("x11") << QByteArray() << QByteArray(":0")
                                 << QByteArray();
    // A platform the user has set is kept as it is.
    QTest::newRow("the user's choice") << QByteArray("wayland") << QByteArray("wayland") << QByteArray("wayland-0")
                                       << QByteArray(":0") << QByteArray("wayland");
}

void tst_Platform::preferX11()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, expected);
    const char* const names[] = {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY"};
    const QByteArray values[] = {platform, sessionType, waylandDisplay, display};
    QList<std::optional<QByteArray>> saved;
    // Each variable's earlier state is kept, with nullopt for "not set", since an empty value and
    // an unset variable differ; an empty test value unsets the variable.
    for (int i = 0; i < 4; ++i) {
        saved.append(qEnvironmentVariableIsSet(names[i]) ? std::optional(qgetenv(names[i])) : std::nullopt);
        if (values[i].isEmpty())
            qunsetenv(names[i]);
        else
            qputenv(names[i], values[i]);
    }
    Platform::PreferX11();
    // Read before the environment is put back, which would overwrite what PreferX11 chose.
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    // Restored before QCOMPARE, which returns on failure and would otherwise leave the changed
    // variables for later cases.
    for (int i = 0; i < 4; ++i) {
        if (saved[i])
            qputenv(names[i], *saved[i]);
        else
            qunsetenv(names[i]);
    }
    QCOMPARE(chosen, expected);
}

void tst_Platform::startWithSystem()
{
    // Spaces, quotes, a percent sign and $HOME in the path test how the Exec line is quoted.
    const QString sExecutable = QStringLiteral("/opt/My \"Apps\"/100% $HOME/kestro");
    QVERIFY(!Platform::IsStartWithSystem(sExecutable));
    QVERIFY(Platform::SetStartWithSystem(sExecutable, true));
    QVERIFY(Platform::IsStartWithSystem(sExecutable));

    const QString sEntry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/autostart/kestro.desktop");
    const QByteArray entry = TestSupport::ReadBytes(sEntry);
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    // Expected Exec line: the whole path in double quotes, inner quotes and $ escaped with a
    // backslash, and % doubled.
    QVERIFY2(entry.contains("\nExec=\"/opt/My \\\"Apps\\\"/100%% \\$HOME/kestro\"\n"), entry.constData());

    // Any entry counts, whatever it holds.
    TestSupport::WriteBytes(sEntry, "something else");
    QVERIFY(Platform::IsStartWithSystem(sExecutable));

    QVERIFY(Platform::SetStartWithSystem(sExecutable, false));
    QVERIFY(!Platform::IsStartWithSystem(sExecutable));
    // Turning it off when no entry exists still succeeds.
    QVERIFY(Platform::SetStartWithSystem(sExecutable, false));
}

void tst_Platform::isWindowsMatchesTheSystem()
{
    QCOMPARE(Platform::IsWindows(), QSysInfo::kernelType() == QStringLiteral("winnt"));
}

void tst_Platform::lastInputWithoutDisplay()
{
    // No X11 display to ask (the offscreen platform, as on Wayland without XWayland): unknown, so
    // the user never counts as idle.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // Asked twice: the answer stays -1 on a later call too.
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
    // Unsigned subtraction holds across the 2^32 wrap: a start of 0xFFFFFFF0 and an end of 0x22
    // give 0x32, that is 50.
    const quint32 lElapsed = Platform::TickCount() - lStart;
    const qint64 llMeasured = clock.elapsed();
    // The +1 allows the tick to read one millisecond short of the 50 slept, so 49 still passes.
    QVERIFY2(lElapsed + 1 >= 50, qPrintable(QString::number(lElapsed)));
    // However slow the machine, the tick count does not run ahead of the clock.
    QVERIFY2(lElapsed <= llMeasured + 1, qPrintable(QString::number(lElapsed)));
}

void tst_Platform::lastInputOnX11Display_data()
{
    QTest::addColumn<QStringList>("serverArguments");
    QTest::addColumn<bool>("bKnown");
    QTest::newRow("with the screen-saver extension") << QStringList() << true;
    // Starting Xvfb with -extension MIT-SCREEN-SAVER turns that extension off, and the last input
    // must then be unknown.
    QTest::newRow("without it") << QStringList{QStringLiteral("-extension"), QStringLiteral("MIT-SCREEN-SAVER")}
                                << false;
}

void tst_Platform::lastInputOnX11Display()
{
    QFETCH(QStringList, serverArguments);
    QFETCH(bool, bKnown);
    const QString sServer = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (sServer.isEmpty())
        QSKIP("Xvfb is not installed");

    // An X server of the test's own: it writes the display number it took to its output.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -displayfd 1 has the server pick a free display and write its number to standard output;
    // -nolisten tcp keeps it local.
    server.start(sServer, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                      QStringLiteral("320x240x24")} +
                              serverArguments);
    QVERIFY(server.waitForStarted());
    // Waits for a whole line, since the number may arrive in more than one read.
    while (!server.canReadLine())
        QVERIFY2(server.waitForReadyRead(), "Xvfb told no display");
    // A line such as "99" becomes the display name ":99".
    const QString sDisplay = QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());
    // Stops the server on every way out of the function, failed checks included.
    const auto stopServer = qScopeGuard([&] {
        server.terminate();
        server.waitForFinished();
    });

    QProcess probe;
    // The probe gets this process's environment, but pointed at the new display and forced onto
    // the xcb platform.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), sDisplay);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QString::fromUtf8(KESTRO_IDLE_PROBE), {});
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // The probe's answer: platform name, last input time, tick count, separated by spaces.
    const QList<QByteArray> answer = probe.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(answer.size(), 3);
    QCOMPARE(answer[0], QByteArray("xcb"));
    const qint64 llLastInput = answer[1].toLongLong();
    if (!bKnown) {
        QCOMPARE(llLastInput, -1);
        return;
    }
    // Nobody has touched the new server: its idle time is the time since it started, well under an hour.
    QVERIFY2(llLastInput >= 0 && llLastInput <= 0xFFFFFFFFLL, answer[1].constData());
    // Idle time is now minus last input modulo 2^32: a tick of 5000 and a last input of 1200 give
    // 3800 ms.
    const quint32 lIdle = answer[2].toUInt() - static_cast<quint32>(llLastInput);
    QVERIFY2(lIdle < 3600U * 1000U, qPrintable(QString::number(lIdle)));
}

void tst_Platform::terminationRequests()
{
    // Each of the three signals reaches the program's function, once, from the event loop; the
    // process itself goes on.
    int iRequests = 0;
    // Counts each request; the scope guard clears the function again, whatever way the test ends.
    Platform::OnTerminationRequest([&iRequests] { ++iRequests; });
    const auto restore = qScopeGuard([] { Platform::OnTerminationRequest({}); });
    int iExpected = 0;
    for (const int iSignal : {SIGTERM, SIGINT, SIGHUP}) {
        ::raise(iSignal);
        QCOMPARE(iRequests, iExpected); // not inside the signal handler
        ++iExpected;
        // QTRY_COMPARE spins the event loop, where the request must arrive exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(iRequests, iExpected, 30000);
    }
}

void tst_Platform::privateFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("mode 0700") << QStringLiteral("0700") << true;
    QTest::newRow("others may enter") << QStringLiteral("0755") << false;
    QTest::newRow("group may enter") << QStringLiteral("0710") << false;
    // A symbolic link is refused even when it leads to a 0700 folder.
    QTest::newRow("a link to a private folder") << QStringLiteral("link") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
    // Nothing is ever created at sPath for this row.
    QTest::newRow("missing") << QStringLiteral("missing") << false;
    QTest::newRow("another user's") << QStringLiteral("other") << false;
}

// The folder a short socket name goes in is refused unless nobody else can enter it or replace it.
void tst_Platform::privateFolder()
{
    QFETCH(QString, kind);
    QFETCH(bool, isPrivate);
    if (Platform::IsWindows())
        QSKIP("folder rights are Unix rights here");
    QTemporaryDir dir;
    const QString sPrivate = dir.filePath(QStringLiteral("private"));
    QVERIFY(QDir().mkdir(sPrivate));
    // A folder only its owner can read, write or enter; the 0700 and other rows use it as it is.
    QVERIFY(QFile::setPermissions(sPrivate, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QString sPath = dir.filePath(QStringLiteral("tested"));
    if (kind == QLatin1StringView("0700")) {
        sPath = sPrivate;
    } else if (kind == QLatin1StringView("0755") || kind == QLatin1StringView("0710")) {
        QVERIFY(QDir().mkdir(sPath));
        const mode_t mode = kind == QLatin1StringView("0755") ? 0755 : 0710;
        QCOMPARE(::chmod(QFile::encodeName(sPath).constData(), mode), 0);
    } else if (kind == QLatin1StringView("link")) {
        QVERIFY(QFile::link(sPrivate, sPath));
    } else if (kind == QLatin1StringView("file")) {
        TestSupport::WriteBytes(sPath, "x");
    } else if (kind == QLatin1StringView("other")) {
        const passwd* pNobody = ::getpwnam("nobody");
        // Handing the folder to another user needs root and a "nobody" account; the case is
        // skipped without them.
        if (::geteuid() != 0 || !pNobody)
            QSKIP("giving a folder to another user needs root");
        sPath = sPrivate;
        // Owned by nobody while still mode 0700: right mode, wrong owner.
        QCOMPARE(::chown(QFile::encodeName(sPath).constData(), pNobody->pw_uid, pNobody->pw_gid), 0);
    }
    QString sError;
    QCOMPARE(Platform::IsPrivateFolder(sPath, &sError), isPrivate);
    // An error text is given exactly when the folder is refused.
    QCOMPARE(sError.isEmpty(), isPrivate);
}

KESTRO_GUI_TEST_MAIN(tst_Platform)
#include "tst_Platform.moc"
