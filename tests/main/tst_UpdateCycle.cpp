// The update cycle: real plugin files whose pages are served on 127.0.0.1, run by the cycle into the
// real alert windows (offscreen), with fakes for the tree, the tray, the main window's controls,
// the library and the idle monitor, and a fixed clock.

#include "UpdateCycle.h"

#include "AlertForms.h"
#include "DataFolder.h"
#include "EngineSettings.h"
#include "LocalHttpServer.h"
#include "PluginHost.h"
#include "ProgramState.h"
#include "SafeFile.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "clsPlugin.h"
#include "frmInput.h"
#include "frmKestro.h"
#include "frmStickyKestro.h"
#include "modHttp.h"
#include "modKestro.h"
#include "modUtilities.h"

#include <QApplication>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Records every call the cycle makes on the plugin tree, so a test can read back which nodes were
// greyed, made bold or pinned. The cycle asks it for node IDs through ActiveNodePluginIDs, and
// gets back whatever the test put in ids.
struct FakeTree final : IPluginTree
{
    // Handed back as the tree's nodes. Tests fill it when they check per-node calls; left empty,
    // the cycle is given no nodes to pin or make bold.
    QList<qint16> ids;
    // Keeps call order and repeats, so a test can compare the exact sequence, such as E then V in
    // runNowOfOnePluginQueuesExpiredAndIncompatible.
    QList<qint16> greyed;
    // Only the last value per ID is kept. A test therefore reads each node's current state, not
    // how many times it was set.
    QMap<qint16, bool> bold;
    QMap<qint16, bool> pinned;
    int iTitleUpdates = 0;

    QList<qint16> ActiveNodePluginIDs() const override { return ids; }
    void SetActiveNodeGrey(qint16 iPluginID) override { greyed.append(iPluginID); }
    void SetActiveNodeBold(qint16 iPluginID, bool bBold) override { bold[iPluginID] = bBold; }
    void SetActiveNodeIcon(qint16 iPluginID, bool bPinned) override { pinned[iPluginID] = bPinned; }
    void UpdateActiveBranchTitles() override { ++iTitleUpdates; }
};

struct FakeTray final : ITrayIcon
{
    // True by default, so history entries are recorded unless a test turns tracking off
    // (historyEntries).
    bool bTracked = true;
    QStringList texts;
    QStringList urls;
    QStringList notifications; // titles of the popups kept
    bool bIconHere = false;
    QString sToolTip;

    bool IsHistoryTracked() const override { return bTracked; }
    // Text and URL go into two parallel lists, so index i of texts and index i of urls belong to
    // the same history entry.
    void AddToHistory(const QString& sText, const QString& sURL) override
    {
        texts.append(sText);
        urls.append(sURL);
    }
    // Only the popup's title is kept. Tests compare these titles, for example "A - Price", to see
    // which alerts reached the history and in what order.
    void AddNotificationToHistory(const PopupContent& popup) override { notifications.append(popup.GetTitle()); }
    void SetIcon(bool bHere) override { bIconHere = bHere; }
    void SetTrayToolTip(const QString& sText) override { sToolTip = sText; }
};

// Stands in for the main window's controls. It keeps the last value of each setter and every
// status text in order, and counts LayOut calls so tests can match them against ticks.
struct FakeView final : IMainWindowView
{
    QStringList statusTexts;
    bool bHere = false;
    QString sStatus;
    QString sDescription;
    // -1 marks "never set", so a test can tell an untouched view from one set to style 0.
    qint16 iStyle = -1;
    QString sStyleLabel;
    // Counts LayOut calls. awayRunsNothingOnTicksButForcedRunsRun and
    // ticksKeepComingWhileAPageIsSlow compare this count with the number of ticks they sent.
    int iLayouts = 0;
    // Called with every status text, so a test can act while a plugin runs ("Running ...").
    std::function<void(const QString&)> onStatusText;

    // The hook runs inside the cycle's own call, after the text is recorded. A test can therefore
    // act at an exact point of a run, and statusTexts already holds the text that triggered it.
    void SetStatusBarText(const QString& sText) override
    {
        statusTexts.append(sText);
        if (onStatusText)
            onStatusText(sText);
    }
    void ShowMyStatus(bool bH, const QString& sS, const QString& sD) override
    {
        bHere = bH;
        sStatus = sS;
        sDescription = sD;
    }
    void ShowMyUpdateStyle(qint16 iS, const QString& sLabel) override
    {
        iStyle = iS;
        sStyleLabel = sLabel;
    }
    void LayOut() override { ++iLayouts; }
};

// Plays the library's part in deactivation. It notes whether the cycle was mid-cycle at any call,
// records the ID, and removes the plugin from the cycle's active list. pCycle must be set before
// the first call, which Rig's constructor does.
struct FakeLibrary final : IPluginLibrary
{
    UpdateCycle* pCycle = nullptr;
    QList<qint16> deactivated;
    bool bUpdatingWhenCalled = false;

    QString DeactivatePlugin(qint16 iPluginID) override
    {
        // The OR keeps a single true seen at any earlier call, so one deactivation made during a
        // cycle cannot be hidden by a later one.
        bUpdatingWhenCalled = bUpdatingWhenCalled || pCycle->IsUpdating();
        deactivated.append(iPluginID);
        // Removing the plugin here is why ActivePlugins().Count() drops after the cycle in
        // runNowOfOnePluginQueuesExpiredAndIncompatible. The empty return is what a successful
        // deactivation gives back in this fake.
        pCycle->ActivePlugins().Remove(iPluginID);
        return {};
    }
};

// The cycle reads the threshold and the idle flag on each tick. The idleMonitor rows show that a
// threshold of zero or below leaves the status alone even when bIdle is true.
struct FakeIdle final : IIdleMonitor
{
    qint32 lThreshold = 0;
    bool bIdle = false;

    qint32 GetIdleThreshold() const override { return lThreshold; }
    bool IsUserIdle() const override { return bIdle; }
};

// A cycle with its fakes.
struct Rig
{
    FakeTree tree;
    FakeTray tray;
    FakeView view;
    FakeLibrary library;
    FakeIdle idle;
    std::unique_ptr<UpdateCycle> cycle;

    // The cycle is given raw pointers to the fakes. Because cycle is declared last, it is
    // destroyed first, so it never outlives the fakes it points to. The last part is passed as
    // nullptr.
    Rig()
    {
        cycle = std::make_unique<UpdateCycle>(UpdateCycle::Parts{&tree, &tray, &view, &library, &idle, nullptr});
        // Must follow construction and come before any cycle runs, since
        // FakeLibrary::DeactivatePlugin dereferences pCycle without a check.
        library.pCycle = cycle.get();
        // Every test starts Here, which also leaves "Ready" as the first recorded status text.
        cycle->SetMyStatus(true);
    }
};

// The fixed time returned by PluginHost's clock (set in initTestCase). It makes next-update times
// and the time written into history entries the same on every run.
const QDateTime kNow(QDate(2026, 5, 4), QTime(10, 20, 30));

} // namespace

