#include "CommandLine.h"
#include "HandOverMessage.h"
#include "Platform.h"
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <memory>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// Only a bound for "did not hang": nothing here depends on how fast the machine is.
constexpr int kHangMs = 60000;

// The probe program, started with the runtime folder of the test.
class Probe
{
public:
    explicit Probe(const QStringList& arguments, const QStringList& environment = {},
                   const QString& sWorkingFolder = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTRO_PROBE_TIMEOUT_MS"), QString::number(kHangMs));
        for (const QString& sSetting : environment)
            env.insert(sSetting.section(QLatin1Char('='), 0, 0), sSetting.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!sWorkingFolder.isEmpty())
            m_process.setWorkingDirectory(sWorkingFolder);
        m_process.start(QStringLiteral(KESTRO_INSTANCE_PROBE), arguments);
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kHangMs);
        }
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The lines printed so far, after waiting until there are at least iCount of them (or it ended).
    QStringList Lines(int iCount = 0)
    {
        QDeadlineTimer deadline(kHangMs);
        for (;;) {
            m_output += m_process.readAllStandardOutput();
            QStringList lines = QString::fromUtf8(m_output).split(QLatin1Char('\n'));
            lines.removeLast(); // the unfinished line, or the empty text after the last newline
            if (lines.size() >= iCount || deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return lines;
            m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
    }
    bool IsFirst() { return Lines(1).value(0) == QLatin1StringView("first"); }
    // The exit code once it ended; -1 when it did not end or crashed.
    int ExitCode()
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(kHangMs))
            return -1;
        if (m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The line the first instance prints for a list it received.
QString message(const QStringList& texts)
{
    return QStringLiteral("message: ") +
           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

// The bytes with a length before them, as a frame and each text inside one are sent.
QByteArray counted(const QByteArray& bytes)
{
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(bytes.size()), header.data());
    return header + bytes;
}

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namesDependOnTheUserAndTheTag();
    void secondStartHandsOverItsArguments_data();
    void secondStartHandsOverItsArguments();
    void fiftyNamesInOneHandOver();
    void namesBeyondOneMessageGoInPieces();
    void longRuntimeFolderStillHandsOver();
    void lockOfAKilledInstanceIsRecovered();
    void busyReceiverGetsLaterMessagesInOrder();
    void badConnectionsDoNotStopGoodMessages_data();
    void badConnectionsDoNotStopGoodMessages();
    void lockHeldWithoutServerFailsThenTakesOver();
    void leftoverSocketFileDoesNotStopTheFirstInstance();
    void answerComesOnlyAfterTheTextWasTakenIn();
    void senderGoneBeforeTheAnswer();
    void instanceDeletedWhileItsReceiverWaits();
    void anotherUserCannotReachTheSocket();
    void listenerOfAnotherUserIsToldNothing();
    void withoutARuntimeFolderTheCacheFolderServes_data();
    void withoutARuntimeFolderTheCacheFolderServes();
    void namesMadeFirstInTheTemporaryFolderAreNotUsed();
    void noPrivateFolderMeansEachStartRunsAlone();
    void unreadableOrUnclaimedLockDoesNotBlockAStart_data();
    void unreadableOrUnclaimedLockDoesNotBlockAStart();
    void floodOfSilentConnectionsStillLetsAStartHandOver_data();
    void floodOfSilentConnectionsStillLetsAStartHandOver();

private:
    // What the test changes of the environment the probes inherit, as it was.
    struct SavedVariable
    {
        const char* pName;
        QByteArray value;
        bool bSet;
    };

    void setVariable(const char* pName, const QByteArray& value, bool bSet = true);
    // Makes sHome the home folder of this process and the probes; gives the cache folder in it.
    QString useHome(const QString& sHome);

    std::unique_ptr<QTemporaryDir> m_pRuntime;
    std::vector<SavedVariable> m_saved;
};

void tst_SingleInstance::anotherUserCannotReachTheSocket()
{
    // The system's own Python, which every user may run.
    const QString sPython = QStringLiteral("/usr/bin/python3");
    const passwd* pNobody = ::getpwnam("nobody");
    if (::getuid() != 0 || !pNobody || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() ||
        !QFileInfo(sPython).isExecutable())
        QSKIP("needs root, the user nobody, setpriv and /usr/bin/python3 to act as another user");
    SingleInstance instance;
    QVERIFY(instance.Start());
    // The socket itself is this user's alone, whatever folder it is in.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(SingleInstance::ServerName()).permissions() & others, QFile::Permissions());
    QStringList received;
    connect(&instance, &SingleInstance::messageReceived, this,
            [&received](const QStringList& texts) { received.append(texts); });

    // The user nobody connects to the socket and sends a well-formed message.
    QProcess other;
    other.start(
        QStringLiteral("setpriv"),
        {QStringLiteral("--reuid=") + QString::number(pNobody->pw_uid),
         QStringLiteral("--regid=") + QString::number(pNobody->pw_gid), QStringLiteral("--clear-groups"), sPython,
         QStringLiteral("-c"),
         QStringLiteral("import socket, sys\n"
                        "s = socket.socket(socket.AF_UNIX)\n"
                        "try:\n"
                        "    s.connect(sys.argv[1]); s.sendall(b'\\0\\0\\0\\x09\\0\\0\\0\\x05_OPEN'); s.recv(1)\n"
                        "except PermissionError:\n"
                        "    sys.exit(13)\n"),
         SingleInstance::ServerName()});
    QTRY_VERIFY_WITH_TIMEOUT(other.state() == QProcess::NotRunning, kHangMs);
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QVERIFY2(other.exitCode() == 13, other.readAllStandardError().constData());
    QCoreApplication::processEvents();
    QVERIFY(received.isEmpty());
}

// A user who is not this one, with the tools to act as that user; empty when the test cannot.
namespace {

struct OtherUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString sPython;
};

std::optional<OtherUser> otherUser()
{
    const QString sPython = QStringLiteral("/usr/bin/python3");
    const passwd* pNobody = ::getpwnam("nobody");
    if (::getuid() != 0 || !pNobody || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() ||
        !QFileInfo(sPython).isExecutable())
        return std::nullopt;
    return OtherUser{pNobody->pw_uid, pNobody->pw_gid, sPython};
}

void startAs(QProcess& process, const OtherUser& user, const QStringList& pythonArguments)
{
    process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=") + QString::number(user.uid),
                                                         QStringLiteral("--regid=") + QString::number(user.gid),
                                                         QStringLiteral("--clear-groups"), user.sPython} +
                                                 pythonArguments);
}

} // namespace

