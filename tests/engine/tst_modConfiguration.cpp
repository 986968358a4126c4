/*
 * Exercises the configuration module: loading, saving and applying the settings, the alert
 * counter, store failures and the data folder. Each test gets a fresh INI file in a new temporary
 * folder. init points the module at that file, hands one FakeTargets object in for all three
 * target roles and captures info messages; cleanup undoes each of these. Tests write the file
 * directly through a second QSettings object from store(), call LoadConfiguration or
 * SaveConfiguration, then check Settings(), the fakes, the file and the captured messages. Failure
 * cases block the file with a plain file, a folder, a full disk or a link to a FIFO.
 */
#include "modConfiguration.h"

#include "FullDisk.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "modUtilities.h"

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace modConfiguration;

namespace {

// Stands in for the tray, the main window and the idle monitor.
class FakeTargets final : public ITraySettings, public IMainWindowSettings, public IIdleMonitorSettings
{
public:
    // Each override only records or returns a field, so a test can set the status and the idle
    // flag before a save and read afterwards what a load or apply handed over.
    void SetHistoryTrack(bool bTrack) override { bHistoryTrack = bTrack; }
    bool GetMyStatus() const override { return bHere; }
    void SetMyStatus(bool bValue) override { bHere = bValue; }
    bool IsSetAsAwayByIdleMonitor() const override { return bAwayByIdle; }
    void SetMyUpdateStyle(qint16 iStyle) override { iUpdateStyle = iStyle; }
    // A node that was never set reads as false, because QHash::value returns a default-constructed
    // bool.
    bool IsNodeExpanded(const QString& sNode) const override { return expanded.value(sNode); }
    void SetNodeExpanded(const QString& sNode, bool bExpanded) override { expanded[sNode] = bExpanded; }
    void SetIdleThreshold(qint32 lSeconds) override { lIdleThreshold = lSeconds; }

    bool bHistoryTrack = false;
    bool bHere = false;
    bool bAwayByIdle = false;
    // -99 is none of the values the tests expect, so a match shows that a load or apply really set
    // the field.
    qint16 iUpdateStyle = -99;
    QHash<QString, bool> expanded;
    qint32 lIdleThreshold = -99;
};

// The nine values a load needs; the order matches the expected list in
// firstStartStoresTheDefaults, which is compared index by index. The window keys are not in it, so
// storeAll adds them separately.
const QStringList kLoadedNames = {
    QStringLiteral("HistoryEnabled"), QStringLiteral("HistoryStyle"),   QStringLiteral("HistorySize"),
    QStringLiteral("KestroStyle"),    QStringLiteral("Status"),         QStringLiteral("RememberPreviousValue"),
    QStringLiteral("IdleSeconds"),    QStringLiteral("ExpandedActive"), QStringLiteral("ExpandedNotActive")};

} // namespace

class tst_modConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartStoresTheDefaults();
    void secondStartReadsThemBack();
    void anyMissingValueResetsAll_data();
    void anyMissingValueResetsAll();
    void valuesAreReadByTheRules_data();
    void valuesAreReadByTheRules();
    void connectionLimits_data();
    void connectionLimits();
    void statusStaysWhileAwayByIdleMonitor();
    void alertsDisplayed();
    void failedWritesShowAMessageAndGoOn();
    void aDamagedFileGivesTheDefaults();
    void aStoreThatRecoversIsReportedAgainWhenItFailsAgain();
    void aFullDiskKeepsTheStoredSettings();
    void aSettingsFileThatIsNoFileIsNeitherReadNorWritten();
    void dataFolder();

private:
    QSettings& store();
    void storeAll(qint32 lValue);

    // Recreated in init, so each test starts with an empty folder and the previous folder is
    // deleted along with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created lazily by store() and reset in init, so it never points at a file in an earlier
    // test's folder.
    std::unique_ptr<QSettings> m_store;
    FakeTargets m_targets;
    QStringList m_messages;
};