class tst_UpdateCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tickRunsDuePluginsIntoARealPopup();
    void statusAndStyleTexts_data();
    void statusAndStyleTexts();
    void updateStyleIcons_data();
    void updateStyleIcons();
    void popupKindByStyle_data();
    void popupKindByStyle();
    void awayRunsNothingOnTicksButForcedRunsRun();
    void idleMonitor_data();
    void idleMonitor();
    void runNowOfOnePluginQueuesExpiredAndIncompatible();
    void secondCycleIsDropped_data();
    void secondCycleIsDropped();
    void ticksKeepComingWhileAPageIsSlow();
    void stickyResultMergesIntoOpenWindow();
    void historyEntries_data();
    void historyEntries();
    void questionDialogIsShown();
    void pluginTakenOutMidCycle_data();
    void pluginTakenOutMidCycle();
    void exitDuringACycle_data();
    void exitDuringACycle();
    void runningNodeAndStatusText();
    void dispatchKeepsOrderWithSlowAndDeadHosts();
    void stragglerNoLongerHoldsTheOthersBack();
    void stragglerClockRunsFromTheStart();
    void stragglerKeepsItsForcedRun();
    void forcedRunOfAStragglerFetchesAfresh();
    void pluginGoesWhileItsPageIsFetched_data();
    void pluginGoesWhileItsPageIsFetched();
    void debugWindowHalvesTheInterval();
    void failedSaveStaysInTheStatusBarAndIsToldOnce();

private:
    // A plain plugin whose page is at the path (or the address, when it holds "://"); extra elements
    // go inside <plugin>. edit, when given, changes the plugin's text before it is written.
    std::shared_ptr<clsPlugin> addPlugin(UpdateCycle& cycle, const QString& sName, const QString& sPath,
                                         const QString& sExtra = {}, const QString& sURLChildren = {},
                                         const std::function<void(QString&)>& edit = {});
    // Counts the requests the local server received for exactly this path since init last cleared
    // them.
    int requestsFor(const QByteArray& path) const;

    // One server is shared by all tests. Its pages and recorded requests are reset in init, but
    // responses set with setResponse for a path outside init's list stay until replaced.
    TestSupport::LocalHttpServer m_server;
    // Holds the plugin files and serves as the data folder. A file is named after its plugin, so
    // two plugins with the same name in one test would share a file.
    QTemporaryDir m_dir;
};

// One-time setup: a large fixed work area so popups have room to stack, the alert windows
// installed, and the fixed clock.
void tst_UpdateCycle::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(m_dir.isValid());
    DataFolder::SetDataFolder(m_dir.path());
    modKestro::SetWorkAreaProvider([] { return QRect(0, 0, 19200, 11520); });
    AlertForms::Install();
    PluginHost::SetClock([] { return kNow; });
}

// Resets shared state before each test: popup placement, settings, the exiting flag, recorded
// requests and the default pages.
void tst_UpdateCycle::init()
{
    modKestro::ResetForTesting();
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    // Off by default. The tests that need a run to write its plugin file turn it on themselves.
    EngineSettings::Set({.bRememberPreviousValue = false});
    ProgramState::SetExiting(false);
    m_server.clearRequests();
    // Each default page wraps the path without its slash followed by "1": "/a" becomes
    // "<b>a1</b>", which the plugin template cuts down to the value "a1".
    for (const char* path : {"/a", "/b", "/c", "/e", "/v", "/q"})
        m_server.setPage(path, QByteArray("<b>") + QByteArray(path).mid(1) + "1</b>");
}

// Closes the popups and sticky windows left open and flushes deferred deletions, so ShownWindows
// counts start at zero in the next test. Input dialogs are not among the windows closed here.
void tst_UpdateCycle::cleanup()
{
    ProgramState::SetExiting(false);
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmKestro*>(pWindow) || qobject_cast<frmStickyKestro*>(pWindow))
            pWindow->close();
    }
    // Without this flush, windows closed here could still exist, and be counted, when the next
    // test begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Writes a plugin file into the data folder, loads it, and appends it to the cycle's active list.
// It returns nullptr when loading fails, and callers check for that with QVERIFY.
std::shared_ptr<clsPlugin> tst_UpdateCycle::addPlugin(UpdateCycle& cycle, const QString& sName, const QString& sPath,
                                                      const QString& sExtra, const QString& sURLChildren,
                                                      const std::function<void(QString&)>& edit)
{
    // The multi-argument arg fills %1 with the name, %2 with the address, %3 with extra elements
    // and %4 with children of <url>, all in one pass. The data element takes the text between the
    // first <b> and the first </b>, excluding both tags, so "<b>a1</b>" gives "a1".
    QString sText =
        QStringLiteral("<kestro><plugin><vendor>%1</vendor><description>Price</description>"
                       "<url address=\"%2\">%4</url><interval>300</interval>%3"
                       "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                       "<description>Price</description>"
                       "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                       "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd><alert/></data>"
                       "</plugin></kestro>")
            .arg(sName, sPath.contains(QLatin1StringView("://")) ? sPath : m_server.url(sPath), sExtra, sURLChildren);
    // Applied before writing, so the edited text is what gets loaded. Some tests use this to strip
    // the CDATA delimiters or to change the alert element.
    if (edit)
        edit(sText);
    const QString sFile = m_dir.filePath(sName + QStringLiteral(".kst"));
    TestSupport::WriteBytes(sFile, sText.toUtf8());
    auto plugin = std::make_shared<clsPlugin>();
    // A plugin that fails to load is not appended, so the cycle never sees it.
    if (!plugin->LoadPluginFromFile(sFile))
        return nullptr;
    cycle.ActivePlugins().Append(plugin);
    return plugin;
}

int tst_UpdateCycle::requestsFor(const QByteArray& path) const
{
    int iCount = 0;
    // Compares exact paths, so "/a" and "/ab" are counted apart.
    for (const TestSupport::LocalHttpServer::Request& request : m_server.requests())
        iCount += request.path == path ? 1 : 0;
    return iCount;
}

// Drives the cycle through its real timer, then checks that a plugin, once run, is not fetched
// again until its interval has passed.
void tst_UpdateCycle::tickRunsDuePluginsIntoARealPopup()
{
    Rig rig;
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"));
    QVERIFY(a && b);

    // The timer itself, made quick: its first tick runs both plugins.
    rig.cycle->tmrUpdate()->setInterval(1);
    rig.cycle->Start();
    QTRY_COMPARE(TestSupport::ShownWindows<frmKestro>().size(), 2);
    // Stopped straight away so that further timer ticks cannot add requests between here and the
    // checks below.
    rig.cycle->tmrUpdate()->stop();
    QCOMPARE(requestsFor("/a"), 1);
    QCOMPARE(requestsFor("/b"), 1);
    QVERIFY(rig.view.iLayouts >= 1);
    QStringList values;
    for (frmKestro* pPopup : TestSupport::ShownWindows<frmKestro>())
        values.append(pPopup->GetTitle() + QLatin1Char('=') + pPopup->Items().first().sValue);
    // Sorted because the order in which popups are shown isn't part of what is checked.
    values.sort();
    QCOMPARE(values, QStringList({QStringLiteral("A - Price=a1"), QStringLiteral("B - Price=b1")}));

    // Not due again until their interval has passed: a tick runs nothing.
    rig.cycle->onUpdateTimer();
    QCOMPARE(requestsFor("/a"), 1);
    QCOMPARE(requestsFor("/b"), 1);
}

void tst_UpdateCycle::statusAndStyleTexts_data()
{
    QTest::addColumn<bool>("bHere");
    QTest::addColumn<QString>("sStatus");
    QTest::addColumn<QString>("sDescription");
    QTest::addColumn<QString>("sStatusText");
    QTest::newRow("here") << true << "Here"
                          << "(Regular alerts)"
                          << "Ready";
    QTest::newRow("away") << false << "Away"
                          << "(Alerts suspended)"
                          << "Disabled";
}

