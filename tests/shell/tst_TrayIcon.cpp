// The tray icon without a notification area (offscreen): its menu built from the active plugins,
// the history of alerts with its popup copies shown again in the real alert windows, the addresses
// handed to the browser seam, the tool tip and the pictures.

#include "TrayIcon.h"

#include "AlertForms.h"
#include "DataFolder.h"
#include "LocalHttpServer.h"
#include "PluginHost.h"
#include "PopupContent.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UpdateCycle.h"
#include "WidgetTestSupport.h"
#include "clsPlugin.h"
#include "frmKestro.h"
#include "frmStickyKestro.h"
#include "modHttp.h"
#include "modKestro.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// What the tray's commands were asked to do.
struct CommandLog
{
    // Names of the parameterless commands, appended in the order the tray calls them.
    QStringList calls;
    // Plugin IDs handed to the open-plugin command, in call order.
    QList<qint16> openedPlugins;

    // The five callbacks fill TrayCommands by position: home page, find more plugins, open a
    // plugin by ID, show the form and exit. Each one captures this, so the log must outlive any
    // tray that holds the callbacks.
    TrayCommands Commands()
    {
        return TrayCommands{
            [this] { calls.append(QStringLiteral("GoHomePage")); },
            [this] { calls.append(QStringLiteral("GoFindMorePlugins")); },
            [this](qint16 iPluginID) { openedPlugins.append(iPluginID); },
            [this] { calls.append(QStringLiteral("ShowForm")); },
            [this] { calls.append(QStringLiteral("ExitProgram")); },
        };
    }
};

// A cycle and its tray, with the history limits of start-up and the history tracked.
struct Rig
{
    // The members are built in declaration order. The cycle, settings and log therefore exist
    // before the tray that takes references to them. They are destroyed after it.
    UpdateCycle cycle;
    Settings settings;
    CommandLog log;
    TrayIcon tray;

    // The defaults are style 1 and size 5. HistoryEnabled is set after the tray is built.
    // menuCommands expects the Track History item to be checked in this rig.
    explicit Rig(qint16 iStyle = 1, qint16 iSize = 5) : tray(cycle, log.Commands(), settings)
    {
        tray.SetHistoryLimits(iStyle, iSize);
        settings.SetFlag(Setting::HistoryEnabled, true);
    }

    // Finds an action by object name under the tray's main menu. The tests also reach actions of
    // its sub-menus this way, such as mnuTrayHistoryClear.
    QAction* action(const char* pName) const { return TestSupport::Child<QAction>(tray.mnuTray(), pName); }
};

// The form factory that AlertForms::Install sets up in initTestCase makes a sticky or an animated
// popup. Its one item has the value title plus " value", so "Chosen" gives "Chosen value".
// chooseHistoryEntry uses this to tell shown copies apart.
std::unique_ptr<PopupContent> MakePopup(bool bSticky, const QString& sTitle, const QString& sURL)
{
    std::unique_ptr<PopupContent> popup = PluginHost::FormFactory().CreatePopup(bSticky);
    popup->SetTitle(sTitle);
    popup->SetGoURL(sURL);
    popup->AddItem(QStringLiteral("Price"), sTitle + QStringLiteral(" value"), 0);
    return popup;
}

// One alert as the update cycle reports it: the entry, then the popup copy. The popup goes at once.
void Alert(TrayIcon& tray, bool bSticky, const QString& sTitle, const QString& sURL)
{
    // The unique_ptr from MakePopup is a temporary that dies at the end of the statement. The
    // tests then expect HistorySlot to still hold a copy, so the tray keeps its own.
    tray.AddToHistory(sTitle, sURL);
    tray.AddNotificationToHistory(*MakePopup(bSticky, sTitle, sURL));
}

// Hidden actions are skipped and separators become "-". Texts keep their mnemonic "&" and any
// doubled "&&".
QStringList VisibleTexts(const QMenu* pMenu)
{
    QStringList texts;
    for (const QAction* pAction : pMenu->actions()) {
        if (pAction->isVisible())
            texts.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    }
    return texts;
}

// Only visible entries are listed, because cleared entries stay in mnuTrayHistoryItem as blank
// actions.
QStringList HistoryTexts(const TrayIcon& tray)
{
    QStringList texts;
    for (const QAction* pEntry : tray.mnuTrayHistoryItem()) {
        if (pEntry->isVisible())
            texts.append(pEntry->text());
    }
    return texts;
}