void tst_modConfiguration::init()
{
    // Replacing the pointer deletes the previous temporary folder before the new path is used.
    m_dir = std::make_unique<QTemporaryDir>();
    // Must be dropped here; otherwise store() would keep reading and writing the previous test's
    // file.
    m_store.reset();
    SetStoreLocation(m_dir->filePath(QStringLiteral("Kestro.conf")), QSettings::IniFormat);
    m_targets = FakeTargets();
    // The same fake fills the tray, main-window and idle-monitor roles, so one object records
    // everything handed over.
    SetTargets({&m_targets, &m_targets, &m_targets});
    // Settings() returns the module's live values by reference; assigning a default Values clears
    // whatever the previous test left.
    Settings() = Values();
    m_messages.clear();
    // Messages are collected in m_messages instead of being shown, so tests can count them.
    modUtilities::SetInfoMessageHandler([this](const QString& s) { m_messages.append(s); });
}

void tst_modConfiguration::cleanup()
{
    // Cleared first so the lambda, which captures this, is not called after the test ends.
    modUtilities::SetInfoMessageHandler({});
    SetTargets({});
    ResetStoreLocation();
    // The empty folder is set after each test; dataFolder expects the default ending in /Kestro
    // when it starts.
    SetDataFolder(QString());
}

QSettings& tst_modConfiguration::store()
{
    if (!m_store)
        m_store = std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("Kestro.conf")), QSettings::IniFormat);
    // The sync on every call flushes this object's pending writes and rereads what the module
    // wrote through its own QSettings.
    m_store->sync();
    return *m_store;
}

// A complete, valid set of stored values, all flags set.
void tst_modConfiguration::storeAll(qint32 lValue)
{
    // With lValue 1 every flag reads true and the style and size values are 1, which differs from
    // the defaults 2 and 5.
    for (const QString& sName : kLoadedNames)
        store().setValue(sName, lValue);
    // A window value of 100 survives a normal load, so a later 0 shows that a reset happened.
    for (const char* name : {"WindowX", "WindowY", "WindowW", "WindowH"})
        store().setValue(QLatin1StringView(name), 100);
    store().sync();
}

void tst_modConfiguration::firstStartStoresTheDefaults()
{
    LoadConfiguration();
    const Values& v = Settings();
    QVERIFY(v.bHistoryTrack);
    QCOMPARE(v.iHistoryStyle, qint16(1));
    QCOMPARE(v.iHistoryStyleToStore, qint16(1));
    QCOMPARE(v.iHistorySize, qint16(5));
    QCOMPARE(v.iUpdateStyle, qint16(2));
    QVERIFY(v.bRememberPreviousValue);
    QCOMPARE(v.lIdleSeconds, 1800);
    QCOMPARE(v.lWindowW, 0);
    // Handed to the parts that act on them.
    QVERIFY(m_targets.bHistoryTrack);
    // The default status is here, which SetMyStatus hands to the fake.
    QVERIFY(m_targets.bHere);
    QCOMPARE(m_targets.iUpdateStyle, qint16(2));
    QCOMPARE(m_targets.lIdleThreshold, 1800);
    QVERIFY(m_targets.expanded.value(QStringLiteral("Active plugins")));
    QVERIFY(m_targets.expanded.value(QStringLiteral("Non-active plugins")));
    // Stored at once, the window values too.
    const QList<int> expected = {1, 1, 5, 2, 1, 1, 1800, 1, 1};
    for (int i = 0; i < kLoadedNames.size(); ++i)
        QCOMPARE(store().value(kLoadedNames[i]).toInt(), expected[i]);
    // The window height default 0 is written too, although it is not one of the loaded names.
    QCOMPARE(store().value(QStringLiteral("WindowH")).toInt(), 0);
    QVERIFY(m_messages.isEmpty());
}