// Switching to the opposite status first makes the final SetMyStatus(bHere) a change from the
// other state, not a repeat of the Rig's Here.
void tst_UpdateCycle::statusAndStyleTexts()
{
    QFETCH(bool, bHere);
    QFETCH(QString, sStatus);
    QFETCH(QString, sDescription);
    QFETCH(QString, sStatusText);
    Rig rig;
    rig.cycle->SetMyStatus(!bHere);
    rig.cycle->SetMyStatus(bHere);
    QCOMPARE(rig.cycle->GetMyStatus(), bHere);
    QCOMPARE(rig.view.bHere, bHere);
    QCOMPARE(rig.view.sStatus, sStatus);
    QCOMPARE(rig.view.sDescription, sDescription);
    // The last status text reflects the status: "Ready" when Here, "Disabled" when Away. The tray
    // tooltip then carries the same text after its fixed prefix.
    QCOMPARE(rig.view.statusTexts.last(), sStatusText);
    QCOMPARE(rig.tray.sToolTip, QStringLiteral("Kestro - ") + sStatusText);
    QCOMPARE(rig.tray.bIconHere, bHere);
}

// sPinned holds one digit per node in the order of tree.ids: the sticky plugin, the plain plugin,
// then an ID no plugin has. Style 0 pins none ("000"), 1 pins all three ("111"), and 2 pins only
// the sticky plugin ("100").
void tst_UpdateCycle::updateStyleIcons_data()
{
    QTest::addColumn<qint16>("iStyle");
    QTest::addColumn<QString>("sLabel");  // empty: left as it was ("Sticky")
    QTest::addColumn<QString>("sPinned"); // for the sticky plugin, the plain one, an unknown node
    QTest::newRow("animated") << qint16(0) << "Animated"
                              << "000";
    QTest::newRow("sticky") << qint16(1) << "Sticky"
                            << "111";
    QTest::newRow("mixed") << qint16(2) << "Mixed"
                           << "100";
    QTest::newRow("damaged 7") << qint16(7) << ""
                               << "";
    QTest::newRow("damaged -1") << qint16(-1) << ""
                                << "";
}

// An out-of-range style is still stored and returned by GetMyUpdateStyle, but the view keeps the
// earlier style 1 with its label and no node is pinned.
void tst_UpdateCycle::updateStyleIcons()
{
    QFETCH(qint16, iStyle);
    QFETCH(QString, sLabel);
    QFETCH(QString, sPinned);
    Rig rig;
    const auto s =
        addPlugin(*rig.cycle, QStringLiteral("S"), QStringLiteral("/a"), QStringLiteral("<sticky>true</sticky>"));
    const auto p = addPlugin(*rig.cycle, QStringLiteral("P"), QStringLiteral("/b"));
    QVERIFY(s && p && s->bSticky && !p->bSticky);
    // Picks an ID that neither plugin holds, 32000 unless one of them already has it, so the third
    // node surely has no plugin behind it.
    const qint16 iUnknown = qint16(s->iPluginID == 32000 || p->iPluginID == 32000 ? 32001 : 32000);
    // Set before the tree has nodes, so this call pins nothing. The clear below then removes any
    // earlier entries, leaving only what the style under test does.
    rig.cycle->SetMyUpdateStyle(1);
    rig.tree.ids = {s->iPluginID, p->iPluginID, iUnknown};
    rig.tree.pinned.clear();

    rig.cycle->SetMyUpdateStyle(iStyle);
    QCOMPARE(rig.cycle->GetMyUpdateStyle(), iStyle);
    if (sLabel.isEmpty()) {
        QCOMPARE(rig.view.iStyle, qint16(1));
        QCOMPARE(rig.view.sStyleLabel, QStringLiteral("Sticky"));
        QVERIFY(rig.tree.pinned.isEmpty());
        return;
    }
    QCOMPARE(rig.view.iStyle, iStyle);
    QCOMPARE(rig.view.sStyleLabel, sLabel);
    QString sGot;
    for (qint16 iID : rig.tree.ids)
        sGot += rig.tree.pinned.value(iID, false) ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(sGot, sPinned);
}

// The number of animated and sticky windows shown for one plugin with <sticky> and one without.
// The damaged style 7 gives the same result as style 0.
void tst_UpdateCycle::popupKindByStyle_data()
{
    QTest::addColumn<qint16>("iStyle");
    QTest::addColumn<int>("iAnimated");
    QTest::addColumn<int>("iSticky");
    QTest::newRow("animated") << qint16(0) << 2 << 0;
    QTest::newRow("sticky") << qint16(1) << 0 << 2;
    QTest::newRow("mixed: each plugin's own") << qint16(2) << 1 << 1;
    QTest::newRow("damaged 7: animated") << qint16(7) << 2 << 0;
}

void tst_UpdateCycle::popupKindByStyle()
{
    QFETCH(qint16, iStyle);
    QFETCH(int, iAnimated);
    QFETCH(int, iSticky);
    Rig rig;
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("S"), QStringLiteral("/a"), QStringLiteral("<sticky>true</sticky>")));
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("P"), QStringLiteral("/b")));
    rig.cycle->SetMyUpdateStyle(iStyle);
    rig.cycle->onUpdateTimer();
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), iAnimated);
    QCOMPARE(TestSupport::ShownWindows<frmStickyKestro>().size(), iSticky);
    // In mixed style each plugin keeps its own kind, so the single sticky window must be the one
    // from the plugin marked sticky.
    if (iStyle == 2)
        QCOMPARE(TestSupport::ShownWindows<frmStickyKestro>().first()->GetTitle(), QStringLiteral("S - Price"));
}

// While Away, ticks fetch nothing but still lay out the view. Forced runs, of one plugin or of
// all, fetch and show alerts, and they leave the Away status and its "Disabled" text unchanged.
void tst_UpdateCycle::awayRunsNothingOnTicksButForcedRunsRun()
{
    Rig rig;
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"));
    rig.cycle->SetMyStatus(false);
    const int iLayouts = rig.view.iLayouts;
    rig.cycle->onUpdateTimer();
    rig.cycle->onUpdateTimer();
    QCOMPARE(rig.view.iLayouts, iLayouts + 2); // the rest of the tick still happens
    QCOMPARE(m_server.requests().size(), 0);
    QVERIFY(TestSupport::ShownWindows<frmKestro>().isEmpty());

    // Only B is fetched. After this A has 0 requests and B has 1.
    rig.cycle->Update(true, b->iPluginID); // "&Run now"
    QCOMPARE(requestsFor("/a"), 0);
    QCOMPARE(requestsFor("/b"), 1);
    // Runs every plugin despite Away: A reaches 1 request and B reaches 2, giving three popups in
    // all (B's earlier one plus one each now).
    rig.cycle->Update(true, 0); // "Run all plugins now"
    QCOMPARE(requestsFor("/a"), 1);
    QCOMPARE(requestsFor("/b"), 2);
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), 3);
    QVERIFY(!rig.cycle->GetMyStatus());
    QCOMPARE(rig.view.statusTexts.last(), QStringLiteral("Disabled"));
}

void tst_UpdateCycle::idleMonitor_data()
{
    // Each row gives the status before the tick and who set it, then the expected status and flag
    // after a single tick, and whether A's page is fetched.
    QTest::addColumn<qint32>("lThreshold");
    QTest::addColumn<bool>("bIdle");
    QTest::addColumn<bool>("bHereBefore");
    QTest::addColumn<bool>("bByMonitorBefore");
    QTest::addColumn<bool>("bHereAfter");
    QTest::addColumn<bool>("bByMonitorAfter");
    QTest::addColumn<bool>("bRuns");
    QTest::newRow("idle: Away") << 60 << true << true << false << false << true << false;
    QTest::newRow("idle again: stays") << 60 << true << false << true << false << true << false;
    QTest::newRow("back: Here") << 60 << false << false << true << true << false << true;
    QTest::newRow("user's Away stays when idle") << 60 << true << false << false << false << false << false;
    QTest::newRow("user's Away stays when back") << 60 << false << false << false << false << false << false;
    QTest::newRow("user chose Here while held") << 60 << false << true << true << true << false << true;
    // With the monitor off, the flag set by the row is left as it was (true) and the plugin runs
    // because the user is Here.
    QTest::newRow("monitor off: 0") << 0 << true << true << false << true << false << true;
    QTest::newRow("monitor off: negative") << -5 << true << true << false << true << false << true;
}

