#include "Platform.h"

#include <QFile>

#include <QDir>
#include <QFileInfo>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <io.h>
#include <system_error>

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

} // namespace Platform
