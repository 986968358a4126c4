#pragma once

// The user's settings: kept between runs in the settings store (the registry key
// HKEY_CURRENT_USER\Software\Kestro on Windows, an INI file elsewhere), held in memory while the
// program runs, and handed to the parts that act on them.
//
// Rules of the store: every value is a signed 32-bit number; a value that is missing or cannot be
// read reads as -1; a flag is true only when it reads 1; and when any of the nine values that load
// reads fails, all settings return to their defaults and are stored at once.

#include "FetchSettings.h"

#include <QSettings>
#include <QString>

#include <optional>

namespace modConfiguration {

// Value names, exactly as stored.
inline constexpr QLatin1StringView sHistoryEnabled{"HistoryEnabled"};
inline constexpr QLatin1StringView sHistoryStyle{"HistoryStyle"};
inline constexpr QLatin1StringView sHistorySize{"HistorySize"};
inline constexpr QLatin1StringView sKestroStyle{"KestroStyle"};
inline constexpr QLatin1StringView sStatus{"Status"};
inline constexpr QLatin1StringView sRememberPreviousValue{"RememberPreviousValue"};
inline constexpr QLatin1StringView sIdleSeconds{"IdleSeconds"};
inline constexpr QLatin1StringView sExpandedActive{"ExpandedActive"};
inline constexpr QLatin1StringView sExpandedNotActive{"ExpandedNotActive"};
inline constexpr QLatin1StringView sWindowX{"WindowX"};
inline constexpr QLatin1StringView sWindowY{"WindowY"};
inline constexpr QLatin1StringView sWindowW{"WindowW"};
inline constexpr QLatin1StringView sWindowH{"WindowH"};
inline constexpr QLatin1StringView sAlertsDisplayed{"AlertsDisplayed"};
inline constexpr QLatin1StringView sMaxConnectionsPerHost{"MaxConnectionsPerHost"};
inline constexpr QLatin1StringView sMaxConnections{"MaxConnections"};

// Names of the two branches of the plugin tree whose expanded state is stored.
inline constexpr QLatin1StringView sActivePluginsNode{"Active plugins"};
inline constexpr QLatin1StringView sNonActivePluginsNode{"Non-active plugins"};

inline constexpr QLatin1StringView sSaveFailedMessage{"Unable to save configuration"};

// Defaults.
inline constexpr qint16 iDefaultHistoryStyle = 1;
inline constexpr qint16 iDefaultHistorySize = 5;
inline constexpr qint16 iDefaultUpdateStyle = 2; // 0 Animated, 1 Sticky, 2 Mixed
inline constexpr qint32 lDefaultIdleSeconds = 1800;
// How many connections the fetches of a cycle may hold open at once: to one server, and in all.
inline constexpr qint32 lDefaultMaxConnectionsPerHost = 6;
inline constexpr qint32 lDefaultMaxConnections = 64;
// A larger stored value reads as this: every connection is an open file, and many systems allow a
// process no more than 1,024.
inline constexpr qint32 lMaxConnectionsLimit = 256;

// The parts that act on the settings. They live in higher layers and are handed in at start; a
// part that is not there (in tests, in the command-line tool) is skipped.
class ITraySettings
{
public:
    virtual ~ITraySettings() = default;
    virtual void SetHistoryTrack(bool bTrack) = 0;
};

class IMainWindowSettings
{
public:
    virtual ~IMainWindowSettings() = default;
    virtual bool GetMyStatus() const = 0; // true: Here
    virtual void SetMyStatus(bool bHere) = 0;
    virtual bool IsSetAsAwayByIdleMonitor() const = 0;
    virtual void SetMyUpdateStyle(qint16 iStyle) = 0;
    virtual bool IsNodeExpanded(const QString& sNode) const = 0;
    virtual void SetNodeExpanded(const QString& sNode, bool bExpanded) = 0;
};

class IIdleMonitorSettings
{
public:
    virtual ~IIdleMonitorSettings() = default;
    virtual void SetIdleThreshold(qint32 lSeconds) = 0;
};

struct Targets
{
    ITraySettings* pTray = nullptr;
    IMainWindowSettings* pMainWindow = nullptr;
    IIdleMonitorSettings* pIdleMonitor = nullptr;
};
void SetTargets(const Targets& targets);

// The settings held in memory; other parts read and change them directly.
struct Values
{
    bool bHistoryTrack = false;
    qint16 iHistoryStyle = 0;        // in effect; set only by loading
    qint16 iHistoryStyleToStore = 0; // written by the options dialog
    qint16 iHistorySize = 0;         // in effect; set only by loading
    qint16 iHistorySizeToStore = 0;  // written by the options dialog
    qint16 iUpdateStyle = 0;
    bool bRememberPreviousValue = false;
    qint32 lIdleSeconds = 0;
    qint32 lWindowX = 0;
    qint32 lWindowY = 0;
    qint32 lWindowW = 0;
    qint32 lWindowH = 0;
    // Read from the store when present (a missing or unusable value keeps the default, and resets
    // nothing else); written back with the rest.
    qint32 lMaxConnectionsPerHost = lDefaultMaxConnectionsPerHost;
    qint32 lMaxConnections = lDefaultMaxConnections;
};
Values& Settings();
// What the fetches take from the settings held in memory; the one place that reads them for the
// fetches.
FetchSettings CurrentFetchSettings();

// Where the store lives. Tests point it at a file in a temporary folder; by default it is the
// platform's place for the user's settings.
void SetStoreLocation(const QString& sPath, QSettings::Format format);
void ResetStoreLocation();

void LoadConfiguration();
void SaveConfiguration();
// A store that keeps failing is reported once; a store the user asks for (the options dialog's Ok and
// Apply) reports its failure again.
void ReportNextStoreFailure();
void SetDefaultConfiguration();
void ApplyConfiguration();

qint32 ReadSetting(const QString& sName);
bool ReadFlagSetting(const QString& sName);
void WriteSetting(const QString& sName, qint32 lValue);
void WriteFlagSetting(const QString& sName, bool bFlag);

bool IsStartWithWindows();
void SetStartWithWindows(bool bStart);

// The count of alerts shown. Counting one more changes the count at once and writes it to the store
// a few seconds later (one write for the alerts of that time) or at SaveConfiguration; a reset is
// written at once.
qint32 GetAlertsDisplayed();
void UpdateAlertsDisplayed(bool bReset);
// Writes a count not yet written (the exit procedure stores it through SaveConfiguration).
void FlushAlertsDisplayed();

// The per-user data folder, without a trailing separator: the application-data folder + "/Kestro",
// or the program's own folder when there is none. SetDataFolder overrides it (tests, kestro-check).
QString GetDataFolder();
void SetDataFolder(const QString& sFolder);

} // namespace modConfiguration
