/*
 * Tests Settings, the user settings kept in an INI file, from outside: its table of entries and
 * their limits, round trips through Save and a later Load, the rules for reading stored values,
 * the changed, loaded and aboutToSave signals, the engine's copy of its values, the alert count
 * written after a delay, and how failures to store are reported. init gives every test a new
 * temporary folder, a Settings over Kestro.conf in it and a handler that collects the messages
 * meant for the user. restart() replaces the Settings to act as a later run of the program, and
 * store() is a second QSettings over the same file that the tests use to plant values and to see
 * what Settings wrote.
 */
#include "Settings.h"

#include "FullDisk.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "modUtilities.h"

#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

#include <sys/stat.h>

namespace {

// The stored names whose absence or unusable value resets every setting on Load; the connection
// limits are left out, since they fall back one by one. Their order matches the expected list in
// firstStartStoresTheDefaults.
const QStringList kLoadedNames = {
    QStringLiteral("HistoryEnabled"), QStringLiteral("HistoryStyle"),   QStringLiteral("HistorySize"),
    QStringLiteral("KestroStyle"),    QStringLiteral("Status"),         QStringLiteral("RememberPreviousValue"),
    QStringLiteral("IdleSeconds"),    QStringLiteral("ExpandedActive"), QStringLiteral("ExpandedNotActive")};

// A settings file as the program has always written it (every value, and the count of alerts), with a
// value of no concern to the program beside them.
const QByteArray kWrittenBefore = "[General]\n"
                                  "AlertsDisplayed=41\n"
                                  "ExpandedActive=1\n"
                                  "ExpandedNotActive=0\n"
                                  "HistoryEnabled=0\n"
                                  "HistorySize=9\n"
                                  "HistoryStyle=2\n"
                                  "IdleSeconds=600\n"
                                  "KestroStyle=1\n"
                                  "MaxConnections=32\n"
                                  "MaxConnectionsPerHost=4\n"
                                  "RememberPreviousValue=0\n"
                                  "Status=0\n"
                                  "Unknown=kept\n"
                                  "WindowH=6000\n"
                                  "WindowW=7000\n"
                                  "WindowX=1500\n"
                                  "WindowY=-300\n";

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tableNamesEverySettingOnce();
    void everyValueRoundTrips_data();
    void everyValueRoundTrips();
    void limitsOnSetting_data();
    void limitsOnSetting();
    void changedOncePerRealChange();
    void aFileWrittenBeforeReadsBackIdentically();
    void firstStartStoresTheDefaults();
    void secondStartReadsThemBack();
    void anyMissingValueResetsAll_data();
    void anyMissingValueResetsAll();
    void valuesAreReadByTheRules_data();
    void valuesAreReadByTheRules();
    void connectionLimits_data();
    void connectionLimits();
    void theEngineGetsItsValues();
    void historyInEffectStaysUntilTheNextStart();
    void partsHandInTheirValuesBeforeASave();
    void alertsDisplayed();
    void failedWritesShowAMessageAndGoOn();
    void aDamagedFileGivesTheDefaults();
    void aStoreThatRecoversIsReportedAgainWhenItFailsAgain();
    void aFullDiskKeepsTheStoredSettings();
    void aSettingsFileThatIsNoFileIsNeitherReadNorWritten();

private:
    QString storePath() const { return m_dir->filePath(QStringLiteral("Kestro.conf")); }
    // Opened on first use and synced on every call, so each test sees what Settings has written
    // and its own setValue calls reach the file before Settings loads it.
    QSettings& store();
    // Writes every loaded name with lValue and the window geometry with 100; the tests later read
    // WindowX 100 back as proof that no reset took place.
    void storeAll(qint32 lValue);
    // New settings over the file (the start of another run).
    Settings& restart(const QString& sPath = {});

    // Replaced in each init, so every test starts with an empty folder and the previous one is
    // removed with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Dropped in init so the next store() opens the file in the new folder, not the one from the
    // previous test.
    std::unique_ptr<QSettings> m_store;
    std::unique_ptr<Settings> m_settings;
    // What the Settings would show the user, in order, as gathered by the handler set in init.
    QStringList m_messages;
};

