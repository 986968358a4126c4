#include "Platform.h"

#include "SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform {

namespace {

QString autostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1StringView("/autostart/kestro.desktop");
}

// A path as one quoted argument of an Exec= line: inside the quotes, ", `, $ and \ are escaped with
// a backslash, and % is doubled because it starts a field code.
QString quotedExecArgument(const QString& sPath)
{
    QString sQuoted = QStringLiteral("\"");
    for (const QChar c : sPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            sQuoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            sQuoted += QLatin1Char('%');
        sQuoted += c;
    }
    sQuoted += QLatin1Char('"');
    return sQuoted;
}

} // namespace

quint32 TickCount()
{
    // Since the system started, suspended time included.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<quint32>(static_cast<quint64>(now.tv_sec) * 1000U +
                                static_cast<quint64>(now.tv_nsec) / 1000000U);
}

SettingsLocation UserSettingsLocation()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QLatin1StringView("/Kestro/Kestro.conf"),
            QSettings::IniFormat};
}

bool IsStartWithSystem(const QString& /*sExecutablePath*/)
{
    return QFile::exists(autostartFile());
}

bool SetStartWithSystem(const QString& sExecutablePath, bool bStart)
{
    const QString sFile = autostartFile();
    if (!bStart) {
        QFile::remove(sFile);
        return true;
    }
    if (!QDir().mkpath(QFileInfo(sFile).path()))
        return false;
    const QString sEntry = QLatin1StringView("[Desktop Entry]\nType=Application\nName=Kestro\n"
                                             "Comment=Watches web pages and raises alerts when they change\n"
                                             "Exec=") +
                           quotedExecArgument(sExecutablePath) +
                           QLatin1StringView("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return SafeFile::Write(sFile, sEntry.toUtf8());
}

void PreferX11()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const bool bWayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1StringView("wayland") ||
                          qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (bWayland && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool IsWindows()
{
    return false;
}

bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, QString* psError)
{
    const auto refuse = [&file, psError](const QString& sReason) {
        if (psError)
            *psError = file.fileName() + QStringLiteral(": ") + sReason;
        return false;
    };
    // Without blocking, so that a FIFO nobody writes to is no reason to wait, and without taking a
    // terminal; what it is, is asked of what was opened.
    const int iHandle =
        ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (iHandle < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info = {};
    if (::fstat(iHandle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(iHandle);
        return refuse(QStringLiteral("not a regular file"));
    }
    ::fcntl(iHandle, F_SETFL, ::fcntl(iHandle, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(iHandle, QIODevice::ReadOnly | mode, QFileDevice::AutoCloseHandle)) {
        ::close(iHandle);
        return refuse(file.errorString());
    }
    return true;
}

bool SyncToDisk(int iHandle, QString* psError)
{
    int iResult = 0;
    do {
        iResult = ::fsync(iHandle);
    } while (iResult != 0 && errno == EINTR);
    if (iResult != 0 && psError)
        *psError = QString::fromLocal8Bit(std::strerror(errno));
    return iResult == 0;
}

bool MoveToTrash(const QString& sPath)
{
    // Without the home trash folders, QFile::moveToTrash moves the file into "files" under the
    // current folder and reports success. The folders are made first, for the user alone, and the
    // place the file went to is checked.
    const QString sData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (sData.isEmpty() || !QDir().mkpath(sData))
        return false;
    const QString sTrash = sData + QLatin1StringView("/Trash");
    const QFileDevice::Permissions userOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& sFolder :
         {sTrash, QString(sTrash + QLatin1StringView("/files")), QString(sTrash + QLatin1StringView("/info"))}) {
        const QFileInfo info(sFolder);
        if (info.isDir())
            continue;
        if (info.exists() || info.isSymLink() || !QDir().mkdir(sFolder, userOnly))
            return false;
    }
    QString sInTrash;
    if (!QFile::moveToTrash(sPath, &sInTrash))
        return false;
    const auto isThere = [](const QFileInfo& info) { return info.exists() || info.isSymLink(); };
    const QFileInfo inTrash(sInTrash);
    if (inTrash.isAbsolute() && isThere(inTrash))
        return !isThere(QFileInfo(sPath));
    // Somewhere it should not be: it goes back.
    QFile::rename(QDir::current().absoluteFilePath(sInTrash), sPath);
    return false;
}

namespace {

// The write end of the pipe the signal handler writes to; the read end is watched by the event loop.
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int iSignal)
{
    // Only what is safe in a signal handler: one write, errno kept.
    const int iSavedErrno = errno;
    const char cSignal = static_cast<char>(iSignal);
    [[maybe_unused]] const ssize_t iWritten = ::write(g_signalPipe[1], &cSignal, 1);
    errno = iSavedErrno;
}

std::function<void()>& terminationHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void OnTerminationRequest(std::function<void()> onRequest)
{
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    terminationHandler() = std::move(onRequest);
    if (!terminationHandler()) {
        for (const int iSignal : kSignals)
            ::signal(iSignal, SIG_DFL);
        return;
    }
    if (g_signalPipe[0] < 0) {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto* pNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(pNotifier, &QSocketNotifier::activated, pNotifier, [] {
            char buffer[64];
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (const std::function<void()> handler = terminationHandler())
                handler();
        });
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int iSignal : kSignals)
        ::sigaction(iSignal, &action, nullptr);
}

QString UserIdentity()
{
    return QString::number(getuid());
}

bool IsPeerThisUser(qintptr iSocketDescriptor)
{
    struct ucred credentials = {};
    socklen_t iLength = sizeof(credentials);
    if (getsockopt(static_cast<int>(iSocketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &iLength) != 0 ||
        iLength != sizeof(credentials))
        return false;
    return credentials.uid == getuid();
}

namespace {

// The executable a process runs; empty when it is gone or not ours to look at. An executable replaced
// on disk since the process started (an update) still counts as the same.
QByteArray executableOf(const QByteArray& sProcessFolder)
{
    const QByteArray sLink = sProcessFolder + "/exe";
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t iLength = ::readlink(sLink.constData(), target.data(), static_cast<size_t>(target.size()));
    if (iLength <= 0 || iLength >= target.size())
        return {};
    target.truncate(iLength);
    if (target.endsWith(" (deleted)"))
        target.chop(10);
    return target;
}

} // namespace

bool IsRunningThisProgram(qint64 iProcessId)
{
    if (iProcessId <= 0)
        return false;
    const QByteArray sOther = executableOf("/proc/" + QByteArray::number(iProcessId));
    return !sOther.isEmpty() && sOther == executableOf("/proc/self");
}

qsizetype LocalSocketPathLimit()
{
    return qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
}

namespace {

// The folder, made with mode 0700 when missing; empty, and why in psError, when it cannot be made or is
// not a folder only this user can enter (somebody else made it first).
QString privateFolder(const QString& sFolder, QString* psError)
{
    if (::mkdir(QFile::encodeName(sFolder).constData(), 0700) != 0 && errno != EEXIST) {
        if (psError)
            *psError = sFolder + QStringLiteral(" cannot be made: ") + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    if (!IsPrivateFolder(sFolder, psError))
        return {};
    return sFolder;
}

} // namespace

QString ShortPrivateFolder(QString* psError)
{
    // /tmp rather than TMPDIR, which may be as long as the folder this one stands in for.
    return privateFolder(QStringLiteral("/tmp/kestro-") + UserIdentity(), psError);
}

QString PrivateRuntimeFolder(QString* psError)
{
    const QString sRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(sRuntime) && IsPrivateFolder(sRuntime))
        return QDir::cleanPath(sRuntime);
    const QString sCache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!QDir::isAbsolutePath(sCache)) {
        if (psError)
            *psError = QStringLiteral("neither a runtime folder nor a cache folder of this user's");
        return {};
    }
    QDir().mkpath(sCache);
    return privateFolder(QDir::cleanPath(sCache + QStringLiteral("/kestro-runtime")), psError);
}

bool IsPrivateFolder(const QString& sPath, QString* psError)
{
    // Not followed if it is a link: the folder itself must be this user's, and closed to others.
    struct stat info = {};
    QString sReason;
    if (::lstat(QFile::encodeName(sPath).constData(), &info) != 0)
        sReason = sPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        sReason = sPath + QStringLiteral(" is not a folder of this user's that only this user can enter");
    if (psError)
        *psError = sReason;
    return sReason.isEmpty();
}

} // namespace Platform