// Whatever listens on the socket, the names of this user's files go only to a program of this user's.
void tst_SingleInstance::listenerOfAnotherUserIsToldNothing()
{
    const std::optional<OtherUser> user = otherUser();
    if (!user)
        QSKIP("needs root, the user nobody, setpriv and /usr/bin/python3 to act as another user");
    // The other user listens in a folder of its own; the socket is then put where this user's program
    // listens (a folder check that failed would allow as much).
    QTemporaryDir staging;
    QVERIFY(QFile::setPermissions(staging.path(), QFile::Permissions(0x7777)));
    const QString sStaged = staging.filePath(QStringLiteral("listener.socket"));
    QProcess listener;
    listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startAs(listener, *user,
            {QStringLiteral("-c"),
             QStringLiteral("import socket, sys\n"
                            "s = socket.socket(socket.AF_UNIX)\n"
                            "s.bind(sys.argv[1]); s.listen(1)\n"
                            "print('ready', flush=True)\n"
                            "c, _ = s.accept(); c.settimeout(60)\n"
                            "data = b''\n"
                            "while True:\n"
                            "    chunk = c.recv(65536)\n"
                            "    if not chunk: break\n"
                            "    data += chunk\n"
                            "print(len(data), flush=True)\n"),
             sStaged});
    QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine() || listener.state() == QProcess::NotRunning, kHangMs);
    QCOMPARE(listener.readLine().trimmed(), QByteArray("ready"));
    QVERIFY(QFile::rename(sStaged, SingleInstance::ServerName()));

    QLockFile held(SingleInstance::LockFilePath());
    QVERIFY(held.tryLock(0));
    SingleInstance instance;
    QVERIFY(!instance.Start());
    qsizetype iDelivered = -1;
    QCOMPARE(instance.SendToRunning({QStringLiteral("/home/me/secret.kst")}, kHangMs, &iDelivered),
             SingleInstance::HandOver::NotThisUser);
    QCOMPARE(iDelivered, 0);
    QVERIFY(!instance.IsFirstInstance());
    QTRY_VERIFY_WITH_TIMEOUT(listener.state() == QProcess::NotRunning, kHangMs);
    QCOMPARE(listener.readAllStandardOutput().trimmed(), QByteArray("0"));
}