// The flag is set after SetMyStatus, so the tick sees exactly the row's combination of status and
// setter.
void tst_UpdateCycle::idleMonitor()
{
    QFETCH(qint32, lThreshold);
    QFETCH(bool, bIdle);
    QFETCH(bool, bHereBefore);
    QFETCH(bool, bByMonitorBefore);
    QFETCH(bool, bHereAfter);
    QFETCH(bool, bByMonitorAfter);
    QFETCH(bool, bRuns);
    Rig rig;
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a")));
    rig.idle.lThreshold = lThreshold;
    rig.idle.bIdle = bIdle;
    rig.cycle->SetMyStatus(bHereBefore);
    rig.cycle->bSetAsAwayByIdleMonitor = bByMonitorBefore;
    rig.cycle->onUpdateTimer();
    QCOMPARE(rig.cycle->GetMyStatus(), bHereAfter);
    QCOMPARE(rig.cycle->bSetAsAwayByIdleMonitor, bByMonitorAfter);
    QCOMPARE(rig.tray.bIconHere, bHereAfter);
    // A plugin is fetched only when the tick finds the status Here, so bRuns matches bHereAfter in
    // every row.
    QCOMPARE(requestsFor("/a"), bRuns ? 1 : 0);
}

// An expired plugin (finalUpdate) and one needing a newer version are never fetched, not even in a
// forced run. Each is greyed when met and queued; both are deactivated after the cycle, in the
// order queued, and the queue ends empty.
void tst_UpdateCycle::runNowOfOnePluginQueuesExpiredAndIncompatible()
{
    Rig rig;
    const auto e = addPlugin(*rig.cycle, QStringLiteral("E"), QStringLiteral("/e"),
                             QStringLiteral("<finalUpdate>1000</finalUpdate>"));
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    const auto v =
        addPlugin(*rig.cycle, QStringLiteral("V"), QStringLiteral("/v"), QStringLiteral("<version>99</version>"));
    QVERIFY(e && a && v);
    // Checks the fixture itself: E must count as expired under the fixed clock, and V must be
    // incompatible, or the rest of the test proves nothing.
    QVERIFY(e->IsExpired() && !v->IsVersionCompatible());
    const qint16 iE = e->iPluginID;
    const qint16 iV = v->iPluginID;

    rig.cycle->Update(true, a->iPluginID);
    QCOMPARE(requestsFor("/a"), 1);
    QCOMPARE(requestsFor("/e"), 0); // never run, not even forced
    QCOMPARE(requestsFor("/v"), 0);
    QCOMPARE(rig.tree.greyed, QList<qint16>({iE, iV}));
    QCOMPARE(rig.library.deactivated, QList<qint16>({iE, iV})); // in the order queued
    QVERIFY(!rig.library.bUpdatingWhenCalled);                  // after the cycle
    // Only A is left, because the fake library removes each deactivated plugin from the active
    // list.
    QCOMPARE(rig.cycle->ActivePlugins().Count(), 1);
    QVERIFY(rig.cycle->PendingDeactivations().isEmpty());
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), 1);

    // Outside a cycle there is nothing to queue into.
    rig.cycle->QueueDeactivation(a->iPluginID);
    // With no cycle running, the call neither queues the ID nor greys the node, so greyed still
    // holds only E and V.
    QVERIFY(rig.cycle->PendingDeactivations().isEmpty());
    QCOMPARE(rig.tree.greyed.size(), 2);
}

void tst_UpdateCycle::secondCycleIsDropped_data()
{
    QTest::addColumn<int>("iKind");
    QTest::newRow("a tick during a forced cycle") << 0;
    QTest::newRow("Run now pressed ten times") << 1;
    QTest::newRow("Run now of the running plugin") << 2;
}

// The hook fires once, when A's run starts, and makes nested calls while the outer forced cycle is
// busy. Every nested call is dropped: each page is fetched once, E is deactivated once, and
// afterwards the cycle is idle and accepts a new run.
void tst_UpdateCycle::secondCycleIsDropped()
{
    QFETCH(int, iKind);
    Rig rig;
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"));
    const auto e = addPlugin(*rig.cycle, QStringLiteral("E"), QStringLiteral("/e"),
                             QStringLiteral("<finalUpdate>1000</finalUpdate>"));
    const qint16 iA = a->iPluginID;
    bool bDone = false;
    rig.view.onStatusText = [&](const QString& sText) {
        // bDone makes the nested calls happen only once, even if they produce the same status text
        // again.
        if (bDone || sText != QStringLiteral("Running A - Price"))
            return;
        bDone = true;
        if (iKind == 0) {
            rig.cycle->onUpdateTimer();
        } else {
            for (int i = 0; i < 10; ++i)
                rig.cycle->Update(true, iKind == 1 ? 0 : iA);
        }
    };
    rig.cycle->Update(true, 0);
    QVERIFY(bDone);
    QCOMPARE(requestsFor("/a"), 1);
    QCOMPARE(requestsFor("/b"), 1);
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), 2);
    QCOMPARE(rig.library.deactivated, QList<qint16>({e->iPluginID})); // once, not once per dropped call
    QVERIFY(!rig.cycle->IsUpdating());
    // A later cycle runs again.
    rig.cycle->Update(true, iA);
    QCOMPARE(requestsFor("/a"), 2);
}

// A 300 ms delay on A's page keeps the cycle busy while another timer keeps sending ticks. Each
// tick finds the cycle busy and fetches nothing, yet still lays out the view once.
void tst_UpdateCycle::ticksKeepComingWhileAPageIsSlow()
{
    Rig rig;
    TestSupport::LocalHttpServer::Response slow;
    slow.body = "<b>slow</b>";
    slow.iDelayMs = 300;
    m_server.setResponse("/a", slow);
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a")));
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b")));
    // tmrUpdate does not fire again while its own tick is still running (Qt holds a timer back
    // while its slot runs); ticks from elsewhere (another timer, a tick held back until then)
    // arrive while the page is awaited, and each finds the cycle busy.
    int iTicks = 0;
    QTimer other;
    other.setInterval(1);
    QObject::connect(&other, &QTimer::timeout, [&] {
        ++iTicks;
        rig.cycle->onUpdateTimer();
    });
    // The cycle waits for the pages it fetches at its start, before the first run.
    other.start();
    // An unforced run. Both new plugins are due, so both run once A's slow page has arrived.
    rig.cycle->Update(false, 0);
    other.stop();
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), 2);
    QVERIFY(iTicks >= 2); // the program went on while the page was slow
    // Every tick, all of them dropped as fetches, produced exactly one layout.
    QCOMPARE(rig.view.iLayouts, iTicks);
    QCOMPARE(requestsFor("/a"), 1);
    QCOMPARE(requestsFor("/b"), 1);
}

