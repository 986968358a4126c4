#include "Settings.h"

#include "ProgramState.h"
#include "modUtilities.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

using Row = Settings::Row;
using Missing = Settings::Missing;

constexpr qint32 kMin32 = std::numeric_limits<qint32>::min();
constexpr qint32 kMax32 = std::numeric_limits<qint32>::max();
constexpr qint32 kMin16 = std::numeric_limits<qint16>::min();
constexpr qint32 kMax16 = std::numeric_limits<qint16>::max();
// Every connection is an open file, and many systems allow a process no more than 1,024.
constexpr qint32 kMaxConnectionsLimit = 256;

constexpr Row flag(Setting key, const char* sName)
{
    return {key, QLatin1StringView(sName), 1, true, 0, 1, kMin32, Missing::ResetsAll};
}

constexpr Row number(Setting key, const char* sName, qint32 lDefault, qint32 lMin, qint32 lMax, qint32 lFloor = kMin32,
                     Missing missing = Missing::ResetsAll)
{
    return {key, QLatin1StringView(sName), lDefault, false, lMin, lMax, lFloor, missing};
}

constexpr Row windowValue(Setting key, const char* sName)
{
    return number(key, sName, 0, kMin32, kMax32, kMin32, Missing::ReadsMinusOne);
}

// The connection limits came later than the other values: one missing or unusable keeps its default
// and resets nothing else.
constexpr Row connectionLimit(Setting key, const char* sName, qint32 lDefault)
{
    return number(key, sName, lDefault, kMin32, kMaxConnectionsLimit, 1, Missing::ReadsMinusOne);
}

// In the order of Setting. The rows whose missing value resets all come first: they are read before
// the others, which are read afresh after a reset.
constexpr std::array<Row, 15> kTable{{
    flag(Setting::HistoryEnabled, "HistoryEnabled"),
    number(Setting::HistoryStyle, "HistoryStyle", 1, kMin16, kMax16),
    number(Setting::HistorySize, "HistorySize", 5, kMin16, kMax16, 1),
    number(Setting::KestroStyle, "KestroStyle", 2, kMin16, kMax16),
    flag(Setting::Status, "Status"),
    flag(Setting::RememberPreviousValue, "RememberPreviousValue"),
    number(Setting::IdleSeconds, "IdleSeconds", 1800, kMin32, kMax32),
    flag(Setting::ExpandedActive, "ExpandedActive"),
    flag(Setting::ExpandedNotActive, "ExpandedNotActive"),
    windowValue(Setting::WindowX, "WindowX"),
    windowValue(Setting::WindowY, "WindowY"),
    windowValue(Setting::WindowW, "WindowW"),
    windowValue(Setting::WindowH, "WindowH"),
    connectionLimit(Setting::MaxConnectionsPerHost, "MaxConnectionsPerHost",
                    EngineSettings::kDefaultMaxConnectionsPerHost),
    connectionLimit(Setting::MaxConnections, "MaxConnections", EngineSettings::kDefaultMaxConnections),
}};

constexpr bool tableFollowsTheKeys()
{
    for (size_t i = 0; i < kTable.size(); ++i) {
        if (size_t(kTable[i].key) != i)
            return false;
    }
    return true;
}
static_assert(tableFollowsTheKeys(), "the table lists every setting in the order of Setting");

// A value as the setting holds it.
qint32 limited(const Row& row, qint32 lValue)
{
    if (row.bFlag)
        return lValue == 1 ? 1 : 0;
    return std::clamp(lValue, row.lMin, row.lMax);
}

// A value as read from the store: empty when it is missing or cannot be read.
qint32 readValue(const Row& row, std::optional<qint32> stored)
{
    const qint32 lValue = limited(row, stored.value_or(-1));
    return !row.bFlag && lValue < row.lFloor ? row.lDefault : lValue;
}

bool isEngineSetting(Setting key)
{
    return key == Setting::RememberPreviousValue || key == Setting::MaxConnectionsPerHost ||
           key == Setting::MaxConnections;
}

} // namespace