// Titles of the windows of one type that are shown now, in the order TestSupport::ShownWindows
// gives them.
template <typename Window>
QStringList ShownTitles()
{
    QStringList titles;
    for (Window* pWindow : TestSupport::ShownWindows<Window>())
        titles.append(pWindow->GetTitle());
    return titles;
}

} // namespace

class tst_TrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void designMenu_data();
    void designMenu();
    void menuCommands();
    void iconClicks();
    void resetMenuListsActivePlugins();
    void runEntriesRunTheirPlugin();
    void trayGoesWhileItsRunEntryFetches();
    void historyKeepsNewestFirst();
    void chooseHistoryEntry_data();
    void chooseHistoryEntry();
    void replayOutlivesClosedWindows();
    void clearHistory();
    void historyMenuOpensOnItsOwn();
    void trackingOffAddsNothing();
    void historySizeZeroKeepsNothing();
    void toolTip_data();
    void toolTip();
    void pictures();
    void iconsRenderAtTraySizes_data();
    void iconsRenderAtTraySizes();

private:
    // Writes a plugin file that points at the local server and adds the plugin to the cycle's
    // active list.
    std::shared_ptr<clsPlugin> addPlugin(UpdateCycle& cycle, const QString& sVendor, qint16 iPluginID);

    // Paths of the requests the local server received since it was last cleared, in arrival order.
    QList<QByteArray> requestedPaths() const;

    // Plugin URLs point here, so a run can be checked by the paths it requested.
    TestSupport::LocalHttpServer m_server;
    // Serves as the data folder and holds the plugin files that addPlugin writes.
    QTemporaryDir m_dir;
    // URLs handed to the browser seam, filled by the opener set in initTestCase.
    QStringList m_opened;
};

void tst_TrayIcon::initTestCase()
{
    // Both the server and the folder are needed by every plugin test, so the run stops here if
    // either failed.
    QVERIFY(m_server.isListening());
    QVERIFY(m_dir.isValid());
    DataFolder::SetDataFolder(m_dir.path());
    // A fixed work area that does not depend on the offscreen screen. init reads it back through
    // the RefreshWorkArea calls.
    modKestro::SetWorkAreaProvider([] { return QRect(0, 0, 19200, 11520); });
    AlertForms::Install();
    // Records the URL and reports success, so choosing a history entry starts no browser.
    // chooseHistoryEntry compares m_opened against the URLs it expects.
    modHttp::SetUrlOpener([this](const QUrl& url) {
        m_opened.append(url.toString());
        return true;
    });
}

void tst_TrayIcon::init()
{
    // State in modKestro is reset first. The work area edges are then read again from the fixed
    // provider, so each test starts alike.
    modKestro::ResetForTesting();
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    m_opened.clear();
    m_server.clearRequests();
}

void tst_TrayIcon::cleanup()
{
    // Popups shown by a test would otherwise still count in the ShownWindows checks of the next
    // test.
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmKestro*>(pWindow) || qobject_cast<frmStickyKestro*>(pWindow))
            pWindow->close();
    }
    // Closed popups may be deleted later through deleteLater. Flushing DeferredDelete here removes
    // them before the next test begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

std::shared_ptr<clsPlugin> tst_TrayIcon::addPlugin(UpdateCycle& cycle, const QString& sVendor, qint16 iPluginID)
{
    // The vendor is HTML-escaped so that "Fish & Chips" stays valid XML. For ID 7 the file is
    // "7.kst" and the URL is the server's "/7".
    const QString sText =
        QStringLiteral("<kestro><plugin><vendor>%1</vendor><description>Price</description>"
                       "<url address=\"%2\"/><interval>300</interval>"
                       "</plugin></kestro>")
            .arg(sVendor.toHtmlEscaped(), m_server.url(QStringLiteral("/") + QString::number(iPluginID)));
    const QString sFile = m_dir.filePath(QString::number(iPluginID) + QStringLiteral(".kst"));
    TestSupport::WriteBytes(sFile, sText.toUtf8());
    auto plugin = std::make_shared<clsPlugin>();
    // A nullptr return lets callers fail through QVERIFY instead of using a plugin that is not
    // loaded.
    if (!plugin->LoadPluginFromFile(sFile))
        return nullptr;
    // The ID is set after loading, so it replaces whatever the load gave it.
    plugin->iPluginID = iPluginID;
    // Plugins are appended in call order. The tests expect the menus to list them in that order,
    // not sorted.
    cycle.ActivePlugins().Append(plugin);
    return plugin;
}

