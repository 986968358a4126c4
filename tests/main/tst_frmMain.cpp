// The main window as the program builds it: a real frmMain (offscreen) over a real update cycle and
// plugin library, on a data folder and a settings file in a temporary folder. Menus are driven by
// their entries' object names, the header by real mouse events; the web pages go to a recording
// opener and the information messages to a recording handler.

#include "frmMain.h"

#include "AlertForms.h"
#include "DataFolder.h"
#include "LibraryController.h"
#include "LibraryInterfaces.h"
#include "MainWindowLayout.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "ProgramState.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UpdateCycle.h"
#include "WidgetTestSupport.h"
#include "clsPlugin.h"
#include "frmAbout.h"
#include "frmKestro.h"
#include "modHttp.h"
#include "modKestro.h"
#include "modUtilities.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Only a bound for "did not hang": nothing here depends on how fast the machine is.
constexpr int kHangMs = 60000;

// The tray menu, counting its rebuilds.
struct FakeTrayMenu final : ITrayMenu
{
    // Counts tray menu rebuilds: a normal load rebuilds once, and a load stopped by exiting
    // rebuilds none.
    int iResets = 0;
    void ResetMenu() override { ++iResets; }
};

// Builds a minimal plugin file with one plugin; the vendor is pasted into the XML as it is, and
// callers pass a file's base name such as "shop".
QByteArray pluginXml(const QString& sVendor)
{
    return (QStringLiteral("<kestro><plugin><vendor>") + sVendor +
            QStringLiteral("</vendor><description>Price</description><url address=\"http://127.0.0.1:9/\"/>"
                           "<interval>300</interval></plugin></kestro>"))
        .toUtf8();
}

// Twips per pixel as the program computes it, used for every conversion between stored values and
// screen pixels.
int tpp()
{
    return modKestro::TwipsPerPixel();
}

// Integer division truncates each field: at 15 twips per pixel, 900 twips give 60 pixels and so do
// 907.
QRect toPixels(const QRect& twips)
{
    return {twips.x() / tpp(), twips.y() / tpp(), twips.width() / tpp(), twips.height() / tpp()};
}

// Multiplies each field, so toPixels(toTwips(r)) gives r back, but the other way round only for
// multiples of tpp().
QRect toTwips(const QRect& pixels)
{
    return {pixels.x() * tpp(), pixels.y() * tpp(), pixels.width() * tpp(), pixels.height() * tpp()};
}

// The primary screen's area without task bars and docks; the window must land inside it.
QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Built as "major.minor.revision", the same form the web links add as app_version.
QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(KESTRO_VERSION_MAJOR).arg(KESTRO_VERSION_MINOR).arg(KESTRO_VERSION_REVISION);
}

// The animated popups on screen with that title.
QList<frmKestro*> shownPopups(const QString& sTitle)
{
    // Keeps only the shown popup windows whose title matches, so other popups do not count.
    QList<frmKestro*> popups;
    for (frmKestro* pPopup : TestSupport::ShownWindows<frmKestro>()) {
        if (pPopup->GetTitle() == sTitle)
            popups.append(pPopup);
    }
    return popups;
}

// The statistics popup's title, shown at start-up and from the Help menu.
const QString kWelcome = QStringLiteral("Welcome to Kestro");

} // namespace

// One test object for the whole run; init() and cleanup() give each test function its own folder,
// settings and window.
class tst_frmMain final : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test function.
    void initTestCase();
    // Runs before each test function, once per data row.
    void init();
    // Runs after each test function and data row, even when a check failed.
    void cleanup();

    void menuCaptions();
    void loadShowsTheSettings_data();
    void loadShowsTheSettings();
    void firstStartPlacesTheWindowNearTheRightEdge();
    void savedRectangleComesUpWholeOnScreen_data();
    void savedRectangleComesUpWholeOnScreen();
    void statusAndStyleMenus_data();
    void statusAndStyleMenus();
    void headerMenuByHalf();
    void headerClicksOpenTheirMenus_data();
    void headerClicksOpenTheirMenus();
    void closingHidesAndShowFormBringsItBack();
    void closeEntryAndEscapeHide();
    void withoutNotificationAreaClosingMinimises();
    void closingAtExitStoresTheRectangleAndSettings();
    void settingsHandedInAndFollowed_data();
    void settingsHandedInAndFollowed();
    void maximisedAtExitStoresTheNormalRectangle();
    void maximisedHiddenAndShownDoesNotMove();
    void tinyWindowHidesTheTree();
    void bigWindowShowsTheTreeAboveThePanel();
    void webLinks_data();
    void webLinks();
    void createNewPlugin_data();
    void createNewPlugin();
    void optionsEntryRunsTheCommand();
    void statisticsAtStartUp_data();
    void statisticsAtStartUp();
    void statisticsFromTheMenu();
    void aboutBoxFromTheMenu();
    void loadWhileExitingLoadsNothing();
    void exitDuringAStartUpMessageStopsTheStartUp();

private:
    // Makes the cycle, the library and the window, joined as the program joins them.
    void make(MainWindowCommands commands = {});
    // Makes them and runs the window's start-up, then shows the window.
    void load(MainWindowCommands commands = {});
    // A complete settings store (no value missing) with that status and update style.
    // The settings file, written and read as the program does it.
    QString storeFile() const { return m_home->filePath(QStringLiteral("Kestro.conf")); }
    // Opens a fresh QSettings for each value; its destructor writes it to the file, so the program
    // reads it on its next load.
    void writeStored(const char* pName, int lValue) const;
    // Reads from the file, not from the program's Settings object, so only what was actually
    // written out is seen.
    int readStored(const char* pName) const; // -1 when missing
    // Writes all nine keys, so no default can fill a gap.
    void writeSettings(bool bHere, qint16 iStyle);
    // The rectangle goes in as WindowX, WindowY, WindowW and WindowH, in twips.
    void writeWindowRectangle(const QRect& twips);
    // Puts a plugin file into the active plugins folder so that the load finds one active plugin.
    void writeActivePlugin(const QString& sFile);
    // A missing entry ends the whole run through qFatal, since every later check would use it.
    QAction* action(const char* pName) const;
    QLabel* label(const char* pName) const { return TestSupport::Child<QLabel>(m_main.get(), pName); }
    // The window's rectangle as its settings keep it: where its frame is, and its size inside the
    // frame.
    QRect placed() const { return {m_main->pos(), m_main->size()}; }

    // Removes the folder, with the settings file and data folder in it, when reset.
    std::unique_ptr<QTemporaryDir> m_home;
    // Declared in building order; cleanup() resets them one by one in the reverse order.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<UpdateCycle> m_cycle;
    std::unique_ptr<PluginLibrary> m_library;
    std::unique_ptr<LibraryController> m_controller;
    std::unique_ptr<frmMain> m_main;
    // Held by value and reset in init(), so each test starts at zero rebuilds.
    FakeTrayMenu m_tray;
    // Every information message the program would show, in order, so tests can check the text.
    QStringList m_messages;
    // Every URL the program would open in a browser.
    QList<QUrl> m_opened;
    // The handler in place before init(), put back by cleanup().
    modUtilities::InfoMessageHandler m_previousMessages;
    // The opener in place before init(), put back by cleanup().
    modHttp::UrlOpener m_previousOpener;
};