// In sticky style, a new result from a plugin whose sticky window is still open updates that
// window's row instead of opening another. Each such alert still gets its own history entry and
// notification.
void tst_UpdateCycle::stickyResultMergesIntoOpenWindow()
{
    Rig rig;
    const auto s = addPlugin(*rig.cycle, QStringLiteral("S"), QStringLiteral("/a"));
    const auto other = addPlugin(*rig.cycle, QStringLiteral("O"), QStringLiteral("/b"));
    rig.cycle->SetMyUpdateStyle(1);
    rig.cycle->Update(true, s->iPluginID);
    rig.cycle->Update(true, other->iPluginID);
    QList<frmStickyKestro*> windows = TestSupport::ShownWindows<frmStickyKestro>();
    QCOMPARE(windows.size(), 2);
    // The two windows may come back in any order, so S's window is picked by plugin ID.
    QPointer<frmStickyKestro> open = windows.first()->iPluginID == s->iPluginID ? windows.first() : windows.last();
    QCOMPARE(rig.cycle->FindStickyWindow(s->iPluginID), static_cast<PopupContent*>(open.data()));

    m_server.setPage("/a", "<b>a2</b>");
    rig.cycle->Update(true, s->iPluginID);
    windows = TestSupport::ShownWindows<frmStickyKestro>();
    QCOMPARE(windows.size(), 2); // no second window of the plugin
    QVERIFY(open && open->isVisible());
    QCOMPARE(open->Items().first().sValue, QStringLiteral("a2"));
    // Three entries: S's first alert, O's, and S's merged one.
    QCOMPARE(rig.tray.texts.size(), 3); // the merged alert still has its entry
    QCOMPARE(rig.tray.notifications.size(), 3);
    QVERIFY(rig.tray.texts.last().startsWith(QStringLiteral("S - Price - ")));

    // Once the window is closed, the next alert opens a new one.
    open->close();
    // Flushes the window's deferred deletion, so the lookup below returns null for S.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.cycle->FindStickyWindow(s->iPluginID));
    rig.cycle->Update(true, s->iPluginID);
    QCOMPARE(TestSupport::ShownWindows<frmStickyKestro>().size(), 2);
    QVERIFY(rig.cycle->FindStickyWindow(s->iPluginID));
}

// Tracking on or off decides only whether history entries are written. The windows are shown
// either way.
void tst_UpdateCycle::historyEntries_data()
{
    QTest::addColumn<bool>("bTracked");
    QTest::newRow("tracking on") << true;
    QTest::newRow("tracking off") << false;
}

void tst_UpdateCycle::historyEntries()
{
    QFETCH(bool, bTracked);
    Rig rig;
    rig.tray.bTracked = bTracked;
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a")));
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("S"), QStringLiteral("/b"), QStringLiteral("<sticky>true</sticky>")));
    // Mixed style, so the plain A gives a popup and the sticky S gives a sticky window.
    rig.cycle->SetMyUpdateStyle(2);
    rig.cycle->Update(true, 0);
    // Shown either way.
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), 1);
    QCOMPARE(TestSupport::ShownWindows<frmStickyKestro>().size(), 1);
    if (!bTracked) {
        QVERIFY(rig.tray.texts.isEmpty());
        QVERIFY(rig.tray.notifications.isEmpty());
        return;
    }
    // The history text is title, " - ", then the fixed clock time in the system locale's short
    // format, so the expectation is built the same way.
    const QString sWhen = QLocale::system().toString(kNow, QLocale::ShortFormat);
    QCOMPARE(rig.tray.texts,
             QStringList({QStringLiteral("A - Price - ") + sWhen, QStringLiteral("S - Price - ") + sWhen}));
    QCOMPARE(rig.tray.urls.first(), TestSupport::ShownWindows<frmKestro>().first()->GetGoURL());
    // The entry's URL is the popup's go URL, which starts with the address of A's page.
    QVERIFY(rig.tray.urls.first().startsWith(m_server.url(QStringLiteral("/a"))));
    QCOMPARE(rig.tray.notifications, QStringList({QStringLiteral("A - Price"), QStringLiteral("S - Price")}));
}

// Q's parameter with ask="True" makes its run show a question dialog, the one Q itself returns,
// instead of fetching. A still runs, and the dialog adds nothing to the history.
void tst_UpdateCycle::questionDialogIsShown()
{
    Rig rig;
    const auto q = addPlugin(*rig.cycle, QStringLiteral("Q"), QStringLiteral("/q"), {},
                             QStringLiteral("<parameter type=\"get\" name=\"q\" ask=\"True\" "
                                            "description=\"Query?\">tea</parameter>"));
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a")));
    rig.cycle->Update(false, 0);
    const QList<frmInput*> dialogs = TestSupport::ShownWindows<frmInput>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(static_cast<IQuestionDialog*>(dialogs.first()), q->QuestionDialog());
    QCOMPARE(requestsFor("/q"), 0); // its page waits for the answers, not fetched ahead
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), 1);
    QCOMPARE(rig.tray.texts.size(), 1); // a dialog is no alert
}

// sWhile names the run during which sWhat is removed or queued. The rows show that a removed
// plugin's popup is not shown even when it ran before the removal, and that a removed Q shows no
// dialog. A queued plugin is still shown, then deactivated after the cycle.
void tst_UpdateCycle::pluginTakenOutMidCycle_data()
{
    QTest::addColumn<QString>("sWhile"); // the run during which it happens
    QTest::addColumn<QString>("sWhat");  // which plugin goes
    QTest::addColumn<bool>("bQueue");    // queued for deactivation instead of taken out
    QTest::addColumn<QString>("sRun");   // the plugins that ran (every page is fetched at the start)
    QTest::addColumn<QString>("sShown"); // titles of the windows shown (popups and dialogs), sorted
    QTest::newRow("a later one deleted") << "A"
                                         << "B" << false << "AC"
                                         << "AC";
    QTest::newRow("the running one deleted") << "A"
                                             << "A" << false << "ABC"
                                             << "BC";
    QTest::newRow("an earlier one deleted") << "B"
                                            << "A" << false << "ABC"
                                            << "BC";
    QTest::newRow("a question plugin deleted") << "A"
                                               << "Q" << false << "ABC"
                                               << "ABC";
    QTest::newRow("deactivated: queued, shown") << "A"
                                                << "B" << true << "ABC"
                                                << "ABC";
}

