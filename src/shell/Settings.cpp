#include "Settings.h"

#include "IniScan.h"
#include "ProgramState.h"
#include "modUtilities.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

using Entry = Settings::Entry;
using Missing = Settings::Missing;

constexpr qint32 kMin32 = std::numeric_limits<qint32>::min();
constexpr qint32 kMax32 = std::numeric_limits<qint32>::max();
constexpr qint32 kMin16 = std::numeric_limits<qint16>::min();
constexpr qint32 kMax16 = std::numeric_limits<qint16>::max();
// Every connection is an open file, and many systems allow a process no more than 1,024.
constexpr qint32 kMaxConnectionsLimit = 256;

constexpr Entry flagEntry(Setting key, const char* sName)
{
    return {key, QLatin1StringView(sName), 1, true, 0, 1, kMin32, Missing::ResetsAll};
}

constexpr Entry numberEntry(Setting key, const char* sName, qint32 lDefault, qint32 lMin, qint32 lMax,
                            qint32 lFloor = kMin32, Missing missing = Missing::ResetsAll)
{
    return {key, QLatin1StringView(sName), lDefault, false, lMin, lMax, lFloor, missing};
}

constexpr Entry windowValue(Setting key, const char* sName)
{
    return numberEntry(key, sName, 0, kMin32, kMax32, kMin32, Missing::ReadsMinusOne);
}

// The connection limits came later than the other values: one missing or unusable keeps its default
// and resets nothing else.
constexpr Entry connectionLimit(Setting key, const char* sName, qint32 lDefault)
{
    return numberEntry(key, sName, lDefault, kMin32, kMaxConnectionsLimit, 1, Missing::ReadsMinusOne);
}

