// The plugin object and its run, end to end against pages served on 127.0.0.1.

#include "clsPlugin.h"

#include "DataFolder.h"
#include "EngineSettings.h"
#include "FullDisk.h"
#include "HeadlessForms.h"
#include "LocalHttpServer.h"
#include "PluginHost.h"
#include "PopupContent.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "modHttp.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using TestSupport::LocalHttpServer;
using namespace modXMLUtilities;

namespace {

// Records each host call as a text line so tests can check which notices a run gave. Save reports
// go to `saves`, apart from the update traffic in `events`; `init` clears both lists before each
// test.
class FakeMainWindow final : public IMainWindowHost
{
public:
    void Updating(const QString& sTitle, qint16 iPluginID) override
    {
        events << QStringLiteral("updating ") + sTitle + QLatin1Char(' ') + QString::number(iPluginID);
    }
    void FinishedUpdating(qint16 iPluginID) override
    {
        events << QStringLiteral("finished ") + QString::number(iPluginID);
    }
    void Update(bool bForcedUpdate, qint16 iPluginID) override
    {
        // The bool goes through the integer `arg`, so a forced update reads "update 1 <id>", the
        // form `questionsAnsweredFromTheDialog` looks for.
        events << QStringLiteral("update %1 %2").arg(bForcedUpdate).arg(iPluginID);
    }
    void UpdateActiveBranchTitles() override { events << QStringLiteral("titles"); }
    void PluginFileSaved(const QString& sFile, bool bSaved, const QString& sError) override
    {
        if (bSaved)
            saves << QStringLiteral("saved ") + sFile;
        else
            saves << QStringLiteral("not saved ") + sFile + QStringLiteral(": ") + sError;
    }

    QStringList events;
    QStringList saves; // what the runs told of their saves
};

// The rows of a popup as "label|value" texts, in the popup's order.
QStringList rows(const PopupContent* pPopup)
{
    // A null popup gives an empty list, so a run with no popup compares equal to `QStringList()`.
    QStringList list;
    if (pPopup) {
        for (const PopupItem& item : pPopup->Items())
            list << item.sLabel + QLatin1Char('|') + item.sValue;
    }
    return list;
}

// A data item as the wizard writes it; rules is the XML of its rule elements.
QString
dataItem(const QString& sDescription, const QString& sStart, const QString& sEnd, const QString& sRules,
         const QString& sAttributes = QStringLiteral("always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\""),
         int iStartOccurrence = 1, int iEndOccurrence = 1)
{
    // The chained `arg` calls fill the lowest placeholder left: attributes and description first,
    // then the start occurrence, the start marker, the end occurrence, and finally the end marker
    // with the rules. The markers sit in CDATA so tags like `<b>` stay literal text.
    return QStringLiteral("<data %1><description>%2</description>"
                          "<dataStart occurrence=\"%3\" included=\"False\"><![CDATA[%4]]></dataStart>"
                          "<dataEnd occurrence=\"%5\" included=\"False\"><![CDATA[%6]]></dataEnd>%7</data>")
        .arg(sAttributes, sDescription)
        .arg(iStartOccurrence)
        .arg(sStart)
        .arg(iEndOccurrence)
        .arg(sEnd, sRules);
}

QString pluginText(const QString& sURL, const QString& sBody, const QString& sInterval = QStringLiteral("600"))
{
    // The address is escaped for its attribute, so an address with "&" or quotes stays
    // well-formed. The body goes after the interval inside the plugin element.
    return QStringLiteral(
               "<?xml version=\"1.0\"?><kestro><plugin><vendor>Acme</vendor><description>Prices</description>"
               "<url address=\"%1\"></url><interval>%2</interval>%3</plugin></kestro>")
        .arg(EscapeXML(sURL), sInterval, sBody);
}

} // namespace

class tst_clsPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsAndComposesTheTitle();
    void writesByFileAccess_data();
    void writesByFileAccess();
    void armourStepKeepsWhatThePluginSaved();
    void refusesFilesThatAreNotPlugins_data();
    void refusesFilesThatAreNotPlugins();
    void identifiersAreUnique();
    void versionNumbers_data();
    void versionNumbers();
    void expiry_data();
    void expiry();
    void schedule();
    void requestAndGoURLs();
    void hasQuestions_data();
    void hasQuestions();

    void changeDetectionAcrossRunsAndRestarts();
    void minimumChange_data();
    void minimumChange();
    void containsWords();
    void alwaysRowsRideAlong();
    void notFound();
    void markerOccurrences_data();
    void markerOccurrences();
    void badOccurrencesEndTheItems();
    void hostilePages_data();
    void hostilePages();
    void readOnlyFileIsLeftWhole();
    void failedSaveIsToldAndLeavesTheFile_data();
    void failedSaveIsToldAndLeavesTheFile();
    void intervalAndNextUpdateRules();
    void timeoutRow();
    void logoChange();
    void logoThatIsNoFileIsPassedOver_data();
    void logoThatIsNoFileIsPassedOver();
    void questionsAnsweredFromTheDialog();
    void doNotAskAgainAndEdit();
    void saveInputWritesOnlyTheAnswers();
    void renameCopyAndSticky();
    void deletedOrReplacedFileIsNotWrittenOver();

    void waitsComeBackToAChangedWorld_data();
    void waitsComeBackToAChangedWorld();
    void numbersOutOfRange_data();
    void numbersOutOfRange();
    void emptyMarkersWithHugeOccurrences_data();
    void emptyMarkersWithHugeOccurrences();
    void manyItemsKeepTheirOrderAndValues();
    void shownURLHidesCredentials();

private:
    QString writePlugin(const QString& sName, const QString& sText);
    std::unique_ptr<clsPlugin> load(const QString& sFile);
    UpdateResult run(clsPlugin& plugin, bool bForced = true);

    LocalHttpServer m_server;
    // Replaced in each `init`, so no plugin file, saved picture or data folder content carries
    // into the next test.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeMainWindow m_mainWindow;
    // The time the plugin host's clock returns; tests move time by changing this field, as
    // `schedule` does.
    QDateTime m_now;
};

void tst_clsPlugin::initTestCase()
{
    QVERIFY(m_server.isListening());
}

void tst_clsPlugin::init()
{
    // A new temporary folder per test, used as the data folder where saved logo pictures land.
    m_dir = std::make_unique<QTemporaryDir>();
    DataFolder::SetDataFolder(m_dir->path());
    // Remembering previous values is on by default; the tests that need it off switch it
    // themselves.
    EngineSettings::Set({.bRememberPreviousValue = true});
    m_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0));
    // Runs read the time from this lambda, so all scheduling follows the fixed time in `m_now`.
    PluginHost::SetClock([this] { return m_now; });
    m_mainWindow.events.clear();
    m_mainWindow.saves.clear();
    PluginHost::SetMainWindow(&m_mainWindow);
    // Request counts and `last()` checks see only this test's traffic.
    m_server.clearRequests();
}

void tst_clsPlugin::cleanup()
{
    ProgramState::SetExiting(false);
    // Clears the clock, main window and data folder so that nothing after this test reaches this
    // object's members or its removed folder.
    PluginHost::SetClock({});
    PluginHost::SetMainWindow(nullptr);
    DataFolder::SetDataFolder(QString());
}

QString tst_clsPlugin::writePlugin(const QString& sName, const QString& sText)
{
    const QString sFile = m_dir->filePath(sName);
    TestSupport::WriteBytes(sFile, sText.toUtf8());
    return sFile;
}

std::unique_ptr<clsPlugin> tst_clsPlugin::load(const QString& sFile)
{
    auto plugin = std::make_unique<clsPlugin>();
    // `qFatal` aborts the whole test run, so `load` is used only where loading must succeed; files
    // meant to fail go through `LoadPluginFromFile` directly.
    if (!plugin->LoadPluginFromFile(sFile))
        qFatal("plugin does not load");
    return plugin;
}

UpdateResult tst_clsPlugin::run(clsPlugin& plugin, bool bForced)
{
    // Forced by default, so a run is not held back by the schedule.
    return plugin.Update(bForced, false);
}

void tst_clsPlugin::loadsAndComposesTheTitle()
{
    // The copy name and sticky value carry padding, and sticky is in capitals, to check they are
    // trimmed and read without regard to case.
    const QString sFile = writePlugin(
        QStringLiteral("p.kst"),
        pluginText(QStringLiteral("http://x.test/"),
                   QStringLiteral("<copyName> Work </copyName><sticky> TRUE </sticky><logo src=\"http://x.test/l.gif\" "
                                  "filename=\"a/b:c?.gif.\"/>")));
    const auto plugin = load(sFile);
    QVERIFY(plugin->IsValid());
    // The title is "vendor - description (copy name)" with the copy name trimmed.
    QCOMPARE(plugin->GetTitle(), QStringLiteral("Acme - Prices (Work)"));
    QVERIFY(plugin->bSticky);
    // IDs start at 1.
    QVERIFY(plugin->iPluginID >= 1);
    QCOMPARE(plugin->GetFilename(), sFile);
    // Loading only read the plain file; the armouring step rewrites it.
    QVERIFY(TestSupport::ReadBytes(sFile).startsWith("<?xml"));
    // Returns true because it rewrote a plain file.
    QVERIFY(plugin->ArmourPlainFile());
    QVERIFY(TestSupport::ReadBytes(sFile).startsWith("----- BEGIN KESTRO PLUGIN -----"));
    // The armoured file loads back to the same title, so armouring keeps the content.
    QCOMPARE(load(sFile)->GetTitle(), QStringLiteral("Acme - Prices (Work)"));
}