// Each row holds an object name, its caption and its visibility and enabled state as the tray
// builds them, before any ResetMenu. Open URL is hidden until plugins exist. Run All and Clear
// History start disabled.
void tst_TrayIcon::designMenu_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");

    const auto row = [](const char* pName, const char* pCaption, bool bVisible, bool bEnabled) {
        QTest::newRow(pName) << QByteArray(pName) << QString::fromUtf8(pCaption) << bVisible << bEnabled;
    };
    row("mnuTrayHome", "&Home", true, true);
    row("mnuTrayFindMorePlugins", "&Find More Plugins", true, true);
    row("mnuTrayOpenURL", "&Open URL", false, true);
    row("mnuTrayOpenURLURL", "URL", true, true);
    row("mnuTrayUpdate", "&Run", true, true);
    row("mnuTrayUpdateUpdateAllNow", "Run All Plugins &Now", true, false);
    row("mnuTrayUpdateSeparator", "", false, true);
    row("mnuTrayUpdatePlugin", "Plugin", false, true);
    row("mnuTrayHistory", "&History", true, true);
    row("mnuTrayHistorySeparator", "", false, true);
    row("mnuTrayHistoryClear", "&Clear History", true, false);
    row("mnuTrayHistoryTrack", "&Track History", true, true);
    row("mnuTrayOpen", "&Open", true, true);
    row("mnuTrayExit", "E&xit", true, true);
}

void tst_TrayIcon::designMenu()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, caption);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);

    Rig rig;
    // Sub-menu actions are found by name through the main menu, as Rig::action does.
    const QAction* pAction = rig.action(name.constData());
    QCOMPARE(pAction->text(), caption);
    QCOMPARE(pAction->isVisible(), visible);
    // A hidden action counts as disabled; its own state shows once it is shown.
    if (visible)
        QCOMPARE(pAction->isEnabled(), enabled);
}

void tst_TrayIcon::menuCommands()
{
    Rig rig;
    QMenu* pMenu = rig.tray.mnuTray();
    // Open is the default action, and the tray icon uses this same menu as its context menu.
    QCOMPARE(pMenu->defaultAction(), rig.action("mnuTrayOpen"));
    QCOMPARE(rig.tray.systemTrayIcon()->contextMenu(), pMenu);
    QVERIFY(rig.action("mnuTrayHistoryTrack")->isChecked());
    // The two "-" are the only separators shown at start. The run and history separators are
    // hidden, as designMenu_data lists.
    QCOMPARE(VisibleTexts(pMenu), QStringList({QStringLiteral("&Home"), QStringLiteral("&Find More Plugins"),
                                               QStringLiteral("-"), QStringLiteral("&Run"), QStringLiteral("&History"),
                                               QStringLiteral("-"), QStringLiteral("&Open"), QStringLiteral("E&xit")}));

    // Triggered in this order, the log must show the same order.
    for (const char* pName : {"mnuTrayHome", "mnuTrayFindMorePlugins", "mnuTrayOpen", "mnuTrayExit"})
        rig.action(pName)->trigger();
    QCOMPARE(rig.log.calls, QStringList({QStringLiteral("GoHomePage"), QStringLiteral("GoFindMorePlugins"),
                                         QStringLiteral("ShowForm"), QStringLiteral("ExitProgram")}));

    // The menu's Exit may end the program: the tray goes in the middle of the command.
    auto pCycle = std::make_unique<UpdateCycle>();
    Settings settings;
    // Declared after the cycle and settings, so it is destroyed before them. The exit callback
    // captures it by reference and empties it during trigger().
    std::unique_ptr<TrayIcon> pTray;
    pTray = std::make_unique<TrayIcon>(*pCycle, TrayCommands{{}, {}, {}, {}, [&pTray] { pTray.reset(); }}, settings);
    // findChild is called on this tray's menu because no Rig owns this tray.
    pTray->mnuTray()->findChild<QAction*>(QStringLiteral("mnuTrayExit"))->trigger();
    // Reaching this check without a crash shows the tray copes with being destroyed by its own
    // command.
    QVERIFY(!pTray);
}

void tst_TrayIcon::iconClicks()
{
    Rig rig;
    // Single click, middle click and context requests must run no command.
    rig.tray.onActivated(QSystemTrayIcon::Trigger);
    rig.tray.onActivated(QSystemTrayIcon::MiddleClick);
    rig.tray.onActivated(QSystemTrayIcon::Context);
    QVERIFY(rig.log.calls.isEmpty());
    // The double click goes through the signal, which also checks that the signal is connected to
    // the handler.
    emit rig.tray.systemTrayIcon()->activated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(rig.log.calls, QStringList({QStringLiteral("ShowForm")}));
}