void tst_frmMain::initTestCase()
{
    AlertForms::Install();
}

void tst_frmMain::init()
{
    // Tests that end the program set this flag, so it is cleared before each test.
    ProgramState::SetExiting(false);
    modKestro::ResetForTesting();
    // A new temporary folder per test, so settings and plugins never carry over.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    DataFolder::SetDataFolder(m_home->filePath(QStringLiteral("data")));
    m_tray = {};
    m_messages.clear();
    m_opened.clear();
    // The setter returns the handler it replaces; messages are recorded here instead of shown.
    m_previousMessages = modUtilities::SetInfoMessageHandler([this](const QString& s) { m_messages.append(s); });
    // Returning true reports the page as opened, so the program has no failure to report.
    m_previousOpener = modHttp::SetUrlOpener([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    });
}

void tst_frmMain::cleanup()
{
    // Popups and menus left open by a test are closed before the window they belong to is
    // destroyed.
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmKestro*>(pWindow) || qobject_cast<QMenu*>(pWindow))
            pWindow->close();
    }
    // The about box lives apart from the main window and can outlive it, as aboutBoxFromTheMenu
    // shows.
    if (QPointer<frmAbout> pAbout = frmAbout::OpenInstance())
        pAbout->close();
    // The cycle and library hold pointers to the window's tree and view; emptying their parts
    // first keeps them from using a window being destroyed.
    if (m_cycle) {
        m_cycle->SetParts({});
        m_library->SetParts({});
    }
    // The window is destroyed first, since it holds references to the controller, library, cycle
    // and settings, which follow in that order.
    m_main.reset();
    m_controller.reset();
    m_library.reset();
    m_cycle.reset();
    m_settings.reset();
    // Runs any deferred deletions (self-deleting popups and dialogs) while the objects they may
    // touch still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    modUtilities::SetInfoMessageHandler(m_previousMessages);
    modHttp::SetUrlOpener(m_previousOpener);
    ProgramState::SetExiting(false);
    // The folder goes last, after everything that could still write into it.
    m_home.reset();
}

// Builds the parts without loading, so a test can set state such as the exiting flag before
// calling Load itself.
void tst_frmMain::make(MainWindowCommands commands)
{
    // Settings read and written as an INI file in the test folder.
    m_settings = std::make_unique<Settings>(Platform::SettingsLocation{storeFile(), QSettings::IniFormat});
    // Each part takes references to those built before it, so the order of these lines is fixed.
    m_cycle = std::make_unique<UpdateCycle>();
    m_library = std::make_unique<PluginLibrary>(*m_cycle);
    m_controller = std::make_unique<LibraryController>(*m_cycle, *m_library);
    m_main = std::make_unique<frmMain>(*m_cycle, *m_library, *m_controller, *m_settings, std::move(commands));
    // The cycle reaches the window's tree and the window itself as its view, and the library
    // through these parts.
    CycleParts parts;
    parts.pTree = &m_main->tvwPlugins();
    parts.pView = m_main.get();
    parts.pLibrary = m_library.get();
    m_cycle->SetParts(parts);
    // The library fills the window's tree and rebuilds the fake tray menu; the middle part is left
    // null.
    m_library->SetParts({&m_main->tvwPlugins(), nullptr, &m_tray});
}