// In the order of Setting. The rows whose missing value resets all come first: they are read before
// the others, which are read afresh after a reset.
constexpr std::array<Entry, 15> kTable{{
    flagEntry(Setting::HistoryEnabled, "HistoryEnabled"),
    numberEntry(Setting::HistoryStyle, "HistoryStyle", 1, kMin16, kMax16),
    numberEntry(Setting::HistorySize, "HistorySize", 5, kMin16, kMax16, 1),
    numberEntry(Setting::KestroStyle, "KestroStyle", 2, kMin16, kMax16),
    flagEntry(Setting::Status, "Status"),
    flagEntry(Setting::RememberPreviousValue, "RememberPreviousValue"),
    numberEntry(Setting::IdleSeconds, "IdleSeconds", 1800, kMin32, kMax32),
    flagEntry(Setting::ExpandedActive, "ExpandedActive"),
    flagEntry(Setting::ExpandedNotActive, "ExpandedNotActive"),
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
qint32 limited(const Entry& entry, qint32 lValue)
{
    if (entry.bFlag)
        return lValue == 1 ? 1 : 0;
    return std::clamp(lValue, entry.lMin, entry.lMax);
}

// A value as read from the store: empty when it is missing or cannot be read.
qint32 readValue(const Entry& entry, std::optional<qint32> stored)
{
    const qint32 lValue = limited(entry, stored.value_or(-1));
    return !entry.bFlag && lValue < entry.lFloor ? entry.lDefault : lValue;
}

// A stored number as a 32-bit value; empty when it is not one.
std::optional<qint32> toValue(qlonglong llValue, bool bOk)
{
    if (!bOk || llValue < kMin32 || llValue > kMax32)
        return std::nullopt;
    return static_cast<qint32>(llValue);
}

// The names the settings read: the table's and the count of alerts shown.
QList<QByteArray> storedNames()
{
    QList<QByteArray> names;
    for (const Entry& entry : kTable)
        names.append(QByteArray(entry.sName.latin1(), entry.sName.size()));
    names.append(QByteArray(Settings::sAlertsDisplayed.latin1(), Settings::sAlertsDisplayed.size()));
    return names;
}

bool isEngineSetting(Setting key)
{
    return key == Setting::RememberPreviousValue || key == Setting::MaxConnectionsPerHost ||
           key == Setting::MaxConnections;
}

} // namespace

// The one place that touches QSettings. Each store reads the file once; its values are written to
// the file once, by commit. No handle stays open between the settings' operations. A store that only
// reads takes the values from a quick scan of the file when it can (IniScan): QSettings would parse
// every value in it, and a file may hold megabytes of values of no concern to the program.
class Settings::StoreFile
{
public:
    enum class Use { Read, Write };

    explicit StoreFile(const Platform::SettingsLocation& location, Use use = Use::Write)
    {
        // Something other than a file where the settings file goes (a FIFO, a device, a folder) is
        // neither read nor written: reading a FIFO would wait for good. The store then fails, and
        // the user is told as for any store that cannot be written.
        const QFileInfo info(location.sPath);
        if (location.format != QSettings::NativeFormat && info.exists() && !info.isFile())
            return;
        if (use == Use::Read && location.format == QSettings::IniFormat && info.exists() && scan(location.sPath))
            return;
        m_settings.emplace(location.sPath, location.format);
    }

    std::optional<qint32> read(QLatin1StringView sName) const
    {
        bool bOk = false;
        qlonglong llValue = 0;
        if (m_scanned) {
            const auto found = m_scanned->constFind(QByteArray(sName.latin1(), sName.size()));
            if (found == m_scanned->cend())
                return std::nullopt;
            llValue = found->toLongLong(&bOk);
        } else {
            const QVariant value = m_settings ? m_settings->value(sName) : QVariant();
            if (!value.isValid())
                return std::nullopt;
            llValue = value.toLongLong(&bOk);
        }
        return toValue(llValue, bOk);
    }

    bool isWritable() const { return m_scanned ? m_bScannedWritable : m_settings && m_settings->isWritable(); }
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
    bool scan(const QString& sPath)
    {
        QFile file(sPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_scanned = IniScan::PlainValues(file.readAll(), storedNames());
        // As QSettings tells it of a file that exists.
        m_bScannedWritable = m_scanned && QFile(sPath).open(QIODevice::ReadWrite);
        return m_scanned.has_value();
    }

    std::optional<QSettings> m_settings; // none when the settings file is not a file, or was scanned
    std::optional<QHash<QByteArray, QByteArray>> m_scanned;
    bool m_bScannedWritable = false;
};

std::span<const Settings::Entry> Settings::Table()
{
    return kTable;
}

const Settings::Entry& Settings::EntryOf(Setting key)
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
    const qint32 lLimited = limited(EntryOf(key), lValue);
    if (m_values[size_t(key)] == lLimited)
        return;
    m_values[size_t(key)] = lLimited;
    if (isEngineSetting(key))
        HandToEngine();
    emit changed(key);
}

bool Settings::ReadEntries(const StoreFile& store, bool bResettingEntries)
{
    bool bAllRead = true;
    for (const Entry& entry : kTable) {
        if ((entry.missing == Missing::ResetsAll) != bResettingEntries)
            continue;
        const std::optional<qint32> stored = store.read(entry.sName);
        bAllRead = bAllRead && stored.has_value();
        m_values[size_t(entry.key)] = readValue(entry, stored);
    }
    return bAllRead;
}

void Settings::Load()
{
    const QPointer<Settings> self(this);
    // One store for every value (a settings file may be large); the defaults, when a value is missing,
    // are written through another, and what is read after that comes from the file as written.
    std::optional<StoreFile> store(std::in_place, m_location, StoreFile::Use::Read);
    if (!ReadEntries(*store, true)) {
        for (const Entry& entry : kTable)
            m_values[size_t(entry.key)] = entry.lDefault;
        Write();
        // A store that cannot be written has said so, a wait.
        if (!self)
            return;
        store.emplace(m_location, StoreFile::Use::Read);
    }
    ReadEntries(*store, false);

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
    for (const Entry& entry : kTable)
        m_values[size_t(entry.key)] = entry.lDefault;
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
    StoreFile store(m_location);
    for (const Entry& entry : kTable)
        store.write(entry.sName, Value(entry.key));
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
        std::fprintf(stderr, "kestro: %s\n", sSaveFailedMessage.latin1());
        return;
    }
    modUtilities::ShowInfoMessage(sSaveFailedMessage);
}

void Settings::Commit(StoreFile& store)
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
        const std::optional<qint32> count = StoreFile(m_location, StoreFile::Use::Read).read(sAlertsDisplayed);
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
    StoreFile store(m_location);
    store.write(sAlertsDisplayed, 0);
    Commit(store);
}

void Settings::FlushAlertsDisplayed()
{
    if (!m_bAlertsDisplayedPending || !m_alertsDisplayed)
        return;
    m_bAlertsDisplayedPending = false;
    StoreFile store(m_location);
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
