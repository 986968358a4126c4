#include "modConfiguration.h"

#include "Platform.h"
#include "ProgramState.h"
#include "modUtilities.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace modConfiguration {

namespace {

// How long a count of alerts shown waits in memory before it is written.
constexpr std::chrono::milliseconds kAlertsDisplayedDelay = std::chrono::seconds(5);

// Holds the main window's part of the settings while there is no main window (tests, kestro-check).
class MemoryMainWindowSettings final : public IMainWindowSettings
{
public:
    bool GetMyStatus() const override { return m_bHere; }
    void SetMyStatus(bool bHere) override { m_bHere = bHere; }
    bool IsSetAsAwayByIdleMonitor() const override { return false; }
    void SetMyUpdateStyle(qint16) override {}
    bool IsNodeExpanded(const QString& sNode) const override
    {
        return sNode == sActivePluginsNode ? m_bActiveExpanded : m_bNotActiveExpanded;
    }
    void SetNodeExpanded(const QString& sNode, bool bExpanded) override
    {
        (sNode == sActivePluginsNode ? m_bActiveExpanded : m_bNotActiveExpanded) = bExpanded;
    }

private:
    bool m_bHere = true;
    bool m_bActiveExpanded = true;
    bool m_bNotActiveExpanded = true;
};

struct State
{
    MemoryMainWindowSettings memoryMainWindow;
    Values values;
    Targets targets;
    bool bReadFailure = false;
    std::optional<Platform::SettingsLocation> storeLocation; // empty: the platform's place
    QString sDataFolder;                                     // empty: the default folder
    std::optional<qint32> alertsDisplayed;                   // the count as it stands, once read
    bool bAlertsDisplayedPending = false;                    // counted, not yet written
    bool bStoreFailureShown = false;                         // the store failed and the user was told
};

State& state()
{
    static State instance;
    return instance;
}

IMainWindowSettings& mainWindow()
{
    State& s = state();
    return s.targets.pMainWindow ? *s.targets.pMainWindow : s.memoryMainWindow;
}

// The one place that touches QSettings. Every call opens the store, uses it and lets it go, so no
// handle stays open between calls.
class SettingsStore
{
public:
    SettingsStore() : m_location(state().storeLocation.value_or(Platform::UserSettingsLocation()))
    {
        // Something other than a file where the settings file goes (a FIFO, a device, a folder) is
        // neither read nor written: reading a FIFO would wait for good. The store then fails, and
        // the user is told as for any store that cannot be written.
        const QFileInfo info(m_location.sPath);
        if (m_location.format == QSettings::NativeFormat || !info.exists() || info.isFile())
            m_settings.emplace(m_location.sPath, m_location.format);
    }