void tst_frmMain::load(MainWindowCommands commands)
{
    // make() runs first; Load reads the settings and library, and ShowForm then brings the window
    // up.
    make(std::move(commands));
    m_main->Load(&m_tray);
    m_main->ShowForm();
    // Waits until the window is really on screen before any geometry or mouse check.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void tst_frmMain::writeStored(const char* pName, int lValue) const
{
    QSettings store(storeFile(), QSettings::IniFormat);
    store.setValue(QLatin1StringView(pName), lValue);
}

int tst_frmMain::readStored(const char* pName) const
{
    const QSettings store(storeFile(), QSettings::IniFormat);
    return store.value(QLatin1StringView(pName), -1).toInt();
}

// Status 1 is Here; ExpandedActive 1 and ExpandedNotActive 0 open only the active branch.
void tst_frmMain::writeSettings(bool bHere, qint16 iStyle)
{
    writeStored("HistoryEnabled", 1);
    writeStored("HistoryStyle", 1);
    writeStored("HistorySize", 5);
    writeStored("KestroStyle", iStyle);
    writeStored("Status", bHere ? 1 : 0);
    writeStored("RememberPreviousValue", 1);
    writeStored("IdleSeconds", 1800);
    writeStored("ExpandedActive", 1);
    writeStored("ExpandedNotActive", 0);
}

// The values are twips, as the program stores them.
void tst_frmMain::writeWindowRectangle(const QRect& twips)
{
    writeStored("WindowX", twips.x());
    writeStored("WindowY", twips.y());
    writeStored("WindowW", twips.width());
    writeStored("WindowH", twips.height());
}

void tst_frmMain::writeActivePlugin(const QString& sFile)
{
    // A fresh test folder has no active folder, so it is made first.
    QVERIFY(QDir().mkpath(PluginLibrary::ActiveFolder()));
    TestSupport::WriteBytes(PluginLibrary::ActiveFolder() + QLatin1Char('/') + sFile,
                            pluginXml(QFileInfo(sFile).baseName()));
}

// Finds a menu entry anywhere in the window by its object name.
QAction* tst_frmMain::action(const char* pName) const
{
    auto* pAction = m_main->findChild<QAction*>(QLatin1StringView(pName));
    if (!pAction)
        qFatal("no action %s", pName);
    return pAction;
}

void tst_frmMain::menuCaptions()
{
    load();
    QCOMPARE(m_main->windowTitle(), QStringLiteral("Kestro"));
    const QList<QPair<const char*, QString>> entries = {
        {"mnuFileImport", QStringLiteral("&Import Plugin")},
        {"mnuFileHome", QStringLiteral("Kestro &Home")},
        {"mnuFileFindMorePlugins", QStringLiteral("&Find More Plugins")},
        {"mnuFileClose", QStringLiteral("&Close")},
        {"mnuToolsOptions", QStringLiteral("&Options...")},
        {"mnuToolsCreateNewPlugin", QStringLiteral("&Create New Plugin")},
        {"mnuHelpTopics", QStringLiteral("&Help Topics")},
        {"mnuHelpStatistics", QStringLiteral("&Statistics")},
        {"mnuHelpComments", QStringLiteral("Send Us Your &Comments!")},
        {"mnuHelpAbout", QStringLiteral("About Kestro")},
        {"mnuHelpHome", QStringLiteral("Kestro &Home")},
    };
    // Each entry's text, mnemonic ampersand included.
    for (const auto& [pName, sText] : entries)
        QCOMPARE(action(pName)->text(), sText);

    // The menu bar holds three menus, in order, with their separators where the table has them.
    QStringList titles;
    for (QAction* pMenu : m_main->menuBar()->actions())
        titles.append(pMenu->text());
    QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Tools"), QStringLiteral("&Help")}));
    // Lists a menu's entries by object name, with "-" for each separator; the Tools menu gives
    // "mnuToolsOptions - mnuToolsCreateNewPlugin".
    const auto layout = [this](const char* pMenu) {
        QStringList names;
        for (QAction* pEntry : TestSupport::Child<QMenu>(m_main.get(), pMenu)->actions())
            names.append(pEntry->isSeparator() ? QStringLiteral("-") : pEntry->objectName());
        return names.join(QLatin1Char(' '));
    };
    QCOMPARE(layout("mnuFile"), QStringLiteral("mnuFileImport - mnuFileHome mnuFileFindMorePlugins - mnuFileClose"));
    QCOMPARE(layout("mnuTools"), QStringLiteral("mnuToolsOptions - mnuToolsCreateNewPlugin"));
    QCOMPARE(layout("mnuHelp"), QStringLiteral("mnuHelpTopics - mnuHelpStatistics mnuHelpComments - mnuHelpAbout "
                                               "mnuHelpHome"));

    // The status and style menus are pop-up menus only.
    QCOMPARE(m_main->mnuStatus()->title(), QStringLiteral("&Status"));
    QCOMPARE(m_main->mnuUpdates()->title(), QStringLiteral("&Updates"));
    // Their menu actions are absent from the menu bar, so they only open from the header.
    QVERIFY(!m_main->menuBar()->actions().contains(m_main->mnuStatus()->menuAction()));
    QVERIFY(!m_main->menuBar()->actions().contains(m_main->mnuUpdates()->menuAction()));
    QCOMPARE(layout("mnuStatus"), QStringLiteral("mnuStatusHere mnuStatusAway"));
    QCOMPARE(layout("mnuUpdates"), QStringLiteral("mnuUpdatesAnimated mnuUpdatesSticky mnuUpdatesMixed"));

    // The shortcut panel's three links.
    QCOMPARE(TestSupport::Child<QPushButton>(m_main.get(), "lblRunAllPlugins")->text(),
             QStringLiteral("Run all plugins now"));
    QCOMPARE(TestSupport::Child<QPushButton>(m_main.get(), "lblFindMorePlugins")->text(),
             QStringLiteral("Find more plugins"));
    QCOMPARE(TestSupport::Child<QPushButton>(m_main.get(), "lblCreatePlugin")->text(),
             QStringLiteral("Create or modify a plugin"));
}

// iStyle 0 is Animated, 1 Sticky and 2 Mixed, the order of the style menu.
void tst_frmMain::loadShowsTheSettings_data()
{
    QTest::addColumn<bool>("bWriteSettings");
    QTest::addColumn<bool>("bHere");
    QTest::addColumn<qint16>("iStyle");
    QTest::addColumn<QString>("sStyle");
    // A fresh settings file takes the defaults: Here, Mixed.
    QTest::newRow("fresh settings") << false << true << qint16(2) << QStringLiteral("Mixed");
    QTest::newRow("Away, Animated") << true << false << qint16(0) << QStringLiteral("Animated");
    QTest::newRow("Here, Sticky") << true << true << qint16(1) << QStringLiteral("Sticky");
}

void tst_frmMain::loadShowsTheSettings()
{
    QFETCH(bool, bWriteSettings);
    QFETCH(bool, bHere);
    QFETCH(qint16, iStyle);
    QFETCH(QString, sStyle);
    // Only these rows write a settings file before loading.
    if (bWriteSettings)
        writeSettings(bHere, iStyle);
    // Each row has one active plugin, so the tree and the tray rebuild can be checked.
    writeActivePlugin(QStringLiteral("shop.kst"));
    load();

    QCOMPARE(m_cycle->GetMyStatus(), bHere);
    QCOMPARE(m_cycle->GetMyUpdateStyle(), iStyle);
    QCOMPARE(label("lblOutMyStatus")->text(), bHere ? QStringLiteral("Here") : QStringLiteral("Away"));
    QCOMPARE(label("lblOutMyStatusDescription")->text(),
             bHere ? QStringLiteral("(Regular alerts)") : QStringLiteral("(Alerts suspended)"));
    QCOMPARE(label("lblOutMyUpdates")->text(), sStyle);
    QCOMPARE(label("statBarPanel")->text(), bHere ? QStringLiteral("Ready") : QStringLiteral("Disabled"));
    // The library is loaded into the tree, and the tray menu rebuilt once after it.
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);
    // Top-level item 0 is the active branch, holding the one plugin.
    QCOMPARE(m_main->tvwPlugins().topLevelItem(0)->childCount(), 1);
    // The tray menu is rebuilt once, after the library has loaded.
    QCOMPARE(m_tray.iResets, 1);
    // The branches as stored: the written file expands only the active one.
    QCOMPARE(m_main->tvwPlugins().topLevelItem(1)->isExpanded(), !bWriteSettings);
    QVERIFY(m_main->tvwPlugins().topLevelItem(0)->isExpanded());
}