// The one place that touches QSettings. Each store parses the file once; its values are written to
// the file once, by commit. No handle stays open between the settings' operations.
class Settings::Store
{
public:
    explicit Store(const Platform::SettingsLocation& location)
    {
        // Something other than a file where the settings file goes (a FIFO, a device, a folder) is
        // neither read nor written: reading a FIFO would wait for good. The store then fails, and
        // the user is told as for any store that cannot be written.
        const QFileInfo info(location.sPath);
        if (location.format == QSettings::NativeFormat || !info.exists() || info.isFile())
            m_settings.emplace(location.sPath, location.format);
    }

    std::optional<qint32> read(QLatin1StringView sName) const
    {
        if (!m_settings)
            return std::nullopt;
        const QVariant value = m_settings->value(sName);
        if (!value.isValid())
            return std::nullopt;
        bool bOk = false;
        const qlonglong llValue = value.toLongLong(&bOk);
        if (!bOk || llValue < kMin32 || llValue > kMax32)
            return std::nullopt;
        return static_cast<qint32>(llValue);
    }

    bool isWritable() const { return m_settings && m_settings->isWritable(); }
    void write(QLatin1StringView sName, qint32 lValue)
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
    std::optional<QSettings> m_settings; // none when the settings file is not a file
};

std::span<const Settings::Row> Settings::Table()
{
    return kTable;
}

const Settings::Row& Settings::RowOf(Setting key)
{
    return kTable[size_t(key)];
}

Settings::Settings(QObject* parent) : Settings(Platform::UserSettingsLocation(), parent) {}

Settings::Settings(const Platform::SettingsLocation& location, QObject* parent)
    : UserSettings(parent), m_location(location), m_values(kTable.size(), 0)
{
    // A count not yet written is written before the program ends, whichever way it ends its loop.
    if (QCoreApplication* pApp = QCoreApplication::instance())
        connect(pApp, &QCoreApplication::aboutToQuit, this, &Settings::FlushAlertsDisplayed);
}

Settings::~Settings()
{
    FlushAlertsDisplayed();
}

qint32 Settings::Value(Setting key) const
{
    return m_values[size_t(key)];
}

void Settings::SetValue(Setting key, qint32 lValue)
{
    const qint32 lLimited = limited(RowOf(key), lValue);
    if (m_values[size_t(key)] == lLimited)
        return;
    m_values[size_t(key)] = lLimited;
    if (isEngineSetting(key))
        HandToEngine();
    emit changed(key);
}

bool Settings::ReadRows(const Store& store, bool bResettingRows)
{
    bool bAllRead = true;
    for (const Row& row : kTable) {
        if ((row.missing == Missing::ResetsAll) != bResettingRows)
            continue;
        const std::optional<qint32> stored = store.read(row.sName);
        bAllRead = bAllRead && stored.has_value();
        m_values[size_t(row.key)] = readValue(row, stored);
    }
    return bAllRead;
}

void Settings::Load()
{
    const QPointer<Settings> self(this);
    // One store for every value (a settings file may be large); the defaults, when a value is missing,
    // are written through another, and what is read after that comes from the file as written.
    std::optional<Store> store(std::in_place, m_location);
    if (!ReadRows(*store, true)) {
        for (const Row& row : kTable)
            m_values[size_t(row.key)] = row.lDefault;
        Write();
        // A store that cannot be written has said so, a wait.
        if (!self)
            return;
        store.emplace(m_location);
    }
    ReadRows(*store, false);

    // The count of alerts shown, asked for soon after (the welcome popup), comes from the same read.
    if (!m_alertsDisplayed) {
        if (const std::optional<qint32> count = store->read(sAlertsDisplayed); count && *count >= 0)
            m_alertsDisplayed = count;
    }
    m_iHistoryStyleInEffect = qint16(Value(Setting::HistoryStyle));
    m_iHistorySizeInEffect = qint16(Value(Setting::HistorySize));
    HandToEngine();
    emit loaded();
    // A store that was read whole but cannot be written is said now, not first at the end.
    if (self && !store->isWritable())
        ReportStoreFailure();
}