    std::optional<qint32> read(const QString& sName) const
    {
        if (!m_settings)
            return std::nullopt;
        const QVariant value = m_settings->value(sName);
        if (!value.isValid())
            return std::nullopt;
        bool bOk = false;
        const qlonglong llValue = value.toLongLong(&bOk);
        if (!bOk || llValue < std::numeric_limits<qint32>::min() || llValue > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return static_cast<qint32>(llValue);
    }

    bool isWritable() const { return m_settings && m_settings->isWritable(); }
    // Values are written to the file once, by commit.
    void write(const QString& sName, qint32 lValue)
    {
        if (m_settings)
            m_settings->setValue(sName, lValue);
    }
    bool commit()
    {
        if (!m_settings)
            return false;
        m_settings->sync();
        return m_settings->status() == QSettings::NoError;
    }

private:
    Platform::SettingsLocation m_location;
    std::optional<QSettings> m_settings; // none when the settings file is not a file
};

qint16 narrow(qint32 lValue)
{
    return static_cast<qint16>(
        std::clamp<qint32>(lValue, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

// A connection limit as stored: a missing value or one below 1 keeps the default; a very large one is
// capped.
qint32 connectionLimit(qint32 lStored, qint32 lDefault)
{
    return lStored < 1 ? lDefault : std::min(lStored, lMaxConnectionsLimit);
}

// Tells the user that the store cannot be written, once while it keeps failing: a settings file that
// is read only or a folder fails every write of the session, and one message says it. While the
// program ends nobody is there to answer a message box, so the line goes to the error output.
void reportStoreFailure()
{
    State& s = state();
    if (s.bStoreFailureShown)
        return;
    s.bStoreFailureShown = true;
    if (ProgramState::IsExiting()) {
        std::fprintf(stderr, "kestro: %s\n", sSaveFailedMessage.data());
        return;
    }
    modUtilities::ShowInfoMessage(sSaveFailedMessage);
}

void commitStore(SettingsStore& store)
{
    if (store.commit())
        state().bStoreFailureShown = false;
    else
        reportStoreFailure();
}

QString valueName(const QString& sName)
{
    return sName.trimmed();
}

// A value as ReadSetting gives it, from a store that may serve several reads: each store parses the
// file once.
qint32 readSetting(const SettingsStore& store, const QString& sName)
{
    const std::optional<qint32> value = store.read(valueName(sName));
    if (!value) {
        state().bReadFailure = true;
        return -1;
    }
    return *value;
}

} // namespace

void SetTargets(const Targets& targets)
{
    state().targets = targets;
}

Values& Settings()
{
    return state().values;
}

FetchSettings CurrentFetchSettings()
{
    const Values& v = Settings();
    return FetchSettings{v.lMaxConnectionsPerHost, v.lMaxConnections, QString()};
}

void SetStoreLocation(const QString& sPath, QSettings::Format format)
{
    FlushAlertsDisplayed();
    state().storeLocation = Platform::SettingsLocation{sPath, format};
    state().alertsDisplayed.reset();
    state().bStoreFailureShown = false;
}

void ResetStoreLocation()
{
    FlushAlertsDisplayed();
    state().storeLocation.reset();
    state().alertsDisplayed.reset();
    state().bStoreFailureShown = false;
}

qint32 ReadSetting(const QString& sName)
{
    return readSetting(SettingsStore(), sName);
}

bool ReadFlagSetting(const QString& sName)
{
    return ReadSetting(sName) == 1;
}

void WriteSetting(const QString& sName, qint32 lValue)
{
    SettingsStore store;
    store.write(valueName(sName), lValue);
    commitStore(store);
}

void WriteFlagSetting(const QString& sName, bool bFlag)
{
    WriteSetting(sName, bFlag ? 1 : 0);
}

void LoadConfiguration()
{
    State& s = state();
    Values& v = s.values;

    // One store for every value (a settings file may be large); the defaults, when a value is missing,
    // are written through another, and what is read after that comes from the file as written.
    std::optional<SettingsStore> store(std::in_place);
    const auto read = [&store](const QString& sName) { return readSetting(*store, sName); };
    const auto readFlag = [&read](const QString& sName) { return read(sName) == 1; };
    s.bReadFailure = false;
    v.bHistoryTrack = readFlag(sHistoryEnabled);
    v.iHistoryStyle = narrow(read(sHistoryStyle));
    v.iHistorySize = narrow(read(sHistorySize));
    if (v.iHistorySize <= 0)
        v.iHistorySize = iDefaultHistorySize;
    v.iUpdateStyle = narrow(read(sKestroStyle));
    mainWindow().SetMyStatus(readFlag(sStatus));
    v.bRememberPreviousValue = readFlag(sRememberPreviousValue);
    v.lIdleSeconds = read(sIdleSeconds);
    mainWindow().SetNodeExpanded(sActivePluginsNode, readFlag(sExpandedActive));
    mainWindow().SetNodeExpanded(sNonActivePluginsNode, readFlag(sExpandedNotActive));

    if (s.bReadFailure) {
        SetDefaultConfiguration();
        SaveConfiguration();
        store.emplace();
    }

    // A missing window value reads -1 and does not reset anything.
    v.lWindowX = read(sWindowX);
    v.lWindowY = read(sWindowY);
    v.lWindowW = read(sWindowW);
    v.lWindowH = read(sWindowH);
    v.lMaxConnectionsPerHost = connectionLimit(read(sMaxConnectionsPerHost), lDefaultMaxConnectionsPerHost);
    v.lMaxConnections = connectionLimit(read(sMaxConnections), lDefaultMaxConnections);

    // The count of alerts shown, asked for soon after (the welcome popup), comes from the same read.
    if (!s.alertsDisplayed) {
        if (const std::optional<qint32> count = store->read(sAlertsDisplayed); count && *count >= 0)
            s.alertsDisplayed = count;
    }

    v.iHistoryStyleToStore = v.iHistoryStyle;
    v.iHistorySizeToStore = v.iHistorySize;
    ApplyConfiguration();
    s.bReadFailure = false;
    // A store that was read whole but cannot be written is said now, not first at the end.
    if (!store->isWritable())
        reportStoreFailure();
}

void ReportNextStoreFailure()
{
    state().bStoreFailureShown = false;
}

void SaveConfiguration()
{
    const Values& v = state().values;
    const IMainWindowSettings& main = mainWindow();

    // One store, written to its file once.
    SettingsStore store;
    const auto flag = [&store](const QString& sName, bool bFlag) { store.write(sName, bFlag ? 1 : 0); };
    // While the idle monitor holds the user Away, the stored status stays as the user left it.
    if (!main.IsSetAsAwayByIdleMonitor())
        flag(sStatus, main.GetMyStatus());
    flag(sRememberPreviousValue, v.bRememberPreviousValue);
    store.write(sIdleSeconds, v.lIdleSeconds);
    flag(sHistoryEnabled, v.bHistoryTrack);
    store.write(sHistoryStyle, v.iHistoryStyleToStore);
    store.write(sHistorySize, v.iHistorySizeToStore);
    store.write(sKestroStyle, v.iUpdateStyle);
    flag(sExpandedActive, main.IsNodeExpanded(sActivePluginsNode));
    flag(sExpandedNotActive, main.IsNodeExpanded(sNonActivePluginsNode));
    store.write(sWindowX, v.lWindowX);
    store.write(sWindowY, v.lWindowY);
    store.write(sWindowW, v.lWindowW);
    store.write(sWindowH, v.lWindowH);
    store.write(sMaxConnectionsPerHost, v.lMaxConnectionsPerHost);
    store.write(sMaxConnections, v.lMaxConnections);
    if (state().bAlertsDisplayedPending && state().alertsDisplayed)
        store.write(sAlertsDisplayed, *state().alertsDisplayed);
    state().bAlertsDisplayedPending = false;
    commitStore(store);
}

void SetDefaultConfiguration()
{
    Values& v = state().values;
    v.iHistorySize = v.iHistorySizeToStore = iDefaultHistorySize;
    v.iHistoryStyle = v.iHistoryStyleToStore = iDefaultHistoryStyle;
    v.bHistoryTrack = true;
    v.iUpdateStyle = iDefaultUpdateStyle;
    v.bRememberPreviousValue = true;
    v.lIdleSeconds = lDefaultIdleSeconds;
    v.lWindowX = v.lWindowY = v.lWindowW = v.lWindowH = 0;
    v.lMaxConnectionsPerHost = lDefaultMaxConnectionsPerHost;
    v.lMaxConnections = lDefaultMaxConnections;
    mainWindow().SetMyStatus(true);
    mainWindow().SetNodeExpanded(sActivePluginsNode, true);
    mainWindow().SetNodeExpanded(sNonActivePluginsNode, true);
}

void ApplyConfiguration()
{
    const State& s = state();
    if (s.targets.pTray)
        s.targets.pTray->SetHistoryTrack(s.values.bHistoryTrack);
    mainWindow().SetMyUpdateStyle(s.values.iUpdateStyle);
    // A negative threshold switches the idle monitor off, as 0 does.
    if (s.targets.pIdleMonitor)
        s.targets.pIdleMonitor->SetIdleThreshold(std::max<qint32>(0, s.values.lIdleSeconds));
}

bool IsStartWithWindows()
{
    return Platform::IsStartWithSystem(QCoreApplication::applicationFilePath());
}

void SetStartWithWindows(bool bStart)
{
    if (!Platform::SetStartWithSystem(QCoreApplication::applicationFilePath(), bStart))
        modUtilities::ShowInfoMessage(sSaveFailedMessage);
}

qint32 GetAlertsDisplayed()
{
    State& s = state();
    if (!s.alertsDisplayed) {
        const std::optional<qint32> count = SettingsStore().read(sAlertsDisplayed);
        if (!count || *count < 0) {
            UpdateAlertsDisplayed(true);
            return 0;
        }
        s.alertsDisplayed = count;
    }
    return *s.alertsDisplayed;
}

void FlushAlertsDisplayed()
{
    State& s = state();
    if (!s.bAlertsDisplayedPending || !s.alertsDisplayed)
        return;
    s.bAlertsDisplayedPending = false;
    WriteSetting(sAlertsDisplayed, *s.alertsDisplayed);
}

void UpdateAlertsDisplayed(bool bReset)
{
    State& s = state();
    if (bReset) {
        s.alertsDisplayed = 0;
        s.bAlertsDisplayedPending = false;
        WriteSetting(sAlertsDisplayed, 0);
        return;
    }
    const qint32 lCount = GetAlertsDisplayed();
    s.alertsDisplayed = lCount < std::numeric_limits<qint32>::max() ? lCount + 1 : lCount;
    // Counted in memory; the file is written once for the alerts of the next few seconds, and by
    // SaveConfiguration at the latest. Without an event loop it is written at once.
    if (s.bAlertsDisplayedPending)
        return;
    s.bAlertsDisplayedPending = true;
    if (QCoreApplication* pApp = QCoreApplication::instance()) {
        QTimer::singleShot(kAlertsDisplayedDelay, pApp, &FlushAlertsDisplayed);
        // And before the program ends, whichever way it ends its event loop.
        static const QMetaObject::Connection atQuit =
            QObject::connect(pApp, &QCoreApplication::aboutToQuit, pApp, &FlushAlertsDisplayed);
        Q_UNUSED(atQuit)
    } else {
        FlushAlertsDisplayed();
    }
}

QString GetDataFolder()
{
    if (!state().sDataFolder.isEmpty())
        return state().sDataFolder;
    const QString sAppData = modUtilities::GetSpecialFolder(modUtilities::iSpecialFolderAppData);
    if (sAppData.isEmpty())
        return QCoreApplication::applicationDirPath();
    return sAppData + QLatin1StringView("/Kestro");
}

void SetDataFolder(const QString& sFolder)
{
    QString sClean = sFolder;
    while (sClean.size() > 1 && (sClean.endsWith(QLatin1Char('/')) || sClean.endsWith(QLatin1Char('\\'))))
        sClean.chop(1);
    state().sDataFolder = sClean;
}

} // namespace modConfiguration