void tst_SingleInstance::withoutARuntimeFolderTheCacheFolderServes_data()
{
    QTest::addColumn<QString>("sRuntime"); // XDG_RUNTIME_DIR; "open" a folder others may enter

    QTest::newRow("not set") << QString();
    QTest::newRow("relative") << QStringLiteral("run/user");
    QTest::newRow("a folder others may enter") << QStringLiteral("open");
    QTest::newRow("missing") << QStringLiteral("missing");
}

void tst_SingleInstance::withoutARuntimeFolderTheCacheFolderServes()
{
    QFETCH(QString, sRuntime);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString sCache = useHome(home.path());
    if (sRuntime == QLatin1StringView("open")) {
        sRuntime = home.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(sRuntime));
        QVERIFY(QFile::setPermissions(sRuntime, QFile::Permissions(0x7777)));
    } else if (sRuntime == QLatin1StringView("missing")) {
        sRuntime = home.filePath(QStringLiteral("missing"));
    }
    setVariable("XDG_RUNTIME_DIR", QFile::encodeName(sRuntime), !sRuntime.isEmpty());

    const QString sFolder = QDir::cleanPath(sCache + QStringLiteral("/kestro-runtime"));
    QCOMPARE(SingleInstance::RuntimeFolder(), sFolder);
    QVERIFY(Platform::IsPrivateFolder(sFolder));
    QVERIFY(SingleInstance::LockFilePath().startsWith(sFolder + QLatin1Char('/')));

    Probe first({});
    QVERIFY(first.IsFirst());
    Probe second({QStringLiteral("/x/a.kst")});
    QCOMPARE(second.ExitCode(), 0);
    QCOMPARE(first.Lines(2).value(1), message({QStringLiteral("/x/a.kst")}));
}

// Without a runtime folder the program once fell back to fixed names in the temporary folder, which
// anybody may make first. Those names are nobody's business now.
void tst_SingleInstance::namesMadeFirstInTheTemporaryFolderAreNotUsed()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString sTemporary = home.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(sTemporary));
    setVariable("TMPDIR", QFile::encodeName(sTemporary));
    useHome(home.path());
    setVariable("XDG_RUNTIME_DIR", {}, false);
    const QString sBase = sTemporary + QStringLiteral("/kestro-") + SingleInstance::sInstanceTag + QLatin1Char('-') +
                          Platform::UserIdentity();
    // The runtime folder Qt itself falls back to there, taken by another user, where the system lets this
    // test hand a folder to one.
    if (const passwd* pNobody = ::getpwnam("nobody"); ::getuid() == 0 && pNobody) {
        const QString sQtFallback =
            sTemporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        QVERIFY(QDir().mkdir(sQtFallback));
        QVERIFY(::chown(QFile::encodeName(sQtFallback).constData(), pNobody->pw_uid, pNobody->pw_gid) == 0);
    }
    QLockFile squattedLock(sBase + QStringLiteral(".lock"));
    QVERIFY(squattedLock.tryLock(0));
    QLocalServer squatter;
    QVERIFY(squatter.listen(sBase + QStringLiteral(".socket")));

    Probe first({});
    QVERIFY(first.IsFirst());
    Probe second({QStringLiteral("/x/a.kst")});
    QCOMPARE(second.ExitCode(), 0);
    QCOMPARE(first.Lines(2).value(1), message({QStringLiteral("/x/a.kst")}));
    QCoreApplication::processEvents();
    QVERIFY(!squatter.hasPendingConnections());
}

