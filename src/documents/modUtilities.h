#pragma once

// Small routines shared by every layer: whole text files, paths, temporary files, special folders,
// Unix time, line ends, check-box values and the information message.

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryFile;

namespace modUtilities {

struct PathParts
{
    QString sName;      // file name without its extension
    QString sExtension; // extension with its leading full stop, or empty
    QString sFolder;    // folder with its trailing separator, or empty
};

// The file's text in Windows-1252 with CR LF after every line; a line ends at CR or CR LF, a lone LF
// stays inside the line. On an error, logs it and gives what was read. A path ending in a separator
// gives the empty text.
QString ReadFile(const QString& sPath);

// Writes the text in Windows-1252 through a new file that replaces the old one only when every byte
// was written and synced, so a failed write (a full disk among them) leaves the old file as it was.
// On failure returns false and, when asked, the reason.
bool WriteTextFile(const QString& sPath, const QString& sText, QString* psError = nullptr);

// The same two over bytes. A file larger than iMaxSize is not read at all (nor one that grows past
// it while it is read): the result says so and the bytes are empty.
enum class FileRead { Read, Failed, TooLarge };
FileRead ReadFileBytes(const QString& sPath, qint64 iMaxSize, QByteArray& bytes);
bool WriteFileBytes(const QString& sPath, QByteArrayView bytes, QString* psError = nullptr);

// ReadFile's line rule over bytes: every line ends in CR LF; a line ends at CR or CR LF, a lone LF
// stays inside its line.
QByteArray WithCrLfLines(const QByteArray& bytes);

// Splits at the last separator ("\" or "/") and at the last full stop of the file name.
PathParts SplitPath(const QString& sPath);

// Removes \ / : * ? " < > | and one trailing full stop, then leading full stops. A name that ends up
// as "", "." or ".." is refused: the result is empty.
QString CleanFileName(const QString& sFileName);

// A new, empty, user-only temporary file with an unpredictable name ending in the extension (a full
// stop is put in front when missing). The file is removed when the object is destroyed.
std::unique_ptr<QTemporaryFile> GetTempFilePath(const QString& sExtension);

// The per-user application-data folder (the only special folder the program asks for), or empty.
inline constexpr int iSpecialFolderAppData = 26;
QString GetSpecialFolder(int iFolder);

// The local time zone's standard bias in minutes (UTC = local + bias); daylight saving is never applied.
int GetTimeZoneBias();

// Unix seconds to a local date-time with the standard bias only, and back. The date-time carries its
// offset from UTC, so the two undo each other exactly. DateToUnixTime reads only the wall-clock date
// and time of its argument.
QDateTime UnixTimeToDate(qint64 lUnixTime);
QDateTime UnixTimeToDate(qint64 lUnixTime, int iBias);
qint64 DateToUnixTime(const QDateTime& dtLocal);
qint64 DateToUnixTime(const QDateTime& dtLocal, int iBias);

// Every CR LF, lone CR and lone LF becomes CR LF.
QString NormaliseLineEnds(const QString& sText);

// Check-box values: 0 clear, 1 ticked, 2 greyed.
inline bool CheckValueToBoolean(int iValue)
{
    return iValue == 1;
}
inline int BooleanToCheckValue(bool bFlag)
{
    return bFlag ? 1 : 0;
}

// Shows a message the user must read (a message box with an OK button, titled "Kestro"). The
// desktop program installs the box; until then, and in the command-line tool, the text goes to
// standard error. Tests install their own handler to see what would be shown.
using InfoMessageHandler = std::function<void(const QString& sMessage)>;
void ShowInfoMessage(const QString& sMessage);
// Installs the handler and returns the one it replaces; an empty handler restores the default.
InfoMessageHandler SetInfoMessageHandler(InfoMessageHandler handler);

// Asks the user a question answered yes or no (a message box titled "Kestro", "No" its default);
// true on yes. The desktop program installs the box; until then, and in the command-line tool, the
// answer is no. Tests install their own answer. The box waits: the caller checks afterwards that its
// objects are still there.
using ConfirmationHandler = std::function<bool(const QString& sQuestion)>;
bool Confirm(const QString& sQuestion);
// Installs the handler and returns the one it replaces; an empty handler restores the default.
ConfirmationHandler SetConfirmationHandler(ConfirmationHandler handler);

// Moves a plugin file to the trash once the user has confirmed it. Gives true only when no file is
// at the path afterwards. No normal file at the path (missing, a folder, a dot-file), a declined
// confirmation or a trash that cannot take the file give false and leave the file where it is; the
// last is told to the user. Nothing is ever deleted for good here.
bool RecycleFile(const QString& sPath);
// The question the user confirms, and the message when the trash cannot take the file.
QString RecycleQuestion(const QString& sPath);
inline constexpr QLatin1StringView sRecycleFailedMessage("Unable to move the file to the trash:");
// The desktop program installs a confirmation box; without one (the command-line tool) nothing is
// moved. Tests install their own answer. Returns the handler it replaces.
using RecycleConfirmationHandler = std::function<bool(const QString& sPath)>;
RecycleConfirmationHandler SetRecycleConfirmationHandler(RecycleConfirmationHandler handler);

} // namespace modUtilities