void tst_TrayIcon::resetMenuListsActivePlugins()
{
    Rig rig;
    // The sub-menu pointers are kept across every ResetMenu below. The tests expect these menus to
    // be reused, not rebuilt.
    QMenu* pOpenURL = rig.tray.mnuTrayOpenURL();
    QMenu* pUpdate = rig.tray.mnuTrayUpdate();

    rig.tray.ResetMenu();
    // ResetMenu changes the captions of Open and Home from their design values.
    QCOMPARE(rig.action("mnuTrayOpen")->text(), QStringLiteral("Open Kestro"));
    QCOMPARE(rig.action("mnuTrayHome")->text(), QStringLiteral("Kestro Home"));
    QVERIFY(!pOpenURL->menuAction()->isVisible());
    QVERIFY(!rig.action("mnuTrayUpdateUpdateAllNow")->isEnabled());
    // With no plugins, only Run All Plugins Now is visible and it is disabled.
    QCOMPARE(VisibleTexts(pUpdate), QStringList({QStringLiteral("Run All Plugins &Now")}));

    QVERIFY(addPlugin(rig.cycle, QStringLiteral("Zeta"), 30));
    QVERIFY(addPlugin(rig.cycle, QStringLiteral("Fish & Chips"), 7));
    QVERIFY(addPlugin(rig.cycle, QStringLiteral("Alpha"), 12));
    rig.tray.ResetMenu();
    QVERIFY(pOpenURL->menuAction()->isVisible());
    QVERIFY(rig.action("mnuTrayUpdateUpdateAllNow")->isEnabled());
    // Each caption is vendor, " - ", then description. A menu "&" is doubled in the text.
    const QStringList captions = {QStringLiteral("Zeta - Price"), QStringLiteral("Fish && Chips - Price"),
                                  QStringLiteral("Alpha - Price")};
    QCOMPARE(VisibleTexts(pOpenURL), captions);
    QCOMPARE(VisibleTexts(pUpdate),
             QStringList({QStringLiteral("Run All Plugins &Now"), QStringLiteral("-")}) + captions);
    // "&&" is the menu's way of showing one "&": the title is shown as it is.
    QCOMPARE(rig.tray.mnuTrayOpenURLURL().at(1)->iconText(), QStringLiteral("Fish & Chips - Price"));

    for (QAction* pEntry : rig.tray.mnuTrayOpenURLURL())
        pEntry->trigger();
    // Each open-URL entry reports its own plugin ID, in list order and not sorted.
    QCOMPARE(rig.log.openedPlugins, QList<qint16>({30, 7, 12}));

    // Plugins go: the lists shrink to what is left, then the sub-menu hides.
    rig.cycle.ActivePlugins().Remove(30);
    rig.cycle.ActivePlugins().Remove(12);
    rig.tray.ResetMenu();
    QCOMPARE(VisibleTexts(pOpenURL), QStringList({QStringLiteral("Fish && Chips - Price")}));
    QCOMPARE(VisibleTexts(pUpdate), QStringList({QStringLiteral("Run All Plugins &Now"), QStringLiteral("-"),
                                                 QStringLiteral("Fish && Chips - Price")}));
    // A run entry stores its plugin ID as text in its data.
    QCOMPARE(rig.tray.mnuTrayUpdatePlugin().at(0)->data().toString(), QStringLiteral("7"));

    rig.cycle.ActivePlugins().Clear();
    rig.tray.ResetMenu();
    QVERIFY(!pOpenURL->menuAction()->isVisible());
    QVERIFY(!rig.action("mnuTrayUpdateUpdateAllNow")->isEnabled());
    QCOMPARE(VisibleTexts(pUpdate), QStringList({QStringLiteral("Run All Plugins &Now")}));
    // All three open-URL entry actions remain after the list empties. Only their visibility
    // changes.
    QCOMPARE(rig.tray.mnuTrayOpenURLURL().size(), 3);
}

QList<QByteArray> tst_TrayIcon::requestedPaths() const
{
    QList<QByteArray> paths;
    // Paths only. Bodies and headers are not compared by these tests.
    for (const TestSupport::LocalHttpServer::Request& request : m_server.requests())
        paths.append(request.path);
    return paths;
}