namespace {

// What is done with a loaded plugin, in the table of the writes that reach its file.
enum class FileUse {
    Load,       // loaded, nothing more
    Armour,     // the armouring step
    Answers,    // a question answered through the dialog, "Do not ask me again" ticked: the answers saved
    RenameCopy, // the copy renamed
    Save,       // the sticky flag set and SavePlugin
    Run,        // a run that has a new value to remember
};

} // namespace

void tst_clsPlugin::writesByFileAccess_data()
{
    // The access mode passed to `LoadPluginFromFile`.
    QTest::addColumn<clsPlugin::FileAccess>("access");
    QTest::addColumn<bool>("bPlain"); // the file holds plain XML, else it is armoured
    QTest::addColumn<FileUse>("use");
    // Whether the file's bytes change by the end of the row.
    QTest::addColumn<bool>("bWritten");
    using Access = clsPlugin::FileAccess;
    QTest::newRow("read-write, plain, loaded") << Access::ReadWrite << true << FileUse::Load << false;
    QTest::newRow("read-write, plain, armour step") << Access::ReadWrite << true << FileUse::Armour << true;
    // An already armoured file leaves the step nothing to do, so it writes nothing and reports
    // false.
    QTest::newRow("read-write, armoured, armour step") << Access::ReadWrite << false << FileUse::Armour << false;
    QTest::newRow("read-write, answers") << Access::ReadWrite << false << FileUse::Answers << true;
    QTest::newRow("read-write, copy renamed") << Access::ReadWrite << false << FileUse::RenameCopy << true;
    QTest::newRow("read-write, saved") << Access::ReadWrite << false << FileUse::Save << true;
    QTest::newRow("read-write, run") << Access::ReadWrite << false << FileUse::Run << true;
    QTest::newRow("read-only, plain, loaded") << Access::ReadOnly << true << FileUse::Load << false;
    // Read-only access refuses even the armouring of a plain file.
    QTest::newRow("read-only, plain, armour step") << Access::ReadOnly << true << FileUse::Armour << false;
    QTest::newRow("read-only, plain, answers") << Access::ReadOnly << true << FileUse::Answers << false;
    QTest::newRow("read-only, answers") << Access::ReadOnly << false << FileUse::Answers << false;
    QTest::newRow("read-only, copy renamed") << Access::ReadOnly << false << FileUse::RenameCopy << false;
    QTest::newRow("read-only, saved") << Access::ReadOnly << false << FileUse::Save << false;
    // A read-only run with a new value still gives its popup but keeps the value out of the file.
    QTest::newRow("read-only, plain, run") << Access::ReadOnly << true << FileUse::Run << false;
    QTest::newRow("read-only, run") << Access::ReadOnly << false << FileUse::Run << false;
}

// Loading never writes; a plugin loaded read only writes nothing whatever is done with it, and one
// that may write stores what it is asked to.
void tst_clsPlugin::writesByFileAccess()
{
    QFETCH(clsPlugin::FileAccess, access);
    QFETCH(bool, bPlain);
    QFETCH(FileUse, use);
    QFETCH(bool, bWritten);
    m_server.setPage("/access", "<b>4</b>");
    // Only the Answers row gets a question, the minimum of the change rule, so that its run stops
    // at the dialog.
    const QString sRule = use == FileUse::Answers ? QStringLiteral("<alertChange ask=\"True\" description=\"Min?\"/>")
                                                  : QStringLiteral("<alertChange/>");
    const QString sText =
        pluginText(m_server.url(QStringLiteral("/access")),
                   dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"), sRule));
    const QString sFile = writePlugin(QStringLiteral("access.kst"), sText);
    // The document is loaded and saved once with `SaveXML` to make the armoured form the other
    // rows start from.
    if (!bPlain) {
        pugi::xml_document document;
        QVERIFY(LoadXMLText(document, sText));
        QVERIFY(SaveXML(document, sFile));
    }
    // A byte snapshot taken before loading; every later check of the file compares against it.
    const QByteArray before = TestSupport::ReadBytes(sFile);

    clsPlugin plugin;
    QVERIFY(plugin.LoadPluginFromFile(sFile, access));
    // In every row, loading alone leaves the file byte for byte as it was.
    QCOMPARE(TestSupport::ReadBytes(sFile), before);
    // Load, Answers and Run return nothing to check, so they keep true.
    bool bDone = true; // what the plugin says of the write, where it says anything
    switch (use) {
    case FileUse::Load:
        break;
    case FileUse::Armour:
        bDone = plugin.ArmourPlainFile();
        break;
    case FileUse::Answers: {
        // A forced run with a question stops and hands back the dialog instead of a popup.
        auto* pDialog = dynamic_cast<HeadlessQuestionDialog*>(run(plugin).pQuestionDialog);
        QVERIFY(pDialog);
        // `SetAnswer` counts from 1, so 1 is the only question here: the change minimum.
        pDialog->SetAnswer(1, QStringLiteral("2"));
        pDialog->SetDoNotAskMeAgainChecked(true);
        pDialog->Ok(); // the save confirmation answers Yes
        break;
    }
    case FileUse::RenameCopy:
        bDone = plugin.RenameCopy(QStringLiteral("Home"));
        break;
    case FileUse::Save:
        plugin.SetSticky(true);
        bDone = plugin.SavePlugin();
        break;
    case FileUse::Run:
        // The stored value starts empty, so the page's 4 is a change and gives the popup.
        QCOMPARE(rows(run(plugin).popup.get()), QStringList{QStringLiteral("V:|4")});
        // A read-only plugin has nothing to tell of a save.
        QCOMPARE(m_mainWindow.saves.size(), bWritten ? 1 : 0);
        break;
    }
    // For example, a read-only Save gets false from `SavePlugin`, and `bWritten` is false, so
    // false is expected. Read-write armoured Armour also expects false, because `ArmourPlainFile`
    // reports false when it wrote nothing.
    QCOMPARE(bDone, bWritten || use == FileUse::Load || use == FileUse::Answers || use == FileUse::Run);
    // The bytes differ exactly when the row says the file is written.
    QCOMPARE(TestSupport::ReadBytes(sFile) != before, bWritten);
    if (bWritten)
        QVERIFY(TestSupport::ReadBytes(sFile).startsWith("----- BEGIN KESTRO PLUGIN -----"));
    // A copy name that could not be stored is not taken in memory either.
    if (use == FileUse::RenameCopy)
        QCOMPARE(plugin.GetCopyName(), bWritten ? QStringLiteral("Home") : QString());
}

void tst_clsPlugin::armourStepKeepsWhatThePluginSaved()
{
    // Once the plugin has written its file, the step has nothing to armour: the document in memory
    // would put back what the write changed.
    const QString sFile = writePlugin(QStringLiteral("later.kst"), pluginText(QStringLiteral("http://x.test/"), {}));
    // Loaded plain, so the armouring step would still have work before the rename.
    const auto plugin = load(sFile);
    // `RenameCopy` writes the file at once.
    QVERIFY(plugin->RenameCopy(QStringLiteral("Home")));
    const QByteArray renamed = TestSupport::ReadBytes(sFile);
    // The step declines after that write and returns false.
    QVERIFY(!plugin->ArmourPlainFile());
    QCOMPARE(TestSupport::ReadBytes(sFile), renamed);
    // A new load still sees the copy name, so the rename's write stood.
    QCOMPARE(load(sFile)->GetCopyName(), QStringLiteral("Home"));
}

void tst_clsPlugin::refusesFilesThatAreNotPlugins_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Well-formed XML with no interval is still refused as a plugin.
    QTest::newRow("no interval") << QByteArray(
        "<kestro><plugin><vendor>v</vendor><description>d</description></plugin></kestro>");
    QTest::newRow("not XML") << QByteArray("hello");
    // An empty file is refused as well.
    QTest::newRow("empty") << QByteArray();
}

void tst_clsPlugin::refusesFilesThatAreNotPlugins()
{
    QFETCH(QByteArray, bytes);
    const QString sFile = m_dir->filePath(QStringLiteral("bad.kst"));
    TestSupport::WriteBytes(sFile, bytes);
    clsPlugin plugin;
    QVERIFY(!plugin.LoadPluginFromFile(sFile));
    QVERIFY(!plugin.IsValid());
    // After a failed load the object reports itself invalid, incompatible and not expired, and a
    // run on it gives nothing.
    QVERIFY(!plugin.IsVersionCompatible());
    QVERIFY(!plugin.IsExpired());
    QVERIFY(run(plugin).IsEmpty());
}

void tst_clsPlugin::identifiersAreUnique()
{
    const QString sFile = writePlugin(QStringLiteral("p.kst"), pluginText(QStringLiteral("http://x.test/"), {}));
    std::vector<std::unique_ptr<clsPlugin>> plugins;
    QSet<qint16> ids;
    // 300 objects loaded from the same file each get their own ID.
    for (int i = 0; i < 300; ++i) {
        plugins.push_back(load(sFile));
        ids.insert(plugins.back()->iPluginID);
    }
    // A set of 300 means no two objects shared an ID.
    QCOMPARE(ids.size(), 300);
}