// A cache folder of the program's that others may enter (or that is not a folder) is not used, and no
// name elsewhere stands in for it: each start runs on its own rather than none.
void tst_SingleInstance::noPrivateFolderMeansEachStartRunsAlone()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString sFolder = useHome(home.path()) + QStringLiteral("/kestro-runtime");
    QVERIFY(QDir().mkpath(sFolder));
    QVERIFY(QFile::setPermissions(sFolder, QFile::Permissions(0x7777)));
    setVariable("XDG_RUNTIME_DIR", {}, false);

    QString sWhy;
    QCOMPARE(SingleInstance::RuntimeFolder(&sWhy), QString());
    QVERIFY2(sWhy.contains(sFolder), qPrintable(sWhy));
    QCOMPARE(SingleInstance::LockFilePath(), QString());
    SingleInstance one;
    QVERIFY(one.Start());
    SingleInstance other;
    QVERIFY(other.Start());
    QCOMPARE(QDir(sFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

QString tst_SingleInstance::useHome(const QString& sHome)
{
    setVariable("HOME", QFile::encodeName(sHome));
    setVariable("XDG_CACHE_HOME", {}, false);
    // The probes look in the test's folders as this process does.
    const QString sCache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!sCache.startsWith(sHome + QLatin1Char('/')))
        qFatal("the cache folder is not in the home folder: %s", qPrintable(sCache));
    return sCache;
}

void tst_SingleInstance::setVariable(const char* pName, const QByteArray& value, bool bSet)
{
    m_saved.push_back({pName, qgetenv(pName), qEnvironmentVariableIsSet(pName)});
    if (bSet)
        qputenv(pName, value);
    else
        qunsetenv(pName);
}

void tst_SingleInstance::init()
{
    m_pRuntime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pRuntime->isValid());
    // The probes inherit it; this process's own instances use it too.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_pRuntime->path()));
}

void tst_SingleInstance::cleanup()
{
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->bSet)
            qputenv(it->pName, it->value);
        else
            qunsetenv(it->pName);
    }
    m_saved.clear();
    m_pRuntime.reset();
}

void tst_SingleInstance::namesDependOnTheUserAndTheTag()
{
    QCOMPARE(SingleInstance::RuntimeFolder(), QDir::cleanPath(m_pRuntime->path()));
    for (const QString& sName : {SingleInstance::LockFilePath(), SingleInstance::ServerName()}) {
        QVERIFY(sName.startsWith(SingleInstance::RuntimeFolder() + QLatin1Char('/')));
        QVERIFY(sName.contains(SingleInstance::sInstanceTag));
        QVERIFY(sName.contains(QLatin1Char('-') + Platform::UserIdentity()));
    }
    QVERIFY(SingleInstance::LockFilePath() != SingleInstance::ServerName());
}

void tst_SingleInstance::secondStartHandsOverItsArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // %1 stands for the second start's folder

    QTest::newRow("no arguments") << QStringList() << QStringList{QStringLiteral("_OPEN")};
    QTest::newRow("file name with spaces") << QStringList{QStringLiteral("/home/me/My Plugins/price watch.kst")}
                                           << QStringList{QStringLiteral("/home/me/My Plugins/price watch.kst")};
    QTest::newRow("relative name made absolute by the second start")
        << QStringList{QStringLiteral("price watch.kst")} << QStringList{QStringLiteral("%1/price watch.kst")};
    QTest::newRow("non-ASCII names") << QStringList{QStringLiteral("/tmp/Prüfung €.kst"),
                                                    QStringLiteral("/tmp/日本.kst")}
                                     << QStringList{QStringLiteral("/tmp/Prüfung €.kst"),
                                                    QStringLiteral("/tmp/日本.kst")};
    // Quotes, spaces and what a shell or a splitter would take for separators are part of the name.
    QTest::newRow("quotes and spaces inside a name")
        << QStringList{QStringLiteral("/x/a\" \"b.kst"), QStringLiteral("/x/\"\"")}
        << QStringList{QStringLiteral("/x/a\" \"b.kst"), QStringLiteral("/x/\"\"")};
    QTest::newRow("tab, newline and backslash")
        << QStringList{QStringLiteral("/x/a\tb\nc\\d.kst")} << QStringList{QStringLiteral("/x/a\tb\nc\\d.kst")};
}

void tst_SingleInstance::secondStartHandsOverItsArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QTemporaryDir workingFolder;
    QVERIFY(workingFolder.isValid());
    Probe first({});
    QVERIFY(first.IsFirst());
    Probe second(arguments, {}, workingFolder.path());
    QCOMPARE(second.ExitCode(), 0);
    QCOMPARE(second.Lines(), QStringList());
    // The answer comes after the list was taken in: it is printed by now.
    expected.replaceInStrings(QLatin1StringView("%1"), QDir(workingFolder.path()).canonicalPath());
    QCOMPARE(first.Lines(2).value(1), message(expected));
    QCOMPARE(first.Process().state(), QProcess::Running);
}