void tst_frmMain::firstStartPlacesTheWindowNearTheRightEdge()
{
    load();
    const QRect area = workArea();
    // 900 twips from the top, 450 from the right edge, at the design size. The minimum size wins
    // where the design width is narrower (4455 twips are 297 pixels at 96 dpi), as the window
    // cannot be made narrower than it; the left stays where the design size puts it.
    const QRect expected = toPixels(MainWindowLayout::PlaceWindow({}, toTwips(area)));
    QCOMPARE(m_main->pos(), expected.topLeft());
    // 900 twips at 15 twips per pixel are 60 pixels below the top of the work area.
    QCOMPARE(m_main->y(), area.y() + 900 / tpp());
    // Worked: a 1920-pixel work area at 15 twips per pixel is 28800 twips; 28800 - 4455 - 450 =
    // 23895, which is 1593 pixels from the left.
    QCOMPARE(m_main->x(), area.x() + (area.width() * tpp() - 4455 - 450) / tpp());
    // The design size, unless the minimum size is larger in either direction.
    QCOMPARE(m_main->size(), QSize(4455 / tpp(), 5610 / tpp()).expandedTo(m_main->minimumSize()));
    QVERIFY(area.contains(m_main->frameGeometry()));
}

// Each rectangle is in pixels of the work area and is written in twips; the rows cover a rectangle
// inside, ones partly or wholly off screen, one too large, negative ones and one far from any
// screen.
void tst_frmMain::savedRectangleComesUpWholeOnScreen_data()
{
    // In pixels of the primary screen's work area; written to the settings in twips.
    QTest::addColumn<QRect>("saved");
    const QRect area = workArea();
    QTest::newRow("inside") << QRect(area.x() + 20, area.y() + 30, 400, 350);
    QTest::newRow("off screen right and below") << QRect(area.right() + 500, area.bottom() + 400, 400, 350);
    QTest::newRow("partly off right") << QRect(area.right() - 100, area.y() + 30, 400, 350);
    QTest::newRow("too large") << QRect(area.x() + 10, area.y() + 10, area.width() + 600, area.height() + 400);
    QTest::newRow("negative") << QRect(-900, -700, 400, 350);
    // A left edge at minus the width puts the whole window just off the left side.
    QTest::newRow("parked at minus its width") << QRect(-400, area.y() + 30, 400, 350);
    QTest::newRow("far off on no screen") << QRect(-20000, 30000, 400, 350);
}

void tst_frmMain::savedRectangleComesUpWholeOnScreen()
{
    QFETCH(QRect, saved);
    writeSettings(true, 2);
    writeWindowRectangle(toTwips(saved));
    load();
    const QRect area = workArea();
    // The whole window, frame included, comes up on the work area, no larger than it was.
    QTRY_VERIFY_WITH_TIMEOUT(area.contains(m_main->frameGeometry()), 60000);
    // The window may shrink to fit but never grows past what was stored.
    QVERIFY(placed().width() <= saved.width() && placed().height() <= saved.height());
    const QRect inner = m_main->geometry();
    const QRect outer = m_main->frameGeometry();
    // The frame's width on each side, from the gap between the frame and the client geometry.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // Only when the stored rectangle with its frame already fits on the work area must it come
    // back unchanged; otherwise it is moved or shrunk.
    if (area.contains(saved.marginsAdded(frame)))
        QCOMPARE(placed(), saved);
}

void tst_frmMain::statusAndStyleMenus_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("bHere");
    QTest::addColumn<qint16>("iStyle");
    QTest::addColumn<QString>("sLabel");
    // Loaded as Here and Mixed (the defaults).
    QTest::newRow("Away") << QByteArray("mnuStatusAway") << false << qint16(2) << QStringLiteral("Away");
    QTest::newRow("Here") << QByteArray("mnuStatusHere") << true << qint16(2) << QStringLiteral("Here");
    QTest::newRow("Animated") << QByteArray("mnuUpdatesAnimated") << true << qint16(0) << QStringLiteral("Animated");
    QTest::newRow("Sticky") << QByteArray("mnuUpdatesSticky") << true << qint16(1) << QStringLiteral("Sticky");
    QTest::newRow("Mixed") << QByteArray("mnuUpdatesMixed") << true << qint16(2) << QStringLiteral("Mixed");
}