void tst_modConfiguration::secondStartReadsThemBack()
{
    LoadConfiguration();
    Settings().iUpdateStyle = 0;
    // The size is saved from the ToStore field; the next load puts the 9 into iHistorySize.
    Settings().iHistorySizeToStore = 9;
    Settings().lIdleSeconds = 60;
    Settings().lWindowX = 1500;
    // The status and the expansion are taken from the targets at save time, not from Settings().
    m_targets.bHere = false;
    m_targets.expanded[QStringLiteral("Non-active plugins")] = false;
    SaveConfiguration();

    // Resetting both the values and the fake proves that the next load takes everything from the
    // file.
    Settings() = Values();
    m_targets = FakeTargets();
    LoadConfiguration();
    QCOMPARE(Settings().iUpdateStyle, qint16(0));
    QCOMPARE(Settings().iHistorySize, qint16(9));
    QCOMPARE(Settings().lIdleSeconds, 60);
    QCOMPARE(Settings().lWindowX, 1500);
    QCOMPARE(m_targets.lIdleThreshold, 60);
    QVERIFY(!m_targets.bHere);
    QVERIFY(m_targets.expanded.value(QStringLiteral("Active plugins")));
    QVERIFY(!m_targets.expanded.value(QStringLiteral("Non-active plugins")));
}

void tst_modConfiguration::anyMissingValueResetsAll_data()
{
    QTest::addColumn<QString>("missing");
    for (const QString& sName : kLoadedNames)
        QTest::newRow(qPrintable(sName)) << sName;
}

void tst_modConfiguration::anyMissingValueResetsAll()
{
    QFETCH(QString, missing);
    storeAll(1);
    // 0 is a valid style unlike the default 2, so reading 2 from the file afterwards shows the
    // file was rewritten.
    store().setValue(QStringLiteral("KestroStyle"), 0);
    store().remove(missing);
    store().sync();
    LoadConfiguration();
    // Every setting, the window geometry included, is back at its default and stored again.
    QCOMPARE(Settings().iUpdateStyle, qint16(2));
    QCOMPARE(Settings().lIdleSeconds, 1800);
    QCOMPARE(Settings().lWindowX, 0);
    QCOMPARE(store().value(QStringLiteral("WindowX")).toInt(), 0);
    QCOMPARE(store().value(QStringLiteral("KestroStyle")).toInt(), 2);
    // The removed name is written back along with all the others.
    QVERIFY(store().value(missing).isValid());
}

void tst_modConfiguration::valuesAreReadByTheRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    // Only 1 reads as true; -1 and 2 read as false without a reset, since the window value stays
    // 100.
    QTest::newRow("flag -1 is false") << "HistoryEnabled" << QVariant(-1) << 0;
    QTest::newRow("flag 2 is false") << "HistoryEnabled" << QVariant(2) << 0;
    QTest::newRow("flag 1 is true") << "HistoryEnabled" << QVariant(1) << 1;
    // A size of 0 or below reads as the default 5, while a style of 0 is kept.
    QTest::newRow("history size 0 reads 5") << "HistorySize" << QVariant(0) << 5;
    QTest::newRow("history size -3 reads 5") << "HistorySize" << QVariant(-3) << 5;
    QTest::newRow("history style 0 stays 0") << "HistoryStyle" << QVariant(0) << 0;
    // 16-bit fields clamp to the qint16 range: 70000 reads 32767 and -70000 reads -32768.
    QTest::newRow("16-bit value clamped") << "HistoryStyle" << QVariant(70000) << 32767;
    QTest::newRow("16-bit value clamped below") << "KestroStyle" << QVariant(-70000) << -32768;
    // IdleSeconds is kept at full 32-bit width, so 100000 is read unchanged.
    QTest::newRow("idle seconds stay 32-bit") << "IdleSeconds" << QVariant(100000) << 100000;
}