void tst_clsPlugin::versionNumbers_data()
{
    QTest::addColumn<QString>("versions");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<bool>("compatible");
    // With no version element the number is 0, and compatibility holds.
    QTest::newRow("none") << QString() << 0 << true;
    // As the rows expect, only a resulting number of 0 or 1 is compatible; here it is 2.
    QTest::newRow("3 then 2") << "<version>3</version><version>2</version>" << 2 << false;
    QTest::newRow("3, 0, 2") << "<version>3</version><version>0</version><version>2</version>" << 2 << false;
    QTest::newRow("3, 0") << "<version>3</version><version>0</version>" << 0 << true;
    QTest::newRow("1") << "<version>1</version>" << 1 << true;
    // 1.5 rounds to 2 (round half to even), which makes it incompatible.
    QTest::newRow("1.5 rounds to even") << "<version>1.5</version>" << 2 << false;
}

void tst_clsPlugin::versionNumbers()
{
    QFETCH(QString, versions);
    QFETCH(int, lowest);
    QFETCH(bool, compatible);
    const auto plugin =
        load(writePlugin(QStringLiteral("v.kst"), pluginText(QStringLiteral("http://x.test/"), versions)));
    QCOMPARE(plugin->GetLowestVersionNumber(), lowest);
    QCOMPARE(plugin->IsVersionCompatible(), compatible);
}

void tst_clsPlugin::expiry_data()
{
    QTest::addColumn<QString>("finalUpdate");
    QTest::addColumn<bool>("expired");
    QTest::newRow("none") << QString() << false;
    // 0 seconds from the start of 1970 is long before the fixed clock, so the plugin has expired.
    QTest::newRow("0 is the start of 1970") << "<finalUpdate>0</finalUpdate>" << true;
    QTest::newRow("far future") << "<finalUpdate>4102444800</finalUpdate>" << false;
}

void tst_clsPlugin::expiry()
{
    QFETCH(QString, finalUpdate);
    QFETCH(bool, expired);
    const auto plugin =
        load(writePlugin(QStringLiteral("e.kst"), pluginText(QStringLiteral("http://x.test/"), finalUpdate)));
    QCOMPARE(plugin->IsExpired(), expired);
    // The rows expect a valid expiry date exactly when the plugin has expired, and an invalid one
    // when there is no final update or it is far ahead.
    QCOMPARE(plugin->GetExpiryDate().isValid(), expired);
}

void tst_clsPlugin::schedule()
{
    // The interval is 90 seconds.
    m_server.setPage("/s", "<b>1</b>");
    const auto plugin = load(
        writePlugin(QStringLiteral("s.kst"), pluginText(m_server.url(QStringLiteral("/s")),
                                                        dataItem(QStringLiteral("V"), QStringLiteral("<b>"),
                                                                 QStringLiteral("</b>"), QStringLiteral("<alert/>")),
                                                        QStringLiteral("90"))));
    // A new plugin is due at once; a run schedules the next one interval seconds later.
    QVERIFY(!run(*plugin, false).IsEmpty());
    // The next run is set from the fixed clock: 12:00:00 plus 90 seconds.
    QCOMPARE(plugin->GetNextUpdate(), m_now.addSecs(90));
    // Straight after, without the clock moving, the run is not due and gives nothing.
    QVERIFY(run(*plugin, false).IsEmpty());
    m_now = m_now.addSecs(89);
    // At 89 seconds it is still not due; at 90 it is, so a time equal to the next update counts as
    // due.
    QVERIFY(run(*plugin, false).IsEmpty());
    m_now = m_now.addSecs(1);
    QVERIFY(!run(*plugin, false).IsEmpty());
    // A forced run goes whenever; an exiting plugin never runs.
    QVERIFY(!run(*plugin, true).IsEmpty());
    // A plugin marked as exiting gives nothing even when forced.
    plugin->bExiting = true;
    QVERIFY(run(*plugin, true).IsEmpty());
    // The first notice names the title without a copy name, followed by the ID.
    QCOMPARE(m_mainWindow.events.first(),
             QStringLiteral("updating Acme - Prices ") + QString::number(plugin->iPluginID));
    // Only the three runs that went (the first, the one at 90 seconds and the forced one) report
    // "finished"; runs that were not due and the exiting run report none.
    QCOMPARE(m_mainWindow.events.count(QStringLiteral("finished ") + QString::number(plugin->iPluginID)), 3);
}

void tst_clsPlugin::requestAndGoURLs()
{
    m_server.setPage("/form", "<b>ok</b>");
    // The type is padded and mixed-case. "post" and "put" values go into the body. The name "c&d"
    // and the values with space, '%', '=' and 'é' test escaping.
    const QString sParameters = QStringLiteral(
        "<parameter type=\" Get \" name=\"a\">1</parameter><parameter type=\"post\" name=\"b\">x y</parameter>"
        "<parameter type=\"put\" name=\"c&amp;d\">50% off=yes</parameter><parameter type=\"get\" name=\"e\">caf\u00e9 "
        "%41</parameter>");
    const QString sText =
        QStringLiteral("<?xml version=\"1.0\"?><kestro><plugin><vendor>A</vendor><description>B</description>"
                       "<url address=\"%1?z=1\"><username>joe</username><password>pw</password>%2</url>"
                       "<clickurl address=\"\"/><interval>60</interval>%3</plugin></kestro>")
            .arg(m_server.url(QStringLiteral("/form")), sParameters,
                 dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                          QStringLiteral("<alert/>")));
    const auto plugin = load(writePlugin(QStringLiteral("u.kst"), sText));
    const UpdateResult result = run(*plugin);
    QVERIFY(result.popup);
    // GET parameters follow the address's own "z=1" with '&'. A space becomes '+' and é becomes
    // its UTF-8 escape %C3%A9, while the "%41" in a GET value is passed through as written.
    const QString sExpected = m_server.url(QStringLiteral("/form")) + QStringLiteral("?z=1&a=1&e=caf%C3%A9+%41");
    QCOMPARE(plugin->GetRequestURL(), sExpected);
    // The body holds both the post and the put parameters. Here '&' becomes %26, '%' becomes %25,
    // '=' becomes %3D and a space becomes '+'.
    QCOMPARE(plugin->GetPostBody(), QStringLiteral("b=x+y&c%26d=50%25+off%3Dyes"));
    // An empty click address gives the request address; credentials never appear in either.
    QCOMPARE(result.popup->GetGoURL(), sExpected);
    const LocalHttpServer::Request request = m_server.requests().last();
    // With body parameters present, the request goes as a POST.
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.body, QByteArray("b=x+y&c%26d=50%25+off%3Dyes"));
    // The HTTP layer normalises the escape of an unreserved character.
    QCOMPARE(request.query, QByteArray("z=1&a=1&e=caf%C3%A9+A"));
}

void tst_clsPlugin::hasQuestions_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("hasQuestions");
    QTest::addColumn<int>("questions");
    QTest::newRow("none") << QString() << false << 0;
    // An `alertContains` with `ask="false"` still makes `HasQuestions` true, yet a run asks
    // nothing and opens no dialog.
    QTest::newRow("contains with ask false")
        << dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                    QStringLiteral("<alertContains ask=\"false\">x</alertContains>"))
        << true << 0;
    QTest::newRow("change minimum asked")
        << dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                    QStringLiteral("<alertChange min=\"5\" ask=\"True\" description=\"How much?\"/>"))
        << true << 1;
}

void tst_clsPlugin::hasQuestions()
{
    QFETCH(QString, body);
    QFETCH(bool, hasQuestions);
    QFETCH(int, questions);
    m_server.setPage("/q", "<b>7</b>");
    const auto plugin =
        load(writePlugin(QStringLiteral("q.kst"), pluginText(m_server.url(QStringLiteral("/q")), body)));
    QCOMPARE(plugin->HasQuestions(), hasQuestions);
    const UpdateResult result = run(*plugin);
    // A dialog comes back only when at least one question is asked.
    QCOMPARE(result.pQuestionDialog != nullptr, questions > 0);
    QCOMPARE(plugin->Questions().size(), questions);
}

void tst_clsPlugin::changeDetectionAcrossRunsAndRestarts()
{
    m_server.setPage("/price", "<p>Price: <b>10</b></p>");
    const QString sFile = writePlugin(QStringLiteral("c.kst"),
                                      pluginText(m_server.url(QStringLiteral("/price")),
                                                 dataItem(QStringLiteral("Price"), QStringLiteral("<b>"),
                                                          QStringLiteral("</b>"), QStringLiteral("<alertChange/>"))));
    // `auto` rather than const, so the same name can take a new load, as a restarted process
    // would.
    auto plugin = load(sFile);
    // The first run compares with the empty stored value: a change.
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("Price:|10")});
    // The same 10 again matches the stored value, so there is no popup.
    QVERIFY(run(*plugin).IsEmpty());
    m_server.setPage("/price", "<p>Price: <b>12</b></p>");
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("Price:|12")});

    // A new process: the file kept the last reported value.
    plugin = load(sFile);
    QVERIFY(run(*plugin).IsEmpty());
    m_server.setPage("/price", "<p>Price: <b>13</b></p>");
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("Price:|13")});

    // Without RememberPreviousValue the file keeps the old value: the next process alerts again.
    EngineSettings::Set({.bRememberPreviousValue = false});
    m_server.setPage("/price", "<p>Price: <b>14</b></p>");
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("Price:|14")});
    plugin = load(sFile);
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("Price:|14")});
}