void tst_SingleInstance::fiftyNamesInOneHandOver()
{
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names.append(QStringLiteral("/plugins/folder %1/price watch %1.kst").arg(i));
    Probe first({});
    QVERIFY(first.IsFirst());
    Probe second(names);
    QCOMPARE(second.ExitCode(), 0);
    QCOMPARE(first.Lines(2).value(1), message(names));
}

// More names than one message may hold go over in several, each answered, none lost or out of order.
void tst_SingleInstance::namesBeyondOneMessageGoInPieces()
{
    QStringList names;
    qsizetype iBytes = 0;
    for (int i = 0; iBytes <= SingleInstance::MaxMessageBytes + 100000; ++i) {
        names.append(QStringLiteral("/plugins/%1/").arg(i) + QString(200, QLatin1Char('n')) + QStringLiteral(".kst"));
        iBytes += names.last().size() + HandOverMessage::HeaderBytes;
    }
    Probe first({});
    QVERIFY(first.IsFirst());
    Probe second(names);
    // Read while it prints: a pipe holds less than one of these lines.
    const QStringList lines = first.Lines(3);
    QCOMPARE(second.ExitCode(), 0);
    QCOMPARE(lines.size(), 3);
    QStringList received;
    for (const QString& sLine : lines.mid(1)) {
        QVERIFY(sLine.startsWith(QLatin1StringView("message: ")));
        const QJsonArray texts = QJsonDocument::fromJson(sLine.mid(9).toUtf8()).array();
        QVERIFY(!texts.isEmpty());
        for (const QJsonValue& text : texts)
            received.append(text.toString());
    }
    QCOMPARE(received, names);
}

// A runtime folder too long for a socket's path beside it: the socket goes, by a short name of its
// own, into a folder only this user can enter, and the hand-over works as anywhere.
void tst_SingleInstance::longRuntimeFolderStillHandsOver()
{
    QString sFolder = QDir::cleanPath(m_pRuntime->path());
    while (sFolder.size() < 100)
        sFolder += QStringLiteral("/long-runtime-folder").left(100 - sFolder.size());
    QVERIFY(QDir().mkpath(sFolder));
    QVERIFY(QFile::setPermissions(sFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(sFolder.size(), 100);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sFolder));
    QCOMPARE(SingleInstance::RuntimeFolder(), sFolder);
    QVERIFY(SingleInstance::LockFilePath().startsWith(sFolder));
    const QString sServerName = SingleInstance::ServerName();
    QVERIFY(!sServerName.isEmpty());
    QVERIFY(QFile::encodeName(sServerName).size() <= Platform::LocalSocketPathLimit());
    QVERIFY(Platform::IsPrivateFolder(QFileInfo(sServerName).path()));

    Probe first({});
    QVERIFY(first.IsFirst());
    QVERIFY(QFileInfo::exists(sServerName));
    Probe second({QStringLiteral("/plugins/price watch.kst")});
    QCOMPARE(second.ExitCode(), 0);
    QCOMPARE(first.Lines(2).value(1), message({QStringLiteral("/plugins/price watch.kst")}));
}

void tst_SingleInstance::lockOfAKilledInstanceIsRecovered()
{
    {
        Probe killed({});
        QVERIFY(killed.IsFirst());
        killed.Process().kill(); // SIGKILL: no clean-up at all
        QVERIFY(killed.Process().waitForFinished(kHangMs));
    }
    QVERIFY(QFile::exists(SingleInstance::LockFilePath()));
    QVERIFY(QFile::exists(SingleInstance::ServerName()));

    Probe next({QStringLiteral("/x/a.kst")});
    QVERIFY(next.IsFirst());
    Probe later({QStringLiteral("/x/b.kst")});
    QCOMPARE(later.ExitCode(), 0);
    QCOMPARE(next.Lines(2).value(1), message({QStringLiteral("/x/b.kst")}));
}

void tst_SingleInstance::busyReceiverGetsLaterMessagesInOrder()
{
    // The first message's receiver stays in a nested event loop until the second has been read.
    Probe first({}, {QStringLiteral("KESTRO_PROBE_HOLD=1")});
    QVERIFY(first.IsFirst());
    Probe a({QStringLiteral("/x/a.kst")});
    QCOMPARE(first.Lines(2).value(1), message({QStringLiteral("/x/a.kst")}));
    Probe b({QStringLiteral("/x/b.kst")});
    QCOMPARE(a.ExitCode(), 0);
    QCOMPARE(b.ExitCode(), 0);
    QCOMPARE(first.Lines(4), (QStringList{QStringLiteral("first"), message({QStringLiteral("/x/a.kst")}),
                                          QStringLiteral("held"), message({QStringLiteral("/x/b.kst")})}));
}