// Builds Q, A, B and C in that order and acts once, when the run named by sWhile starts. It then
// checks which runs began (from the status texts), which popups and dialog remain, and what was
// deactivated.
void tst_UpdateCycle::pluginTakenOutMidCycle()
{
    QFETCH(QString, sWhile);
    QFETCH(QString, sWhat);
    QFETCH(bool, bQueue);
    QFETCH(QString, sRun);
    QFETCH(QString, sShown);
    Rig rig;
    QMap<QString, std::weak_ptr<clsPlugin>> plugins;
    QMap<QString, qint16> ids;
    // Q asks its question on its first run and comes first, so its dialog is collected early.
    for (const QString& sName : {QStringLiteral("Q"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        const QString sChildren = sName == QStringLiteral("Q")
                                      ? QStringLiteral("<parameter type=\"get\" name=\"q\" ask=\"True\" "
                                                       "description=\"Query?\">tea</parameter>")
                                      : QString();
        // Pages follow the names: "A" uses "/a", and so on.
        const auto plugin = addPlugin(*rig.cycle, sName, QLatin1Char('/') + sName.toLower(), {}, sChildren);
        QVERIFY(plugin);
        plugins[sName] = plugin;
        ids[sName] = plugin->iPluginID;
    }
    bool bDone = false;
    QString sGotRun;
    rig.view.onStatusText = [&](const QString& sText) {
        // Records each run as it starts. Q's dialog produces no "Running" text of its own, so only
        // A, B and C are matched.
        for (const QString& sName : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            if (sText == QStringLiteral("Running ") + sName + QStringLiteral(" - Price"))
                sGotRun += sName;
        }
        if (bDone || sText != QStringLiteral("Running ") + sWhile + QStringLiteral(" - Price"))
            return;
        bDone = true;
        if (bQueue)
            rig.cycle->QueueDeactivation(ids[sWhat]);
        else
            QVERIFY(rig.cycle->ActivePlugins().Remove(ids[sWhat]));
    };
    rig.cycle->Update(true, 0);
    QVERIFY(bDone);

    QCOMPARE(sGotRun, sRun);
    QStringList shown;
    for (frmKestro* pPopup : TestSupport::ShownWindows<frmKestro>())
        shown.append(pPopup->GetTitle().left(1));
    const bool bDialog = !TestSupport::ShownWindows<frmInput>().isEmpty();
    shown.sort();
    QCOMPARE(shown.join(QString()), sShown);
    // The dialog stays unless Q itself is removed. Queuing Q's deactivation would still leave it
    // shown.
    QCOMPARE(bDialog, sWhat != QStringLiteral("Q") || bQueue);
    // Taken out: gone once the cycle let go of it. Queued: deactivated after the cycle.
    if (!bQueue)
        QVERIFY(plugins[sWhat].expired());
    QCOMPARE(rig.library.deactivated, bQueue ? QList<qint16>({ids[sWhat]}) : QList<qint16>());
}

void tst_UpdateCycle::exitDuringACycle_data()
{
    QTest::addColumn<int>("iHow");
    QTest::newRow("the main window's exiting flag") << 0;
    QTest::newRow("the program's exiting flag") << 1;
    QTest::newRow("the cycle destroyed") << 2;
}

// Ending the program in any of three ways during B's run leaves no popup shown (A's collected one
// included) and skips the queued deactivation of E. Saving is turned on so that an abandoned run
// would show as an unchanged file.
void tst_UpdateCycle::exitDuringACycle()
{
    QFETCH(int, iHow);
    EngineSettings::Set({.bRememberPreviousValue = true});
    Rig rig;
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("E"), QStringLiteral("/e"),
                      QStringLiteral("<finalUpdate>1000</finalUpdate>")));
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"));
    QVERIFY(a && b);
    // E is queued for deactivation and A has its popup collected when the program ends during B's run.
    const QByteArray fileB = TestSupport::ReadBytes(b->GetFilename());
    bool bDone = false;
    rig.view.onStatusText = [&](const QString& sText) {
        if (bDone || sText != QStringLiteral("Running B - Price"))
            return;
        bDone = true;
        if (iHow == 0)
            rig.cycle->SetExiting();
        else if (iHow == 1)
            ProgramState::SetExiting(true);
        else // while the run waits for its page
            QTimer::singleShot(0, [&rig] { rig.cycle.reset(); });
    };
    rig.cycle->Update(true, 0);
    QVERIFY(bDone);
    QVERIFY(TestSupport::ShownWindows<frmKestro>().isEmpty());
    QVERIFY(rig.library.deactivated.isEmpty());
    if (iHow == 1) // the run was abandoned: its file is as it was
        QCOMPARE(TestSupport::ReadBytes(b->GetFilename()), fileB);
    if (iHow == 0) {
        // After SetExiting the update timer is stopped and the cycle is idle. Later forced runs
        // and ticks fetch nothing, so A's count stays at one.
        QVERIFY(!rig.cycle->tmrUpdate()->isActive());
        QVERIFY(!rig.cycle->IsUpdating());
        rig.cycle->Update(true, 0); // nothing runs once the program ends
        rig.cycle->onUpdateTimer();
        QCOMPARE(requestsFor("/a"), 1);
    }
    if (iHow == 2)
        QVERIFY(!PluginHost::MainWindow());
}

// Calls the per-run hooks directly: starting a run bolds its node and puts "Running <title>" in
// the status bar and tooltip, only one node is bold at a time, and finishing restores the status
// text for the current status.
void tst_UpdateCycle::runningNodeAndStatusText()
{
    Rig rig;
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"));
    rig.tree.ids = {a->iPluginID, b->iPluginID};

    rig.cycle->Updating(QStringLiteral("A - Price"), a->iPluginID);
    QCOMPARE(rig.tree.bold.value(a->iPluginID), true);
    QCOMPARE(rig.tree.bold.value(b->iPluginID), false);
    QCOMPARE(rig.view.statusTexts.last(), QStringLiteral("Running A - Price"));
    QCOMPARE(rig.tray.sToolTip, QStringLiteral("Kestro - Running A - Price"));
    // Only one node is bold at a time.
    rig.cycle->Updating(QStringLiteral("B - Price"), b->iPluginID);
    QCOMPARE(rig.tree.bold.value(a->iPluginID), false);
    QCOMPARE(rig.tree.bold.value(b->iPluginID), true);
    rig.cycle->SetMyStatus(false);
    // Since the status is now Away, finishing the run puts back "Disabled", not "Ready".
    rig.cycle->FinishedUpdating(b->iPluginID);
    QCOMPARE(rig.tree.bold.value(b->iPluginID), false);
    QCOMPARE(rig.view.statusTexts.last(), QStringLiteral("Disabled"));
    QCOMPARE(rig.tray.sToolTip, QStringLiteral("Kestro - Disabled"));

    // A real run goes through both.
    rig.cycle->SetMyStatus(true);
    rig.view.statusTexts.clear();
    rig.cycle->Update(true, a->iPluginID);
    // A real run goes through the same two hooks, so the recorded texts are exactly the start and
    // the finish.
    QCOMPARE(rig.view.statusTexts, QStringList({QStringLiteral("Running A - Price"), QStringLiteral("Ready")}));
    QCOMPARE(rig.tree.bold.value(a->iPluginID), false);
}

// The update timer starts at 15000 ms, drops to 7500 while the debug window is open, and returns
// to 15000 when it closes.
void tst_UpdateCycle::debugWindowHalvesTheInterval()
{
    Rig rig;
    QCOMPARE(rig.cycle->tmrUpdate()->interval(), 15000);
    rig.cycle->SetDebugWindowOpen(true);
    QCOMPARE(rig.cycle->tmrUpdate()->interval(), 7500);
    rig.cycle->SetDebugWindowOpen(false);
    QCOMPARE(rig.cycle->tmrUpdate()->interval(), 15000);
}

// Alerts appear in plugin order even when S's page is slow and D's fetch fails at once. D's
// failure shows its alertTimeout text "Down" as the value.
void tst_UpdateCycle::dispatchKeepsOrderWithSlowAndDeadHosts()
{
    Rig rig;
    // Order kept whatever the machine's speed: nothing is passed over here.
    rig.cycle->SetStragglerDelay(std::chrono::hours(1));
    TestSupport::LocalHttpServer::Response slow;
    slow.body = "<b>s1</b>";
    slow.iDelayMs = 300;
    m_server.setResponse("/s", slow);
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a")));
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("S"), QStringLiteral("/s")));
    // D's host refuses the connection: its fetch times out at once.
    const auto d = addPlugin(*rig.cycle, QStringLiteral("D"),
                             QStringLiteral("http://127.0.0.1:%1/d").arg(TestSupport::ClosedPort()),
                             QStringLiteral("<alertTimeout display=\"Down\"/>"));
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("C"), QStringLiteral("/c")));
    QVERIFY(d);

    rig.cycle->Update(false, 0);
    QStringList titles;
    for (const QString& sText : std::as_const(rig.tray.texts))
        titles.append(sText.left(1));
    QCOMPARE(titles, QStringList({QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("D"), QStringLiteral("C")}));
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), 4);
    for (frmKestro* pPopup : TestSupport::ShownWindows<frmKestro>()) {
        if (pPopup->GetTitle().startsWith(QLatin1Char('D')))
            QCOMPARE(pPopup->Items().first().sValue, QStringLiteral("Down"));
    }
    QCOMPARE(requestsFor("/s"), 1);
    QVERIFY(!rig.cycle->IsUpdating());
}