void tst_clsPlugin::minimumChange_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("alerts");
    // As the rows trace it: a positive minimum needs a rise of at least that much, a negative one
    // a fall of at least its size, and 0 only a value that did not move.
    const QString sUp5 = QStringLiteral("<alertChange min=\"5\"/>");
    const QString sDown3 = QStringLiteral("<alertChange min=\"-3\"/>");
    const QString sZero = QStringLiteral("<alertChange min=\"0\"/>");
    // 10 to 15 is a rise of 5, which meets min 5; 10 to 14 (a rise of 4) does not.
    QTest::newRow("rise of 5 meets 5") << sUp5 << QByteArray("10") << QByteArray("15") << true;
    QTest::newRow("rise of 4 does not") << sUp5 << QByteArray("10") << QByteArray("14") << false;
    // 10 to 6 is a fall of 4, which meets -3; 10 to 8 falls only 2; 10 to 20 is a rise, which
    // never meets a negative minimum.
    QTest::newRow("fall of 4 meets -3") << sDown3 << QByteArray("10") << QByteArray("6") << true;
    QTest::newRow("fall of 2 does not") << sDown3 << QByteArray("10") << QByteArray("8") << false;
    QTest::newRow("rise never meets -3") << sDown3 << QByteArray("10") << QByteArray("20") << false;
    QTest::newRow("0 meets no change") << sZero << QByteArray("10") << QByteArray("10") << true;
    QTest::newRow("0 does not meet a fall") << sZero << QByteArray("10") << QByteArray("9") << false;
    // Two rules on one item: the plain change rule fires on 10 to 12 although the minimum rule
    // does not.
    QTest::newRow("plain change fires on a small rise")
        << sUp5 + QStringLiteral("<alertChange/>") << QByteArray("10") << QByteArray("12") << true;
    // "Open" and "OPEN" compare as equal, so no alert.
    QTest::newRow("text change, case-insensitive")
        << QStringLiteral("<alertChange/>") << QByteArray("Open") << QByteArray("OPEN") << false;
}

void tst_clsPlugin::minimumChange()
{
    QFETCH(QString, rules);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, alerts);
    m_server.setPage("/m", "<b>" + first + "</b>");
    const auto plugin = load(
        writePlugin(QStringLiteral("m.kst"),
                    pluginText(m_server.url(QStringLiteral("/m")),
                               dataItem(QStringLiteral("N"), QStringLiteral("<b>"), QStringLiteral("</b>"), rules))));
    // The first run compares with an empty stored value; it only sets the value the second run
    // compares with.
    run(*plugin); // the first run stores the value
    m_server.setPage("/m", "<b>" + second + "</b>");
    QCOMPARE(!run(*plugin).IsEmpty(), alerts);
}

void tst_clsPlugin::containsWords()
{
    m_server.setPage("/stock", "<i>Now SOLD OUT</i>");
    // "sold" matches "SOLD" regardless of case and shows its display text "Gone" in place of the
    // value.
    const QString sRules = QStringLiteral("<alertContains display=\"Gone\">sold</alertContains>"
                                          "<alertContains>out</alertContains><alertChange/>");
    const auto plugin =
        load(writePlugin(QStringLiteral("w.kst"), pluginText(m_server.url(QStringLiteral("/stock")),
                                                             dataItem(QStringLiteral("Stock"), QStringLiteral("<i>"),
                                                                      QStringLiteral("</i>"), sRules))));
    // The first word decides, with its display; the change rule is not tried.
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("Stock:|Gone")});
    // The same page alerts again: the word rule fires whenever the word is there, unlike the
    // change rule.
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("Stock:|Gone")});
    m_server.setPage("/stock", "<i>In stock</i>");
    // "In stock" holds neither word, so the change rule decides and the row shows the value
    // itself.
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("Stock:|In stock")});
}

void tst_clsPlugin::alwaysRowsRideAlong()
{
    // The Weather item ignores HTML, so "Weather: <u>sunny</u>" becomes "Weather: sunny".
    m_server.setPage("/a", "<b>1</b><i>Weather: <u>sunny</u></i>");
    const QString sAlways = QStringLiteral("always=\"True\" trimWhitespace=\"True\" ignoreHTML=\"True\"");
    const QString sBody =
        dataItem(QStringLiteral("Count"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                 QStringLiteral("<alertChange/>")) +
        dataItem(QStringLiteral("Weather"), QStringLiteral("<i>"), QStringLiteral("</i>"), {}, sAlways);
    const auto plugin =
        load(writePlugin(QStringLiteral("a.kst"), pluginText(m_server.url(QStringLiteral("/a")), sBody)));
    // The alerting row comes first and the always row follows it in item order.
    QCOMPARE(rows(run(*plugin).popup.get()),
             (QStringList{QStringLiteral("Count:|1"), QStringLiteral("Weather:|Weather: sunny")}));
    // Always rows alone make no popup.
    QVERIFY(run(*plugin).IsEmpty());
}

void tst_clsPlugin::notFound()
{
    m_server.setPage("/nf", "<b>1</b>");
    // The markers of the "Gone" item are not on the page, and whitespace and HTML are kept, so
    // nothing else changes the value.
    const QString sAlways = QStringLiteral("always=\"True\" trimWhitespace=\"False\" ignoreHTML=\"False\"");
    const QString sBody = dataItem(QStringLiteral("Gone"), QStringLiteral("<x>"), QStringLiteral("</x>"),
                                   QStringLiteral("<alertChange/>"), sAlways) +
                          dataItem(QStringLiteral("Count"), QStringLiteral("<b>"), QStringLiteral("</b>"), {}, sAlways);
    const QString sFile = writePlugin(QStringLiteral("nf.kst"), pluginText(m_server.url(QStringLiteral("/nf")), sBody));
    const auto plugin = load(sFile);
    const UpdateResult result = run(*plugin);
    // The missing value is shown as "Not found" and still makes a popup, with the Count row along.
    QCOMPARE(rows(result.popup.get()), (QStringList{QStringLiteral("Gone:|Not found"), QStringLiteral("Count:|1")}));
    // In memory the item remembers "Not found"; the file keeps its old value.
    QCOMPARE(GetXMLValue(plugin->Document(), QStringLiteral("//kestro/plugin/data/previousValue")),
             QStringLiteral("Not found"));
    pugi::xml_document file;
    QVERIFY(LoadXMLFromFile(file, sFile));
    // The file read afresh still has an empty previous value.
    QCOMPARE(GetXMLValue(file, QStringLiteral("//kestro/plugin/data/previousValue")), QString());
}

void tst_clsPlugin::markerOccurrences_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("value");
    // The page is "<b>a</b><b>b</b><b>c</b>". Start 2 begins after the second "<b>", so the value
    // is "b".
    QTest::newRow("first and first") << 1 << 1 << "a";
    QTest::newRow("second start") << 2 << 1 << "b";
    // With end 2, the cut runs to the second "</b>" after the start, giving "a</b><b>b".
    QTest::newRow("second end keeps the first inside") << 1 << 2 << "a</b><b>b";
    // Start 0 cuts from the top of the page to the first "</b>", giving "<b>a".
    QTest::newRow("start 0 keeps the whole page") << 0 << 1 << "<b>a";
    // Only three markers stand on the page, so start 4 and end 5 both give "Not found".
    QTest::newRow("start past the last") << 4 << 1 << "Not found";
    QTest::newRow("end past the last") << 1 << 5 << "Not found";
}

void tst_clsPlugin::markerOccurrences()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, value);
    m_server.setPage("/o", "<b>a</b><b>b</b><b>c</b>");
    const QString sAlways = QStringLiteral("always=\"True\" trimWhitespace=\"False\" ignoreHTML=\"False\"");
    const auto plugin = load(writePlugin(
        QStringLiteral("o.kst"), pluginText(m_server.url(QStringLiteral("/o")),
                                            dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                                                     QStringLiteral("<alert/>"), sAlways, start, end))));
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("V:|") + value});
}

void tst_clsPlugin::badOccurrencesEndTheItems()
{
    // An end occurrence of 0 leaves nothing to cut at: the items stop there, the rows so far stay,
    // and nothing is saved.
    m_server.setPage("/bad", "<b>1</b><i>2</i>");
    // The second item asks for end occurrence 0, so the items stop there; "Three" is never tried.
    const QString sBody = dataItem(QStringLiteral("One"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                                   QStringLiteral("<alertChange/>")) +
                          dataItem(QStringLiteral("Two"), QStringLiteral("<i>"), QStringLiteral("</i>"),
                                   QStringLiteral("<alertChange/>"), {}, 1, 0) +
                          dataItem(QStringLiteral("Three"), QStringLiteral("<i>"), QStringLiteral("</i>"),
                                   QStringLiteral("<alertChange/>"));
    const QString sFile =
        writePlugin(QStringLiteral("bad.kst"), pluginText(m_server.url(QStringLiteral("/bad")), sBody));
    const auto plugin = load(sFile);
    // The file is armoured first, so a save after the run would show as changed bytes.
    QVERIFY(plugin->ArmourPlainFile());
    const QByteArray armoured = TestSupport::ReadBytes(sFile);
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("One:|1")});
    // The file keeps its bytes, so the 1 of "One" was not saved.
    QCOMPARE(TestSupport::ReadBytes(sFile), armoured);

    // An empty page ends them at the first item with an end marker.
    m_server.setPage("/bad", "");
    QVERIFY(run(*plugin).IsEmpty());
}