void tst_Settings::init()
{
    // The folder must exist before restart() builds the Settings over a path in it.
    m_dir = std::make_unique<QTemporaryDir>();
    m_store.reset();
    restart();
    m_messages.clear();
    // The handler captures this test object, which is why cleanup clears it again.
    modUtilities::SetInfoMessageHandler([this](const QString& s) { m_messages.append(s); });
}

void tst_Settings::cleanup()
{
    // The Settings is destroyed first, while this test's handler is still set, because its
    // destructor can write a pending alert count.
    m_settings.reset();
    modUtilities::SetInfoMessageHandler({});
    // Puts back an empty engine copy so values published by one test's Load cannot be seen by the
    // next test.
    EngineSettings::Set({});
}

Settings& tst_Settings::restart(const QString& sPath)
{
    // The old Settings is destroyed before the new one is built, so anything it writes on
    // destruction is in the file before the new one reads it.
    m_settings.reset();
    // An empty path means the test's Kestro.conf; other tests pass a damaged file, a link to a
    // FIFO or a path below a plain file.
    m_settings = std::make_unique<Settings>(
        Platform::SettingsLocation{sPath.isEmpty() ? storePath() : sPath, QSettings::IniFormat});
    return *m_settings;
}

QSettings& tst_Settings::store()
{
    if (!m_store)
        m_store = std::make_unique<QSettings>(storePath(), QSettings::IniFormat);
    // sync writes pending changes from this QSettings and reloads what another writer put in the
    // file.
    m_store->sync();
    return *m_store;
}

// A complete, valid set of stored values, all flags set.
void tst_Settings::storeAll(qint32 lValue)
{
    for (const QString& sName : kLoadedNames)
        store().setValue(sName, lValue);
    for (const char* name : {"WindowX", "WindowY", "WindowW", "WindowH"})
        store().setValue(QLatin1StringView(name), 100);
    store().sync();
}

void tst_Settings::tableNamesEverySettingOnce()
{
    const auto table = Settings::Table();
    // One entry per Setting up to MaxConnections, so MaxConnections must stay the last key.
    QCOMPARE(table.size(), size_t(Setting::MaxConnections) + 1);
    QSet<QString> names;
    for (size_t i = 0; i < table.size(); ++i) {
        // Each entry sits at the index of its key, and EntryOf returns a reference into this very
        // table, which the address comparison checks.
        QCOMPARE(size_t(table[i].key), i);
        QCOMPARE(&Settings::EntryOf(table[i].key), &table[i]);
        QVERIFY(!names.contains(table[i].sName));
        names.insert(table[i].sName);
        // Every default lies within the entry's own limits, so writing the defaults can never be
        // clamped.
        QVERIFY(table[i].lMin <= table[i].lDefault && table[i].lDefault <= table[i].lMax);
    }
    // The count of alerts shown is kept beside the table, not in it.
    QVERIFY(!names.contains(Settings::sAlertsDisplayed));
    // Each name whose loss resets everything must also be a table entry.
    for (const QString& sName : kLoadedNames)
        QVERIFY2(names.contains(sName), qPrintable(sName));
}

// Each value set, saved and read by the next run comes back as it was; the file holds it under its
// name.
void tst_Settings::everyValueRoundTrips_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("defaultValue");
    // Each value differs from its default in the map below, so a value lost between Save and the
    // next Load shows as a failed comparison.
    const std::map<Setting, int> values = {{Setting::HistoryEnabled, 0},
                                           {Setting::HistoryStyle, 2},
                                           {Setting::HistorySize, 17},
                                           {Setting::KestroStyle, 0},
                                           {Setting::Status, 0},
                                           {Setting::RememberPreviousValue, 0},
                                           {Setting::IdleSeconds, 75},
                                           {Setting::ExpandedActive, 0},
                                           {Setting::ExpandedNotActive, 0},
                                           {Setting::WindowX, -1200},
                                           {Setting::WindowY, 900},
                                           {Setting::WindowW, 9000},
                                           {Setting::WindowH, 7000},
                                           {Setting::MaxConnectionsPerHost, 3},
                                           {Setting::MaxConnections, 200}};
    const std::map<Setting, int> defaults = {{Setting::HistoryEnabled, 1},
                                             {Setting::HistoryStyle, 1},
                                             {Setting::HistorySize, 5},
                                             {Setting::KestroStyle, 2},
                                             {Setting::Status, 1},
                                             {Setting::RememberPreviousValue, 1},
                                             {Setting::IdleSeconds, 1800},
                                             {Setting::ExpandedActive, 1},
                                             {Setting::ExpandedNotActive, 1},
                                             {Setting::WindowX, 0},
                                             {Setting::WindowY, 0},
                                             {Setting::WindowW, 0},
                                             {Setting::WindowH, 0},
                                             {Setting::MaxConnectionsPerHost, 6},
                                             {Setting::MaxConnections, 64}};
    // at() throws for a key neither map names, so a new table entry stops this data function until
    // both maps list it.
    for (const Settings::Entry& entry : Settings::Table())
        QTest::newRow(entry.sName.data()) << int(entry.key) << values.at(entry.key) << defaults.at(entry.key);
}

