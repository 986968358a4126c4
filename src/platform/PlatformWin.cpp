#include "Platform.h"

#include <QFile>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <io.h>
#include <system_error>
#include <vector>

namespace Platform {

namespace {

const QString kRunKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// The Run value is named after the executable's base name.
QString valueName(const QString& sExecutablePath)
{
    return QFileInfo(sExecutablePath).completeBaseName();
}

} // namespace

SettingsLocation UserSettingsLocation()
{
    return {QStringLiteral("HKEY_CURRENT_USER\\Software\\Kestro"), QSettings::NativeFormat};
}

bool IsStartWithSystem(const QString& sExecutablePath)
{
    const QSettings run(kRunKey, QSettings::NativeFormat);
    return run.contains(valueName(sExecutablePath));
}

bool SetStartWithSystem(const QString& sExecutablePath, bool bStart)
{
    QSettings run(kRunKey, QSettings::NativeFormat);
    if (bStart)
        run.setValue(valueName(sExecutablePath),
                     QLatin1Char('"') + QDir::toNativeSeparators(sExecutablePath) + QLatin1Char('"'));
    else
        run.remove(valueName(sExecutablePath));
    run.sync();
    return run.status() == QSettings::NoError || !bStart;
}

void PreferX11() {}

bool IsWindows()
{
    return true;
}

// Named pipes and devices are not found through plain paths here: a file that is no regular file
// by name is refused, anything else is opened as usual.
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

bool SyncToDisk(int iHandle, QString* psError)
{
    if (_commit(iHandle) == 0)
        return true;
    if (psError)
        *psError = QString::fromStdString(std::generic_category().message(errno));
    return false;
}

quint32 TickCount()
{
    return static_cast<quint32>(GetTickCount());
}

qint64 LastInputTime()
{
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    if (!GetLastInputInfo(&info))
        return -1;
    return static_cast<qint64>(static_cast<quint32>(info.dwTime));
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
    return qEnvironmentVariable("USERNAME");
}

bool IsRunningThisProgram(qint64 iProcessId)
{
    if (iProcessId <= 0 || iProcessId > qint64(MAXDWORD))
        return false;
    const HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(iProcessId));
    if (!hProcess)
        return false;
    DWORD iExitCode = 0;
    const bool bAlive = GetExitCodeProcess(hProcess, &iExitCode) && iExitCode == STILL_ACTIVE;
    std::vector<wchar_t> other(32768);
    DWORD iOtherLength = static_cast<DWORD>(other.size());
    const bool bNamed = QueryFullProcessImageNameW(hProcess, 0, other.data(), &iOtherLength);
    CloseHandle(hProcess);
    if (!bAlive || !bNamed)
        return false;
    std::vector<wchar_t> self(32768);
    const DWORD iSelfLength = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (iSelfLength == 0 || iSelfLength >= self.size())
        return false;
    const QString sOther = QString::fromWCharArray(other.data(), static_cast<qsizetype>(iOtherLength));
    const QString sSelf = QString::fromWCharArray(self.data(), static_cast<qsizetype>(iSelfLength));
    return sOther.compare(sSelf, Qt::CaseInsensitive) == 0;
}

bool IsPeerThisUser(qintptr /*iSocketDescriptor*/)
{
    // The pipe's access list admits this user only.
    return true;
}

qsizetype LocalSocketPathLimit()
{
    // A named pipe, not a path in the file system.
    return 256;
}

QString ShortPrivateFolder(QString* /*psError*/)
{
    return QDir::tempPath();
}

// Not asked here (the local socket is a named pipe whose access list admits this user only): no folder
// is taken for private.
bool IsPrivateFolder(const QString& sPath, QString* psError)
{
    if (psError)
        *psError = sPath + QStringLiteral(": not checked on this system");
    return false;
}

QString PrivateRuntimeFolder(QString* /*psError*/)
{
    // The socket is a named pipe whose access list admits this user only; the lock goes where the
    // system keeps a user's runtime files.
    const QString sFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir::cleanPath(!sFolder.isEmpty() && QDir().mkpath(sFolder) ? sFolder : QDir::tempPath());
}

} // namespace Platform
