#pragma once

// What differs between operating systems, behind one header. Each system has its own source file
// (PlatformLinux.cpp, PlatformWin.cpp); PlatformNone.cpp serves any other and does nothing harmful.

#include <QFile>
#include <QSettings>
#include <QString>
#include <QtGlobal>

#include <functional>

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

// Whether the program runs on Windows, for the few texts that name the system (the program starts
// "when Windows starts" there, and when the user logs in elsewhere).
bool IsWindows();

// The system's tick count: milliseconds since the system started, as a 32-bit count that wraps
// after about 49.7 days.
quint32 TickCount();
// The tick count at the user's last keyboard or mouse input, from 0 to 2^32 - 1; -1 when the system
// cannot tell (no such call, no display the program can ask, a display without the extension it
// needs). On X11 the program's own display is asked through the MIT-SCREEN-SAVER extension; the
// program starts and runs without the extension's library, and then never counts the user idle.
// (Linux: in the kestro_platform_idle library, which needs Qt Gui.)
qint64 LastInputTime();

// Moves a file to the user's trash (the recycle bin on Windows, the freedesktop trash elsewhere);
// true only when it is there and gone from its place. The freedesktop trash folders are made when
// they are missing; a trash that cannot take the file leaves it where it was.
bool MoveToTrash(const QString& sPath);

// Calls onRequest on the user interface thread, from the event loop, when the system asks the program
// to end: SIGTERM, SIGINT (Ctrl+C) and SIGHUP on Unix. Each request calls it once more; the program
// decides what to do. Call it once, after the application object exists; an empty function restores
// the system's default handling.
void OnTerminationRequest(std::function<void()> onRequest);

// Opens the file (named by its fileName) for reading when it is a regular file, links followed, and
// never waits to open it: a FIFO, a device, a socket or a folder is refused, with the reason in
// psError, and so is a file that is none of these by the time it is open. mode is added to ReadOnly.
bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode = {}, QString* psError = nullptr);

// Makes sure what was written to an open file (by its handle, a file descriptor) is on the disk,
// not only in the system's cache. False, with the system's reason when asked, when it is not.
bool SyncToDisk(int iHandle, QString* psError = nullptr);

// Who runs this program, as text fit for a file or socket name: the user id on Unix, the user name
// elsewhere.
QString UserIdentity();
// Whether the process at the other end of a connected local socket runs as this user. On Linux the
// kernel's word (SO_PEERCRED); elsewhere true, where the socket's own access rights keep other users out.
bool IsPeerThisUser(qintptr iSocketDescriptor);

// Whether the process with this id is alive and runs the same executable as this process: on Linux
// the kernel's word (/proc), on Windows the process's image name. Where the system cannot tell, true.
bool IsRunningThisProgram(qint64 iProcessId);

// The longest path a local socket may have: on Unix the size of sun_path less its closing NUL (107
// bytes on Linux); elsewhere a local socket is not a path and nothing limits it that matters.
qsizetype LocalSocketPathLimit();
// A folder with a short path that only this user can enter, for a local socket whose usual path would
// be too long: on Unix "kestro-" and the user id in the temporary folder, made with mode 0700 when
// missing. Empty, and the reason in psError, when the folder exists but is not this user's or others
// may enter it (somebody else made it first), or cannot be made.
QString ShortPrivateFolder(QString* psError = nullptr);
// Whether the path is a folder (not a link to one) of this user's that nobody else may enter; when
// not, the reason in psError.
bool IsPrivateFolder(const QString& sPath, QString* psError = nullptr);
// The folder for the single instance's lock and socket. On Unix one only this user can enter: the
// desktop's runtime folder (XDG_RUNTIME_DIR) when it is such a folder, else "kestro-runtime" in the
// user's cache folder, made with mode 0700 when missing; never a folder others share, such as the
// temporary folder, where another user could make the names first. Elsewhere the system's runtime
// location. Empty, and the reason in psError, when there is none.
QString PrivateRuntimeFolder(QString* psError = nullptr);

// Before the application object is made: on a desktop session that offers both Wayland and X11, has
// the program run on X11, where windows may place themselves (the popups go to the lower right). A
// platform the user chose (QT_QPA_PLATFORM) is kept.
void PreferX11();

} // namespace Platform