void tst_Settings::everyValueRoundTrips()
{
    QFETCH(int, key);
    QFETCH(int, value);
    QFETCH(int, defaultValue);
    const auto setting = Setting(key);
    const QString sName = Settings::EntryOf(setting).sName;

    // On an empty folder this is the first start: the defaults are taken and written to the file
    // at once.
    m_settings->Load(); // the first start: the defaults, stored
    QCOMPARE(m_settings->Value(setting), defaultValue);
    QCOMPARE(store().value(sName).toInt(), defaultValue);
    m_settings->SetValue(setting, value);
    QCOMPARE(m_settings->Value(setting), value);
    m_settings->Save();
    QCOMPARE(store().value(sName).toInt(), value);

    // A new Settings reads the file, as the next run of the program would.
    restart().Load();
    QCOMPARE(m_settings->Value(setting), value);
    // Nothing else moved.
    for (const Settings::Entry& entry : Settings::Table()) {
        // Only the one value was set, so every other entry must still be at its table default.
        if (entry.key != setting)
            QCOMPARE(m_settings->Value(entry.key), entry.lDefault);
    }
}

void tst_Settings::limitsOnSetting_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("kept");
    // Any value but 1 is kept as 0 for a flag, so 2 reads as false.
    QTest::newRow("flag: only 1 is true") << int(Setting::Status) << 2 << 0;
    QTest::newRow("flag: 1") << int(Setting::Status) << 1 << 1;
    // Values kept in 16 bits are clamped when set: 70000 becomes 32767 and -70000 becomes -32768.
    QTest::newRow("16-bit above") << int(Setting::HistorySize) << 70000 << 32767;
    QTest::newRow("16-bit below") << int(Setting::KestroStyle) << -70000 << -32768;
    // Setting keeps 0; only reading from the store turns a history size of 0 or less into 5.
    QTest::newRow("history size 0 is stored as 0") << int(Setting::HistorySize) << 0 << 0;
    // IdleSeconds keeps 32 bits and negatives; per tst_IdleStatus, a threshold of 0 or less
    // switches the idle monitor off.
    QTest::newRow("32-bit") << int(Setting::IdleSeconds) << -60 << -60;
    // MaxConnections is capped at 256 when set.
    QTest::newRow("connections capped") << int(Setting::MaxConnections) << 5000 << 256;
}

void tst_Settings::limitsOnSetting()
{
    QFETCH(int, key);
    QFETCH(int, value);
    QFETCH(int, kept);
    m_settings->SetValue(Setting(key), value);
    QCOMPARE(m_settings->Value(Setting(key)), kept);
}

void tst_Settings::changedOncePerRealChange()
{
    QSignalSpy changed(m_settings.get(), &UserSettings::changed);
    QSignalSpy loaded(m_settings.get(), &UserSettings::loaded);
    m_settings->SetValue(Setting::IdleSeconds, 60);
    m_settings->SetValue(Setting::IdleSeconds, 60);
    m_settings->SetFlag(Setting::Status, true);
    m_settings->SetFlag(Setting::Status, true);
    // 7 is kept as 0, which differs from the true just set, so this counts as a change.
    m_settings->SetValue(Setting::Status, 7); // reads as false: a change back
    m_settings->SetValue(Setting::MaxConnections, 300);
    // 300 was already capped to 256, so setting 256 changes nothing and emits nothing.
    m_settings->SetValue(Setting::MaxConnections, 256); // the same once capped
    // Four real changes: the first of each repeated pair, the 7 that turns Status back, and the
    // 300.
    QCOMPARE(changed.size(), 4);
    // changed carries the Setting as its first argument; value<Setting>() reads it back from the
    // spy's QVariant list.
    const QList<Setting> keys = {changed[0][0].value<Setting>(), changed[1][0].value<Setting>(),
                                 changed[2][0].value<Setting>(), changed[3][0].value<Setting>()};
    QCOMPARE(keys, QList<Setting>({Setting::IdleSeconds, Setting::Status, Setting::Status, Setting::MaxConnections}));

    // Loading, saving and setting the defaults say loaded, not changed.
    m_settings->Load();
    m_settings->Save();
    m_settings->SetDefaults();
    QCOMPARE(changed.size(), 4);
    // Over the three calls loaded is emitted twice and changed never, even though the values move
    // back to their defaults.
    QCOMPARE(loaded.size(), 2);
}