void tst_clsPlugin::hostilePages_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("startOccurrence");
    QTest::addColumn<int>("endOccurrence");
    QTest::addColumn<QStringList>("rows");
    const QString sB = QStringLiteral("<b>");
    const QString sEndB = QStringLiteral("</b>");
    // 50 << 20 is 52,428,800 'x' bytes, with the only marker at the very end.
    QByteArray huge(50 << 20, 'x');
    huge.append("<b>found</b>");
    QByteArray binary;
    // Byte i is i mod 256, so the bytes of "<b>" (60, 98, 62) never stand side by side; the value
    // is "Not found".
    for (int i = 0; i < 20000; ++i)
        binary.append(static_cast<char>(i % 256));
    QTest::newRow("50 MB page") << huge << sB << sEndB << 1 << 1 << QStringList{QStringLiteral("V:|found")};
    QTest::newRow("binary page") << binary << sB << sEndB << 1 << 1 << QStringList{QStringLiteral("V:|Not found")};
    // A negative start is read like 0 and keeps the page from its top, giving "a<b>1".
    QTest::newRow("start occurrence -3 keeps the page")
        << QByteArray("a<b>1</b>") << sB << sEndB << -3 << 1 << QStringList{QStringLiteral("V:|a<b>1")};
    QTest::newRow("start occurrence 10000")
        << QByteArray("<b>1</b>") << sB << sEndB << 10000 << 1 << QStringList{QStringLiteral("V:|Not found")};
    QTest::newRow("end occurrence 10000")
        << QByteArray("<b>1</b>") << sB << sEndB << 1 << 10000 << QStringList{QStringLiteral("V:|Not found")};
    // A negative end is read like 0 and ends the items before any row, so no popup.
    QTest::newRow("end occurrence -3 ends the items")
        << QByteArray("<b>1</b>") << sB << sEndB << 1 << -3 << QStringList{};
    // The page uses LF where the marker has CRLF, and the other way round, yet the value 7 is
    // found.
    QTest::newRow("markers with line breaks")
        << QByteArray("<td>\n<b>7</b>\r\n</td>") << QStringLiteral("<td>\r\n<b>") << QStringLiteral("</b>\n</td>") << 1
        << 1 << QStringList{QStringLiteral("V:|7")};
    // Empty start and end markers give the whole page.
    QTest::newRow("empty markers take the whole page")
        << QByteArray("whole") << QString() << QString() << 1 << 1 << QStringList{QStringLiteral("V:|whole")};
}

void tst_clsPlugin::hostilePages()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, startOccurrence);
    QFETCH(int, endOccurrence);
    QFETCH(QStringList, rows);
    m_server.setResponse("/hostile", [&] {
        LocalHttpServer::Response response;
        // The page claims a single-byte charset, so even the binary page decodes to text.
        response.headers = {{"Content-Type", "text/html; charset=windows-1252"}};
        response.body = page;
        return response;
    }());
    const QString sAlways = QStringLiteral("always=\"True\" trimWhitespace=\"False\" ignoreHTML=\"False\"");
    const auto plugin = load(writePlugin(
        QStringLiteral("h.kst"), pluginText(m_server.url(QStringLiteral("/hostile")),
                                            dataItem(QStringLiteral("V"), start, end, QStringLiteral("<alert/>"),
                                                     sAlways, startOccurrence, endOccurrence))));
    // `::rows` reaches the helper function, which the `QStringList` named `rows` hides in this
    // scope.
    QCOMPARE(::rows(run(*plugin).popup.get()), rows);
}

void tst_clsPlugin::readOnlyFileIsLeftWhole()
{
    m_server.setPage("/ro", "<b>1</b>");
    const QString sFile = writePlugin(QStringLiteral("ro.kst"),
                                      pluginText(m_server.url(QStringLiteral("/ro")),
                                                 dataItem(QStringLiteral("V"), QStringLiteral("<b>"),
                                                          QStringLiteral("</b>"), QStringLiteral("<alertChange/>"))));
    const auto plugin = load(sFile);
    const QByteArray before = TestSupport::ReadBytes(sFile);
    // `chattr +i` makes the file unchangeable even for its owner. It needs privileges, so the test
    // is skipped when the command fails.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), sFile}) != 0)
        QSKIP("chattr +i is not available here");
    const UpdateResult result = run(*plugin);
    // The flag is cleared right after the run so the temporary folder can be removed.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), sFile});
    QCOMPARE(rows(result.popup.get()), QStringList{QStringLiteral("V:|1")});
    // The run still showed its alert, and the file kept every byte.
    QCOMPARE(TestSupport::ReadBytes(sFile), before);
}

void tst_clsPlugin::failedSaveIsToldAndLeavesTheFile_data()
{
    QTest::addColumn<TestSupport::WriteFailure>("failure");
    // One row for each kind of write failure that `TestSupport` lists.
    for (const auto& [pName, failure] : TestSupport::WriteFailures())
        QTest::newRow(pName) << failure;
}

// A run whose save fails still shows its alert, leaves the plugin file byte for byte as it was and
// tells the program; the next run that saves tells that too.
void tst_clsPlugin::failedSaveIsToldAndLeavesTheFile()
{
    QFETCH(TestSupport::WriteFailure, failure);
    TestSupport::FailingWrites writes(failure);
    KESTRO_REQUIRE_FAILING_WRITES(writes);
    const bool bFullDisk = failure == TestSupport::WriteFailure::FullDisk;
    m_server.setPage("/full", "<b>10</b>");
    // The plugin file lies under the folder whose writes are made to fail.
    const QString sFile = writes.Path() + QStringLiteral("/watch.xml");
    TestSupport::WriteBytes(sFile, pluginText(m_server.url(QStringLiteral("/full")),
                                              dataItem(QStringLiteral("Price"), QStringLiteral("<b>"),
                                                       QStringLiteral("</b>"), QStringLiteral("<alertChange/>")))
                                       .toUtf8());
    const auto plugin = load(sFile);
    QVERIFY(plugin->ArmourPlainFile()); // rewritten armoured while there is room
    const QByteArray before = TestSupport::ReadBytes(sFile);
    QVERIFY(before.startsWith("----- BEGIN KESTRO PLUGIN -----"));

    // Writes fail from here until `Stop`.
    writes.Start();
    QCOMPARE(rows(run(*plugin, true).popup.get()), QStringList{QStringLiteral("Price:|10")});
    QCOMPARE(TestSupport::ReadBytes(sFile), before);
    // Exactly one save report, naming the file and the error.
    QCOMPARE(m_mainWindow.saves.size(), 1);
    QVERIFY2(m_mainWindow.saves[0].startsWith(QStringLiteral("not saved ") + sFile + QStringLiteral(": ")),
             qPrintable(m_mainWindow.saves[0]));
    if (bFullDisk)
        QVERIFY2(m_mainWindow.saves[0].contains(QLatin1StringView("No space left")), qPrintable(m_mainWindow.saves[0]));

    // Room again: the next run that has something to keep saves it, and says so.
    writes.Stop();
    m_server.setPage("/full", "<b>11</b>");
    QCOMPARE(rows(run(*plugin, true).popup.get()), QStringList{QStringLiteral("Price:|11")});
    QCOMPARE(m_mainWindow.saves.last(), QStringLiteral("saved ") + sFile);
    // The file changed, so the 11 was stored.
    QVERIFY(TestSupport::ReadBytes(sFile) != before);
    // A new load compares the same page's 11 with the stored 11, so there is no row.
    QCOMPARE(rows(run(*load(sFile), true).popup.get()), QStringList());
}

void tst_clsPlugin::intervalAndNextUpdateRules()
{
    // The page gives 3600 to the interval rule and a Unix time to the next-update rule.
    m_server.setPage("/r", "<i>3600</i><u>4102444800</u>");
    const QString sBody = dataItem(QStringLiteral("Interval"), QStringLiteral("<i>"), QStringLiteral("</i>"),
                                   QStringLiteral("<alertInterval/>")) +
                          dataItem(QStringLiteral("Next"), QStringLiteral("<u>"), QStringLiteral("</u>"),
                                   QStringLiteral("<alertNextUpdate/>"));
    const QString sFile = writePlugin(QStringLiteral("r.kst"), pluginText(m_server.url(QStringLiteral("/r")), sBody));
    auto plugin = load(sFile);
    // These rules set the schedule and add no rows, so the run gives no popup.
    QVERIFY(run(*plugin).IsEmpty());
    // The page's 3600 replaced the interval of 600 in the document.
    QCOMPARE(GetXMLValue(plugin->Document(), QStringLiteral("//kestro/plugin/interval")), QStringLiteral("3600"));
    // The page's time is the next run, read with the standard bias.
    QCOMPARE(plugin->GetNextUpdate(), modUtilities::UnixTimeToDate(4102444800));
    // The interval reached the file.
    plugin = load(sFile);
    QCOMPARE(GetXMLValue(plugin->Document(), QStringLiteral("//kestro/plugin/interval")), QStringLiteral("3600"));

    // The same time again on the next run: the run ends with the interval as usual.
    run(*plugin);
    QVERIFY(run(*plugin).IsEmpty());
    // The clock has not moved, so the interval gives the next run at 12:00 plus 3600 seconds.
    QCOMPARE(plugin->GetNextUpdate(), m_now.addSecs(3600));

    // Without RememberPreviousValue the interval changes in memory only.
    EngineSettings::Set({.bRememberPreviousValue = false});
    // 120 for the interval and 0 for the next update.
    m_server.setPage("/r", "<i>120</i><u>0</u>");
    run(*plugin);
    // The object takes 120, but the reload just after still reads 3600, because nothing was saved.
    QCOMPARE(GetXMLValue(plugin->Document(), QStringLiteral("//kestro/plugin/interval")), QStringLiteral("120"));
    plugin = load(sFile);
    QCOMPARE(GetXMLValue(plugin->Document(), QStringLiteral("//kestro/plugin/interval")), QStringLiteral("3600"));
}