void tst_TrayIcon::runEntriesRunTheirPlugin()
{
    Rig rig;
    // The cycle's status is set to true before running. The runs below are expected to send
    // requests in that state.
    rig.cycle.SetMyStatus(true);
    QVERIFY(addPlugin(rig.cycle, QStringLiteral("Zeta"), 30));
    QVERIFY(addPlugin(rig.cycle, QStringLiteral("Fish & Chips"), 7));
    QVERIFY(addPlugin(rig.cycle, QStringLiteral("Alpha"), 12));
    rig.tray.ResetMenu();

    // Entry 1 is plugin 7, so only "/7" may be requested.
    rig.tray.mnuTrayUpdatePlugin().at(1)->trigger();
    QTRY_COMPARE(requestedPaths(), QList<QByteArray>({"/7"}));
    // The single run must finish before Run All is triggered, so the paths of the two runs don't
    // mix.
    QTRY_VERIFY(!rig.cycle.IsUpdating());

    m_server.clearRequests();
    rig.action("mnuTrayUpdateUpdateAllNow")->trigger();
    // Run All fetches every active plugin in list order.
    QTRY_COMPARE(requestedPaths(), QList<QByteArray>({"/30", "/7", "/12"}));
}

void tst_TrayIcon::trayGoesWhileItsRunEntryFetches()
{
    UpdateCycle cycle;
    cycle.SetMyStatus(true);
    QVERIFY(addPlugin(cycle, QStringLiteral("Slow"), 5));
    TestSupport::LocalHttpServer::Response slow;
    // The 300 ms delay keeps the fetch pending when the 50 ms timer fires.
    slow.body = "<b>1</b>";
    slow.iDelayMs = 300;
    m_server.setResponse("/5", slow);
    Settings settings;
    // Empty commands are enough, since no menu command is used here.
    auto pTray = std::make_unique<TrayIcon>(cycle, TrayCommands{}, settings);
    pTray->ResetMenu();

    // The program ends while the plugin fetches: the tray, its menu and the entry go.
    QTimer::singleShot(50, [&pTray] { pTray.reset(); });
    // QPointer turns null when the action is deleted along with the tray's menu.
    QPointer<QAction> pEntry = pTray->mnuTrayUpdatePlugin().at(0);
    // The checks below expect trigger() to return only after the timer has deleted the tray.
    // Events therefore keep running while the fetch waits.
    pEntry->trigger();
    QVERIFY(!pTray);
    QVERIFY(!pEntry);
    QCOMPARE(requestedPaths(), QList<QByteArray>({"/5"}));
}

void tst_TrayIcon::historyKeepsNewestFirst()
{
    // Six alerts with room for five, so "Alert 1" falls out. Even numbers are sticky.
    Rig rig(1, 5);
    for (int i = 1; i <= 6; ++i) {
        const QString sN = QString::number(i);
        Alert(rig.tray, i % 2 == 0, QStringLiteral("Alert ") + sN, QStringLiteral("http://example.com/") + sN);
    }
    QCOMPARE(HistoryTexts(rig.tray),
             QStringList({QStringLiteral("Alert 6"), QStringLiteral("Alert 5"), QStringLiteral("Alert 4"),
                          QStringLiteral("Alert 3"), QStringLiteral("Alert 2")}));
    // The list holds exactly the history size, five actions.
    QCOMPARE(rig.tray.mnuTrayHistoryItem().size(), 5);
    // Entry k and slot k are the same alert, and each slot keeps the kind of its popup.
    for (qsizetype k = 0; k < 5; ++k) {
        const PopupContent* pKept = rig.tray.HistorySlot(k);
        QVERIFY(pKept);
        QCOMPARE(pKept->GetTitle(), rig.tray.mnuTrayHistoryItem().at(k)->text());
        QCOMPARE(pKept->GetGoURL(), rig.tray.mnuTrayHistoryItem().at(k)->data().toString());
        // Alerts 6, 4 and 2 are sticky. Newest first, they sit at slots 0, 2 and 4, which is k % 2
        // == 0.
        QCOMPARE(pKept->IsSticky(), k % 2 == 0);
        // The kept copy is a hidden widget until chosen.
        QVERIFY(!dynamic_cast<const QWidget*>(pKept)->isVisible());
    }
    // Slot 5 is past the size of five, so it holds nothing.
    QVERIFY(!rig.tray.HistorySlot(5));
    QVERIFY(rig.action("mnuTrayHistorySeparator")->isVisible());
    QVERIFY(rig.action("mnuTrayHistoryClear")->isEnabled());

    // A page title with "&" shows as such.
    Alert(rig.tray, false, QStringLiteral("Salt & Pepper"), QStringLiteral("http://example.com/s"));
    // iconText shows the title with a single "&" even though menu text escapes it. The new alert
    // pushes "Alert 6" down to index 1.
    QCOMPARE(rig.tray.mnuTrayHistoryItem().at(0)->iconText(), QStringLiteral("Salt & Pepper"));
    QCOMPARE(rig.tray.mnuTrayHistoryItem().at(1)->iconText(), QStringLiteral("Alert 6"));
}