// B's page never answers. Once A's and C's fetches have ended, the test passes over B itself, so
// the cycle shows A and C and ends while B keeps its fetch. When that fetch finally ends, B's run
// shows its alert without a second request.
void tst_UpdateCycle::stragglerNoLongerHoldsTheOthersBack()
{
    Rig rig;
    rig.cycle->SetStragglerDelay(std::chrono::hours(1)); // passed over by the test, not by the clock
    TestSupport::LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/b", stall);
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    // B shows a row whatever its page holds, so its late run has something to show.
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"), {}, {}, [](QString& sText) {
        // Removing both delimiters and giving the alert a display text makes B show a row even for
        // an empty page.
        sText.remove(QStringLiteral("<![CDATA[<b>]]>")).remove(QStringLiteral("<![CDATA[</b>]]>"));
        sText.replace(QStringLiteral("<alert/>"), QStringLiteral("<alert display=\"late\"/>"));
    });
    const auto c = addPlugin(*rig.cycle, QStringLiteral("C"), QStringLiteral("/c"));
    QVERIFY(a && b && c);

    // What the two seconds would do, once every other fetch has ended while B's still runs.
    int iPassedOver = 0;
    bool bArmed = true; // once a cycle
    QTimer watch;
    watch.setInterval(1);
    // Fires on each event-loop turn while the cycle waits. It passes over B once, as soon as B is
    // the only fetch still running, which stands in for the straggler delay set to one hour above.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (bArmed && rig.cycle->IsUpdating() && b->IsPageFetchRunning() && !a->IsPageFetchRunning() &&
            !c->IsPageFetchRunning()) {
            ++iPassedOver;
            bArmed = false;
            rig.cycle->PassOverRunningFetches();
        }
    });
    watch.start();
    rig.cycle->Update(false, 0);
    QCOMPARE(iPassedOver, 1);
    QCOMPARE(rig.tray.notifications, QStringList({QStringLiteral("A - Price"), QStringLiteral("C - Price")}));
    QVERIFY(b->HoldsPageFetch());
    QVERIFY(!rig.cycle->IsUpdating());

    // A cycle meanwhile leaves B to its own fetch and run: it neither asks again nor waits for it.
    rig.cycle->Update(true, 0);
    QCOMPARE(iPassedOver, 1);
    QCOMPARE(requestsFor("/b"), 1);
    QCOMPARE(rig.tray.notifications.size(), 4);
    watch.stop();

    // Its result follows when its fetch ends (here: it is stopped, an empty page).
    modHttp::AbortAll();
    QTRY_COMPARE(rig.tray.notifications.size(), 5);
    QCOMPARE(rig.tray.notifications.last(), QStringLiteral("B - Price"));
    QVERIFY(!b->HoldsPageFetch());
    QVERIFY(b->GetNextUpdate().isValid());
    QCOMPARE(requestsFor("/b"), 1);
}

// A plugin whose page never comes, alone in its cycle but for one that asks questions first: the
// clock that passes over it runs from the cycle's start, though no other fetch ever ends.
void tst_UpdateCycle::stragglerClockRunsFromTheStart()
{
    // A 50 ms delay with only B fetching, since Q asks first and fetches nothing. The cycle still
    // ends with B passed over, so the delay is counted from the cycle's start.
    Rig rig;
    rig.cycle->SetStragglerDelay(std::chrono::milliseconds(50));
    TestSupport::LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/b", stall);
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"));
    const auto q = addPlugin(*rig.cycle, QStringLiteral("Q"), QStringLiteral("/q"), {},
                             QStringLiteral("<parameter type=\"get\" name=\"q\" ask=\"True\" "
                                            "description=\"Query?\">tea</parameter>"));
    QVERIFY(b && q);
    rig.cycle->Update(false, 0);
    QCOMPARE(TestSupport::ShownWindows<frmInput>().size(), 1);
    QVERIFY(b->IsPageFetchRunning()); // passed over, not waited for
    QVERIFY(!rig.cycle->IsUpdating());
    modHttp::AbortAll();
    QTRY_VERIFY(!b->HoldsPageFetch());
    // Dialogs are closed here because cleanup closes only popups and sticky windows.
    for (frmInput* pDialog : TestSupport::ShownWindows<frmInput>())
        pDialog->close();
}

// A run-all-now passes over B, which is not due; the tick that comes before B's page must not make
// B's run an unforced one, which would show nothing.
void tst_UpdateCycle::stragglerKeepsItsForcedRun()
{
    Rig rig;
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"), {}, {}, [](QString& sText) {
        sText.remove(QStringLiteral("<![CDATA[<b>]]>")).remove(QStringLiteral("<![CDATA[</b>]]>"));
        sText.replace(QStringLiteral("<alert/>"), QStringLiteral("<alert display=\"late\"/>"));
    });
    QVERIFY(a && b);
    rig.cycle->SetStragglerDelay(std::chrono::hours(1));
    // Stalled only after this cycle, so that both plugins have run and are not due again.
    rig.cycle->Update(false, 0); // both ran: neither is due for five hours
    QCOMPARE(rig.tray.notifications.size(), 2);
    TestSupport::LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/b", stall);

    rig.cycle->SetStragglerDelay(std::chrono::milliseconds(50));
    // A forced run of all plugins. B's page stalls and is passed over after 50 ms, while A's alert
    // is counted once it arrives.
    rig.cycle->Update(true, 0);
    QVERIFY(b->IsPageFetchRunning());
    QTRY_COMPARE(rig.tray.notifications.size(), 3); // A's, on a slow machine perhaps on its own
    // An unforced cycle while B's forced fetch is still outstanding adds no request and no alert.
    rig.cycle->Update(false, 0);
    QCOMPARE(rig.tray.notifications.size(), 3);
    QCOMPARE(requestsFor("/b"), 2);

    modHttp::AbortAll();
    // B's late result is shown although B is not due, because its run is still the forced one.
    QTRY_COMPARE(rig.tray.notifications.size(), 4);
    QCOMPARE(rig.tray.notifications.last(), QStringLiteral("B - Price"));
}

// Run now on a plugin whose page an earlier cycle still fetches: a fresh fetch, one result, and the
// earlier cycle's run of it is gone with its fetch.
void tst_UpdateCycle::forcedRunOfAStragglerFetchesAfresh()
{
    Rig rig;
    rig.cycle->SetStragglerDelay(std::chrono::milliseconds(50));
    TestSupport::LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/b", stall);
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a")));
    const auto b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"));
    QVERIFY(b);
    // B stalls and is passed over after 50 ms. A's alert alone reaches the history.
    rig.cycle->Update(false, 0);
    QVERIFY(b->IsPageFetchRunning());
    QTRY_COMPARE(rig.tray.notifications, QStringList({QStringLiteral("A - Price")}));

    m_server.setPage("/b", "<b>b2</b>");
    // Running B now sends a second request for the new page "b2" and shows one result at once. B
    // then holds no fetch from the earlier cycle.
    rig.cycle->Update(true, b->iPluginID);
    QCOMPARE(requestsFor("/b"), 2);
    QCOMPARE(rig.tray.notifications, QStringList({QStringLiteral("A - Price"), QStringLiteral("B - Price")}));
    QVERIFY(!b->HoldsPageFetch());
    // Nothing of the earlier fetch comes later.
    modHttp::AbortAll();
    // Leaves time for any result from the aborted first fetch to arrive. The count staying at 2
    // shows that none does.
    QTest::qWait(100);
    QCOMPARE(rig.tray.notifications.size(), 2);
}

