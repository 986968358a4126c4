// kestro as a user's session runs it: a real process on the offscreen platform, with its own home,
// settings and data folders in a temporary folder.

#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Waits for the text on the process's standard error, which it prints once it runs; false when it
// ends or takes more than a minute.
bool waitForError(QProcess& process, const QByteArray& text, QByteArray& seen)
{
    QDeadlineTimer deadline(60000);
    // Waiting wakes up for the channel it reads.
    process.setReadChannel(QProcess::StandardError);
    while (!seen.contains(text)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(100);
        seen += process.readAllStandardError();
    }
    return true;
}

} // namespace

class tst_kestroProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void signalsEndTheProgramTheNormalWay_data();
    void signalsEndTheProgramTheNormalWay();
    void aLaterStartHandsItsFilesOver();
    void aKilledFirstStartLeavesALockTheNextRecovers();

private:
    void start(QProcess& process, const QStringList& arguments = {});
    QString settingsFile() const { return m_home->filePath(QStringLiteral("config/Kestro/Kestro.conf")); }

    std::unique_ptr<QTemporaryDir> m_home;
};

void tst_kestroProgram::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

void tst_kestroProgram::start(QProcess& process, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    const QString sRuntime = m_home->filePath(QStringLiteral("run"));
    QDir().mkpath(sRuntime);
    QFile::setPermissions(sRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KESTRO_PATH), arguments);
}

void tst_kestroProgram::signalsEndTheProgramTheNormalWay_data()
{
    QTest::addColumn<int>("iSignal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_kestroProgram::signalsEndTheProgramTheNormalWay()
{
    QFETCH(int, iSignal);
    QProcess kestro;
    start(kestro);
    QByteArray seen;
    QVERIFY2(waitForError(kestro, "active plugin(s)", seen), seen.constData());
    // A first start stores the defaults at once; what is there at the end was stored on the way out.
    QFile::remove(settingsFile());

    ::kill(pid_t(kestro.processId()), iSignal);
    QVERIFY(kestro.waitForFinished(60000));
    QCOMPARE(kestro.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kestro.exitCode(), 0);
    QVERIFY(QFileInfo::exists(settingsFile()));
    QSettings settings(settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("Status")).toInt(), 1);
    // The library was made.
    QVERIFY(QFileInfo(m_home->filePath(QStringLiteral("data/Kestro/plugins/active"))).isDir());
}

void tst_kestroProgram::aLaterStartHandsItsFilesOver()
{
    QProcess first;
    start(first);
    QByteArray seen;
    QVERIFY2(waitForError(first, "active plugin(s)", seen), seen.constData());

    // A plugin file whose folder has spaces in its name, given relative to the later start's folder.
    const QString sFolder = m_home->filePath(QStringLiteral("my plugins"));
    QVERIFY(QDir().mkpath(sFolder));
    TestSupport::WriteBytes(sFolder + QStringLiteral("/shop.kst"),
                            "<kestro><plugin><vendor>V</vendor><description>D</description><interval>60</interval>"
                            "</plugin></kestro>");
    QProcess later;
    later.setWorkingDirectory(m_home->path());
    start(later, {QStringLiteral("my plugins/shop.kst")});
    QVERIFY(later.waitForFinished(60000));
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
    QVERIFY(!later.readAllStandardError().contains("active plugin(s)")); // it did not run the library

    const QByteArray expected = "taken over from a later start: " + QFile::encodeName(sFolder) + "/shop.kst\n";
    QVERIFY2(waitForError(first, expected, seen), seen.constData());
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
}

void tst_kestroProgram::aKilledFirstStartLeavesALockTheNextRecovers()
{
    QProcess first;
    start(first);
    QByteArray seen;
    QVERIFY2(waitForError(first, "active plugin(s)", seen), seen.constData());
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(60000));

    QProcess next;
    start(next);
    QByteArray seenNext;
    QVERIFY2(waitForError(next, "active plugin(s)", seenNext), seenNext.constData());
    ::kill(pid_t(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(60000));
    QCOMPARE(next.exitCode(), 0);
}

KESTRO_TEST_MAIN(tst_kestroProgram)
#include "tst_kestroProgram.moc"