void tst_SingleInstance::badConnectionsDoNotStopGoodMessages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("bClosedAtOnce"); // else it is dropped when it stalls

    QTest::newRow("length over the cap") << QByteArray("\xff\xff\xff\xff"
                                                       "abc",
                                                       7)
                                         << true;
    QTest::newRow("one byte over the cap") << counted(QByteArray(SingleInstance::MaxMessageBytes + 1, 'a')) << true;
    QTest::newRow("not UTF-8") << counted(counted(QByteArray("\xc3\x28 \xff", 4))) << true;
    QTest::newRow("text longer than its message") << counted(counted("abc").left(6)) << true;
    QTest::newRow("text header cut short") << counted(counted("abc") + QByteArray(2, '\0')) << true;
    QTest::newRow("header cut short") << QByteArray("\x00\x00", 2) << false;
    QTest::newRow("message cut short") << counted(counted("complete text")).left(10) << false;
}

void tst_SingleInstance::badConnectionsDoNotStopGoodMessages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, bClosedAtOnce);
    Probe first({});
    QVERIFY(first.IsFirst());

    QLocalSocket bad;
    bad.connectToServer(SingleInstance::ServerName());
    QVERIFY(bad.waitForConnected(kHangMs));
    bad.write(bytes);
    QVERIFY(bad.waitForBytesWritten(kHangMs) || bad.bytesToWrite() == 0);

    Probe good({QStringLiteral("/x/good.kst")});
    QCOMPARE(good.ExitCode(), 0);
    QCOMPARE(first.Lines(2).value(1), message({QStringLiteral("/x/good.kst")}));

    if (bClosedAtOnce) {
        // Closed by the first instance without an answer.
        QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState, kHangMs);
        QCOMPARE(bad.bytesAvailable(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState,
                                  SingleInstance::StallTimeoutMs + kHangMs);
    }
    QCOMPARE(first.Lines(), (QStringList{QStringLiteral("first"), message({QStringLiteral("/x/good.kst")})}));
    QCOMPARE(first.Process().state(), QProcess::Running);
}

void tst_SingleInstance::lockHeldWithoutServerFailsThenTakesOver()
{
    // A lock held by a live process that does not listen (still starting, or hung).
    QLockFile held(SingleInstance::LockFilePath());
    QVERIFY(held.tryLock(0));
    SingleInstance instance;
    QVERIFY(!instance.Start());
    QCOMPARE(instance.SendToRunning({QStringLiteral("_OPEN")}, 300), SingleInstance::HandOver::NoAnswer);
    QVERIFY(!instance.IsFirstInstance());

    // Once the lock is free, the next try takes it over instead of losing the start.
    held.unlock();
    QCOMPARE(instance.SendToRunning({QStringLiteral("_OPEN")}, kHangMs), SingleInstance::HandOver::BecameFirst);
    QVERIFY(instance.IsFirstInstance());
    Probe later({QStringLiteral("/x/a.kst")});
    QSignalSpy received(&instance, &SingleInstance::messageReceived);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kHangMs);
    QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/x/a.kst")});
    // This process answers from its event loop.
    QTRY_COMPARE_WITH_TIMEOUT(later.Process().state(), QProcess::NotRunning, kHangMs);
    QCOMPARE(later.ExitCode(), 0);
}

void tst_SingleInstance::leftoverSocketFileDoesNotStopTheFirstInstance()
{
    TestSupport::WriteBytes(SingleInstance::ServerName(), "left over");
    {
        SingleInstance instance;
        QVERIFY(instance.Start());
        QVERIFY(instance.Start()); // asking again changes nothing
        SingleInstance second;
        QVERIFY(!second.Start());
        QVERIFY(!second.IsFirstInstance());
    }
    // Both files are gone with the first instance, and the next start is first again.
    QVERIFY(!QFile::exists(SingleInstance::ServerName()));
    QVERIFY(!QFile::exists(SingleInstance::LockFilePath()));
    SingleInstance next;
    QVERIFY(next.Start());
}