void tst_TrayIcon::chooseHistoryEntry_data()
{
    // Only style 1 keeps popup copies, as the check on HistorySlot(0) in chooseHistoryEntry shows.
    // Styles 0 and 2 open the URL.
    QTest::addColumn<qint16>("style");
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened"); // the browser was handed the URL
    QTest::addColumn<bool>("shown");  // the popup was shown again

    const QString sURL = QStringLiteral("http://example.com/page");
    QTest::newRow("style 2 opens the URL") << qint16(2) << false << sURL << true << false;
    QTest::newRow("style 0 opens the URL") << qint16(0) << true << sURL << true << false;
    // An empty URL opens nothing and shows nothing in either style.
    QTest::newRow("style 2, empty URL") << qint16(2) << false << QString() << false << false;
    QTest::newRow("style 1, animated") << qint16(1) << false << sURL << false << true;
    QTest::newRow("style 1, sticky") << qint16(1) << true << sURL << false << true;
    QTest::newRow("style 1, empty URL") << qint16(1) << true << QString() << false << false;
}

void tst_TrayIcon::chooseHistoryEntry()
{
    QFETCH(qint16, style);
    QFETCH(bool, sticky);
    QFETCH(QString, url);
    QFETCH(bool, opened);
    QFETCH(bool, shown);

    Rig rig(style, 5);
    // Two alerts are added, so the chosen one is the newest, at entry 0, with another alert behind
    // it.
    Alert(rig.tray, sticky, QStringLiteral("Older"), QStringLiteral("http://example.com/older"));
    Alert(rig.tray, sticky, QStringLiteral("Chosen"), url);
    // A slot holds a popup copy only under style 1.
    QCOMPARE(rig.tray.HistorySlot(0) != nullptr, style == 1);

    // Chosen twice, from the menu: the copy in the slot stays for later choices.
    for (int i = 0; i < 2; ++i)
        rig.tray.mnuTrayHistoryItem().at(0)->trigger();

    // Each choice hands the URL over again, so two choices give two entries.
    QCOMPARE(m_opened, opened ? QStringList({url, url}) : QStringList());
    const QStringList expected =
        shown ? QStringList({QStringLiteral("Chosen"), QStringLiteral("Chosen")}) : QStringList();
    // Each choice opens a new window of the kind of the kept popup, so the two choices show two
    // titled "Chosen".
    QTRY_COMPARE(ShownTitles<frmStickyKestro>(), sticky ? expected : QStringList());
    QTRY_COMPARE(ShownTitles<frmKestro>(), sticky ? QStringList() : expected);
    if (shown) {
        QVERIFY(rig.tray.HistorySlot(0));
        // The copy in the slot stays hidden, and the shown windows are separate copies of it.
        QVERIFY(!dynamic_cast<const QWidget*>(rig.tray.HistorySlot(0))->isVisible());
        const auto shownPopups = TestSupport::ShownWindows<QWidget>();
        for (QWidget* pWindow : shownPopups) {
            if (auto* pPopup = dynamic_cast<PopupContent*>(pWindow))
                QCOMPARE(pPopup->Items().constFirst().sValue, QStringLiteral("Chosen value"));
        }
    }
}

void tst_TrayIcon::replayOutlivesClosedWindows()
{
    // Closing every window (as the program's exit does) leaves the hidden copies to the tray.
    Rig rig(1, 5);
    Alert(rig.tray, false, QStringLiteral("Animated"), QStringLiteral("http://example.com/a"));
    Alert(rig.tray, true, QStringLiteral("Sticky"), QStringLiteral("http://example.com/s"));
    // Every top-level widget is closed here, not only popups. The deferred deletes are then
    // flushed so the closed windows are really gone.
    for (QWidget* pWindow : QApplication::topLevelWidgets())
        pWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Slot 0 is the newer sticky alert and slot 1 the animated one.
    rig.tray.ChooseHistoryEntry(0);
    rig.tray.ChooseHistoryEntry(1);
    QTRY_COMPARE(ShownTitles<frmStickyKestro>(), QStringList({QStringLiteral("Sticky")}));
    QTRY_COMPARE(ShownTitles<frmKestro>(), QStringList({QStringLiteral("Animated")}));
}