void tst_frmMain::statusAndStyleMenus()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, bHere);
    QFETCH(qint16, iStyle);
    QFETCH(QString, sLabel);
    load();
    // Start from the other state, so that each entry has something to change.
    if (entry == "mnuStatusHere")
        m_cycle->SetMyStatus(false);
    if (entry == "mnuUpdatesMixed")
        m_cycle->SetMyUpdateStyle(0);

    const bool bStatus = entry.startsWith("mnuStatus");
    QMenu* pMenu = bStatus ? m_main->mnuStatus() : m_main->mnuUpdates();
    // A left click on the value label opens its menu, as the header does.
    QTest::mouseClick(label(bStatus ? "lblOutMyStatus" : "lblOutMyUpdates"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(pMenu->isVisible(), kHangMs);
    TestSupport::Choose(pMenu, entry.constData());
    QTRY_VERIFY_WITH_TIMEOUT(!pMenu->isVisible(), kHangMs);

    QCOMPARE(m_cycle->GetMyStatus(), bHere);
    QCOMPARE(m_cycle->GetMyUpdateStyle(), iStyle);
    QCOMPARE(label(bStatus ? "lblOutMyStatus" : "lblOutMyUpdates")->text(), sLabel);
    // The style is the settings' at once (the options dialog shows it).
    QCOMPARE(m_settings->Value(Setting::KestroStyle), iStyle);
    // One check mark in each menu, on the entry in effect.
    QVERIFY(action("mnuStatusHere")->isChecked() == bHere);
    QVERIFY(action("mnuStatusAway")->isChecked() == !bHere);
    // The array index is the style value: 0 Animated, 1 Sticky, 2 Mixed.
    const char* styles[] = {"mnuUpdatesAnimated", "mnuUpdatesSticky", "mnuUpdatesMixed"};
    for (qint16 i = 0; i < 3; ++i)
        QCOMPARE(action(styles[i])->isChecked(), i == iStyle);
}

// The header is split by height: rows from 0 up to half the height open the status menu and the
// rest open the style menu; with a 40-pixel header, rows 0 to 20 give status and 21 to 39 give
// style.
void tst_frmMain::headerMenuByHalf()
{
    load();
    auto* pHeader = TestSupport::Child<QWidget>(m_main.get(), "picHeader");
    const int iHeight = pHeader->height();
    QVERIFY(iHeight > 4);
    QCOMPARE(m_main->HeaderMenuAt(QPoint(5, 0)), m_main->mnuStatus());
    QCOMPARE(m_main->HeaderMenuAt(QPoint(5, iHeight / 2)), m_main->mnuStatus());
    QCOMPARE(m_main->HeaderMenuAt(QPoint(5, iHeight / 2 + 1)), m_main->mnuUpdates());
    QCOMPARE(m_main->HeaderMenuAt(QPoint(5, iHeight - 1)), m_main->mnuUpdates());
}

void tst_frmMain::headerClicksOpenTheirMenus_data()
{
    QTest::addColumn<QByteArray>("control");
    // "top" and "bottom" are 3 pixels inside the header's right, top and bottom edges, where no
    // child control lies.
    QTest::addColumn<QByteArray>("position"); // "" the centre; "top" or "bottom" of the header's right margin
    QTest::addColumn<bool>("bStatusMenu");
    QTest::newRow("My Status:") << QByteArray("lblMyStatus") << QByteArray() << true;
    QTest::newRow("status value") << QByteArray("lblOutMyStatus") << QByteArray() << true;
    QTest::newRow("status description") << QByteArray("lblOutMyStatusDescription") << QByteArray() << true;
    QTest::newRow("status arrow") << QByteArray("imgMyStatus") << QByteArray() << true;
    QTest::newRow("My Alerts:") << QByteArray("lblMyUpdates") << QByteArray() << false;
    QTest::newRow("style value") << QByteArray("lblOutMyUpdates") << QByteArray() << false;
    QTest::newRow("style arrow") << QByteArray("imgMyUpdates") << QByteArray() << false;
    QTest::newRow("header, upper half") << QByteArray("picHeader") << QByteArray("top") << true;
    QTest::newRow("header, lower half") << QByteArray("picHeader") << QByteArray("bottom") << false;
}

void tst_frmMain::headerClicksOpenTheirMenus()
{
    QFETCH(QByteArray, control);
    QFETCH(QByteArray, position);
    QFETCH(bool, bStatusMenu);
    load();
    auto* pControl = TestSupport::Child<QWidget>(m_main.get(), control.constData());
    QPoint pos = pControl->rect().center();
    if (!position.isEmpty())
        pos = QPoint(pControl->width() - 3, position == "top" ? 3 : pControl->height() - 3);
    // The point must hit the control itself, not a child, so that the event goes to the control
    // under test.
    QCOMPARE(pControl->childAt(pos), nullptr);
    QMenu* pExpected = bStatusMenu ? m_main->mnuStatus() : m_main->mnuUpdates();
    QMenu* pOther = bStatusMenu ? m_main->mnuUpdates() : m_main->mnuStatus();

    // A right click, or a press without its release, opens nothing.
    QTest::mouseClick(pControl, Qt::RightButton, {}, pos);
    QTest::mousePress(pControl, Qt::LeftButton, {}, pos);
    QVERIFY(!pExpected->isVisible() && !pOther->isVisible());

    // The left button's release opens the menu, just below the value it sets.
    QTest::mouseRelease(pControl, Qt::LeftButton, {}, pos);
    QTRY_VERIFY_WITH_TIMEOUT(pExpected->isVisible(), kHangMs);
    QVERIFY(!pOther->isVisible());
    // Each menu opens at the position the window computes for it.
    QCOMPARE(pExpected->pos(), bStatusMenu ? m_main->StatusMenuPosition() : m_main->UpdatesMenuPosition());
    pExpected->close();
    QTRY_VERIFY_WITH_TIMEOUT(!pExpected->isVisible(), kHangMs);
}

void tst_frmMain::closingHidesAndShowFormBringsItBack()
{
    load();
    m_main->move(workArea().topLeft() + QPoint(40, 50));
    QTRY_COMPARE_WITH_TIMEOUT(m_main->pos(), workArea().topLeft() + QPoint(40, 50), kHangMs);
    const QRect before = m_main->geometry();
    QPointer<frmMain> pMain = m_main.get();

    // Without exiting, close() is refused: the window stays alive and only hides.
    QVERIFY(!m_main->close());
    QVERIFY(pMain);
    QVERIFY(!m_main->isVisible());
    // Nothing was stored: the window only went out of sight.
    QCOMPARE(readStored("WindowW"), 0);

    m_main->ShowForm();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QCOMPARE(m_main->geometry(), before);

    // Twice over, the same.
    m_main->HideForm();
    QVERIFY(!m_main->isVisible());
    m_main->ShowForm();
    QVERIFY(m_main->isVisible());
    QCOMPARE(m_main->geometry(), before);
}

void tst_frmMain::closeEntryAndEscapeHide()
{
    load();
    QPointer<frmMain> pMain = m_main.get();
    // File > Close hides the window without destroying it.
    action("mnuFileClose")->trigger();
    QVERIFY(pMain && !m_main->isVisible());

    m_main->ShowForm();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QTest::keyClick(m_main.get(), Qt::Key_Escape);
    QVERIFY(pMain && !m_main->isVisible());

    // The cancel button that answers Esc lies outside the window's visible area.
    auto* pCancel = TestSupport::Child<QPushButton>(m_main.get(), "cmdCancel");
    QCOMPARE(pCancel->text(), QStringLiteral("&Cancel"));
    // The cancel button's right and bottom edges are both negative, so it lies wholly above and
    // left of the window, yet Esc still presses it.
    QVERIFY(pCancel->geometry().right() < 0 && pCancel->geometry().bottom() < 0);
}

void tst_frmMain::withoutNotificationAreaClosingMinimises()
{
    load();
    // This stands for a system with no notification area: closing minimises the window instead of
    // hiding it.
    m_main->bMinimiseOnClose = true;
    const QRect before = placed();
    QVERIFY(!m_main->close());
    QTRY_VERIFY_WITH_TIMEOUT(m_main->isMinimized(), kHangMs);

    m_main->ShowForm();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isMinimized(), kHangMs);
    QVERIFY(m_main->isVisible());
    // Restored from minimised, the window has its old place and size.
    QCOMPARE(placed(), before);
}