void tst_modConfiguration::valuesAreReadByTheRules()
{
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    storeAll(1);
    store().setValue(name, stored);
    store().sync();
    LoadConfiguration();
    const Values& v = Settings();
    // Maps each name to the field it loads into; the bool flag converts to 0 or 1.
    const QHash<QString, int> read = {{QStringLiteral("HistoryEnabled"), v.bHistoryTrack},
                                      {QStringLiteral("HistorySize"), v.iHistorySize},
                                      {QStringLiteral("HistoryStyle"), v.iHistoryStyle},
                                      {QStringLiteral("KestroStyle"), v.iUpdateStyle},
                                      {QStringLiteral("IdleSeconds"), v.lIdleSeconds}};
    QCOMPARE(read.value(name), expected);
    QCOMPARE(v.lWindowX, 100); // no reset
    // Values of the wrong kind or range read as missing and reset everything.
    store().setValue(QStringLiteral("IdleSeconds"), QStringLiteral("soon"));
    // A window value of 7 that drops to 0 shows that the text value caused a full reset.
    store().setValue(QStringLiteral("WindowX"), 7);
    store().sync();
    LoadConfiguration();
    QCOMPARE(Settings().lIdleSeconds, 1800);
    QCOMPARE(Settings().lWindowX, 0);
    // The name padded with spaces still finds the key, here holding the 1800 just written by the
    // reset.
    QCOMPARE(ReadSetting(QStringLiteral("  IdleSeconds ")), 1800);
    // 5000000000 does not fit in 32 bits, and ReadSetting returns -1 for it.
    store().setValue(QStringLiteral("IdleSeconds"), 5000000000LL);
    store().sync();
    QCOMPARE(ReadSetting(QStringLiteral("IdleSeconds")), -1);
}

// The connection limits came later than the other values: one missing or unusable keeps its default
// and resets nothing else, and a value beyond reason is capped.
void tst_modConfiguration::connectionLimits_data()
{
    QTest::addColumn<QVariant>("stored"); // for both limits; none when invalid
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("total");
    // Without a usable value the defaults are 6 per host and 64 in total; 5000 is capped at 256
    // for both.
    QTest::newRow("missing") << QVariant() << 6 << 64;
    QTest::newRow("set") << QVariant(2) << 2 << 2;
    QTest::newRow("zero") << QVariant(0) << 6 << 64;
    QTest::newRow("negative") << QVariant(-4) << 6 << 64;
    QTest::newRow("text") << QVariant(QStringLiteral("many")) << 6 << 64;
    QTest::newRow("beyond reason") << QVariant(5000) << 256 << 256;
}

void tst_modConfiguration::connectionLimits()
{
    QFETCH(QVariant, stored);
    QFETCH(int, perHost);
    QFETCH(int, total);
    storeAll(1);
    // Both keys get the same stored value, or both are removed when the row has none.
    for (const char* name : {"MaxConnectionsPerHost", "MaxConnections"}) {
        if (stored.isValid())
            store().setValue(QLatin1StringView(name), stored);
        else
            store().remove(QLatin1StringView(name));
    }
    store().sync();
    LoadConfiguration();
    QCOMPARE(Settings().lMaxConnectionsPerHost, perHost);
    QCOMPARE(Settings().lMaxConnections, total);
    // The style 1 from storeAll is kept, so a bad limit caused no full reset.
    QCOMPARE(Settings().iUpdateStyle, qint16(1)); // nothing else reset
    QCOMPARE(Settings().lWindowX, 100);

    // The save writes the values after defaulting and capping, so the file ends up holding 6, 64
    // or 256 rather than the bad input.
    SaveConfiguration();
    QCOMPARE(store().value(QStringLiteral("MaxConnectionsPerHost")).toInt(), perHost);
    QCOMPARE(store().value(QStringLiteral("MaxConnections")).toInt(), total);
}

void tst_modConfiguration::statusStaysWhileAwayByIdleMonitor()
{
    LoadConfiguration();
    m_targets.bHere = false;
    // While the idle monitor set the user away, Status is saved as 1 even though the target
    // reports not here.
    m_targets.bAwayByIdle = true;
    SaveConfiguration();
    QCOMPARE(store().value(QStringLiteral("Status")).toInt(), 1);
    // Once the idle flag is cleared, the target's real status 0 is saved.
    m_targets.bAwayByIdle = false;
    SaveConfiguration();
    QCOMPARE(store().value(QStringLiteral("Status")).toInt(), 0);

    // A negative idle threshold switches the monitor off.
    Settings().lIdleSeconds = -5;
    // ApplyConfiguration hands Settings() to the targets; -5 reaches the monitor as 0.
    ApplyConfiguration();
    QCOMPARE(m_targets.lIdleThreshold, 0);
}