void tst_UpdateCycle::pluginGoesWhileItsPageIsFetched_data()
{
    QTest::addColumn<int>("iHow");
    QTest::newRow("deleted") << 0;
    QTest::newRow("deactivated: queued") << 1;
    QTest::newRow("the program exits") << 2;
    QTest::newRow("the cycle destroyed") << 3;
}

// Starts a forced cycle in which B's page never comes. The hook schedules each case for the event
// loop, so the removal, queuing, exit or destruction happens while the cycle waits for B's page,
// not inside a status call.
void tst_UpdateCycle::pluginGoesWhileItsPageIsFetched()
{
    QFETCH(int, iHow);
    Rig rig;
    // Nothing is passed over by the clock: a wait that is not ended by what happens hangs the test.
    rig.cycle->SetStragglerDelay(std::chrono::hours(1));
    TestSupport::LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/b", stall);
    const auto a = addPlugin(*rig.cycle, QStringLiteral("A"), QStringLiteral("/a"));
    std::weak_ptr<clsPlugin> b = addPlugin(*rig.cycle, QStringLiteral("B"), QStringLiteral("/b"));
    QVERIFY(a && !b.expired());
    const qint16 iB = b.lock()->iPluginID;
    QVERIFY(addPlugin(*rig.cycle, QStringLiteral("C"), QStringLiteral("/c")));

    // When A's run is over, the cycle goes on to B, whose page is still coming.
    bool bDone = false;
    rig.view.onStatusText = [&](const QString& sText) {
        // Acts on the first "Ready" once at least two texts have been recorded, which is A's run
        // finishing with the cycle about to wait for B.
        if (bDone || sText != QStringLiteral("Ready") || rig.view.statusTexts.size() < 2)
            return;
        bDone = true;
        QTimer::singleShot(0, [&] {
            switch (iHow) {
            case 0:
                QVERIFY(rig.cycle->ActivePlugins().Remove(iB));
                break;
            case 1:
                rig.cycle->QueueDeactivation(iB);
                rig.cycle->ActivePlugins().Remove(iB); // taken out, as the library does at the end
                break;
            case 2:
                ProgramState::SetExiting(true);
                // Ends the stalled fetch so that the waiting cycle can see the exit and return.
                modHttp::AbortAll();
                break;
            default:
                // Destroying the cycle from the event loop ends its wait for B's page from outside
                // the run.
                rig.cycle.reset();
            }
        });
    };
    rig.cycle->Update(true, 0);
    QVERIFY(bDone);
    QCOMPARE(requestsFor("/b"), 1);
    // When B is removed or queued, its fetch goes with it and the cycle goes on to C. The queued
    // case also deactivates B after the cycle.
    if (iHow <= 1) {
        QVERIFY(b.expired()); // gone, its fetch with it
        QCOMPARE(rig.tray.notifications, QStringList({QStringLiteral("A - Price"), QStringLiteral("C - Price")}));
        QCOMPARE(rig.library.deactivated, iHow == 1 ? QList<qint16>({iB}) : QList<qint16>());
        return;
    }
    // On exit or destruction none of the collected popups is shown. If B is still alive, it holds
    // no fetch.
    QVERIFY(rig.tray.notifications.isEmpty()); // nothing collected is shown
    if (const std::shared_ptr<clsPlugin> plugin = b.lock())
        QVERIFY(!plugin->HoldsPageFetch());
    if (iHow == 3)
        QVERIFY(!PluginHost::MainWindow());
}

// A run that cannot save what it saw shows its alert, puts the failure in the status bar until a
// save succeeds again, and tells it in a message once, after the cycle, until then.
void tst_UpdateCycle::failedSaveStaysInTheStatusBarAndIsToldOnce()
{
    Rig rig;
    EngineSettings::Set({.bRememberPreviousValue = true});
    QStringList messages;
    const auto oldHandler = modUtilities::SetInfoMessageHandler([&messages](const QString& s) { messages << s; });
    const auto restore = qScopeGuard([&oldHandler] {
        SafeFile::InjectFault(SafeFile::Fault::None);
        modUtilities::SetInfoMessageHandler(oldHandler);
        EngineSettings::Set({.bRememberPreviousValue = false});
    });
    // Turns <alert/> into <alertChange/> in the plugin text. Every runWith call uses a new value,
    // and the test expects a popup from each run.
    const auto watchChanges = [](QString& sText) {
        sText.replace(QStringLiteral("<alert/>"), QStringLiteral("<alertChange/>"));
    };
    // "/full" and "/other" are not among init's pages. runWith sets them before each run.
    const auto full = addPlugin(*rig.cycle, QStringLiteral("Full"), QStringLiteral("/full"), {}, {}, watchChanges);
    const auto other = addPlugin(*rig.cycle, QStringLiteral("Other"), QStringLiteral("/other"), {}, {}, watchChanges);
    QVERIFY(full && other);
    const QString sFile = m_dir.filePath(QStringLiteral("Full.kst"));
    // The start of the status-bar text while Full's file cannot be saved: "Could not save ", the
    // file path, then ": ".
    const QString sFailure = QStringLiteral("Could not save ") + sFile + QStringLiteral(": ");
    int iPopups = 0;
    // Runs the plugin with a new value; its popup shows, and what the run posted (the message) is done.
    const auto runWith = [&](const std::shared_ptr<clsPlugin>& plugin, const QByteArray& path, int iValue) {
        m_server.setPage(path, "<b>" + QByteArray::number(iValue) + "</b>");
        rig.cycle->Update(true, plugin->iPluginID);
        ++iPopups;
        QTRY_COMPARE(TestSupport::ShownWindows<frmKestro>().size(), iPopups);
        QCoreApplication::sendPostedEvents();
    };

    // The plugin's file cannot be written: told once, and kept in the status bar, also while another
    // plugin saves its own file.
    SafeFile::InjectFault(SafeFile::Fault::Write);
    runWith(full, "/full", 1);
    QVERIFY2(rig.view.statusTexts.last().startsWith(sFailure), qPrintable(rig.view.statusTexts.last()));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].endsWith(QStringLiteral("\r\n") + sFile));
    QVERIFY(messages[0].contains(QLatin1StringView("No space left on device")));
    // Failing again adds no message. Other's successful save in between does not clear Full's
    // failure from the status bar.
    runWith(full, "/full", 2);
    SafeFile::InjectFault(SafeFile::Fault::None);
    runWith(other, "/other", 1);
    SafeFile::InjectFault(SafeFile::Fault::Write);
    runWith(full, "/full", 3);
    QVERIFY2(rig.view.statusTexts.last().startsWith(sFailure), qPrintable(rig.view.statusTexts.last()));
    QCOMPARE(messages.size(), 1);

    // Saved again: the status is the usual one, and a later failure is told again.
    SafeFile::InjectFault(SafeFile::Fault::None);
    // A successful save puts the usual "Ready" back. A later failure of another kind, at sync, is
    // told again, making the second message.
    runWith(full, "/full", 4);
    QCOMPARE(rig.view.statusTexts.last(), QStringLiteral("Ready"));
    SafeFile::InjectFault(SafeFile::Fault::Sync);
    runWith(full, "/full", 5);
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[1].contains(QLatin1StringView("Input/output error")));
}

// Provides main, which runs this test class with widgets available.
KESTRO_WIDGETS_TEST_MAIN(tst_UpdateCycle)
#include "tst_UpdateCycle.moc"