void tst_SingleInstance::answerComesOnlyAfterTheTextWasTakenIn()
{
    SingleInstance instance;
    QVERIFY(instance.Start());
    QLocalSocket sender;
    qint64 iAnswerInReceiver = -1;
    connect(&instance, &SingleInstance::messageReceived, this, [&] {
        // The receiver yields for a while, as a dialog would; the sender's end is read meanwhile.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            sender.waitForReadyRead(1);
        }
        iAnswerInReceiver = sender.bytesAvailable();
    });
    sender.connectToServer(SingleInstance::ServerName());
    QVERIFY(sender.waitForConnected(kHangMs));
    sender.write(HandOverMessage::Frame({QStringLiteral("/x/a.kst")}));
    QTRY_VERIFY_WITH_TIMEOUT(iAnswerInReceiver >= 0, kHangMs);
    QCOMPARE(iAnswerInReceiver, 0);
    QTRY_COMPARE_WITH_TIMEOUT(sender.bytesAvailable(), 1, kHangMs);
    QCOMPARE(sender.read(1), QByteArray("\x06"));
}

void tst_SingleInstance::senderGoneBeforeTheAnswer()
{
    SingleInstance instance;
    QVERIFY(instance.Start());
    QSignalSpy received(&instance, &SingleInstance::messageReceived);
    {
        QLocalSocket sender;
        sender.connectToServer(SingleInstance::ServerName());
        QVERIFY(sender.waitForConnected(kHangMs));
        sender.write(HandOverMessage::Frame({QStringLiteral("/x/a.kst")}));
        QVERIFY(sender.waitForBytesWritten(kHangMs) || sender.bytesToWrite() == 0);
        sender.abort();
    }
    // The complete text still counts; the answer goes nowhere, and the next start is served.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kHangMs);
    Probe later({QStringLiteral("/x/b.kst")});
    QTRY_COMPARE_WITH_TIMEOUT(later.Process().state(), QProcess::NotRunning, kHangMs);
    QCOMPARE(later.ExitCode(), 0);
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/x/a.kst")});
    QCOMPARE(received.at(1).at(0).toStringList(), QStringList{QStringLiteral("/x/b.kst")});
}

void tst_SingleInstance::instanceDeletedWhileItsReceiverWaits()
{
    auto* pInstance = new SingleInstance;
    QVERIFY(pInstance->Start());
    bool bReturned = false;
    connect(pInstance, &SingleInstance::messageReceived, this, [&] {
        // The program ends while a dialog opened for the message is still up.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            delete pInstance;
            pInstance = nullptr;
            loop.quit();
        });
        loop.exec();
        bReturned = true;
    });
    QLocalSocket sender;
    sender.connectToServer(SingleInstance::ServerName());
    QVERIFY(sender.waitForConnected(kHangMs));
    sender.write(HandOverMessage::Frame({QStringLiteral("/x/a.kst")}));
    QTRY_VERIFY_WITH_TIMEOUT(bReturned, kHangMs);
    QVERIFY(!pInstance);
    // No answer: the text was not taken in. The lock and the socket are free for the next start.
    QTRY_COMPARE_WITH_TIMEOUT(sender.state(), QLocalSocket::UnconnectedState, kHangMs);
    QCOMPARE(sender.bytesAvailable(), 0);
    SingleInstance next;
    QVERIFY(next.Start());
}

void tst_SingleInstance::unreadableOrUnclaimedLockDoesNotBlockAStart_data()
{
    QTest::addColumn<QString>("sLock");   // what stands where the lock belongs
    QTest::addColumn<bool>("bHandsOver"); // else the start becomes the first instance

    QTest::newRow("empty file") << QStringLiteral("empty") << false;
    QTest::newRow("garbage") << QStringLiteral("garbage") << false;
    QTest::newRow("folder") << QStringLiteral("folder") << false;
    QTest::newRow("link to /etc/passwd") << QStringLiteral("passwd") << false;
    QTest::newRow("link to nowhere") << QStringLiteral("dangling") << false;
    QTest::newRow("process that has ended") << QStringLiteral("ended") << false;
    QTest::newRow("live process of another program") << QStringLiteral("other") << false;
    QTest::newRow("running instance") << QStringLiteral("instance") << true;
}