void tst_modConfiguration::alertsDisplayed()
{
    // No load is needed; the count is read from the store, and an absent key reads as 0.
    QCOMPARE(GetAlertsDisplayed(), 0);
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 0);
    // false adds one to the count in memory only.
    UpdateAlertsDisplayed(false);
    UpdateAlertsDisplayed(false);
    QCOMPARE(GetAlertsDisplayed(), 2);
    // Counted in memory: no file write for each alert; one write later, or when the settings are stored.
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 0);
    SaveConfiguration();
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 2);
    UpdateAlertsDisplayed(false);
    // The flush writes the pending 3 without a full save.
    FlushAlertsDisplayed();
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 3);

    // A negative count in the store reads as 0 and is reset there.
    store().setValue(QStringLiteral("AlertsDisplayed"), -4);
    store().sync();
    // Setting the same location again makes the module read the count from the file, where -4
    // gives 0 and 0 is written back.
    SetStoreLocation(m_dir->filePath(QStringLiteral("Kestro.conf")), QSettings::IniFormat);
    QCOMPARE(GetAlertsDisplayed(), 0);
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 0);
    UpdateAlertsDisplayed(false);
    QCOMPARE(GetAlertsDisplayed(), 1);
    // true sets the count back to 0.
    UpdateAlertsDisplayed(true);
    QCOMPARE(GetAlertsDisplayed(), 0);
    store().sync();
    QCOMPARE(store().value(QStringLiteral("AlertsDisplayed")).toInt(), 0);
}

void tst_modConfiguration::failedWritesShowAMessageAndGoOn()
{
    // The store's folder is a file, so nothing can be written there (root included).
    const QString sBlocker = m_dir->filePath(QStringLiteral("blocker"));
    // A plain file named blocker makes the path below it unusable as a folder.
    TestSupport::WriteBytes(sBlocker, "x");
    SetStoreLocation(sBlocker + QStringLiteral("/Kestro.conf"), QSettings::IniFormat);
    LoadConfiguration();
    // The settings are written in one go, so one failure shows one message; the settings in memory
    // are the defaults all the same.
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first(), QStringLiteral("Unable to save configuration"));
    QCOMPARE(Settings().lIdleSeconds, 1800);
    QCOMPARE(m_targets.lIdleThreshold, 1800);

    // The store goes on failing for the rest of the session; the user has been told once.
    SaveConfiguration();
    WriteSetting(QStringLiteral("KestroStyle"), 1);
    UpdateAlertsDisplayed(true);
    QCOMPARE(m_messages.size(), 1);
}

void tst_modConfiguration::aDamagedFileGivesTheDefaults()
{
    const QString sFile = m_dir->filePath(QStringLiteral("damaged.conf"));
    // The length is given because the bytes start with a zero byte, which would end a plain C
    // string.
    TestSupport::WriteBytes(sFile, QByteArray("\x00\xff[General\nKestroStyle=\x01\x02\n\xfe\xfe=\n", 28));
    SetStoreLocation(sFile, QSettings::IniFormat);
    LoadConfiguration();
    QCOMPARE(Settings().iUpdateStyle, qint16(2));
    QCOMPARE(Settings().lIdleSeconds, 1800);
    // The defaults were written over the damage, and they read back.
    LoadConfiguration();
    QCOMPARE(Settings().lIdleSeconds, 1800);
    // The rewritten file begins with a proper section header.
    QVERIFY(TestSupport::ReadBytes(sFile).startsWith("[General]\n"));
    QVERIFY(m_messages.isEmpty());
}