void tst_TrayIcon::clearHistory()
{
    Rig rig(1, 5);
    // Three alerts, with the middle one sticky, so both kinds of copy are cleared.
    for (int i = 0; i < 3; ++i)
        Alert(rig.tray, i == 1, QStringLiteral("Alert"), QStringLiteral("http://example.com/"));
    rig.action("mnuTrayHistoryClear")->trigger();

    // The separator is hidden as well, leaving only Clear and Track.
    QCOMPARE(VisibleTexts(rig.tray.mnuTrayHistory()),
             QStringList({QStringLiteral("&Clear History"), QStringLiteral("&Track History")}));
    QVERIFY(!rig.action("mnuTrayHistoryClear")->isEnabled());
    for (qsizetype k = 0; k < 5; ++k)
        QVERIFY(!rig.tray.HistorySlot(k));
    // The entries stay in the list but are blank in both text and URL.
    for (const QAction* pEntry : rig.tray.mnuTrayHistoryItem()) {
        QVERIFY(pEntry->text().isEmpty());
        QVERIFY(pEntry->data().toString().isEmpty());
    }
    // A cleared entry does nothing when chosen.
    rig.tray.ChooseHistoryEntry(0);
    QVERIFY(TestSupport::ShownWindows<frmKestro>().isEmpty());

    // The history fills again from the top.
    Alert(rig.tray, false, QStringLiteral("After"), QStringLiteral("http://example.com/after"));
    // The new alert takes entry 0, and only slot 0 holds a copy.
    QCOMPARE(HistoryTexts(rig.tray), QStringList({QStringLiteral("After")}));
    QVERIFY(rig.tray.HistorySlot(0));
    QVERIFY(!rig.tray.HistorySlot(1));
}

void tst_TrayIcon::historyMenuOpensOnItsOwn()
{
    // What a click on the summary of the waiting popups shows.
    Rig rig(1, 5);
    Alert(rig.tray, false, QStringLiteral("Alert 1"), QStringLiteral("http://example.com/1"));
    QVERIFY(!rig.tray.mnuTrayHistory()->isVisible());
    // The history sub-menu pops up on its own, not through the main menu.
    rig.tray.ShowHistoryMenu();
    QTRY_VERIFY(rig.tray.mnuTrayHistory()->isVisible());
    QCOMPARE(HistoryTexts(rig.tray), QStringList{QStringLiteral("Alert 1")});
    // The menu is hidden so it does not stay open into later tests.
    rig.tray.mnuTrayHistory()->hide();
}

void tst_TrayIcon::trackingOffAddsNothing()
{
    Rig rig(1, 5);
    Alert(rig.tray, false, QStringLiteral("Kept"), QStringLiteral("http://example.com/kept"));

    QAction* pTrack = rig.action("mnuTrayHistoryTrack");
    // Triggering Track History toggles tracking, stores the flag in the settings and unchecks the
    // item.
    pTrack->trigger();
    QVERIFY(!rig.tray.IsHistoryTracked());
    QVERIFY(!rig.settings.Flag(Setting::HistoryEnabled)); // saved with the settings
    QVERIFY(!pTrack->isChecked());

    // While tracking is off, an alert changes neither the entries nor the slots.
    Alert(rig.tray, false, QStringLiteral("Ignored"), QStringLiteral("http://example.com/ignored"));
    QCOMPARE(HistoryTexts(rig.tray), QStringList({QStringLiteral("Kept")}));
    QCOMPARE(rig.tray.HistorySlot(0)->GetTitle(), QStringLiteral("Kept"));
    QVERIFY(!rig.tray.HistorySlot(1));

    pTrack->trigger();
    QVERIFY(rig.tray.IsHistoryTracked());
    QVERIFY(pTrack->isChecked());
    // Setting tracking from code also updates the check mark.
    rig.tray.SetHistoryTrack(false);
    QVERIFY(!pTrack->isChecked());
}