void tst_Settings::aFileWrittenBeforeReadsBackIdentically()
{
    // The bytes are written directly, not through QSettings, so the Settings reads exactly this
    // text.
    TestSupport::WriteBytes(storePath(), kWrittenBefore);
    QSignalSpy loaded(m_settings.get(), &UserSettings::loaded);
    m_settings->Load();
    QCOMPARE(loaded.size(), 1);
    const std::map<Setting, int> expected = {{Setting::HistoryEnabled, 0},
                                             {Setting::HistoryStyle, 2},
                                             {Setting::HistorySize, 9},
                                             {Setting::KestroStyle, 1},
                                             {Setting::Status, 0},
                                             {Setting::RememberPreviousValue, 0},
                                             {Setting::IdleSeconds, 600},
                                             {Setting::ExpandedActive, 1},
                                             {Setting::ExpandedNotActive, 0},
                                             {Setting::WindowX, 1500},
                                             {Setting::WindowY, -300},
                                             {Setting::WindowW, 7000},
                                             {Setting::WindowH, 6000},
                                             {Setting::MaxConnectionsPerHost, 4},
                                             {Setting::MaxConnections, 32}};
    for (const Settings::Entry& entry : Settings::Table())
        QCOMPARE(m_settings->Value(entry.key), expected.at(entry.key));
    QCOMPARE(m_settings->AlertsDisplayed(), 41);
    // Reading such a file is no failure, so the user is shown nothing.
    QVERIFY(m_messages.isEmpty());
    // Stored again unchanged, the file is the same, byte for byte, the value it does not know included.
    m_settings->Save();
    // Save must keep AlertsDisplayed, the unknown value and the key order as they were, or the
    // bytes would differ.
    QCOMPARE(TestSupport::ReadBytes(storePath()), kWrittenBefore);
    m_settings->CountAlertShown();
    m_settings->Save();
    // One more alert shown changes only that line, 41 becoming 42.
    QCOMPARE(TestSupport::ReadBytes(storePath()),
             QByteArray(kWrittenBefore).replace("AlertsDisplayed=41", "AlertsDisplayed=42"));
}

void tst_Settings::firstStartStoresTheDefaults()
{
    m_settings->Load();
    QVERIFY(m_settings->Flag(Setting::HistoryEnabled));
    QCOMPARE(m_settings->Value(Setting::HistoryStyle), 1);
    // The values in effect are fixed at Load, here to the defaults 1 and 5.
    QCOMPARE(m_settings->HistoryStyleInEffect(), qint16(1));
    QCOMPARE(m_settings->HistorySizeInEffect(), qint16(5));
    QCOMPARE(m_settings->Value(Setting::KestroStyle), 2);
    QVERIFY(m_settings->Flag(Setting::RememberPreviousValue));
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 1800);
    QCOMPARE(m_settings->Value(Setting::WindowW), 0);
    QVERIFY(m_settings->Flag(Setting::Status));
    QVERIFY(m_settings->Flag(Setting::ExpandedActive));
    QVERIFY(m_settings->Flag(Setting::ExpandedNotActive));
    // Stored at once, the window values too.
    const QList<int> expected = {1, 1, 5, 2, 1, 1, 1800, 1, 1};
    for (int i = 0; i < kLoadedNames.size(); ++i)
        QCOMPARE(store().value(kLoadedNames[i]).toInt(), expected[i]);
    QCOMPARE(store().value(QStringLiteral("WindowH")).toInt(), 0);
    QVERIFY(m_messages.isEmpty());
}