void tst_SingleInstance::unreadableOrUnclaimedLockDoesNotBlockAStart()
{
    QFETCH(QString, sLock);
    QFETCH(bool, bHandsOver);
    const QString sPath = SingleInstance::LockFilePath();
    QLockFile otherProgram(sPath); // this test program is not the probe
    std::unique_ptr<Probe> pRunning;
    if (sLock == QLatin1StringView("empty")) {
        TestSupport::WriteBytes(sPath, {});
    } else if (sLock == QLatin1StringView("garbage")) {
        TestSupport::WriteBytes(sPath, QByteArray("\x01\xff not a lock\n\n-7\n", 18));
    } else if (sLock == QLatin1StringView("folder")) {
        QVERIFY(QDir().mkdir(sPath));
    } else if (sLock == QLatin1StringView("passwd")) {
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), sPath));
    } else if (sLock == QLatin1StringView("dangling")) {
        QVERIFY(QFile::link(m_pRuntime->filePath(QStringLiteral("nowhere")), sPath));
    } else if (sLock == QLatin1StringView("ended")) {
        QProcess ended;
        ended.start(QStringLiteral(KESTRO_INSTANCE_PROBE), {});
        QVERIFY(ended.waitForStarted(kHangMs));
        const qint64 iProcessId = ended.processId();
        ended.kill();
        QVERIFY(ended.waitForFinished(kHangMs));
        TestSupport::WriteBytes(sPath, QByteArray::number(iProcessId) + "\nSingleInstanceProbe\n" +
                                           QSysInfo::machineHostName().toUtf8() + '\n');
    } else if (sLock == QLatin1StringView("other")) {
        QVERIFY(otherProgram.tryLock(0));
    } else {
        pRunning = std::make_unique<Probe>(QStringList());
        QVERIFY(pRunning->IsFirst());
    }

    Probe start({QStringLiteral("/x/a.kst")});
    if (bHandsOver) {
        QCOMPARE(start.ExitCode(), 0);
        QCOMPARE(pRunning->Lines(2).value(1), message({QStringLiteral("/x/a.kst")}));
    } else {
        QVERIFY(start.IsFirst());
        // A folder stays, and the start runs without a lock; anything else became its lock.
        if (sLock == QLatin1StringView("folder")) {
            QVERIFY(QFileInfo(sPath).isDir());
        } else {
            QVERIFY(!QFileInfo(sPath).isSymLink());
            QLockFile lock(sPath);
            qint64 iProcessId = 0;
            QString sHost;
            QString sProgram;
            QVERIFY(lock.getLockInfo(&iProcessId, &sHost, &sProgram));
            QCOMPARE(iProcessId, start.Process().processId());
        }
    }
}

void tst_SingleInstance::floodOfSilentConnectionsStillLetsAStartHandOver_data()
{
    QTest::addColumn<int>("iMaxFiles"); // the first instance's limit on open file descriptors

    QTest::newRow("room for all the connections it keeps") << 64;
    QTest::newRow("too little room for them: it runs out of files") << 24;
}

void tst_SingleInstance::floodOfSilentConnectionsStillLetsAStartHandOver()
{
    QFETCH(int, iMaxFiles);
    QStringList environment{QStringLiteral("KESTRO_PROBE_MAX_FILES=") + QString::number(iMaxFiles)};
    // Out of file descriptors, UndefinedBehaviorSanitizer cannot check an object's type (it reads type
    // information through a pipe it then fails to make) and takes every object it has not checked
    // before for a wrong one. Its type checks mean nothing in this process; every other check holds.
    QTemporaryDir suppressions;
    const QString sSuppressions = suppressions.filePath(QStringLiteral("ubsan.supp"));
    TestSupport::WriteBytes(sSuppressions, "vptr:*\n");
    environment.append(QStringLiteral("UBSAN_OPTIONS=") + qEnvironmentVariable("UBSAN_OPTIONS") +
                       QStringLiteral(":suppressions=") + sSuppressions);
    Probe first({}, environment);
    QVERIFY(first.IsFirst());

    // Many more connections than the first instance may have files open, none of which says a word.
    // Those it cannot keep it closes; while it does not listen, a connection finds nobody.
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 10 * iMaxFiles; ++i) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(SingleInstance::ServerName());
        flood.back()->waitForConnected(kHangMs);
    }
    QCOMPARE(first.Process().state(), QProcess::Running);

    Probe second({QStringLiteral("/x/a.kst")});
    QCOMPARE(second.ExitCode(), 0);
    QCOMPARE(first.Lines(2).value(1), message({QStringLiteral("/x/a.kst")}));
}

KESTRO_TEST_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