void tst_TrayIcon::historySizeZeroKeepsNothing()
{
    // A size of zero leaves the history without any entries.
    Rig rig(1, 0);
    Alert(rig.tray, false, QStringLiteral("Alert"), QStringLiteral("http://example.com/"));
    QVERIFY(rig.tray.mnuTrayHistoryItem().isEmpty());
    QVERIFY(!rig.tray.HistorySlot(0));
    // Choosing an entry that does not exist must be harmless.
    rig.tray.ChooseHistoryEntry(0);

    // The limits are those of start-up.
    rig.tray.SetHistoryLimits(1, 5);
    // A later call to SetHistoryLimits leaves the size as it was, at 0.
    QCOMPARE(rig.tray.HistorySize(), qint16(0));
}

void tst_TrayIcon::toolTip_data()
{
    // The lengths sit around the 64-character cut: below, at and over it.
    QTest::addColumn<int>("length");
    QTest::newRow("short") << 10;
    QTest::newRow("63") << 63;
    QTest::newRow("64") << 64;
    QTest::newRow("70") << 70;
    QTest::newRow("500") << 500;
}

void tst_TrayIcon::toolTip()
{
    QFETCH(int, length);
    QString sText;
    // The text repeats a to z, so any cut shows up as a different prefix.
    for (int i = 0; i < length; ++i)
        sText.append(QLatin1Char(char('a' + i % 26)));

    Rig rig;
    rig.tray.SetTrayToolTip(sText);
    // Both the stored text and the system icon's tool tip keep only the first 64 characters.
    // Lengths 10, 63 and 64 pass whole, while 70 and 500 are cut to 64.
    QCOMPARE(rig.tray.TrayToolTip(), sText.left(64));
    QCOMPARE(rig.tray.systemTrayIcon()->toolTip(), sText.left(64));
    // After setting the tool tip on a fresh tray, the Here picture is expected.
    QCOMPARE(rig.tray.ShownPicture(), TrayIcon::Picture::Here);
    // A status text while the user is away leaves the Away picture.
    rig.tray.SetIcon(false);
    rig.tray.SetTrayToolTip(sText);
    QCOMPARE(rig.tray.ShownPicture(), TrayIcon::Picture::Away);
}

void tst_TrayIcon::pictures()
{
    Rig rig;
    rig.tray.SetTrayToolTip(QStringLiteral("Kestro - Running"));
    rig.tray.SetIcon(false);
    (void)rig.tray.ShellTrayAdd();
    // ShellTrayAdd replaces the earlier tool tip with "Kestro" and shows the Application picture,
    // whatever Away state came before.
    QCOMPARE(rig.tray.TrayToolTip(), QStringLiteral("Kestro"));
    QCOMPARE(rig.tray.ShownPicture(), TrayIcon::Picture::Application);
    rig.tray.SetIcon(false);
    QCOMPARE(rig.tray.ShownPicture(), TrayIcon::Picture::Away);
    QCOMPARE(rig.tray.TrayToolTip(), QStringLiteral("Kestro"));
    rig.tray.SetIcon(true);
    QCOMPARE(rig.tray.ShownPicture(), TrayIcon::Picture::Here);
    // Removing the tray icon hides the system tray icon.
    rig.tray.RemoveTrayIcon();
    QVERIFY(!rig.tray.systemTrayIcon()->isVisible());
}

void tst_TrayIcon::iconsRenderAtTraySizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("application") << QStringLiteral("application");
    QTest::newRow("here") << QStringLiteral("here");
    QTest::newRow("away") << QStringLiteral("away");
}

void tst_TrayIcon::iconsRenderAtTraySizes()
{
    QFETCH(QString, name);
    const QIcon icon = name == QLatin1StringView("application") ? TrayIcon::ApplicationIcon()
                       : name == QLatin1StringView("here")      ? TrayIcon::HereIcon()
                                                                : TrayIcon::AwayIcon();
    QVERIFY(!icon.isNull());
    // Common tray sizes, at both normal and double pixel ratio.
    for (const int iSize : {16, 22, 24, 32, 48}) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = icon.pixmap(QSize(iSize, iSize), ratio).toImage();
            // The image is scaled by the ratio, so size 24 at ratio 2.0 gives 48 by 48.
            QCOMPARE(image.size(), QSize(iSize, iSize) * ratio);
            // Drawn, not blank: the picture covers a good part of its square.
            int iOpaque = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    iOpaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
            // More than a third of the pixels must be mostly opaque. For 16 by 16, that means at
            // least 86 of 256. The failure message gives the size.
            QVERIFY2(iOpaque * 3 > image.width() * image.height(), qPrintable(QString::number(iSize)));
        }
    }
}

QTEST_MAIN(tst_TrayIcon)
#include "tst_TrayIcon.moc"
