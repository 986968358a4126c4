#pragma once

// What differs between operating systems, behind one header. Each system has its own source file
// (PlatformLinux.cpp, PlatformWin.cpp); PlatformNone.cpp serves any other and does nothing harmful.

#include <QSettings>
#include <QString>

namespace Platform {

// Where the user's settings are kept: the registry key HKEY_CURRENT_USER\Software\Kestro on
// Windows, an INI file in the user's configuration folder elsewhere.
struct SettingsLocation
{
    QString sPath;
    QSettings::Format format = QSettings::IniFormat;
};
SettingsLocation UserSettingsLocation();

// Starting the program with the user's session: the Run key on Windows, an XDG autostart entry
// (kestro.desktop) on Linux. IsStartWithSystem tells only whether the entry exists.
bool IsStartWithSystem(const QString& sExecutablePath);
// Creates or removes the entry; false when the entry could not be written. Removing an entry that
// does not exist is not a failure.
bool SetStartWithSystem(const QString& sExecutablePath, bool bStart);

} // namespace Platform