void tst_clsPlugin::timeoutRow()
{
    // A server that never answers runs into a short deadline; a port nobody listens on refuses at once.
    modHttp::SetTimeoutForTesting(std::chrono::milliseconds(1500));
    // The guard puts the default deadline back however the test ends, including a failed check
    // that returns early.
    const auto restoreTimeout = qScopeGuard([] { modHttp::SetTimeoutForTesting(modHttp::kDefaultTimeout); });
    // Listening, reading the port and closing again gives a port that nothing listens on.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString sRefused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();

    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/stall", stall);
    const QString sItem =
        dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<alert/>"));
    const auto withRow =
        load(writePlugin(QStringLiteral("t1.kst"), pluginText(m_server.url(QStringLiteral("/stall")),
                                                              QStringLiteral("<alertTimeout display=\"\"/>") + sItem)));
    // The request to the stalled page runs into the 1.5 second deadline. With an empty display,
    // the error row reads "Host not found".
    QCOMPARE(rows(run(*withRow).popup.get()), QStringList{QStringLiteral("Error:|Host not found")});
    const auto custom = load(
        writePlugin(QStringLiteral("t2.kst"),
                    pluginText(sRefused, QStringLiteral("<alertTimeout display=\"Site down &amp; out\"/>") + sItem)));
    // The display text, unescaped from "&amp;", becomes the row's value.
    QCOMPARE(rows(run(*custom).popup.get()), QStringList{QStringLiteral("Error:|Site down & out")});
    const auto silent = load(writePlugin(QStringLiteral("t3.kst"), pluginText(sRefused, sItem)));
    // With no timeout element, a failed fetch gives no popup at all.
    QVERIFY(run(*silent).IsEmpty());
}

void tst_clsPlugin::logoChange()
{
    // An 8 by 8 red PNG encoded in memory and served as image/png.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    LocalHttpServer::Response logo;
    logo.headers = {{"Content-Type", "image/png"}};
    logo.body = png;
    m_server.setResponse("/logo.png", logo);
    m_server.setPage("/l", "<b>1</b>");
    const QString sAlways = QStringLiteral("always=\"True\" trimWhitespace=\"True\" ignoreHTML=\"True\"");
    // The logo has its own change rule and a file name, which puts the picture under "images" in
    // the data folder.
    const QString sBody = QStringLiteral("<logo src=\"%1\" filename=\"acme.png\"><alertChange/></logo>")
                              .arg(m_server.url(QStringLiteral("/logo.png"))) +
                          dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"), {}, sAlways);
    const QString sFile = writePlugin(QStringLiteral("l.kst"), pluginText(m_server.url(QStringLiteral("/l")), sBody));
    const auto plugin = load(sFile);
    // The first run stores the picture's CRC: a change, with the always row riding along.
    const UpdateResult first = run(*plugin);
    QCOMPARE(rows(first.popup.get()), QStringList{QStringLiteral("V:|1")});
    // The popup carries the fetched logo.
    QVERIFY(!first.popup->Logo().isNull());
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("images/acme.png"))));
    QVERIFY(run(*plugin).IsEmpty());
    pugi::xml_document file;
    QVERIFY(LoadXMLFromFile(file, sFile));
    // The logo's stored value reached the file.
    QVERIFY(!GetXMLValue(file, QStringLiteral("//kestro/plugin/logo/previousValue")).isEmpty());
    // The kept picture changes on disk: the next run alerts on the logo alone.
    picture.fill(Qt::blue);
    // The kept file is overwritten with a blue picture, so its stored value no longer matches.
    QVERIFY(picture.save(m_dir->filePath(QStringLiteral("images/acme.png")), "PNG"));
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("V:|1")});
}

void tst_clsPlugin::logoThatIsNoFileIsPassedOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << QStringLiteral("fifo");
    QTest::newRow("a link to a FIFO") << QStringLiteral("link");
    QTest::newRow("an open pipe of this process") << QStringLiteral("pipe");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

// A logo that names no regular file is read as no picture, at once: the run ends and alerts.
void tst_clsPlugin::logoThatIsNoFileIsPassedOver()
{
    QFETCH(QString, kind);
    const QString sFifo = m_dir->filePath(QStringLiteral("logo-fifo"));
    // The FIFO, the pipe and their clean-up are made in every row, whichever kind the row uses.
    QCOMPARE(::mkfifo(QFile::encodeName(sFifo).constData(), 0600), 0);
    int pipeEnds[2] = {-1, -1};
    QCOMPARE(::pipe(pipeEnds), 0);
    const auto closePipe = qScopeGuard([&pipeEnds] {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    });
    QString sLogo = sFifo;
    if (kind == QLatin1StringView("link")) {
        sLogo = m_dir->filePath(QStringLiteral("logo-link"));
        QVERIFY(QFile::link(sFifo, sLogo));
    } else if (kind == QLatin1StringView("pipe")) {
        // The Linux path of this process's own read end of the pipe.
        sLogo = QStringLiteral("/proc/self/fd/") + QString::number(pipeEnds[0]);
    } else if (kind == QLatin1StringView("folder")) {
        // The temporary folder itself, which is a directory rather than a file.
        sLogo = m_dir->path();
    }
    m_server.setPage("/nofile", "<b>5</b>");
    const QString sBody =
        QStringLiteral("<logo src=\"%1\"><alertChange/></logo>").arg(EscapeXML(sLogo)) +
        dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<alertChange/>"));
    const auto plugin =
        load(writePlugin(QStringLiteral("nofile.kst"), pluginText(m_server.url(QStringLiteral("/nofile")), sBody)));
    const UpdateResult result = run(*plugin);
    // The value's row still comes; only the logo is left out.
    QCOMPARE(rows(result.popup.get()), QStringList{QStringLiteral("V:|5")});
    QVERIFY(result.popup->Logo().isNull());
}

void tst_clsPlugin::questionsAnsweredFromTheDialog()
{
    LocalHttpServer::Response secret;
    secret.body = "<b>secret 42</b>";
    // The server answers only when the request carries user "joe" and password "s3cret".
    secret.requiredUser = "joe";
    secret.requiredPassword = "s3cret";
    m_server.setResponse("/secret", secret);
    const QString sText =
        QStringLiteral("<?xml version=\"1.0\"?><kestro><plugin><vendor>A</vendor><description>B</description>"
                       "<url address=\"%1\"><username ask=\"True\" description=\"Name?\">joe</username>"
                       "<password ask=\"True\" description=\"Password?\"></password>"
                       "<parameter type=\"get\" name=\"q\" ask=\"True\" description=\"Query?\">x</parameter></url>"
                       "<interval>60</interval>%2</plugin></kestro>")
            .arg(m_server.url(QStringLiteral("/secret")),
                 dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                          QStringLiteral("<alertContains ask=\"True\" description=\"Word?\">none</alertContains>")));
    const QString sFile = writePlugin(QStringLiteral("ask.kst"), sText);
    const auto plugin = load(sFile);
    QVERIFY(plugin->HasQuestions());

    // A forced run stops for the questions and hands back the dialog.
    const UpdateResult asked = run(*plugin);
    QVERIFY(asked.pQuestionDialog);
    QVERIFY(!asked.popup);
    QVERIFY(plugin->bInputFormActive);
    // Four questions: the user name, the password, the word of the contains rule, and the
    // parameter q.
    QCOMPARE(plugin->Questions().size(), 4);
    auto* pDialog = dynamic_cast<HeadlessQuestionDialog*>(asked.pQuestionDialog);
    QVERIFY(pDialog);
    // `Questions()` counts from 0 while `SetAnswer` counts from 1, so index 1 here is the password
    // that `SetAnswer(2, ...)` answers.
    QCOMPARE(pDialog->Questions().at(1).bIsPassword, true);
    // While the dialog is open, even a forced run gives nothing.
    QVERIFY(run(*plugin).IsEmpty()); // not due while the dialog is open
    pDialog->SetAnswer(2, QStringLiteral("s3cret"));
    // Questions come as user name, password, URL, the items' words and minimums, then parameters.
    pDialog->SetAnswer(3, QStringLiteral("Secret"));
    // Answer 3 is the word and answer 4 is the parameter, which is why the request ends in
    // "?q=42".
    pDialog->SetAnswer(4, QStringLiteral("42"));
    pDialog->Ok();
    // Ok applied the answers and asked the main window to run the plugin again.
    QVERIFY(!plugin->bInputFormActive);
    QVERIFY(m_mainWindow.events.contains(QStringLiteral("update 1 ") + QString::number(plugin->iPluginID)));
    // The URL holds only the parameter answer; the credentials are not in it.
    QCOMPARE(plugin->GetRequestURL(), m_server.url(QStringLiteral("/secret")) + QStringLiteral("?q=42"));
    const UpdateResult answered = run(*plugin);
    // The page text "secret 42" holds the word "Secret" regardless of case, so the contains rule
    // gives the row.
    QCOMPARE(rows(answered.popup.get()), QStringList{QStringLiteral("V:|secret 42")});
    // Nothing of the answers reached the file without Save.
    QVERIFY(!TestSupport::ReadBytes(sFile).contains("s3cret"));
}