void tst_Settings::secondStartReadsThemBack()
{
    m_settings->Load();
    m_settings->SetValue(Setting::KestroStyle, 0);
    m_settings->SetValue(Setting::HistorySize, 9);
    m_settings->SetValue(Setting::IdleSeconds, 60);
    m_settings->SetValue(Setting::WindowX, 1500);
    m_settings->SetFlag(Setting::Status, false);
    m_settings->SetFlag(Setting::ExpandedNotActive, false);
    m_settings->Save();

    // The next run reads the saved values back; the history size in effect is now 9.
    restart().Load();
    QCOMPARE(m_settings->Value(Setting::KestroStyle), 0);
    QCOMPARE(m_settings->HistorySizeInEffect(), qint16(9));
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 60);
    QCOMPARE(m_settings->Value(Setting::WindowX), 1500);
    QVERIFY(!m_settings->Flag(Setting::Status));
    // ExpandedActive was not touched and keeps its default true.
    QVERIFY(m_settings->Flag(Setting::ExpandedActive));
    QVERIFY(!m_settings->Flag(Setting::ExpandedNotActive));
}

void tst_Settings::anyMissingValueResetsAll_data()
{
    QTest::addColumn<QString>("missing");
    for (const QString& sName : kLoadedNames)
        QTest::newRow(qPrintable(sName)) << sName;
}

void tst_Settings::anyMissingValueResetsAll()
{
    QFETCH(QString, missing);
    storeAll(1);
    // KestroStyle is stored as 0 so that reading back its default 2 proves a reset.
    store().setValue(QStringLiteral("KestroStyle"), 0);
    // Each data row removes a different one of the loaded names.
    store().remove(missing);
    store().sync();
    m_settings->Load();
    // Every setting, the window geometry included, is back at its default and stored again.
    QCOMPARE(m_settings->Value(Setting::KestroStyle), 2);
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 1800);
    // The window geometry, stored as 100 by storeAll, is reset to 0 as well.
    QCOMPARE(m_settings->Value(Setting::WindowX), 0);
    QCOMPARE(store().value(QStringLiteral("WindowX")).toInt(), 0);
    QCOMPARE(store().value(QStringLiteral("KestroStyle")).toInt(), 2);
    // The missing name is written again with its default.
    QVERIFY(store().value(missing).isValid());
}

void tst_Settings::valuesAreReadByTheRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("flag -1 is false") << "HistoryEnabled" << QVariant(-1) << 0;
    QTest::newRow("flag 2 is false") << "HistoryEnabled" << QVariant(2) << 0;
    QTest::newRow("flag 1 is true") << "HistoryEnabled" << QVariant(1) << 1;
    // A history size of 0 or less in the store reads as 5, unlike SetValue, which keeps 0.
    QTest::newRow("history size 0 reads 5") << "HistorySize" << QVariant(0) << 5;
    QTest::newRow("history size -3 reads 5") << "HistorySize" << QVariant(-3) << 5;
    // The size rule does not extend to the style: a stored 0 stays 0.
    QTest::newRow("history style 0 stays 0") << "HistoryStyle" << QVariant(0) << 0;
    // Stored values of 16-bit settings are clamped on reading just as they are when set.
    QTest::newRow("16-bit value clamped") << "HistoryStyle" << QVariant(70000) << 32767;
    QTest::newRow("16-bit value clamped below") << "KestroStyle" << QVariant(-70000) << -32768;
    QTest::newRow("idle seconds stay 32-bit") << "IdleSeconds" << QVariant(100000) << 100000;
}

void tst_Settings::valuesAreReadByTheRules()
{
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    storeAll(1);
    store().setValue(name, stored);
    store().sync();
    m_settings->Load();
    // The Setting is found by its stored name; HistoryEnabled is only a starting value the loop
    // overwrites.
    Setting key = Setting::HistoryEnabled;
    for (const Settings::Entry& entry : Settings::Table()) {
        if (entry.sName == name)
            key = entry.key;
    }
    QCOMPARE(m_settings->Value(key), expected);
    // A value fixed up by these rules does not count as missing, so nothing else is reset.
    QCOMPARE(m_settings->Value(Setting::WindowX), 100); // no reset
    // Values of the wrong kind or range read as missing and reset everything.
    store().setValue(QStringLiteral("IdleSeconds"), QStringLiteral("soon"));
    store().setValue(QStringLiteral("WindowX"), 7);
    store().sync();
    m_settings->Load();
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 1800);
    QCOMPARE(m_settings->Value(Setting::WindowX), 0);
    // The reset defaults are written back to the file at once.
    QCOMPARE(store().value(QStringLiteral("IdleSeconds")).toInt(), 1800);
    // 5000000000 does not fit in 32 bits, so it also counts as missing.
    store().setValue(QStringLiteral("IdleSeconds"), 5000000000LL);
    store().sync();
    restart().Load();
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 1800);
    QCOMPARE(m_settings->Value(Setting::WindowX), 0);
}