void tst_frmMain::closingAtExitStoresTheRectangleAndSettings()
{
    writeActivePlugin(QStringLiteral("shop.kst"));
    load();
    const QPoint topLeft = workArea().topLeft() + QPoint(30, 20);
    m_main->move(topLeft);
    m_main->resize(420, 380);
    // Move and resize take effect later, so the test waits for both.
    QTRY_COMPARE_WITH_TIMEOUT(placed(), QRect(topLeft, QSize(420, 380)), kHangMs);
    m_cycle->SetMyStatus(false);
    m_cycle->SetMyUpdateStyle(1);
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);
    // The shared pointer keeps the plugin alive to check its flag after the window closes.
    const std::shared_ptr<clsPlugin> plugin = m_cycle->ActivePlugins().Plugins().front();
    QVERIFY(!plugin->bExiting);

    // With bExiting set, close() is accepted and saves the state.
    m_main->bExiting = true;
    QVERIFY(m_main->close());
    QVERIFY(!m_main->isVisible());
    // Stored values are the pixel values times tpp().
    QCOMPARE(readStored("WindowX"), topLeft.x() * tpp());
    QCOMPARE(readStored("WindowY"), topLeft.y() * tpp());
    QCOMPARE(readStored("WindowW"), 420 * tpp());
    QCOMPARE(readStored("WindowH"), 380 * tpp());
    // Status 0 is the Away set above; style 1 is Sticky.
    QCOMPARE(readStored("Status"), 0);
    QCOMPARE(readStored("KestroStyle"), 1);
    // Closing at exit marks the active plugins as exiting.
    QVERIFY(plugin->bExiting);
}

// The window keeps the status and the branches and hands them to every save (the options dialog's
// too); while the idle monitor holds the user Away the stored status stays as the user left it. A
// style set in the settings from elsewhere reaches the cycle.
void tst_frmMain::settingsHandedInAndFollowed_data()
{
    QTest::addColumn<bool>("bAwayByIdle");
    QTest::newRow("away by the user") << false;
    QTest::newRow("away by the idle monitor") << true;
}

void tst_frmMain::settingsHandedInAndFollowed()
{
    QFETCH(bool, bAwayByIdle);
    load();
    // A style set in the settings reaches the cycle and the window's label at once.
    m_settings->SetValue(Setting::KestroStyle, 1);
    QCOMPARE(m_cycle->GetMyUpdateStyle(), qint16(1));
    QCOMPARE(label("lblOutMyUpdates")->text(), QStringLiteral("Sticky"));

    m_cycle->SetMyStatus(false);
    // The idle monitor's Away must not be saved, while the user's Away is.
    m_cycle->bSetAsAwayByIdleMonitor = bAwayByIdle;
    // Item 1 is the inactive branch; closing it must reach the stored ExpandedNotActive.
    m_main->tvwPlugins().topLevelItem(1)->setExpanded(false);
    m_settings->Save();
    // Away by the idle monitor saves Here (1); Away by the user saves 0.
    QCOMPARE(readStored("Status"), bAwayByIdle ? 1 : 0);
    QCOMPARE(readStored("ExpandedActive"), 1);
    QCOMPARE(readStored("ExpandedNotActive"), 0);
    QCOMPARE(readStored("KestroStyle"), 1);
}

void tst_frmMain::maximisedAtExitStoresTheNormalRectangle()
{
    writeSettings(true, 2);
    const QRect saved(workArea().topLeft() + QPoint(30, 20), QSize(420, 380));
    writeWindowRectangle(toTwips(saved));
    load();
    QCOMPARE(placed(), saved);
    m_main->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(m_main->isMaximized(), kHangMs);
    // Maximising resizes later, so the test waits until the size differs.
    QTRY_VERIFY_WITH_TIMEOUT(m_main->size() != saved.size(), kHangMs);

    m_main->bExiting = true;
    QVERIFY(m_main->close());
    // The rectangle the window comes back to, not the maximised one.
    QCOMPARE(readStored("WindowX"), saved.x() * tpp());
    QCOMPARE(readStored("WindowY"), saved.y() * tpp());
    QCOMPARE(readStored("WindowW"), saved.width() * tpp());
    QCOMPARE(readStored("WindowH"), saved.height() * tpp());
}

void tst_frmMain::maximisedHiddenAndShownDoesNotMove()
{
    load();
    m_main->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(m_main->isMaximized(), kHangMs);
    // Maximised, the frame fills the whole work area.
    QTRY_COMPARE_WITH_TIMEOUT(m_main->frameGeometry(), workArea(), kHangMs);
    const QRect maximised = m_main->geometry();

    // Hiding and showing keep the window maximised and where it was.
    QVERIFY(!m_main->close());
    QVERIFY(!m_main->isVisible());
    m_main->ShowForm();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QVERIFY(m_main->isMaximized());
    QCOMPARE(m_main->geometry(), maximised);
}

void tst_frmMain::tinyWindowHidesTheTree()
{
    load();
    // The minimum size stops a resize to 1 by 1 pixels.
    m_main->resize(1, 1); // the minimum size applies
    QTRY_COMPARE_WITH_TIMEOUT(m_main->size(),
                              QSize(MainWindowLayout::kMinWidthPixels, MainWindowLayout::kMinHeightPixels), kHangMs);
    // The central widget's height is the top of the status bar.
    const int iStatusBarTop = m_main->centralWidget()->height();
    const MainWindowLayout::Arrangement arrangement =
        MainWindowLayout::Arrange(m_main->frameGeometry().width() * tpp(), iStatusBarTop * tpp(), 4455);
    // At the minimum size there is no room for the tree between the header and the panel.
    QVERIFY(!arrangement.bTreeVisible);
    QVERIFY(m_main->tvwPlugins().isHidden());
    auto* pPanel = TestSupport::Child<QWidget>(m_main.get(), "picControls");
    // With the tree hidden, the panel moves up to where the tree's top would be.
    QCOMPARE(pPanel->y(), MainWindowLayout::kTreeTopTwips / tpp());

    // Made big again, the tree comes back.
    m_main->resize(420, 500);
    QTRY_VERIFY_WITH_TIMEOUT(m_main->tvwPlugins().isVisible(), kHangMs);
}