void Settings::SetDefaults()
{
    for (const Row& row : kTable)
        m_values[size_t(row.key)] = row.lDefault;
    m_iHistoryStyleInEffect = qint16(Value(Setting::HistoryStyle));
    m_iHistorySizeInEffect = qint16(Value(Setting::HistorySize));
    HandToEngine();
    emit loaded();
}

void Settings::Save()
{
    const QPointer<Settings> self(this);
    emit aboutToSave();
    if (self)
        Write();
}

void Settings::Write()
{
    // One store, written to its file once.
    Store store(m_location);
    for (const Row& row : kTable)
        store.write(row.sName, Value(row.key));
    if (m_bAlertsDisplayedPending && m_alertsDisplayed)
        store.write(sAlertsDisplayed, *m_alertsDisplayed);
    m_bAlertsDisplayedPending = false;
    Commit(store);
}

EngineSettings Settings::ForEngine() const
{
    EngineSettings engine;
    engine.lMaxConnectionsPerHost = Value(Setting::MaxConnectionsPerHost);
    engine.lMaxConnections = Value(Setting::MaxConnections);
    engine.bRememberPreviousValue = Flag(Setting::RememberPreviousValue);
    return engine;
}

void Settings::HandToEngine() const
{
    EngineSettings::Set(ForEngine());
}

void Settings::ReportNextStoreFailure()
{
    m_bStoreFailureShown = false;
}

// Tells the user that the store cannot be written, once while it keeps failing: a settings file that
// is read only or a folder fails every write of the session, and one message says it. While the
// program ends nobody is there to answer a message box, so the line goes to the error output.
void Settings::ReportStoreFailure()
{
    if (m_bStoreFailureShown)
        return;
    m_bStoreFailureShown = true;
    if (ProgramState::IsExiting()) {
        std::fprintf(stderr, "kestro: %s\n", sSaveFailedMessage.data());
        return;
    }
    modUtilities::ShowInfoMessage(sSaveFailedMessage);
}

void Settings::Commit(Store& store)
{
    if (store.commit())
        m_bStoreFailureShown = false;
    else
        ReportStoreFailure();
}

bool Settings::IsStartWithWindows()
{
    return Platform::IsStartWithSystem(QCoreApplication::applicationFilePath());
}

void Settings::SetStartWithWindows(bool bStart)
{
    if (!Platform::SetStartWithSystem(QCoreApplication::applicationFilePath(), bStart))
        modUtilities::ShowInfoMessage(sSaveFailedMessage);
}

qint32 Settings::AlertsDisplayed()
{
    if (!m_alertsDisplayed) {
        const std::optional<qint32> count = Store(m_location).read(sAlertsDisplayed);
        if (!count || *count < 0) {
            ResetAlertsDisplayed();
            return 0;
        }
        m_alertsDisplayed = count;
    }
    return *m_alertsDisplayed;
}

void Settings::ResetAlertsDisplayed()
{
    m_alertsDisplayed = 0;
    m_bAlertsDisplayedPending = false;
    Store store(m_location);
    store.write(sAlertsDisplayed, 0);
    Commit(store);
}

void Settings::FlushAlertsDisplayed()
{
    if (!m_bAlertsDisplayedPending || !m_alertsDisplayed)
        return;
    m_bAlertsDisplayedPending = false;
    Store store(m_location);
    store.write(sAlertsDisplayed, *m_alertsDisplayed);
    Commit(store);
}

void Settings::CountAlertShown()
{
    const qint32 lCount = AlertsDisplayed();
    m_alertsDisplayed = lCount < kMax32 ? lCount + 1 : lCount;
    // Counted in memory; the file is written once for the alerts of the next few seconds, and by Save
    // at the latest. Without an event loop it is written at once.
    if (m_bAlertsDisplayedPending)
        return;
    m_bAlertsDisplayedPending = true;
    if (QCoreApplication::instance())
        QTimer::singleShot(kAlertsDisplayedDelayMs, this, &Settings::FlushAlertsDisplayed);
    else
        FlushAlertsDisplayed();
}