void tst_clsPlugin::doNotAskAgainAndEdit()
{
    m_server.setPage("/d", "<b>1</b>");
    const QString sText =
        pluginText(m_server.url(QStringLiteral("/d")),
                   QStringLiteral("<doNotAskAgain>True</doNotAskAgain>") +
                       dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                                QStringLiteral("<alertContains ask=\"True\" description=\"Word?\">1</alertContains>")));
    const auto plugin = load(writePlugin(QStringLiteral("d.kst"), sText));
    // Runs without a dialog, with the stored word.
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("V:|1")});
    // Edit still asks.
    plugin->Edit();
    QVERIFY(plugin->QuestionDialog());
    QVERIFY(plugin->bInputFormActive);
    auto* pDialog = dynamic_cast<HeadlessQuestionDialog*>(plugin->QuestionDialog());
    // The dialog opened by `Edit` is in edit mode.
    QVERIFY(pDialog->IsEdit());
    // Cancelling closes the form and clears `bInputFormActive`.
    pDialog->Cancel();
    QVERIFY(!plugin->bInputFormActive);
}

void tst_clsPlugin::saveInputWritesOnlyTheAnswers()
{
    m_server.setPage("/si", "<b>5</b>");
    const QString sText = pluginText(m_server.url(QStringLiteral("/si")),
                                     dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                                              QStringLiteral("<alertChange ask=\"True\" description=\"Minimum?\"/>")));
    const QString sFile = writePlugin(QStringLiteral("si.kst"), sText);
    // Remembering is off, so a run stores no values, and anything that reaches the file comes from
    // the answers alone.
    EngineSettings::Set({.bRememberPreviousValue = false});
    const auto plugin = load(sFile);
    auto* pDialog = dynamic_cast<HeadlessQuestionDialog*>(run(*plugin).pQuestionDialog);
    QVERIFY(pDialog);
    // The answer " 2.5 units" is stored as "2.5": the space and the trailing text are dropped.
    pDialog->SetAnswer(1, QStringLiteral(" 2.5 units"));
    pDialog->SetDoNotAskMeAgainChecked(true);
    pDialog->Ok(); // the save confirmation answers Yes
    pugi::xml_document file;
    QVERIFY(LoadXMLFromFile(file, sFile));
    // The answer (missing attribute created) and the choice reached the file; no run state did.
    QCOMPARE(GetXMLValue(file, QStringLiteral("//kestro/plugin/data/alertChange"), QStringLiteral("min")),
             QStringLiteral("2.5"));
    QCOMPARE(GetXMLValue(file, QStringLiteral("//kestro/plugin/doNotAskAgain")), QStringLiteral("True"));
    run(*plugin);
    QVERIFY(LoadXMLFromFile(file, sFile));
    // A later run with remembering off added no previous value to the file.
    QCOMPARE(CountXMLNodes(file, QStringLiteral("//kestro/plugin/data/previousValue")), 0);
}

void tst_clsPlugin::renameCopyAndSticky()
{
    const QString sFile = writePlugin(QStringLiteral("rc.kst"), pluginText(QStringLiteral("http://x.test/"), {}));
    const auto plugin = load(sFile);
    // Renaming updates the title, tells the main window to refresh titles, and writes the file at
    // once.
    plugin->RenameCopy(QStringLiteral("Home"));
    QCOMPARE(plugin->GetTitle(), QStringLiteral("Acme - Prices (Home)"));
    QVERIFY(m_mainWindow.events.contains(QStringLiteral("titles")));
    QCOMPARE(load(sFile)->GetTitle(), QStringLiteral("Acme - Prices (Home)"));
    plugin->SetSticky(true);
    QVERIFY(plugin->bSticky);
    // `SetSticky` changes memory only; the file takes the flag through `SavePlugin`.
    QVERIFY(!load(sFile)->bSticky); // in memory only
    QVERIFY(plugin->SavePlugin());
    QVERIFY(load(sFile)->bSticky);
}

void tst_clsPlugin::deletedOrReplacedFileIsNotWrittenOver()
{
    m_server.setPage("/del", "<b>1</b>");
    const QString sFile = writePlugin(QStringLiteral("del.kst"),
                                      pluginText(m_server.url(QStringLiteral("/del")),
                                                 dataItem(QStringLiteral("V"), QStringLiteral("<b>"),
                                                          QStringLiteral("</b>"), QStringLiteral("<alertChange/>"))));
    const auto plugin = load(sFile);
    // The file is gone before the run; the run still alerts and does not make a new file.
    QVERIFY(QFile::remove(sFile));
    QVERIFY(!run(*plugin).IsEmpty());
    QVERIFY(!QFile::exists(sFile));
    // The file is replaced by text that is no plugin. The next run with a changed value alerts but
    // leaves those bytes alone.
    TestSupport::WriteBytes(sFile, "not a plugin any more");
    m_server.setPage("/del", "<b>2</b>");
    QVERIFY(!run(*plugin).IsEmpty());
    QCOMPARE(TestSupport::ReadBytes(sFile), QByteArray("not a plugin any more"));
}

namespace {

// The waits of a run, each met by a fetch that the server never answers.
enum class Wait {
    Page,         // the page itself
    PictureStep,  // the logo whose change alerts
    FinishLogo,   // the logo put into the popup at the finish
    QuestionLogo, // the logo of the question dialog
};

} // namespace

void tst_clsPlugin::waitsComeBackToAChangedWorld_data()
{
    // The `Wait` value as an int.
    QTest::addColumn<int>("wait");
    QTest::addColumn<bool>("bExit"); // the program exits; else the plugin is deleted
    const std::pair<const char*, Wait> waits[] = {{"page fetch", Wait::Page},
                                                  {"logo fetch of the picture step", Wait::PictureStep},
                                                  {"logo fetch at the finish", Wait::FinishLogo},
                                                  {"question dialog's logo fetch", Wait::QuestionLogo}};
    for (const auto& [sName, wait] : waits) {
        // Two rows for each wait: the plugin deleted, or the program exiting.
        QTest::addRow("plugin deleted during the %s", sName) << int(wait) << false;
        QTest::addRow("program exiting during the %s", sName) << int(wait) << true;
    }
}