// The connection limits came later than the other values: one missing or unusable keeps its default
// and resets nothing else, and a value beyond reason is capped.
void tst_Settings::connectionLimits_data()
{
    // An invalid QVariant removes both names from the store instead of writing them.
    QTest::addColumn<QVariant>("stored"); // for both limits; none when invalid
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("total");
    QTest::newRow("missing") << QVariant() << 6 << 64;
    QTest::newRow("set") << QVariant(2) << 2 << 2;
    // Zero and negative limits are unusable and fall back to 6 per host and 64 in all.
    QTest::newRow("zero") << QVariant(0) << 6 << 64;
    QTest::newRow("negative") << QVariant(-4) << 6 << 64;
    QTest::newRow("text") << QVariant(QStringLiteral("many")) << 6 << 64;
    // 5000 is capped at 256 for both limits.
    QTest::newRow("beyond reason") << QVariant(5000) << 256 << 256;
}

void tst_Settings::connectionLimits()
{
    QFETCH(QVariant, stored);
    QFETCH(int, perHost);
    QFETCH(int, total);
    storeAll(1);
    for (const char* name : {"MaxConnectionsPerHost", "MaxConnections"}) {
        if (stored.isValid())
            store().setValue(QLatin1StringView(name), stored);
        else
            store().remove(QLatin1StringView(name));
    }
    store().sync();
    m_settings->Load();
    QCOMPARE(m_settings->Value(Setting::MaxConnectionsPerHost), perHost);
    QCOMPARE(m_settings->Value(Setting::MaxConnections), total);
    // KestroStyle stays at the 1 from storeAll, so the fallback reset nothing else.
    QCOMPARE(m_settings->Value(Setting::KestroStyle), 1); // nothing else reset
    QCOMPARE(m_settings->Value(Setting::WindowX), 100);

    // Save writes the fallback or capped values, so the store agrees with what is in effect.
    m_settings->Save();
    QCOMPARE(store().value(QStringLiteral("MaxConnectionsPerHost")).toInt(), perHost);
    QCOMPARE(store().value(QStringLiteral("MaxConnections")).toInt(), total);
}

void tst_Settings::theEngineGetsItsValues()
{
    storeAll(1);
    store().setValue(QStringLiteral("RememberPreviousValue"), 0);
    store().setValue(QStringLiteral("MaxConnectionsPerHost"), 3);
    store().setValue(QStringLiteral("MaxConnections"), 30);
    store().sync();
    m_settings->Load();
    // Load publishes the Settings' values for the engine, and the whole copy must match
    // ForEngine().
    QCOMPARE(EngineSettings::Current(), m_settings->ForEngine());
    QCOMPARE(EngineSettings::Current().lMaxConnectionsPerHost, 3);
    QCOMPARE(EngineSettings::Current().lMaxConnections, 30);
    QVERIFY(!EngineSettings::Current().bRememberPreviousValue);
    // And each change of them.
    m_settings->SetFlag(Setting::RememberPreviousValue, true);
    QVERIFY(EngineSettings::Current().bRememberPreviousValue);
    m_settings->SetValue(Setting::MaxConnections, 1000);
    QCOMPARE(EngineSettings::Current().lMaxConnections, 256);
}

