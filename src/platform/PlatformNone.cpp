#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QStandardPaths>

#include <chrono>

namespace Platform {

SettingsLocation UserSettingsLocation()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QLatin1StringView("/Kestro/Kestro.conf"),
            QSettings::IniFormat};
}

bool IsStartWithSystem(const QString& /*sExecutablePath*/)
{
    return false;
}

bool SetStartWithSystem(const QString& /*sExecutablePath*/, bool bStart)
{
    return !bStart;
}

void PreferX11() {}

bool IsWindows()
{
    return false;
}

// A file that is no regular file by its name is refused; what stands there is then opened as usual.
bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, QString* psError)
{
    if (!QFileInfo(file.fileName()).isFile()) {
        if (psError)
            *psError = file.fileName() + QStringLiteral(": not a regular file");
        return false;
    }
    if (file.open(QIODevice::ReadOnly | mode))
        return true;
    if (psError)
        *psError = file.fileName() + QStringLiteral(": ") + file.errorString();
    return false;
}

// No way to ask here: what was written is taken as written.
bool SyncToDisk(int /*iHandle*/, QString* /*psError*/)
{
    return true;
}

quint32 TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<quint32>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// No call tells the last input here: the user never counts as idle.
qint64 LastInputTime()
{
    return -1;
}

bool MoveToTrash(const QString& sPath)
{
    return QFile::moveToTrash(sPath);
}

void OnTerminationRequest(std::function<void()> /*onRequest*/)
{
    // The session's end reaches the program through the application object.
}

QString UserIdentity()
{
    const QString sUser = qEnvironmentVariable("USER");
    return sUser.isEmpty() ? qEnvironmentVariable("USERNAME") : sUser;
}

bool IsRunningThisProgram(qint64 /*iProcessId*/)
{
    // No way to tell: the process is taken for one of ours.
    return true;
}

bool IsPeerThisUser(qintptr /*iSocketDescriptor*/)
{
    // The socket's access rights admit this user only.
    return true;
}

qsizetype LocalSocketPathLimit()
{
    return 103; // the smallest sun_path of the Unix systems, less its NUL
}

QString ShortPrivateFolder(QString* psError)
{
    if (psError)
        *psError = QStringLiteral("no private folder on this system");
    return {};
}

bool IsPrivateFolder(const QString& /*sPath*/, QString* psError)
{
    if (psError)
        *psError = QStringLiteral("no private folder on this system");
    return false;
}

QString PrivateRuntimeFolder(QString* /*psError*/)
{
    const QString sFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir::cleanPath(!sFolder.isEmpty() && QDir().mkpath(sFolder) ? sFolder : QDir::tempPath());
}

} // namespace Platform