void tst_modConfiguration::aFullDiskKeepsTheStoredSettings()
{
    TestSupport::FullDisk disk;
    KESTRO_REQUIRE_FULL_DISK(disk);
    const QString sFile = disk.FilePath(QStringLiteral("Kestro.conf"));
    SetStoreLocation(sFile, QSettings::IniFormat);
    LoadConfiguration();
    const QByteArray before = TestSupport::ReadBytes(sFile);
    // The defaults were written while the disk still had room, giving a known earlier content.
    QVERIFY(before.contains("KestroStyle=2"));
    disk.Fill();
    Settings().iUpdateStyle = 1;
    SaveConfiguration();
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to save configuration")});
    // The failed save leaves the earlier file byte for byte, neither truncated nor partly written.
    QCOMPARE(TestSupport::ReadBytes(sFile), before);
    disk.Free();
    // Once space is free again the same save succeeds and the new style reaches the file.
    SaveConfiguration();
    QVERIFY(TestSupport::ReadBytes(sFile).contains("KestroStyle=1"));
}

void tst_modConfiguration::aSettingsFileThatIsNoFileIsNeitherReadNorWritten()
{
    // A FIFO nobody writes to, behind a link: reading it would wait for good.
    const QString sFifo = m_dir->filePath(QStringLiteral("fifo"));
    // mkfifo returns 0 on success; mode 0600 gives only the owner read and write.
    QCOMPARE(::mkfifo(QFile::encodeName(sFifo).constData(), 0600), 0);
    const QString sFile = m_dir->filePath(QStringLiteral("Kestro.conf"));
    QVERIFY(QFile::link(sFifo, sFile));
    SetStoreLocation(sFile, QSettings::IniFormat);
    // The load does not wait on the FIFO: it falls back to the defaults and reports one save
    // failure.
    LoadConfiguration();
    QCOMPARE(Settings().iUpdateStyle, qint16(2));
    QCOMPARE(Settings().lIdleSeconds, 1800);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to save configuration")});
    SaveConfiguration();
    // The save leaves the link in place, still pointing at the FIFO, instead of replacing it with
    // a file.
    QVERIFY(QFileInfo(sFile).isSymLink());
    QCOMPARE(QFileInfo(sFile).symLinkTarget(), sFifo);
}

void tst_modConfiguration::aStoreThatRecoversIsReportedAgainWhenItFailsAgain()
{
    const QString sFile = m_dir->filePath(QStringLiteral("recovering.conf"));
    SetStoreLocation(sFile, QSettings::IniFormat);
    LoadConfiguration();
    QVERIFY(m_messages.isEmpty());
    // The file becomes a folder: writes fail, one message.
    QVERIFY(QFile::remove(sFile));
    QVERIFY(QDir().mkdir(sFile));
    SaveConfiguration();
    SaveConfiguration();
    QCOMPARE(m_messages.size(), 1);
    // Writable again, then failing again: a new failure is a new message.
    QVERIFY(QDir().rmdir(sFile));
    SaveConfiguration();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(QFile::remove(sFile));
    QVERIFY(QDir().mkdir(sFile));
    SaveConfiguration();
    QCOMPARE(m_messages.size(), 2);
    // What the user asks to store reports its failure again.
    ReportNextStoreFailure();
    SaveConfiguration();
    QCOMPARE(m_messages.size(), 3);
    // While the program ends no message box waits for an answer.
    ProgramState::SetExiting(true);
    ReportNextStoreFailure();
    SaveConfiguration();
    ProgramState::SetExiting(false);
    QCOMPARE(m_messages.size(), 3);
}

void tst_modConfiguration::dataFolder()
{
    QVERIFY(GetDataFolder().endsWith(QStringLiteral("/Kestro")));
    // The trailing slash is dropped from the stored folder.
    SetDataFolder(m_dir->path() + QStringLiteral("/"));
    QCOMPARE(GetDataFolder(), m_dir->path());
}

KESTRO_TEST_MAIN(tst_modConfiguration)
#include "tst_modConfiguration.moc"