void tst_Settings::historyInEffectStaysUntilTheNextStart()
{
    m_settings->Load();
    m_settings->SetValue(Setting::HistoryStyle, 2);
    m_settings->SetValue(Setting::HistorySize, 0);
    // The new style and size take effect only at the next start; until then 1 and 5 stay in
    // effect.
    QCOMPARE(m_settings->HistoryStyleInEffect(), qint16(1));
    QCOMPARE(m_settings->HistorySizeInEffect(), qint16(5));
    m_settings->Save();
    // The file holds the new values, the size of 0 included.
    QCOMPARE(store().value(QStringLiteral("HistoryStyle")).toInt(), 2);
    QCOMPARE(store().value(QStringLiteral("HistorySize")).toInt(), 0);
    restart().Load();
    // The next run takes style 2 into effect.
    QCOMPARE(m_settings->HistoryStyleInEffect(), qint16(2));
    // A size of 0 or less reads 5.
    QCOMPARE(m_settings->HistorySizeInEffect(), qint16(5));
    QCOMPARE(m_settings->Value(Setting::HistorySize), 5);
}

// The main window keeps the status and the branches itself and hands them in when asked; while the
// idle monitor holds the user Away it leaves the status as the user left it.
void tst_Settings::partsHandInTheirValuesBeforeASave()
{
    m_settings->Load();
    bool bHere = false;
    bool bAwayByIdle = false;
    // The aboutToSave handler runs inside Save before the file is written, so a flag set there is
    // what gets stored.
    connect(m_settings.get(), &UserSettings::aboutToSave, this, [&] {
        if (!bAwayByIdle)
            m_settings->SetFlag(Setting::Status, bHere);
    });
    // While the idle monitor holds Away the handler sets nothing, so Status stays at its default
    // 1.
    bAwayByIdle = true;
    m_settings->Save();
    QCOMPARE(store().value(QStringLiteral("Status")).toInt(), 1);
    // Now the window's status, false, is handed in and stored as 0.
    bAwayByIdle = false;
    m_settings->Save();
    QCOMPARE(store().value(QStringLiteral("Status")).toInt(), 0);
}

void tst_Settings::alertsDisplayed()
{
    QCOMPARE(m_settings->AlertsDisplayed(), 0);
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 0);
    m_settings->CountAlertShown();
    m_settings->CountAlertShown();
    QCOMPARE(m_settings->AlertsDisplayed(), 2);
    // Counted in memory: no file write for each alert; one write later, or when the settings are stored.
    store().sync();
    // Counting writes nothing to the file.
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 0);
    m_settings->Save();
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 2);
    m_settings->CountAlertShown();
    // FlushAlertsDisplayed writes the pending count at once.
    m_settings->FlushAlertsDisplayed();
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 3);
    // The later write comes by itself.
    m_settings->CountAlertShown();
    // The comma expression syncs before each read; the timeout allows ten times the delay for the
    // write to come.
    QTRY_COMPARE_WITH_TIMEOUT((store().sync(), store().value(QStringLiteral("AlertsDisplayed")).toInt()), 4,
                              Settings::kAlertsDisplayedDelayMs * 10);

    // A negative count in the store reads as 0 and is reset there.
    store().setValue(QStringLiteral("AlertsDisplayed"), -4);
    store().sync();
    // Only constructing the Settings, no Load, reads the count, turns -4 into 0 and writes 0 back.
    restart();
    QCOMPARE(m_settings->AlertsDisplayed(), 0);
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 0);
    m_settings->CountAlertShown();
    QCOMPARE(m_settings->AlertsDisplayed(), 1);
    // The reset is written to the file at once, without a Save.
    m_settings->ResetAlertsDisplayed();
    QCOMPARE(m_settings->AlertsDisplayed(), 0);
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 0);
    // A count not yet written is written when the settings go (the program's end).
    m_settings->CountAlertShown();
    // Destroying the Settings writes the count still pending.
    m_settings.reset();
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 1);
}

void tst_Settings::failedWritesShowAMessageAndGoOn()
{
    // The store's folder is a file, so nothing can be written there (root included).
    const QString sBlocker = m_dir->filePath(QStringLiteral("blocker"));
    TestSupport::WriteBytes(sBlocker, "x");
    // Load finds nothing, takes the defaults and tries to write them, which fails.
    restart(sBlocker + QStringLiteral("/Kestro.conf")).Load();
    // The settings are written in one go, so one failure shows one message; the settings in memory
    // are the defaults all the same.
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first(), QStringLiteral("Unable to save configuration"));
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 1800);

    // The store goes on failing for the rest of the session; the user has been told once.
    m_settings->Save();
    m_settings->ResetAlertsDisplayed();
    QCOMPARE(m_messages.size(), 1);
}