// Run under the sanitizers, this shows a run writing to its plugin (or a dialog to itself) after
// the wait that let the plugin go.
void tst_clsPlugin::waitsComeBackToAChangedWorld()
{
    QFETCH(int, wait);
    QFETCH(bool, bExit);
    // A deleted plugin's fetch runs on to its deadline; a short one keeps the test short.
    modHttp::SetTimeoutForTesting(std::chrono::milliseconds(1500));
    const auto restoreTimeout = qScopeGuard([] { modHttp::SetTimeoutForTesting(modHttp::kDefaultTimeout); });
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/stalled", stall);
    m_server.setPage("/page", "<b>1</b>");
    const QString sStalled = m_server.url(QStringLiteral("/stalled"));
    const QString sItem =
        dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<alertChange/>"));
    QString sURL = m_server.url(QStringLiteral("/page"));
    QString sBody;
    switch (Wait(wait)) {
    case Wait::Page:
        sURL = sStalled;
        sBody = sItem;
        break;
    case Wait::PictureStep:
        // The logo has a change rule, so the run waits for its picture in the picture step.
        sBody = QStringLiteral("<logo src=\"%1\" filename=\"s.png\"><alertChange/></logo>").arg(sStalled) + sItem;
        break;
    case Wait::FinishLogo:
        // No rule on the logo, so it is fetched only while the popup is finished.
        sBody = QStringLiteral("<logo src=\"%1\"/>").arg(sStalled) + sItem;
        break;
    case Wait::QuestionLogo:
        // A question that is asked, so the run opens the dialog, and the dialog fetches the logo.
        sBody = QStringLiteral("<logo src=\"%1\"/>").arg(sStalled) +
                dataItem(QStringLiteral("V"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                         QStringLiteral("<alertContains ask=\"True\" description=\"Word?\">1</alertContains>"));
        break;
    }
    const QString sFile = writePlugin(QStringLiteral("w.kst"), pluginText(sURL, sBody));
    auto plugin = load(sFile);
    const QByteArray before = TestSupport::ReadBytes(sFile);

    // As soon as the server has the stalled request, the fetch is waiting: act then.
    bool bActed = false;
    QTimer watch;
    watch.setInterval(1);
    connect(&watch, &QTimer::timeout, this, [&] {
        const QList<LocalHttpServer::Request> requests = m_server.requests();
        const bool bWaiting = std::any_of(requests.begin(), requests.end(),
                                          [](const LocalHttpServer::Request& r) { return r.path == "/stalled"; });
        if (!bWaiting || bActed)
            return;
        bActed = true;
        watch.stop();
        if (bExit) {
            // As the exit procedure does.
            ProgramState::SetExiting(true);
            // Sets the program and the plugin as exiting, then aborts the fetches, in the order
            // the test's exit steps use.
            plugin->bExiting = true;
            modHttp::AbortAll();
        } else {
            // Deletes the plugin while its `Update` is still on the stack.
            plugin.reset();
        }
    });
    watch.start();
    // A raw pointer taken before the timer can empty `plugin`, so `Update` can still be called.
    clsPlugin* pPlugin = plugin.get();
    const UpdateResult result = pPlugin->Update(true, false);
    watch.stop();
    QVERIFY(bActed);
    // Nothing came of the run; a wait before the saving left the file as it was.
    QVERIFY(result.IsEmpty());
    // Only the finish's logo wait comes after the saving, so the file may have changed in that
    // row.
    if (Wait(wait) != Wait::FinishLogo)
        QCOMPARE(TestSupport::ReadBytes(sFile), before);
    if (bExit) {
        QVERIFY(plugin);
        // After an exit the plugin is alive, not updating, with no dialog and no active form.
        QVERIFY(!plugin->IsCurrentlyUpdating());
        QVERIFY(!plugin->QuestionDialog());
        QVERIFY(!plugin->bInputFormActive);
    } else {
        QVERIFY(!plugin);
    }
}

void tst_clsPlugin::numbersOutOfRange_data()
{
    QTest::addColumn<QString>("sNumber");
    // Rows that are huge, beyond what a double holds (inf), beyond 64 bits, or hugely negative.
    QTest::newRow("1e17") << "1e17";
    QTest::newRow("1e300") << "1e300";
    QTest::newRow("beyond double: inf") << "1e999";
    QTest::newRow("beyond 64 bits") << "99999999999999999999999";
    QTest::newRow("-1e300") << "-1e300";
}

// Run under UBSan (float-cast-overflow), this shows the conversions; in any build it shows a
// plugin that would run on every tick.
void tst_clsPlugin::numbersOutOfRange()
{
    QFETCH(QString, sNumber);
    const bool bNegative = sNumber.startsWith(QLatin1Char('-'));

    // The plugin's own interval and final update.
    const QString sFile = writePlugin(
        QStringLiteral("n.kst"), pluginText(QStringLiteral("http://x.test/"),
                                            QStringLiteral("<finalUpdate>%1</finalUpdate>").arg(sNumber), sNumber));
    auto plugin = load(sFile);
    // Sets the next update from the plugin's interval.
    plugin->SetNextUpdate();
    QVERIFY(plugin->GetNextUpdate().isValid());
    // At least a second away: never due on every tick.
    QVERIFY(plugin->GetNextUpdate() > m_now);
    // A final update beyond what a double holds reads as 0, like any text that is not a number.
    QCOMPARE(plugin->IsExpired(), bNegative || LeadingNumber(sNumber) == 0);
    // A run that is not forced gives no popup, since the next update lies ahead of the clock.
    QVERIFY(!plugin->Update(false, false).popup); // not due

    // The page's interval and next update.
    m_server.setPage("/n", "<i>" + sNumber.toLatin1() + "</i><u>" + sNumber.toLatin1() + "</u>");
    const QString sBody = dataItem(QStringLiteral("Interval"), QStringLiteral("<i>"), QStringLiteral("</i>"),
                                   QStringLiteral("<alertInterval/>")) +
                          dataItem(QStringLiteral("Next"), QStringLiteral("<u>"), QStringLiteral("</u>"),
                                   QStringLiteral("<alertNextUpdate/>"));
    plugin = load(writePlugin(QStringLiteral("p.kst"), pluginText(m_server.url(QStringLiteral("/n")), sBody)));
    run(*plugin);
    QVERIFY(plugin->GetNextUpdate().isValid());
    QVERIFY(plugin->GetNextUpdate() > m_now);
    QVERIFY(!plugin->Update(false, false).popup);
    // Scheduling again from the interval the page set also lands ahead of the clock.
    plugin->SetNextUpdate();
    QVERIFY(plugin->GetNextUpdate() > m_now);
}

void tst_clsPlugin::emptyMarkersWithHugeOccurrences_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("sStartOccurrence");
    QTest::addColumn<QString>("sEndOccurrence");
    QTest::addColumn<QString>("value");
    // 2^31 is one past the largest 32-bit signed value; with empty markers the value must stay
    // "abc".
    QTest::newRow("2^31 both") << QByteArray("abc") << "2147483648"
                               << "2147483648"
                               << "abc";
    QTest::newRow("1e300 both") << QByteArray("abc") << "1e300"
                                << "1e300"
                                << "abc";
    // A 0 start with a negative end also keeps the whole page when the markers are empty.
    QTest::newRow("0 and -5") << QByteArray("abc") << "0"
                              << "-5"
                              << "abc";
}

// An empty marker is found where the search stands: however often it is asked for, the value stays.
void tst_clsPlugin::emptyMarkersWithHugeOccurrences()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, sStartOccurrence);
    QFETCH(QString, sEndOccurrence);
    QFETCH(QString, value);
    m_server.setPage("/e", page);
    // No trim or ignore-HTML attributes are given, and there are no markers.
    const QString sItem = QStringLiteral("<data always=\"True\"><description>V</description>"
                                         "<dataStart occurrence=\"%1\"></dataStart>"
                                         "<dataEnd occurrence=\"%2\"></dataEnd><alert/></data>")
                              .arg(sStartOccurrence, sEndOccurrence);
    const auto plugin =
        load(writePlugin(QStringLiteral("e.kst"), pluginText(m_server.url(QStringLiteral("/e")), sItem)));
    QCOMPARE(rows(run(*plugin).popup.get()), QStringList{QStringLiteral("V:|") + value});
}

// Many items: each cuts its own value, and the rows and the file follow the items' order.
void tst_clsPlugin::manyItemsKeepTheirOrderAndValues()
{
    constexpr int kItems = 300;
    QByteArray page;
    QString sBody;
    for (int i = 0; i < kItems; ++i) {
        // Item i's start marker is "<i" + i + ">". The closing '>' keeps "<i1>" from matching
        // inside "<i10>"; item 1 reads 7 and item 10 reads 70.
        page += "<i" + QByteArray::number(i) + ">" + QByteArray::number(i * 7) + "</i>";
        // Every third item only rides along.
        const QString sRules = i % 3 == 2 ? QString() : QStringLiteral("<alertChange/>");
        const QString sAttributes = QStringLiteral("always=\"%1\"").arg(i % 3 == 2 ? u"True" : u"False");
        sBody += dataItem(QStringLiteral("N%1").arg(i), QStringLiteral("<i%1>").arg(i), QStringLiteral("</i>"), sRules,
                          sAttributes);
    }
    m_server.setPage("/many", page);
    const QString sFile =
        writePlugin(QStringLiteral("many.kst"), pluginText(m_server.url(QStringLiteral("/many")), sBody));
    const auto plugin = load(sFile);
    const UpdateResult result = run(*plugin);
    QStringList expected;
    for (int i = 0; i < kItems; ++i)
        expected << QStringLiteral("N%1:|%2").arg(i).arg(i * 7);
    QCOMPARE(rows(result.popup.get()), expected);
    pugi::xml_document file;
    QVERIFY(LoadXMLFromFile(file, sFile));
    const pugi::xpath_node_set items = file.select_nodes("//kestro/plugin/data");
    QCOMPARE(int(items.size()), kItems);
    for (int i = 0; i < kItems; ++i) {
        const QString sStored = NodeText(items[size_t(i)].node().child("previousValue"));
        // Always items with no rule store nothing; the others store i times 7.
        QCOMPARE(sStored, i % 3 == 2 ? QString() : QString::number(i * 7));
    }
}

// What a log line may show of the request: no user info, no password parameter.
void tst_clsPlugin::shownURLHidesCredentials()
{
    const QString sText =
        QStringLiteral("<?xml version=\"1.0\"?><kestro><plugin><vendor>A</vendor><description>B</description>"
                       "<url address=\"http://joe:pw@x.test/a?k=1\"><username>joe</username><password>s3cret</password>"
                       "<parameter type=\"get\" name=\"q\">shown</parameter>"
                       "<parameter type=\"get\" name=\"pin\" password=\"&#116;rue\">1234</parameter>"
                       "<parameter type=\"GET\" name=\"x&gt;y\" password=\" TRUE \">5678</parameter>"
                       "<parameter type=\"post\" name=\"p\" password=\"true\">9999</parameter>"
                       "<parameter type=\"get\" name=\"r\" password=\"false\">also shown</parameter></url>"
                       "<interval>60</interval></plugin></kestro>");
    const auto plugin = load(writePlugin(QStringLiteral("u.kst"), sText));
    plugin->GetOrLaunchGoURL(false);
    // The real request URL still carries the password parameter pin.
    QVERIFY(plugin->GetRequestURL().contains(QStringLiteral("pin=1234")));
    const QString sShown = plugin->GetShownRequestURL();
    // The shown URL drops the user info, "pin" and "x>y". It keeps the parameters marked false or
    // not marked, and "p" is POST, so it was never in the query.
    QCOMPARE(sShown, QStringLiteral("http://x.test/a?k=1&q=shown&r=also+shown"));
}

KESTRO_GUI_TEST_MAIN(tst_clsPlugin)
#include "tst_clsPlugin.moc"