void tst_frmMain::bigWindowShowsTheTreeAboveThePanel()
{
    load();
    // Kept inside the work area so that the window system does not shrink it.
    const QSize size(qMin(600, workArea().width()), qMin(560, workArea().height()));
    m_main->resize(size);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->size(), size, kHangMs);
    QWidget* pCentral = m_main->centralWidget();
    auto* pPanel = TestSupport::Child<QWidget>(m_main.get(), "picControls");
    PluginTree& tree = m_main->tvwPlugins();
    QVERIFY(tree.isVisible());

    // The tree from its top down to the panel, the panel on the status bar.
    const MainWindowLayout::Arrangement arrangement =
        MainWindowLayout::Arrange(m_main->frameGeometry().width() * tpp(), pCentral->height() * tpp(), 4455);
    QVERIFY(arrangement.bTreeVisible);
    // The tree stands at its fixed left and top, with the size Arrange gives, converted to pixels.
    QCOMPARE(tree.geometry(), QRect(MainWindowLayout::kTreeLeftTwips / tpp(), MainWindowLayout::kTreeTopTwips / tpp(),
                                    arrangement.lTreeWidth / tpp(), arrangement.lTreeHeight / tpp()));
    QCOMPARE(pPanel->y(), arrangement.lPanelTop / tpp());
    QVERIFY(pPanel->y() >= tree.geometry().bottom());
    // Within 1 pixel of the status bar's top either way, leaving room for twips rounding.
    QVERIFY(pPanel->y() + pPanel->height() <= pCentral->height() + 1);
    QVERIFY(pPanel->y() + pPanel->height() >= pCentral->height() - 1);
    // The panel never ends inside the window.
    QVERIFY(pPanel->width() >= m_main->frameGeometry().width());

    // A window wider than the panel doubles it; a narrower one keeps it.
    const int iPanelWidth = pPanel->width();
    // 20 pixels wider than the panel, but 10 pixels short of the work area's width at most; when
    // the screen leaves no room, that part is skipped.
    const int iWider = qMin(iPanelWidth + 20, workArea().width() - 10);
    if (iWider > iPanelWidth) {
        m_main->resize(iWider, size.height());
        QTRY_COMPARE_WITH_TIMEOUT(m_main->width(), iWider, kHangMs);
        // Once the window is wider than the panel, the panel becomes twice the frame's width.
        QCOMPARE(pPanel->width(), 2 * m_main->frameGeometry().width());
    }
    const int iWide = pPanel->width();
    // Made narrower, the window keeps the panel at the width it already has.
    m_main->resize(420, size.height());
    QTRY_COMPARE_WITH_TIMEOUT(m_main->width(), 420, kHangMs);
    QCOMPARE(pPanel->width(), iWide);
}

void tst_frmMain::webLinks_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QString>("sPath");
    QTest::newRow("File > Home") << QByteArray("mnuFileHome") << QStringLiteral("/");
    QTest::newRow("File > Find More Plugins") << QByteArray("mnuFileFindMorePlugins") << QStringLiteral("/plugins/");
    QTest::newRow("Help > Help Topics") << QByteArray("mnuHelpTopics") << QStringLiteral("/help/");
    QTest::newRow("Help > Send Us Your Comments!")
        << QByteArray("mnuHelpComments") << QStringLiteral("/contact/feedback/");
    QTest::newRow("Help > Home") << QByteArray("mnuHelpHome") << QStringLiteral("/");
    QTest::newRow("shortcut Find more plugins") << QByteArray("lblFindMorePlugins") << QStringLiteral("/plugins/");
}

void tst_frmMain::webLinks()
{
    QFETCH(QByteArray, control);
    QFETCH(QString, sPath);
    load();
    // Names starting with "lbl" are the panel's buttons, clicked with the mouse; the others are
    // menu entries, triggered.
    if (control.startsWith("lbl"))
        QTest::mouseClick(TestSupport::Child<QPushButton>(m_main.get(), control.constData()), Qt::LeftButton);
    else
        action(control.constData())->trigger();
    // Exactly one URL: the web site, the page's path and the program version as app_version.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QLatin1StringView(KESTRO_WEBSITE) + sPath + QStringLiteral("?app_version=") +
                                        versionText())});
    QCOMPARE(m_opened[0].scheme(), QStringLiteral("https"));
    // Opening succeeded, so no message was shown.
    QVERIFY(m_messages.isEmpty());
}

void tst_frmMain::createNewPlugin_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<bool>("bWizard");
    QTest::newRow("menu, no wizard") << QByteArray("mnuToolsCreateNewPlugin") << false;
    QTest::newRow("shortcut, no wizard") << QByteArray("lblCreatePlugin") << false;
    QTest::newRow("menu, wizard") << QByteArray("mnuToolsCreateNewPlugin") << true;
    QTest::newRow("shortcut, wizard") << QByteArray("lblCreatePlugin") << true;
}

void tst_frmMain::createNewPlugin()
{
    QFETCH(QByteArray, control);
    QFETCH(bool, bWizard);
    int iWizard = 0;
    MainWindowCommands commands;
    // With a wizard command the entry runs it; without one the program shows a message instead.
    if (bWizard)
        commands.CreateNewPlugin = [&iWizard] { ++iWizard; };
    load(commands);
    if (control.startsWith("lbl"))
        QTest::mouseClick(TestSupport::Child<QPushButton>(m_main.get(), control.constData()), Qt::LeftButton);
    else
        action(control.constData())->trigger();
    QCOMPARE(iWizard, bWizard ? 1 : 0);
    if (bWizard) {
        QVERIFY(m_messages.isEmpty());
    } else {
        // One message, and its text holds "coming".
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("coming")), qPrintable(m_messages[0]));
    }
    // Neither path opens a web page.
    QVERIFY(m_opened.isEmpty());
}

void tst_frmMain::optionsEntryRunsTheCommand()
{
    int iOptions = 0;
    // The first command is for Options, the second, left empty, for Create New Plugin.
    load(MainWindowCommands{[&iOptions] { ++iOptions; }, {}});
    action("mnuToolsOptions")->trigger();
    QCOMPARE(iOptions, 1);
    action("mnuToolsOptions")->trigger();
    QCOMPARE(iOptions, 2);

    // Without an options command the entry does nothing.
    cleanup();
    init();
    load();
    action("mnuToolsOptions")->trigger();
    // With no options command the entry neither runs anything nor shows a message.
    QVERIFY(m_messages.isEmpty());
}

// The popup needs at least two alerts shown so far and an active plugin: 0 or 1 alert, or 2 with
// no plugin, show nothing.
void tst_frmMain::statisticsAtStartUp_data()
{
    QTest::addColumn<int>("lAlertsDisplayed");
    QTest::addColumn<bool>("bActivePlugin");
    QTest::addColumn<bool>("bShown");
    QTest::newRow("no alert yet") << 0 << true << false;
    QTest::newRow("one alert") << 1 << true << false;
    QTest::newRow("two alerts, no active plugin") << 2 << false << false;
    QTest::newRow("two alerts, a plugin active") << 2 << true << true;
}