void tst_Settings::aDamagedFileGivesTheDefaults()
{
    const QString sFile = m_dir->filePath(QStringLiteral("damaged.conf"));
    // The length 28 is given because the literal holds a zero byte that would otherwise end it.
    TestSupport::WriteBytes(sFile, QByteArray("\x00\xff[General\nKestroStyle=\x01\x02\n\xfe\xfe=\n", 28));
    restart(sFile).Load();
    QCOMPARE(m_settings->Value(Setting::KestroStyle), 2);
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 1800);
    // The defaults were written over the damage, and they read back.
    restart(sFile).Load();
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 1800);
    QVERIFY(TestSupport::ReadBytes(sFile).startsWith("[General]\n"));
    // Damage is not a failure to write, so the user is shown nothing.
    QVERIFY(m_messages.isEmpty());
}

void tst_Settings::aFullDiskKeepsTheStoredSettings()
{
    TestSupport::FullDisk disk;
    KESTRO_REQUIRE_FULL_DISK(disk);
    const QString sFile = disk.FilePath(QStringLiteral("Kestro.conf"));
    restart(sFile).Load();
    // The first Load wrote the defaults, so the file holds KestroStyle=2.
    const QByteArray before = TestSupport::ReadBytes(sFile);
    QVERIFY(before.contains("KestroStyle=2"));
    disk.Fill();
    m_settings->SetValue(Setting::KestroStyle, 1);
    m_settings->Save();
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to save configuration")});
    // The failed Save leaves the file exactly as before; it is neither emptied nor cut short.
    QCOMPARE(TestSupport::ReadBytes(sFile), before);
    disk.Free();
    m_settings->Save();
    // With space again the next Save stores the changed value.
    QVERIFY(TestSupport::ReadBytes(sFile).contains("KestroStyle=1"));
}

void tst_Settings::aSettingsFileThatIsNoFileIsNeitherReadNorWritten()
{
    // A FIFO nobody writes to, behind a link: reading it would wait for good.
    const QString sFifo = m_dir->filePath(QStringLiteral("fifo"));
    // mkfifo returns 0 on success; 0600 gives the owner read and write.
    QCOMPARE(::mkfifo(QFile::encodeName(sFifo).constData(), 0600), 0);
    const QString sFile = m_dir->filePath(QStringLiteral("Kestro.conf"));
    QVERIFY(QFile::link(sFifo, sFile));
    // Load must return rather than block on the FIFO: the defaults are used in memory and one
    // failure message is shown.
    restart(sFile).Load();
    QCOMPARE(m_settings->Value(Setting::KestroStyle), 2);
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 1800);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to save configuration")});
    m_settings->Save();
    // Save leaves the link in place, still pointing at the FIFO, rather than putting a file there.
    QVERIFY(QFileInfo(sFile).isSymLink());
    QCOMPARE(QFileInfo(sFile).symLinkTarget(), sFifo);
}

void tst_Settings::aStoreThatRecoversIsReportedAgainWhenItFailsAgain()
{
    const QString sFile = m_dir->filePath(QStringLiteral("recovering.conf"));
    restart(sFile).Load();
    QVERIFY(m_messages.isEmpty());
    // The file becomes a folder: writes fail, one message.
    QVERIFY(QFile::remove(sFile));
    QVERIFY(QDir().mkdir(sFile));
    m_settings->Save();
    m_settings->Save();
    // Two failing Saves in a row give one message.
    QCOMPARE(m_messages.size(), 1);
    // Writable again, then failing again: a new failure is a new message.
    QVERIFY(QDir().rmdir(sFile));
    // The folder is gone and this Save succeeds; that success makes the next failure count as new.
    m_settings->Save();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(QFile::remove(sFile));
    QVERIFY(QDir().mkdir(sFile));
    m_settings->Save();
    // The new failure brings a second message.
    QCOMPARE(m_messages.size(), 2);
    // What the user asks to store reports its failure again.
    m_settings->ReportNextStoreFailure();
    m_settings->Save();
    QCOMPARE(m_messages.size(), 3);
    // While the program ends no message box waits for an answer.
    ProgramState::SetExiting(true);
    m_settings->ReportNextStoreFailure();
    m_settings->Save();
    ProgramState::SetExiting(false);
    QCOMPARE(m_messages.size(), 3);
}

KESTRO_TEST_MAIN(tst_Settings)
#include "tst_Settings.moc"
