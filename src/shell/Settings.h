#pragma once

// The user's settings: kept between runs in the settings store (Kestro.conf in the user's config
// folder; the registry key HKEY_CURRENT_USER\Software\Kestro on Windows), held here while the
// program runs, and announced to the parts that act on them (changed, loaded).
//
// Every value is one entry of one table: its stored name, default and limits, and what a missing value
// does. One loop reads the rows and one writes them. Rules of the store: every value is a signed
// 32-bit number; a value that is missing or cannot be read reads as -1; a flag is true only when it
// reads 1; when any value of the first nine fails to read, all settings return to their defaults
// and are stored at once. The window values read -1 when missing and reset nothing; a connection
// limit that is missing or below 1 keeps its default, and one above 256 reads 256.
//
// The history's style and size act from the start until the program ends: the values set later are
// the ones to store, those in effect stay as loaded. The count of alerts shown is kept beside the
// table: counted in memory, written a few seconds later (one write for the alerts of that time).

#include "AlertTally.h"
#include "EngineSettings.h"
#include "Platform.h"
#include "UserSettings.h"

#include <QLatin1StringView>
#include <QSettings>

#include <limits>
#include <optional>
#include <span>
#include <vector>

class Settings final : public UserSettings, public IAlertTally
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Settings)

public:
    // What a value that is missing from the store (or cannot be read) does.
    enum class Missing {
        ResetsAll,     // every setting back to its default, and stored at once
        ReadsMinusOne, // and resets nothing else
    };

    struct Entry
    {
        Setting key;
        QLatin1StringView sName;
        qint32 lDefault;
        bool bFlag;  // true only when 1, kept as 1 or 0
        qint32 lMin; // numbers are taken into [lMin, lMax], on reading and on setting
        qint32 lMax;
        qint32 lFloor; // a number read below it reads as the default
        Missing missing;
    };
    static std::span<const Entry> Table();
    static const Entry& EntryOf(Setting key);

    static constexpr QLatin1StringView sAlertsDisplayed{"AlertsDisplayed"};
    static constexpr QLatin1StringView sSaveFailedMessage{"Unable to save configuration"};
    // How long a count of alerts shown waits in memory before it is written.
    static constexpr int kAlertsDisplayedDelayMs = 5000;

    // The store in the platform's place for the user's settings, or the one given (tests).
    explicit Settings(QObject* parent = nullptr);
    explicit Settings(const Platform::SettingsLocation& location, QObject* parent = nullptr);
    ~Settings() override;

    // Before Load every value is 0.
    qint32 Value(Setting key) const override;
    void SetValue(Setting key, qint32 lValue) override;
    bool Flag(Setting key) const override { return Value(key) == 1; }
    void SetFlag(Setting key, bool bFlag) override { SetValue(key, bFlag ? 1 : 0); }
    void Load() override;
    void Save() override;
    // Every value to its default, the history's in effect too. Says loaded().
    void SetDefaults();

    // The history's style and size in effect, as loaded.
    qint16 HistoryStyleInEffect() const { return m_iHistoryStyleInEffect; }
    qint16 HistorySizeInEffect() const { return m_iHistorySizeInEffect; }

    // The values the engine acts on. They are handed to it at every load and change.
    EngineSettings ForEngine() const;

    // A store that keeps failing is reported once; a store the user asks for (the options dialog's Ok
    // and Apply) reports its failure again.
    void ReportNextStoreFailure();

    // The entry that starts the program with the user's session.
    static bool IsStartWithWindows();
    static void SetStartWithWindows(bool bStart);

    // The count of alerts shown: a missing or negative stored count is reset to 0 (and written).
    qint32 AlertsDisplayed() override;
    // One more alert shown: counted at once, written a few seconds later or at Save at the latest.
    void CountAlertShown() override;
    // Back to 0, written at once.
    void ResetAlertsDisplayed();
    // Writes a count not yet written.
    void FlushAlertsDisplayed();

private:
    class StoreFile;

    // Save without asking the parts for the values they keep.
    void Write();
    void ReportStoreFailure();
    void Commit(StoreFile& store);
    // Reads the rows whose missing value does (or does not) reset all; false when one of them failed.
    bool ReadEntries(const StoreFile& store, bool bResettingEntries);
    void SetAndAnnounce(Setting key, qint32 lValue);
    void HandToEngine() const;

    Platform::SettingsLocation m_location;
    std::vector<qint32> m_values;
    qint16 m_iHistoryStyleInEffect = 0;
    qint16 m_iHistorySizeInEffect = 0;
    std::optional<qint32> m_alertsDisplayed; // the count as it stands, once read
    bool m_bAlertsDisplayedPending = false;  // counted, not yet written
    bool m_bStoreFailureShown = false;       // the store failed and the user was told
};