void tst_frmMain::statisticsAtStartUp()
{
    QFETCH(int, lAlertsDisplayed);
    QFETCH(bool, bActivePlugin);
    QFETCH(bool, bShown);
    writeSettings(true, 2);
    // The number of alerts already shown, as saved by an earlier run.
    writeStored("AlertsDisplayed", lAlertsDisplayed);
    if (bActivePlugin)
        writeActivePlugin(QStringLiteral("shop.kst"));
    load();
    // Lets a queued popup come up before the test counts the popups.
    QCoreApplication::processEvents();
    const QList<frmKestro*> popups = shownPopups(kWelcome);
    QCOMPARE(popups.size(), bShown ? 1 : 0);
    if (bShown) {
        QVERIFY(popups[0]->isWindow());
        const QList<PopupItem>& rows = popups[0]->Items();
        // Two rows: the number of active plugins and the number of alerts shown so far.
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].sLabel.startsWith(QStringLiteral("Active plugins")));
        QCOMPARE(rows[0].sValue, QStringLiteral("1"));
        QVERIFY(rows[1].sLabel.startsWith(QStringLiteral("Alerts displayed so far")));
        QCOMPARE(rows[1].sValue, QString::number(lAlertsDisplayed));
    }
    // The popup is no alert: the count stays.
    QCOMPARE(m_settings->AlertsDisplayed(), lAlertsDisplayed);
}

void tst_frmMain::statisticsFromTheMenu()
{
    load();
    QVERIFY(shownPopups(kWelcome).isEmpty());
    action("mnuHelpStatistics")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shownPopups(kWelcome).size(), 1, kHangMs);
    // value(0) gives a default item instead of failing if the popup has no rows; with no plugin
    // loaded the first row shows 0.
    QCOMPARE(shownPopups(kWelcome)[0]->Items().value(0).sValue, QStringLiteral("0"));
    QCOMPARE(m_settings->AlertsDisplayed(), 0);
}

void tst_frmMain::aboutBoxFromTheMenu()
{
    load();
    QVERIFY(!frmAbout::OpenInstance());
    action("mnuHelpAbout")->trigger();
    QPointer<frmAbout> pAbout = frmAbout::OpenInstance();
    QVERIFY(pAbout);
    QVERIFY(pAbout->isVisible());
    QVERIFY(!pAbout->isModal());
    QCOMPARE(pAbout->windowTitle(), QStringLiteral("About Kestro"));
    // Chosen again, the same box comes to the front.
    action("mnuHelpAbout")->trigger();
    QCOMPARE(frmAbout::OpenInstance(), pAbout.data());

    // Its link goes to the home page.
    QTest::mouseClick(TestSupport::Child<QLabel>(pAbout, "lblLink"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, kHangMs);
    QCOMPARE(m_opened[0].path(), QStringLiteral("/"));

    // The window gone, the link does nothing.
    m_opened.clear();
    // The parts are emptied before the window is destroyed, as in cleanup().
    m_cycle->SetParts({});
    m_library->SetParts({});
    m_main.reset();
    QVERIFY(pAbout);
    // The box outlives the window, and its link then opens nothing.
    QTest::mouseClick(TestSupport::Child<QLabel>(pAbout, "lblLink"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(m_opened.isEmpty());
}

void tst_frmMain::loadWhileExitingLoadsNothing()
{
    writeSettings(false, 1);
    // The rectangle is in twips; the file is compared byte for byte later.
    writeWindowRectangle(QRect(1500, 1500, 6000, 6000));
    writeActivePlugin(QStringLiteral("shop.kst"));
    const QString sStore = m_home->filePath(QStringLiteral("Kestro.conf"));
    const QByteArray storedBefore = TestSupport::ReadBytes(sStore);
    QVERIFY(!storedBefore.isEmpty());

    // The exiting flag is set before the window is built, so Load sees the program already ending.
    ProgramState::SetExiting(true);
    make();
    QPointer<frmMain> pMain = m_main.get();
    // Load returns with the window alive but hidden and marked exiting, with no plugins, an empty
    // tree and no tray rebuild.
    m_main->Load(&m_tray);
    QVERIFY(pMain);
    QVERIFY(!m_main->isVisible());
    QVERIFY(m_main->bExiting);
    QCOMPARE(m_cycle->ActivePlugins().Count(), 0);
    QCOMPARE(m_main->tvwPlugins().topLevelItemCount(), 0);
    QCOMPARE(m_tray.iResets, 0);
    // The settings were neither read into the window nor written over.
    QCOMPARE(TestSupport::ReadBytes(sStore), storedBefore);
    // ShowForm does not bring back a window of a program that is ending.
    m_main->ShowForm();
    QVERIFY(!m_main->isVisible());
}

void tst_frmMain::exitDuringAStartUpMessageStopsTheStartUp()
{
    writeSettings(false, 1);
    writeWindowRectangle(QRect(1500, 1500, 6000, 6000));
    writeStored("AlertsDisplayed", 5);
    const QString sStore = m_home->filePath(QStringLiteral("Kestro.conf"));
    const QByteArray storedBefore = TestSupport::ReadBytes(sStore);
    // A file where the plugins folder belongs: the start-up names it and waits for the user, who
    // ends the program from the tray meanwhile.
    QVERIFY(QDir().mkpath(DataFolder::GetDataFolder()));
    // A file put where the plugins folder belongs makes creating that folder fail, so the start-up
    // shows a message.
    TestSupport::WriteBytes(PluginLibrary::PluginsFolder(), QByteArray("not a folder"));
    // The message handler stands for the user ending the program from the tray while the message
    // is up: it sets both exiting flags and closes the window.
    modUtilities::SetInfoMessageHandler([this](const QString& sMessage) {
        m_messages.append(sMessage);
        ProgramState::SetExiting(true);
        m_main->bExiting = true;
        m_main->close();
    });
    make();
    m_main->Load(&m_tray);

    // Exactly one message, naming the folder that could not be made.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].startsWith(QStringLiteral("Unable to create folder:")), qPrintable(m_messages[0]));
    QVERIFY(!m_main->isVisible());
    QCOMPARE(m_tray.iResets, 0);
    // Neither read (the stored status is Away) nor written over, and no statistics popup.
    QVERIFY(m_cycle->GetMyStatus());
    QCOMPARE(TestSupport::ReadBytes(sStore), storedBefore);
    // Lets queued events run, so a statistics popup would have appeared by now if the start-up had
    // gone on.
    QCoreApplication::processEvents();
    QVERIFY(shownPopups(kWelcome).isEmpty());
}

QTEST_MAIN(tst_frmMain)
#include "tst_frmMain.moc"
