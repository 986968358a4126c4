// The plugin tree: a real tree widget (offscreen) with real plugins loaded from files in a temporary
// folder, the real update cycle and library behind it, pages served on 127.0.0.1. The mouse is driven
// with real events on the tree's viewport; menus are found on screen and driven by their entries'
// object names.

#include "LibraryController.h"
#include "PluginTree.h"

#include "AlertForms.h"
#include "DataFolder.h"
#include "LocalHttpServer.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "UpdateCycle.h"
#include "WidgetTestSupport.h"
#include "clsPlugin.h"
#include "frmKestro.h"
#include "frmStickyKestro.h"
#include "modKestro.h"
#include "modUtilities.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A fixed clock handed to PluginHost in initTestCase, so every time a plugin reads is the same in
// every run.
const QDateTime kNow(QDate(2026, 5, 4), QTime(10, 20, 30));
// Expected foreground of the two branch headings.
const QColor kNavy(0x00, 0x00, 0x80);
// Expected foreground of not-active nodes and of active nodes greyed by the cycle.
const QColor kGrey(0x80, 0x80, 0x80);
// A data item with a rule that asks the user: the plugin has questions.
const QString kAskingData =
    QStringLiteral("<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\"><description>Q</description>"
                   "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                   "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd>"
                   "<alertContains ask=\"false\">x</alertContains></data>");
// Goes inside <plugin> through sExtra; the loaded plugin then has bSticky set, as updateStyleIcons
// and activeMenuEntries check.
const QString kStickyElement = QStringLiteral("<sticky>true</sticky>");

// The library's dialogs, recorded.
struct FakeDialogs final : ILibraryDialogs
{
    // Every request from single and batch opens, appended in the order asked; tests read its size
    // and its first entry.
    QList<ActivateDialogRequest> activations;
    // Holds the title at the moment the dialog was asked for, so a later rename does not change
    // what was recorded.
    QStringList renamed; // titles of the plugins whose rename dialog was opened

    // Always answers that there is no activate dialog to raise.
    bool RaiseActivateDialog(const QString&) override { return false; }
    // The handler is dropped and never called, so no activation completes; only the request is
    // kept for the test to inspect.
    void OpenActivateDialog(const ActivateDialogRequest& request, ActivateHandler) override
    {
        activations.append(request);
    }
    // A batch is recorded as separate requests, appended in one step.
    void OpenActivateDialogs(const QList<ActivateDialogRequest>& requests, ActivateAllHandler) override
    {
        activations.append(requests);
    }
    // No progress object is handed back to the library.
    std::unique_ptr<ILibraryProgress> StartProgress(const QString&, int) override { return nullptr; }
    // Always answers that there is no rename dialog to raise.
    bool RaiseRenameDialog(const clsPlugin&) override { return false; }
    // The plugin must not be null, since its title is read at once.
    void OpenRenameDialog(const std::shared_ptr<clsPlugin>& plugin) override { renamed.append(plugin->GetTitle()); }
    // Returns an empty string for every file dialog request.
    QString ShowOpenFileDialog(const QString&, const QString&) override { return {}; }
};

// The update cycle, the library and the tree as the main window joins them.
struct Rig
{
    // The members are destroyed in reverse order: tree first, then controller, library and cycle,
    // and the recorded dialogs last.
    FakeDialogs dialogs;
    std::unique_ptr<UpdateCycle> cycle;
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<LibraryController> controller;
    std::unique_ptr<PluginTree> tree;

    // The order of construction follows the references: the library takes the cycle, the
    // controller takes both, and the tree takes the controller, so each exists before anything
    // that refers to it.
    Rig()
    {
        cycle = std::make_unique<UpdateCycle>();
        library = std::make_unique<PluginLibrary>(*cycle);
        controller = std::make_unique<LibraryController>(*cycle, *library);
        tree = std::make_unique<PluginTree>(*controller);
        // Menu commands travel from the tree to the controller through this signal; without it no
        // menu entry could reach the library.
        QObject::connect(tree.get(), &PluginTree::commandChosen, controller.get(), &LibraryController::Carry);
        // Of the cycle's six parts only the tree and the library are given; the rest stay null.
        cycle->SetParts(UpdateCycle::Parts{tree.get(), nullptr, nullptr, library.get(), nullptr, nullptr});
        // The library reports to the tree and opens its dialogs through the recording fakes.
        library->SetParts(PluginLibrary::Parts{tree.get(), &dialogs, nullptr});
        // SetMyStatus(true) is set before any test asks the cycle to run.
        cycle->SetMyStatus(true);
        cycle->SetMyUpdateStyle(2); // Mixed, as the settings start
        // Builds the two branch headings that every test expects as the first two top-level items.
        tree->InitialiseTree();
        // A fixed size keeps the few test nodes inside the viewport, so visualItemRect gives
        // points that mouse events can hit.
        tree->resize(400, 400);
    }
};

// Column-0 texts of the direct children, in tree order, which is how the tests read the sort
// order.
QStringList Texts(const QTreeWidgetItem* pParent)
{
    QStringList texts;
    for (int i = 0; i < pParent->childCount(); ++i)
        texts.append(pParent->child(i)->text(0));
    return texts;
}

// Node keys of the direct children, in tree order.
QStringList Keys(const QTreeWidgetItem* pParent)
{
    QStringList keys;
    for (int i = 0; i < pParent->childCount(); ++i)
        keys.append(PluginTree::NodeKey(pParent->child(i)));
    return keys;
}

// An invalid QColor means the node sets no foreground of its own, which the tests compare against
// QColor() for "the tree's own colour".
QColor TextColour(const QTreeWidgetItem* pNode)
{
    const QVariant colour = pNode->data(0, Qt::ForegroundRole);
    return colour.isValid() ? colour.value<QBrush>().color() : QColor();
}

// The font role must be set on the node itself; a node with no font of its own counts as not bold.
bool IsBold(const QTreeWidgetItem* pNode)
{
    return pNode->data(0, Qt::FontRole).isValid() && pNode->font(0).bold();
}
} // namespace

// Qt Test calls init before and cleanup after every test slot, and runs each slot once per row of
// its _data slot.
class tst_PluginTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void measuresInTwips_data();
    void measuresInTwips();
    void iconsRenderAtEveryScale_data();
    void iconsRenderAtEveryScale();
    void branches();
    void addToTreeLook_data();
    void addToTreeLook();
    void alphabeticalOrderAndEqualTitles();
    void keysAndRemoval();
    void titlesArePlainTextAndFollowRenames();
    void greyAndRunningMark();
    void updateStyleIcons_data();
    void updateStyleIcons();
    void expandedStateByKey();
    void mouseRules_data();
    void mouseRules();
    void activeMenuEntries_data();
    void activeMenuEntries();
    void menusForTheMenuBar();
    void runNowFromTheMenu();
    void noMenuForANodeWithoutItsPlugin();
    void pluginGoneWhileMenuOpen_data();
    void pluginGoneWhileMenuOpen();
    void notActiveNodeGoneWhileMenuOpen();
    void menuCommandsReachTheLibrary_data();
    void menuCommandsReachTheLibrary();

private:
    // Writes a plain plugin whose page is at sPath and loads it; extra elements go inside <plugin>.
    std::shared_ptr<clsPlugin> writeAndLoad(const QString& sFile, const QString& sVendor, const QString& sPath,
                                            const QString& sExtra = {});
    // Loads the plugin as an active one: in the cycle's list and in the tree.
    std::shared_ptr<clsPlugin> addActive(Rig& rig, const QString& sFile, const QString& sVendor,
                                         const QString& sPath = QStringLiteral("/a"), const QString& sExtra = {});
    // Lists the file as a not-active plugin; gives its key.
    QString addNotActive(Rig& rig, const QString& sFile, const QString& sVendor, const QString& sExtra = {});
    // Counts the requests the local server received for one path since init cleared the log.
    int requestsFor(const QByteArray& path) const;

    // Local HTTP server whose pages /a, /b and /c are reset before every test.
    TestSupport::LocalHttpServer m_server;
    // Temporary folder used both as the data folder and for the plugin files written by
    // writeAndLoad.
    QTemporaryDir m_dir;
};

// Runs once, before any test: the server and folder must be usable, and the program's globals are
// pointed at test values.
void tst_PluginTree::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(m_dir.isValid());
    DataFolder::SetDataFolder(m_dir.path());
    // modKestro gets the same constant work area in every test.
    modKestro::SetWorkAreaProvider([] { return QRect(0, 0, 19200, 11520); });
    AlertForms::Install();
    // Every plugin reads the fixed time kNow.
    PluginHost::SetClock([] { return kNow; });
}

// Resets the program's shared state before each test, so nothing left by one test changes the
// next.
void tst_PluginTree::init()
{
    modKestro::ResetForTesting();
    // The work-area edges are read again after the reset, from the provider set in initTestCase.
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    ProgramState::SetExiting(false);
    // Clearing the log makes requestsFor count only this test's requests.
    m_server.clearRequests();
    // Each page is "<b>" plus the path without its slash plus "1</b>", e.g. /b serves "<b>b1</b>",
    // which the plugins' <b> and </b> markers cut down to "b1".
    for (const char* path : {"/a", "/b", "/c"})
        m_server.setPage(path, QByteArray("<b>") + QByteArray(path).mid(1) + "1</b>");
}

// Closes every open alert window of both kinds a test left, then flushes deferred deletes and
// pending events before the next test.
void tst_PluginTree::cleanup()
{
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmKestro*>(pWindow) || qobject_cast<frmStickyKestro*>(pWindow))
            pWindow->close();
    }
    // Objects scheduled with deleteLater are deleted here rather than during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Writes a one-data-item plugin file and loads it into a new clsPlugin; returns null if loading
// fails, so callers must check.
std::shared_ptr<clsPlugin> tst_PluginTree::writeAndLoad(const QString& sFile, const QString& sVendor,
                                                        const QString& sPath, const QString& sExtra)
{
    // The vendor is HTML-escaped so markup in it stays literal text in the file, reaching the
    // title as written; the URL points at the local server, and sExtra lands after <interval>
    // inside <plugin>.
    const QString sText =
        QStringLiteral("<kestro><plugin><vendor>%1</vendor><description>Price</description>"
                       "<url address=\"%2\"></url><interval>300</interval>%3"
                       "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                       "<description>Price</description>"
                       "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                       "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd><alert/></data>"
                       "</plugin></kestro>")
            .arg(sVendor.toHtmlEscaped(), m_server.url(sPath), sExtra);
    // Files are named within the temporary folder, so the same name in two tests refers to the
    // same path.
    const QString sFilename = m_dir.filePath(sFile);
    TestSupport::WriteBytes(sFilename, sText.toUtf8());
    auto plugin = std::make_shared<clsPlugin>();
    if (!plugin->LoadPluginFromFile(sFilename))
        return nullptr;
    return plugin;
}

// Makes a plugin active the way the tree expects: first in the cycle's list, then as a node keyed
// "_" plus its ID, e.g. ID 17 gives "_17".
std::shared_ptr<clsPlugin> tst_PluginTree::addActive(Rig& rig, const QString& sFile, const QString& sVendor,
                                                     const QString& sPath, const QString& sExtra)
{
    auto plugin = writeAndLoad(sFile, sVendor, sPath, sExtra);
    if (!plugin)
        return nullptr;
    // The plugin joins the cycle's list before its node exists, so menus and runs on the node find
    // it.
    rig.cycle->ActivePlugins().Append(plugin);
    // Active nodes are never marked expired here; the sticky flag comes from the loaded file.
    rig.tree->AddToTree(QLatin1Char('_') + QString::number(plugin->iPluginID), plugin->GetTitle(), true,
                        plugin->bSticky, false);
    return plugin;
}

// Every not-active plugin here points at /c; its node is keyed by the full file name, which is
// also what it returns.
QString tst_PluginTree::addNotActive(Rig& rig, const QString& sFile, const QString& sVendor, const QString& sExtra)
{
    auto plugin = writeAndLoad(sFile, sVendor, QStringLiteral("/c"), sExtra);
    if (!plugin)
        return {};
    // The node is marked expired when the plugin is expired or not version compatible;
    // updateStyleIcons uses this to get a LeafExpired node.
    rig.tree->AddToTree(plugin->GetFilename(), plugin->GetTitle(), false, false,
                        plugin->IsExpired() || !plugin->IsVersionCompatible());
    return plugin->GetFilename();
}

// Walks the whole request log and counts exact path matches.
int tst_PluginTree::requestsFor(const QByteArray& path) const
{
    int iCount = 0;
    for (const TestSupport::LocalHttpServer::Request& request : m_server.requests())
        iCount += request.path == path ? 1 : 0;
    return iCount;
}

// Points are in twips; a move counts only past 10 twips on either axis, so 10 right or 10
// diagonally is still, 11 in any direction is a move, and one pixel at 15 twips per pixel is a
// move.
void tst_PluginTree::measuresInTwips_data()
{
    QTest::addColumn<QPoint>("last");
    QTest::addColumn<QPoint>("now");
    QTest::addColumn<bool>("moved");
    QTest::newRow("still") << QPoint(300, 300) << QPoint(300, 300) << false;
    QTest::newRow("10 right") << QPoint(300, 300) << QPoint(310, 300) << false;
    QTest::newRow("11 right") << QPoint(300, 300) << QPoint(311, 300) << true;
    QTest::newRow("10 left and 10 up") << QPoint(300, 300) << QPoint(290, 290) << false;
    QTest::newRow("11 up") << QPoint(300, 300) << QPoint(300, 289) << true;
    QTest::newRow("11 down") << QPoint(300, 300) << QPoint(300, 311) << true;
    QTest::newRow("one pixel at 15 twips") << QPoint(0, 0) << QPoint(15, 0) << true;
}

void tst_PluginTree::measuresInTwips()
{
    QFETCH(QPoint, last);
    QFETCH(QPoint, now);
    QFETCH(bool, moved);
    // IsMove compares the last and the current point and must match the row's expectation.
    QCOMPARE(PluginTreeLayout::IsMove(last, now), moved);

    // 400 twips of indentation: 26.7 pixels at 96 dpi, 50 at 180 dpi; pixels to whole twips.
    QCOMPARE(PluginTreeLayout::IndentPixels(15), 27);
    // The argument is twips per pixel: 400 / 15 = 26.67 rounds to 27, and 400 / 8 = 50.
    QCOMPARE(PluginTreeLayout::IndentPixels(8), 50);
    // Each coordinate is multiplied by twips per pixel: (2, -3) at 15 gives (30, -45).
    QCOMPARE(PluginTreeLayout::ToTwips(QPoint(2, -3), 15), QPoint(30, -45));
}

// One row per icon key the tree uses for branches and leaves.
void tst_PluginTree::iconsRenderAtEveryScale_data()
{
    QTest::addColumn<QString>("sKey");
    for (const char* pKey : {"Open", "Closed", "Leaf", "LeafPin", "LeafExpired"})
        QTest::newRow(pKey) << QString::fromLatin1(pKey);
}

// At each device pixel ratio the pixmap must have the scaled size and be mostly drawn, not blank.
void tst_PluginTree::iconsRenderAtEveryScale()
{
    QFETCH(QString, sKey);
    // Drawn from the compiled-in SVG (through Qt's SVG image plugin), sharp at 1x and 2x.
    const QIcon icon = PluginTree::TreeIcon(sKey);
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = icon.pixmap(QSize(16, 16), dpr).toImage();
        // At ratio 2 a 16x16 request gives a 32x32 image.
        QCOMPARE(image.size(), QSize(16, 16) * dpr);
        int iOpaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                iOpaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
        // More than an eighth of the pixels must have some opacity: over 32 of 256 at 1x, over 128
        // of 1024 at 2x.
        QVERIFY2(iOpaque > image.width() * image.height() / 8, qPrintable(sKey));
    }
    // The open and closed branch icons must not render as the same image.
    QVERIFY(PluginTree::TreeIcon(QStringLiteral("Open")).pixmap(16).toImage() !=
            PluginTree::TreeIcon(QStringLiteral("Closed")).pixmap(16).toImage());
}

// The tree starts with exactly the two branch headings, each keyed by its own text, navy, bold,
// expanded and showing the open icon.
void tst_PluginTree::branches()
{
    Rig rig;
    PluginTree& tree = *rig.tree;
    QCOMPARE(tree.objectName(), QStringLiteral("tvwPlugins"));
    // InitialiseTree in Rig gave these two items.
    QCOMPARE(tree.topLevelItemCount(), 2);
    const QStringList texts{PluginTree::kActiveBranch, PluginTree::kNotActiveBranch};
    QCOMPARE(texts, QStringList({QStringLiteral("Active plugins"), QStringLiteral("Non-active plugins")}));
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* pBranch = tree.topLevelItem(i);
        QCOMPARE(pBranch->text(0), texts[i]);
        // A branch's key is its heading text, which is why IsNodeExpanded and RemoveNode take
        // these constants.
        QCOMPARE(PluginTree::NodeKey(pBranch), texts[i]);
        QCOMPARE(TextColour(pBranch), kNavy);
        QVERIFY(IsBold(pBranch));
        QVERIFY(pBranch->isExpanded());
        QCOMPARE(PluginTree::NodeIconKey(pBranch), QStringLiteral("Open"));
        QVERIFY(PluginTree::IsBranchNode(pBranch));
        // A branch heading is never treated as an active plugin node.
        QVERIFY(!tree.IsActiveNode(pBranch));
        // Closed and opened again, by the tree or by the user: the icon follows.
        pBranch->setExpanded(false);
        QCOMPARE(PluginTree::NodeIconKey(pBranch), QStringLiteral("Closed"));
        tree.collapseAll();
        tree.expandAll();
        QCOMPARE(PluginTree::NodeIconKey(pBranch), QStringLiteral("Open"));
    }
    QVERIFY(tree.rootIsDecorated());
    // Twips per pixel come from the screen's logical dpi, e.g. 1440 / 96 = 15, which IndentPixels
    // turns into 27 pixels.
    QCOMPARE(tree.indentation(), PluginTreeLayout::IndentPixels(qRound(1440 / tree.screen()->logicalDotsPerInch())));
}

// Icon choice per row: expired wins over sticky in both branches, and sticky shows a pin even on a
// not-active node.
void tst_PluginTree::addToTreeLook_data()
{
    QTest::addColumn<bool>("bActive");
    QTest::addColumn<bool>("bSticky");
    QTest::addColumn<bool>("bExpired");
    QTest::addColumn<QString>("sIcon");
    QTest::newRow("active") << true << false << false << "Leaf";
    QTest::newRow("active sticky") << true << true << false << "LeafPin";
    QTest::newRow("active expired sticky: expired beats sticky") << true << true << true << "LeafExpired";
    QTest::newRow("not active") << false << false << false << "Leaf";
    QTest::newRow("not active expired sticky") << false << true << true << "LeafExpired";
    QTest::newRow("not active sticky") << false << true << false << "LeafPin";
}

// A node added directly, with no plugin loaded, must land in the right branch and look as its
// flags say.
void tst_PluginTree::addToTreeLook()
{
    QFETCH(bool, bActive);
    QFETCH(bool, bSticky);
    QFETCH(bool, bExpired);
    QFETCH(QString, sIcon);
    Rig rig;
    // Active keys are "_" plus an ID; not-active keys are file paths, and the file need not exist
    // for AddToTree.
    const QString sKey = bActive ? QStringLiteral("_17") : m_dir.filePath(QStringLiteral("x.kst"));
    rig.tree->AddToTree(sKey, QStringLiteral("X - Price"), bActive, bSticky, bExpired);

    QTreeWidgetItem* pNode = rig.tree->FindNode(sKey);
    QVERIFY(pNode);
    // The parent branch is chosen by the active flag alone.
    QCOMPARE(PluginTree::NodeKey(pNode->parent()), bActive ? PluginTree::kActiveBranch : PluginTree::kNotActiveBranch);
    QCOMPARE(pNode->text(0), QStringLiteral("X - Price"));
    QCOMPARE(PluginTree::NodeIconKey(pNode), sIcon);
    // The node's icon must render exactly as TreeIcon renders the key it reports.
    QCOMPARE(pNode->icon(0).pixmap(16).toImage(), PluginTree::TreeIcon(sIcon).pixmap(16).toImage());
    // A not-active node is grey; an active one has the tree's own colour.
    QCOMPARE(TextColour(pNode), bActive ? QColor() : kGrey);
    QVERIFY(!IsBold(pNode));
    QCOMPARE(rig.tree->IsActiveNode(pNode), bActive);
    // The ID is parsed from an active key, "_17" giving 17; a file key gives 0.
    QCOMPARE(PluginTree::GetNodePluginID(pNode), bActive ? qint16(17) : qint16(0));
    // Only active nodes contribute IDs to this list.
    QCOMPARE(rig.tree->ActiveNodePluginIDs(), bActive ? QList<qint16>{17} : QList<qint16>());
}

// Nodes are added in a shuffled order of titles and IDs to show that the branch sorts by title
// alone.
void tst_PluginTree::alphabeticalOrderAndEqualTitles()
{
    Rig rig;
    PluginTree& tree = *rig.tree;
    tree.AddToTree(QStringLiteral("_5"), QStringLiteral("delta"), true, false, false);
    tree.AddToTree(QStringLiteral("_3"), QStringLiteral("Bravo"), true, false, false);
    tree.AddToTree(QStringLiteral("_9"), QStringLiteral("Same"), true, false, false);
    tree.AddToTree(QStringLiteral("_1"), QStringLiteral("alpha"), true, false, false);
    tree.AddToTree(QStringLiteral("_2"), QStringLiteral("Same"), true, true, false);
    tree.AddToTree(QStringLiteral("_4"), QStringLiteral("Charlie"), true, false, false);

    // Alphabetical whatever the case; the two of the same title are both listed, in the order added.
    QTreeWidgetItem* pActive = tree.topLevelItem(0);
    QCOMPARE(Texts(pActive), QStringList({QStringLiteral("alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                                          QStringLiteral("delta"), QStringLiteral("Same"), QStringLiteral("Same")}));
    // Both "Same" nodes are kept; _9 was added before _2, so the IDs end 9, 2 rather than in
    // numeric order.
    QCOMPARE(tree.ActiveNodePluginIDs(), QList<qint16>({1, 3, 4, 5, 9, 2}));
    // The later "Same" was added sticky and keeps its pin after the sort.
    QCOMPARE(PluginTree::NodeIconKey(tree.FindNode(QStringLiteral("_2"))), QStringLiteral("LeafPin"));

    // The not-active branch has an order of its own.
    tree.AddToTree(QStringLiteral("/p/z"), QStringLiteral("Zulu"), false, false, false);
    tree.AddToTree(QStringLiteral("/p/a"), QStringLiteral("Alpha"), false, false, false);
    QCOMPARE(Keys(tree.topLevelItem(1)), QStringList({QStringLiteral("/p/a"), QStringLiteral("/p/z")}));
    // Adding to the not-active branch leaves the active branch's six nodes as they were.
    QCOMPARE(tree.topLevelItem(0)->childCount(), 6);
}

// Keys identify nodes exactly: IDs are parsed only from "_" plus digits, a key added again
// replaces its node, and removal needs the exact key.
void tst_PluginTree::keysAndRemoval()
{
    Rig rig;
    PluginTree& tree = *rig.tree;
    const QString sPath = m_dir.filePath(QStringLiteral("n.kst"));
    const QString sOther = m_dir.filePath(QStringLiteral("o.kst"));
    tree.AddToTree(QStringLiteral("_12"), QStringLiteral("One"), true, false, false);
    tree.AddToTree(QStringLiteral("_120"), QStringLiteral("Two"), true, false, false);
    tree.AddToTree(sPath, QStringLiteral("Three"), false, false, false);
    tree.AddToTree(sOther, QStringLiteral("Other"), false, false, false);

    // "_120" parses to 120 and must not be confused with "_12".
    QCOMPARE(PluginTree::GetNodePluginID(QStringLiteral("_120")), qint16(120));
    QCOMPARE(PluginTree::GetNodePluginID(sPath), qint16(0));
    QCOMPARE(PluginTree::GetNodePluginID(PluginTree::kActiveBranch), qint16(0));
    // A file path, a branch key and "_x" all give 0, the same as "no plugin".
    QCOMPARE(PluginTree::GetNodePluginID(QStringLiteral("_x")), qint16(0));

    // One node per key: a file listed again (saved anew by the wizard) replaces its node.
    tree.AddToTree(sPath, QStringLiteral("Four"), false, false, true);
    // The re-added file replaces its node: the branch still has two nodes, now "Four" and "Other".
    QCOMPARE(Texts(tree.topLevelItem(1)), QStringList({QStringLiteral("Four"), QStringLiteral("Other")}));
    QCOMPARE(PluginTree::NodeIconKey(tree.FindNode(sPath)), QStringLiteral("LeafExpired"));

    // Removal by exactly the key.
    tree.RemoveNode(QStringLiteral("_1"));
    tree.RemoveNode(QStringLiteral("_12 "));
    tree.RemoveNode(PluginTree::kActiveBranch + QStringLiteral("x"));
    QCOMPARE(tree.ActiveNodePluginIDs(), QList<qint16>({12, 120}));
    tree.RemoveNode(QStringLiteral("_12"));
    QCOMPARE(tree.ActiveNodePluginIDs(), QList<qint16>({120}));
    // Removing the file key leaves only the other file's node.
    tree.RemoveNode(sPath);
    QCOMPARE(Keys(tree.topLevelItem(1)), QStringList(sOther));

    // The library marks a file's node expired; other nodes keep their icons.
    tree.SetNodesExpired(sOther);
    // Only the node whose key matches the path is marked expired.
    QCOMPARE(PluginTree::NodeIconKey(tree.FindNode(sOther)), QStringLiteral("LeafExpired"));
    QCOMPARE(PluginTree::NodeIconKey(tree.FindNode(QStringLiteral("_120"))), QStringLiteral("Leaf"));

    // The branches are not removed by key; nodes that go with a branch all the same leave the index.
    tree.RemoveNode(PluginTree::kNotActiveBranch);
    QCOMPARE(Keys(tree.topLevelItem(1)), QStringList(sOther));
    // Deleting the branch item directly also takes its child, and the key index must forget both,
    // as the two lookups below check.
    delete tree.topLevelItem(1);
    QVERIFY(!tree.FindNode(sOther));
    QVERIFY(!tree.FindNode(PluginTree::kNotActiveBranch));
    // Marking a key whose node has gone must simply return.
    tree.SetNodesExpired(sOther);
}

// Titles are shown as typed, markup included, and follow renames through the cycle while the
// plugin is active.
void tst_PluginTree::titlesArePlainTextAndFollowRenames()
{
    Rig rig;
    // The raw vendor with " - Price" appended; the HTML escaping in writeAndLoad keeps the markup
    // literal.
    const QString sTitle = QStringLiteral("<b>Mallory</b> &amp; Co - Price");
    // Two plugins with the same vendor give two nodes with equal titles.
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("<b>Mallory</b> &amp; Co"));
    const auto b = addActive(rig, QStringLiteral("b.kst"), QStringLiteral("<b>Mallory</b> &amp; Co"));
    QVERIFY(a && b);
    QTreeWidgetItem* pA = rig.tree->FindNode(QLatin1Char('_') + QString::number(a->iPluginID));
    QCOMPARE(pA->text(0), sTitle);
    // No tooltip is set on the node.
    QVERIFY(pA->data(0, Qt::ToolTipRole).isNull());
    // The delegate that draws the nodes is the plain one (no rich-text delegate).
    QCOMPARE(rig.tree->itemDelegate()->metaObject(), &QStyledItemDelegate::staticMetaObject);

    // A rename reaches the tree through the cycle; the branch is sorted again.
    const QList<qint16> added{a->iPluginID, b->iPluginID};
    // With equal titles the nodes stay in the order they were added.
    QCOMPARE(rig.tree->ActiveNodePluginIDs(), added);
    // RenameCopy("z") appends " (z)" to A's title, so A now sorts after B.
    a->RenameCopy(QStringLiteral("z"));
    QCOMPARE(Texts(rig.tree->topLevelItem(0)), QStringList({sTitle, sTitle + QStringLiteral(" (z)")}));
    QCOMPARE(rig.tree->ActiveNodePluginIDs(), QList<qint16>({b->iPluginID, a->iPluginID}));
    // B becomes "... (zz)"; "(z)" sorts before "(zz)", so A is first again and the IDs match the
    // order added.
    b->RenameCopy(QStringLiteral("zz"));
    QCOMPARE(rig.tree->ActiveNodePluginIDs(), added);
    // A node whose plugin is no longer active keeps its text.
    rig.cycle->ActivePlugins().Remove(b->iPluginID);
    // B is no longer in the cycle's list, so its node keeps "(zz)"; A's node changes to "(y)",
    // which sorts before "(zz)".
    b->RenameCopy(QStringLiteral("a"));
    a->RenameCopy(QStringLiteral("y"));
    QCOMPARE(Texts(rig.tree->topLevelItem(0)),
             QStringList({sTitle + QStringLiteral(" (y)"), sTitle + QStringLiteral(" (zz)")}));
}

// The cycle greys nodes it takes out of the run and makes the running node bold only while its
// page loads.
void tst_PluginTree::greyAndRunningMark()
{
    Rig rig;
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("A"), QStringLiteral("/a"));
    // E's extra element is what leaves it expired for the run below.
    const auto e = addActive(rig, QStringLiteral("e.kst"), QStringLiteral("E"), QStringLiteral("/b"),
                             QStringLiteral("<finalUpdate>0</finalUpdate>"));
    QVERIFY(a && e);
    // A not-active node is added to show that the cycle leaves that branch untouched.
    const QString sNotActive = addNotActive(rig, QStringLiteral("n.kst"), QStringLiteral("N"));
    QTreeWidgetItem* pA = rig.tree->FindNode(QLatin1Char('_') + QString::number(a->iPluginID));
    QTreeWidgetItem* pE = rig.tree->FindNode(QLatin1Char('_') + QString::number(e->iPluginID));

    // Bold while it runs: the cycle marks the running plugin's node and unmarks every other.
    QStringList marks;
    // The parts are handed in again with the library left null, which is why E's deactivation
    // below cannot complete.
    rig.cycle->SetParts(UpdateCycle::Parts{rig.tree.get(), nullptr, nullptr, nullptr, nullptr, nullptr});
    // The bold mark is cleared before Update returns, so it can only be seen as it happens: each
    // change to A's node while bold is recorded.
    connect(rig.tree.get(), &QTreeWidget::itemChanged, this, [&](QTreeWidgetItem* pNode) {
        if (pNode == pA && IsBold(pA))
            marks.append(QStringLiteral("a bold"));
    });
    // A run of A alone: E (expired) is queued and greyed, A is bold while its page loads.
    rig.cycle->Update(true, a->iPluginID);
    // The forced run of A alone fetches A's page once and does not fetch E's.
    QCOMPARE(requestsFor("/a"), 1);
    // A was bold exactly once during the run.
    QCOMPARE(marks, QStringList(QStringLiteral("a bold")));
    QVERIFY(!IsBold(pA));
    QVERIFY(!IsBold(pE));
    QCOMPARE(TextColour(pE), kGrey);
    QCOMPARE(TextColour(pA), QColor());
    // No library was handed in: the deactivation failed and the node stays grey.
    QCOMPARE(rig.tree->FindNode(QLatin1Char('_') + QString::number(e->iPluginID)), pE);

    // MarkRunningNode sets bold on E's node and leaves A's as it is.
    rig.cycle->MarkRunningNode(e->iPluginID, true);
    QVERIFY(IsBold(pE));
    QVERIFY(!IsBold(pA));
    rig.cycle->MarkRunningNode(e->iPluginID, false);
    QVERIFY(!IsBold(pE));
    // The not-active branch is left as it is.
    QCOMPARE(TextColour(rig.tree->FindNode(sNotActive)), kGrey);
    QVERIFY(!IsBold(rig.tree->FindNode(sNotActive)));
}

// Each row lists the icons of the sticky plugin, the plain plugin, the expired not-active file and
// the plain not-active file, after the style is set.
void tst_PluginTree::updateStyleIcons_data()
{
    QTest::addColumn<qint16>("iStyle");
    QTest::addColumn<QString>("sIcons"); // sticky plugin, plain plugin, not-active expired, not-active plain
    QTest::newRow("animated") << qint16(0) << "Leaf Leaf LeafExpired Leaf";
    QTest::newRow("sticky") << qint16(1) << "LeafPin LeafPin LeafExpired Leaf";
    QTest::newRow("mixed") << qint16(2) << "LeafPin Leaf LeafExpired Leaf";
    // An unknown style leaves the active icons as the test set them, the opposite of Mixed.
    QTest::newRow("damaged: as they were") << qint16(9) << "Leaf LeafPin LeafExpired Leaf";
}

// Setting the update style repaints the icons of active nodes only; not-active nodes keep theirs
// in every row.
void tst_PluginTree::updateStyleIcons()
{
    QFETCH(qint16, iStyle);
    QFETCH(QString, sIcons);
    Rig rig;
    const auto s = addActive(rig, QStringLiteral("s.kst"), QStringLiteral("S"), QStringLiteral("/a"),
                             QStringLiteral("<sticky>true</sticky>"));
    const auto p = addActive(rig, QStringLiteral("p.kst"), QStringLiteral("P"), QStringLiteral("/b"));
    QVERIFY(s && p);
    QVERIFY(s->bSticky);
    // Expected to show LeafExpired in every row.
    const QString sExpired =
        addNotActive(rig, QStringLiteral("x.kst"), QStringLiteral("X"), QStringLiteral("<version>99</version>"));
    const QString sPlain = addNotActive(rig, QStringLiteral("y.kst"), QStringLiteral("Y"));
    const QString sKeyS = QLatin1Char('_') + QString::number(s->iPluginID);
    const QString sKeyP = QLatin1Char('_') + QString::number(p->iPluginID);
    // Start from the opposite of what Mixed gives, so every change shows.
    rig.tree->SetActiveNodeIcon(s->iPluginID, false);
    rig.tree->SetActiveNodeIcon(p->iPluginID, true);

    // The style is applied through the cycle, which passes it on to the tree.
    rig.cycle->SetMyUpdateStyle(iStyle);
    const QStringList icons{
        PluginTree::NodeIconKey(rig.tree->FindNode(sKeyS)), PluginTree::NodeIconKey(rig.tree->FindNode(sKeyP)),
        PluginTree::NodeIconKey(rig.tree->FindNode(sExpired)), PluginTree::NodeIconKey(rig.tree->FindNode(sPlain))};
    QCOMPARE(icons.join(QLatin1Char(' ')), sIcons);
}

// Expanded state is read and set by key, and an unknown key is read as collapsed and ignored when
// set.
void tst_PluginTree::expandedStateByKey()
{
    Rig rig;
    PluginTree& tree = *rig.tree;
    // Both branches start expanded after InitialiseTree.
    QVERIFY(tree.IsNodeExpanded(PluginTree::kActiveBranch));
    QVERIFY(tree.IsNodeExpanded(PluginTree::kNotActiveBranch));
    tree.SetNodeExpanded(PluginTree::kNotActiveBranch, false);
    QVERIFY(!tree.IsNodeExpanded(PluginTree::kNotActiveBranch));
    QVERIFY(tree.IsNodeExpanded(PluginTree::kActiveBranch));
    // Collapsing by key also switches the branch's icon to Closed.
    QCOMPARE(PluginTree::NodeIconKey(tree.topLevelItem(1)), QStringLiteral("Closed"));
    tree.SetNodeExpanded(PluginTree::kNotActiveBranch, true);
    QVERIFY(tree.IsNodeExpanded(PluginTree::kNotActiveBranch));

    // A key that no node has: false, and setting it changes nothing.
    QVERIFY(!tree.IsNodeExpanded(QStringLiteral("Active")));
    QVERIFY(!tree.IsNodeExpanded(QString()));
    tree.SetNodeExpanded(QStringLiteral("active plugins"), false);
    QVERIFY(tree.IsNodeExpanded(PluginTree::kActiveBranch));
    // Setting an unknown key adds no node.
    QCOMPARE(tree.topLevelItemCount(), 2);
}

void tst_PluginTree::mouseRules_data()
{
    // Steps on the nodes A (active plugin), N (not-active plugin), Act (the active branch):
    //   L:x left click (press and release) on x's text, R:x right click on it,
    //   r:x right press only, U right release, M pointer moved one pixel,
    //   D:x the second half of a double click on x (the press of its first half is L:x),
    //   +:x left click on the expand mark of branch x.
    QTest::addColumn<QString>("sSteps");
    QTest::addColumn<int>("iRuns");            // runs of A (requests for its page)
    QTest::addColumn<QStringList>("menus");    // menus shown
    QTest::addColumn<bool>("bActiveExpanded"); // the active branch at the end
    QTest::addColumn<int>("iActivations");     // activate dialogs asked for (needs the library)

    // The second half of a double click on A runs it once.
    QTest::newRow("double click on active runs it") << "L:A D:A" << 1 << QStringList() << true << 0;
    // The same on a not-active node asks the library for one activation dialog instead.
    QTest::newRow("double click on not-active offers activation") << "L:N D:N" << 0 << QStringList() << true << 1;
    QTest::newRow("double click on a branch only toggles it") << "L:Act D:Act" << 0 << QStringList() << false << 0;
    QTest::newRow("single click toggles a branch") << "L:Act" << 0 << QStringList() << false << 0;
    QTest::newRow("click, click: open again") << "L:Act L:Act" << 0 << QStringList() << true << 0;
    // A click on the expand mark toggles the branch once.
    QTest::newRow("expand mark toggles once") << "+:Act" << 0 << QStringList() << false << 0;
    // The click on the expand mark between the halves does not replace N as the clicked node, so
    // D:N still offers activation.
    QTest::newRow("expand mark is not a node click") << "L:N +:Act D:N" << 0 << QStringList() << false << 1;
    // A one-pixel move is 15 twips at 96 dpi, past the 10-twip limit, so the double click that
    // follows does nothing.
    QTest::newRow("moved after the click") << "L:A M D:A" << 0 << QStringList() << true << 0;
    QTest::newRow("moved, then a new click") << "L:A M L:A D:A" << 1 << QStringList() << true << 0;
    // After the run the node is forgotten, so a further double-click half does nothing.
    QTest::newRow("double click forgets the node") << "L:A D:A D:A" << 1 << QStringList() << true << 0;
    QTest::newRow("no click yet") << "D:A" << 0 << QStringList() << true << 0;
    // A right click shows the menu named after the node's branch.
    QTest::newRow("right click on active") << "R:A" << 0 << QStringList(QStringLiteral("mnuActive")) << true << 0;
    QTest::newRow("right click on not-active")
        << "R:N" << 0 << QStringList(QStringLiteral("mnuNotActive")) << true << 0;
    QTest::newRow("right click on a branch: no menu, no toggle") << "R:Act" << 0 << QStringList() << true << 0;
    // A move between the right press and release cancels the menu.
    QTest::newRow("moved before the right release") << "r:A M U" << 0 << QStringList() << true << 0;
    // The right release alone opens the menu for the node chosen by the earlier left click.
    QTest::newRow("right release after a left click")
        << "L:A U" << 0 << QStringList(QStringLiteral("mnuActive")) << true << 0;
    // After the menu the node is forgotten: the double-click half runs nothing and the lone
    // release opens no second menu.
    QTest::newRow("menu forgets the node") << "R:A D:A U" << 0 << QStringList(QStringLiteral("mnuActive")) << true << 0;
    // The move cancels everything up to the next left click, after which a double click on N
    // offers activation.
    QTest::newRow("moved: nothing until the next click") << "L:A M D:A U L:N D:N" << 0 << QStringList() << true << 1;
}

// Replays the row's steps as real mouse events on the viewport, then counts runs, menus, the
// branch's state and activation requests.
void tst_PluginTree::mouseRules()
{
    QFETCH(QString, sSteps);
    QFETCH(int, iRuns);
    QFETCH(QStringList, menus);
    QFETCH(bool, bActiveExpanded);
    QFETCH(int, iActivations);
    Rig rig;
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("A"));
    QVERIFY(a);
    const QString sN = addNotActive(rig, QStringLiteral("n.kst"), QStringLiteral("N"));
    // The tree must be shown and exposed so that item rectangles are real positions and the events
    // reach the viewport.
    rig.tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.tree.get()));
    QWidget* pViewport = rig.tree->viewport();
    const QHash<QString, QTreeWidgetItem*> nodes{
        {QStringLiteral("A"), rig.tree->FindNode(QLatin1Char('_') + QString::number(a->iPluginID))},
        {QStringLiteral("N"), rig.tree->FindNode(sN)},
        {QStringLiteral("Act"), rig.tree->topLevelItem(0)}};

    // Records the object names of menus shown; the callback does nothing with the menu.
    TestSupport::MenuWatcher watcher([](QMenu*) {});
    // Starting point for U or M steps that come before any node step.
    QPoint pos(5, 5);
    // Centre of the node's row in viewport coordinates.
    auto on = [&](const QString& sNode) { return rig.tree->visualItemRect(nodes.value(sNode)).center(); };
    for (const QString& sStep : sSteps.split(QLatin1Char(' '))) {
        // Steps are a letter, a colon and a node name; U and M have no name and get an empty
        // string.
        const QString sNode = sStep.mid(2);
        switch (sStep.at(0).toLatin1()) {
        case 'L':
            pos = on(sNode);
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonPress, Qt::LeftButton, pos);
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonRelease, Qt::LeftButton, pos);
            break;
        case 'R':
            pos = on(sNode);
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonPress, Qt::RightButton, pos);
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonRelease, Qt::RightButton, pos);
            break;
        case 'r':
            pos = on(sNode);
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonPress, Qt::RightButton, pos);
            break;
        case 'U':
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonRelease, Qt::RightButton, pos);
            break;
        case 'M':
            // One pixel to the right of the last point.
            pos += QPoint(1, 0);
            TestSupport::SendMouse(pViewport, QEvent::MouseMove, Qt::NoButton, pos);
            break;
        // A double click is press, release, double-click, release; the first press and release
        // come from the preceding L step.
        case 'D':
            pos = on(sNode);
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonDblClick, Qt::LeftButton, pos);
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonRelease, Qt::LeftButton, pos);
            break;
        // Half an indentation to the left of a top-level row's rectangle is the middle of its
        // expand decoration.
        case '+': {
            const QRect rect = rig.tree->visualItemRect(nodes.value(sNode));
            pos = QPoint(rect.left() - rig.tree->indentation() / 2, rect.center().y());
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonPress, Qt::LeftButton, pos);
            TestSupport::SendMouse(pViewport, QEvent::MouseButtonRelease, Qt::LeftButton, pos);
            break;
        }
        default:
            QFAIL("unknown step");
        }
    }
    QCOMPARE(requestsFor("/a"), iRuns);
    QCOMPARE(watcher.shown, menus);
    QCOMPARE(rig.tree->IsNodeExpanded(PluginTree::kActiveBranch), bActiveExpanded);
    QCOMPARE(rig.dialogs.activations.size(), iActivations);
    // The activation request names N's file and is neither an import nor a duplicate.
    if (iActivations) {
        QCOMPARE(rig.dialogs.activations.first().sFilename, sN);
        QVERIFY(!rig.dialogs.activations.first().bImport);
        QVERIFY(!rig.dialogs.activations.first().bDuplicate);
    }
}

// The Sticky entry is enabled only in Mixed; it is checked in Sticky style or, in Mixed, for a
// sticky plugin; Properties is enabled only for a plugin with questions.
void tst_PluginTree::activeMenuEntries_data()
{
    QTest::addColumn<qint16>("iStyle");
    QTest::addColumn<bool>("bSticky");
    QTest::addColumn<bool>("bQuestions");
    QTest::addColumn<bool>("bStickyEnabled");
    QTest::addColumn<bool>("bStickyChecked");
    QTest::newRow("animated") << qint16(0) << true << false << false << false;
    QTest::newRow("sticky") << qint16(1) << false << true << false << true;
    QTest::newRow("mixed, sticky plugin") << qint16(2) << true << true << true << true;
    QTest::newRow("mixed, plain plugin") << qint16(2) << false << false << true << false;
    // An unknown style gives the Animated entries.
    QTest::newRow("damaged style: as animated") << qint16(5) << true << false << false << false;
}

// The menu's entries are set per plugin from its flags and the update style, both through
// PrepareActiveMenu and when the user opens the menu.
void tst_PluginTree::activeMenuEntries()
{
    QFETCH(qint16, iStyle);
    QFETCH(bool, bSticky);
    QFETCH(bool, bQuestions);
    QFETCH(bool, bStickyEnabled);
    QFETCH(bool, bStickyChecked);
    Rig rig;
    // Another plugin with the opposite flags: the menu shows each plugin its own entries.
    const auto other = addActive(rig, QStringLiteral("o.kst"), QStringLiteral("O"), QStringLiteral("/b"),
                                 (bSticky ? QString() : kStickyElement) + (bQuestions ? QString() : kAskingData));
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("A"), QStringLiteral("/a"),
                             (bSticky ? kStickyElement : QString()) + (bQuestions ? kAskingData : QString()));
    QVERIFY(a && other);
    QCOMPARE(a->bSticky, bSticky);
    QCOMPARE(a->HasQuestions(), bQuestions);
    rig.cycle->SetMyUpdateStyle(iStyle);
    QMenu* pMenu = rig.tree->mnuActive();
    QAction* pSticky = TestSupport::Child<QAction>(pMenu, "mnuActiveSticky");
    QAction* pProperties = TestSupport::Child<QAction>(pMenu, "mnuActiveProperties");

    // The other plugin is prepared first, so entries left from it would show if A's preparation
    // did not set every one.
    QVERIFY(rig.tree->PrepareActiveMenu(other->iPluginID));
    QVERIFY(rig.tree->PrepareActiveMenu(a->iPluginID));
    QCOMPARE(pSticky->isEnabled(), bStickyEnabled);
    QCOMPARE(pSticky->isChecked(), bStickyChecked);
    QCOMPARE(pProperties->isEnabled(), bQuestions);
    // A plugin that is not active has no menu.
    qint16 iUnknown = 1;
    while (iUnknown == a->iPluginID || iUnknown == other->iPluginID)
        ++iUnknown;
    QVERIFY(!rig.tree->PrepareActiveMenu(iUnknown));

    // The same on the menu the user opens, after the other plugin's.
    rig.tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.tree.get()));
    // Three flags are appended for each menu shown: the other plugin's first, then A's.
    QList<bool> seen;
    TestSupport::MenuWatcher watcher(
        [&](QMenu*) { seen << pSticky->isEnabled() << pSticky->isChecked() << pProperties->isEnabled(); });
    for (const auto& plugin : {other, a}) {
        const QPoint pos =
            rig.tree->visualItemRect(rig.tree->FindNode(QLatin1Char('_') + QString::number(plugin->iPluginID)))
                .center();
        TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonPress, Qt::RightButton, pos);
        TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, pos);
    }
    QCOMPARE(watcher.shown.size(), 2);
    // mid(3) drops the other plugin's three flags and keeps A's.
    QCOMPARE(seen.mid(3), QList<bool>({bStickyEnabled, bStickyChecked, bQuestions}));
}

// The same two menus serve the menu bar: their entries, order, captions, default entries and
// titles are fixed, and outside a context menu they do nothing.
void tst_PluginTree::menusForTheMenuBar()
{
    Rig rig;
    // Entries by object name, in order (separators as "-"), the default entry, and the captions the
    // menu bar shows.
    auto entries = [](const QMenu* pMenu) {
        QStringList list;
        for (const QAction* pAction : pMenu->actions())
            list.append(pAction->isSeparator() ? QStringLiteral("-")
                                               : pAction->objectName() + QLatin1Char('=') + pAction->text());
        return list;
    };
    // The menus are children of the tree, found by object name, and must be the ones the accessors
    // return.
    QMenu* pActive = TestSupport::Child<QMenu>(rig.tree.get(), "mnuActive");
    QMenu* pNotActive = TestSupport::Child<QMenu>(rig.tree.get(), "mnuNotActive");
    QCOMPARE(rig.tree->mnuActive(), pActive);
    QCOMPARE(rig.tree->mnuNotActive(), pNotActive);
    QCOMPARE(entries(pActive),
             QStringList({QStringLiteral("mnuActiveRunNow=&Run now"), QStringLiteral("mnuActiveOpenURL=&Open URL"),
                          QStringLiteral("-"), QStringLiteral("mnuActiveSticky=Sticky"), QStringLiteral("-"),
                          QStringLiteral("mnuActiveRenameCopy=&Rename copy"),
                          QStringLiteral("mnuActiveDeactivate=&Deactivate"),
                          QStringLiteral("mnuActiveDuplicate=D&uplicate"), QStringLiteral("mnuActiveDelete=De&lete"),
                          QStringLiteral("-"), QStringLiteral("mnuActiveProperties=&Properties")}));
    QCOMPARE(entries(pNotActive), QStringList({QStringLiteral("mnuNotActiveOpenURL=&Open URL"), QStringLiteral("-"),
                                               QStringLiteral("mnuNotActiveActivate=&Activate"),
                                               QStringLiteral("mnuNotActiveDelete=De&lete")}));
    // The default entry is the one a double click matches: Run now for active nodes, Activate for
    // not-active ones.
    QCOMPARE(pActive->defaultAction()->objectName(), QStringLiteral("mnuActiveRunNow"));
    QCOMPARE(pNotActive->defaultAction()->objectName(), QStringLiteral("mnuNotActiveActivate"));
    QVERIFY(TestSupport::Child<QAction>(pActive, "mnuActiveSticky")->isCheckable());
    QCOMPARE(pActive->title(), QStringLiteral("Active"));
    QCOMPARE(pNotActive->title(), QStringLiteral("Not active"));

    // Chosen outside a context menu (no node), an entry does nothing.
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("A"));
    QVERIFY(a);
    // Every entry, separators included, is triggered with no node clicked.
    for (QAction* pAction : pActive->actions())
        pAction->trigger();
    for (QAction* pAction : pNotActive->actions())
        pAction->trigger();
    QCOMPARE(requestsFor("/a"), 0);
    QVERIFY(rig.dialogs.activations.isEmpty());
    QVERIFY(rig.dialogs.renamed.isEmpty());
    // Nothing ran, no dialog was asked for, and the plugin is still active.
    QCOMPARE(rig.cycle->ActivePlugins().Count(), 1);
}

// Run now from the context menu runs only the clicked node's plugin, forced, and then forgets the
// node.
void tst_PluginTree::runNowFromTheMenu()
{
    Rig rig;
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("A"), QStringLiteral("/a"));
    const auto b = addActive(rig, QStringLiteral("b.kst"), QStringLiteral("B"), QStringLiteral("/b"));
    QVERIFY(a && b);
    rig.tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.tree.get()));
    // The watcher chooses Run now as soon as the menu appears.
    TestSupport::MenuWatcher watcher([](QMenu* pMenu) { TestSupport::Choose(pMenu, "mnuActiveRunNow"); });
    const QPoint pos =
        rig.tree->visualItemRect(rig.tree->FindNode(QLatin1Char('_') + QString::number(b->iPluginID))).center();
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonPress, Qt::RightButton, pos);
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, pos);
    QCOMPARE(watcher.shown, QStringList(QStringLiteral("mnuActive")));
    // Only the plugin of the node, forced; then the node is forgotten.
    QCOMPARE(requestsFor("/b"), 1);
    QCOMPARE(requestsFor("/a"), 0);
    QVERIFY(!rig.tree->ClickedNode());
    // The run ends with one alert window; QTRY_COMPARE polls because the window appears after the
    // event loop turns.
    QTRY_COMPARE(TestSupport::ShownWindows<frmKestro>().size(), 1);
}

void tst_PluginTree::noMenuForANodeWithoutItsPlugin()
{
    // A node left behind by a deactivation that failed (grey, its plugin out of service) offers
    // nothing: neither a menu nor a run.
    Rig rig;
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("A"));
    QVERIFY(a);
    // The plugin leaves the cycle's list and its node is greyed, leaving a node with no plugin
    // behind it.
    rig.cycle->ActivePlugins().Remove(a->iPluginID);
    rig.tree->SetActiveNodeGrey(a->iPluginID);
    rig.tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.tree.get()));
    TestSupport::MenuWatcher watcher([](QMenu*) {});
    const QPoint pos =
        rig.tree->visualItemRect(rig.tree->FindNode(QLatin1Char('_') + QString::number(a->iPluginID))).center();
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonPress, Qt::RightButton, pos);
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, pos);
    // The right click keeps no clicked node and opens no menu.
    QVERIFY(!rig.tree->ClickedNode());
    // A left click then a double click on the same node runs nothing either.
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, pos);
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, pos);
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton, pos);
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, pos);
    QCOMPARE(watcher.shown, QStringList());
    QCOMPARE(requestsFor("/a"), 0);
}

// One row for each entry of the active menu.
void tst_PluginTree::pluginGoneWhileMenuOpen_data()
{
    QTest::addColumn<QString>("sEntry");
    for (const char* pEntry : {"mnuActiveRunNow", "mnuActiveOpenURL", "mnuActiveSticky", "mnuActiveRenameCopy",
                               "mnuActiveDeactivate", "mnuActiveDuplicate", "mnuActiveDelete", "mnuActiveProperties"})
        QTest::newRow(pEntry) << QString::fromLatin1(pEntry);
}

// Any active-menu entry chosen after its plugin left service while the menu was open must do
// nothing, even though the entry is still enabled.
void tst_PluginTree::pluginGoneWhileMenuOpen()
{
    QFETCH(QString, sEntry);
    Rig rig;
    // The asking data item enables Properties, so every entry is enabled when the menu opens.
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("A"), QStringLiteral("/a"), kAskingData);
    QVERIFY(a);
    const QString sKey = QLatin1Char('_') + QString::number(a->iPluginID);
    // The file's bytes before the menu, to show afterwards that no entry wrote to it.
    const QByteArray before = TestSupport::ReadBytes(a->GetFilename());
    int iConfirmations = 0;
    // Counts trash confirmations and approves them, so a delete that got this far would go
    // through; the test expects none.
    const auto oldConfirm = modUtilities::SetRecycleConfirmationHandler([&](const QString&) {
        ++iConfirmations;
        return true;
    });
    rig.tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.tree.get()));

    // While the menu is open the plugin is taken out of service (by a cycle's deactivation, say).
    bool bEnabled = false;
    // Inside the open menu the plugin leaves the cycle's list and its node goes before the entry
    // is chosen; the entry's enabled state is recorded first.
    TestSupport::MenuWatcher watcher([&](QMenu* pMenu) {
        rig.cycle->ActivePlugins().Remove(a->iPluginID);
        rig.tree->RemoveNode(sKey);
        bEnabled = TestSupport::Child<QAction>(pMenu, sEntry.toLatin1().constData())->isEnabled();
        TestSupport::Choose(pMenu, sEntry.toLatin1().constData());
    });
    const QPoint pos = rig.tree->visualItemRect(rig.tree->FindNode(sKey)).center();
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonPress, Qt::RightButton, pos);
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, pos);
    // The previous handler is put back before any check can fail.
    modUtilities::SetRecycleConfirmationHandler(oldConfirm);

    QCOMPARE(watcher.shown, QStringList(QStringLiteral("mnuActive")));
    QVERIFY(bEnabled);
    QCOMPARE(requestsFor("/a"), 0);
    QVERIFY(rig.dialogs.activations.isEmpty());
    QVERIFY(rig.dialogs.renamed.isEmpty());
    QCOMPARE(iConfirmations, 0);
    QVERIFY(!a->bSticky);
    QCOMPARE(TestSupport::ReadBytes(a->GetFilename()), before);
    QCOMPARE(rig.tree->topLevelItem(0)->childCount(), 0);
    // The not-active branch is empty too, so no entry moved the plugin there.
    QCOMPARE(rig.tree->topLevelItem(1)->childCount(), 0);
    QVERIFY(!rig.tree->ClickedNode());
}

// For each not-active entry, the node is removed while its menu is open; the chosen entry must ask
// for nothing and delete nothing.
void tst_PluginTree::notActiveNodeGoneWhileMenuOpen()
{
    Rig rig;
    const QString sN = addNotActive(rig, QStringLiteral("n.kst"), QStringLiteral("N"));
    int iConfirmations = 0;
    // Declines any trash confirmation; the test expects none to be asked.
    const auto oldConfirm = modUtilities::SetRecycleConfirmationHandler([&](const QString&) {
        ++iConfirmations;
        return false;
    });
    rig.tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.tree.get()));
    // Computed once: the node is re-added with the same key each time, as the only not-active
    // node, at the same place.
    const QPoint pos = rig.tree->visualItemRect(rig.tree->FindNode(sN)).center();
    for (const char* pEntry : {"mnuNotActiveActivate", "mnuNotActiveDelete", "mnuNotActiveOpenURL"}) {
        // While the menu is open the plugin is activated elsewhere: its node goes.
        TestSupport::MenuWatcher watcher([&](QMenu* pMenu) {
            rig.tree->RemoveNode(sN);
            TestSupport::Choose(pMenu, pEntry);
        });
        // The node is added back each round, since the previous round removed it.
        rig.tree->AddToTree(sN, QStringLiteral("N - Price"), false, false, false);
        TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonPress, Qt::RightButton, pos);
        TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, pos);
        QCOMPARE(watcher.shown, QStringList(QStringLiteral("mnuNotActive")));
    }
    modUtilities::SetRecycleConfirmationHandler(oldConfirm);
    QVERIFY(rig.dialogs.activations.isEmpty());
    QCOMPARE(iConfirmations, 0);
    // The plugin file is still on disk after all three entries.
    QVERIFY(QFile::exists(sN));
}

// One row per command that reaches the library: the active menu's commands and the not-active
// menu's Activate and Delete.
void tst_PluginTree::menuCommandsReachTheLibrary_data()
{
    QTest::addColumn<QString>("sEntry");
    QTest::newRow("sticky") << "mnuActiveSticky";
    QTest::newRow("rename copy") << "mnuActiveRenameCopy";
    QTest::newRow("deactivate") << "mnuActiveDeactivate";
    QTest::newRow("duplicate") << "mnuActiveDuplicate";
    QTest::newRow("delete, declined") << "mnuActiveDelete";
    QTest::newRow("activate") << "mnuNotActiveActivate";
    QTest::newRow("delete not active, declined") << "mnuNotActiveDelete";
}

// Each entry, chosen from a real context menu, reaches the library through commandChosen and Carry
// and leaves the expected mark in the plugin, the tree, the dialogs or the files.
void tst_PluginTree::menuCommandsReachTheLibrary()
{
    QFETCH(QString, sEntry);
    Rig rig;
    // The library's folder structure must be created before its commands run here.
    QVERIFY(rig.library->CreateDirectoryStructure());
    const auto a = addActive(rig, QStringLiteral("a.kst"), QStringLiteral("A"));
    QVERIFY(a);
    const QString sKey = QLatin1Char('_') + QString::number(a->iPluginID);
    const QString sN = addNotActive(rig, QStringLiteral("n.kst"), QStringLiteral("N"));
    QStringList confirmations;
    // Records every path the trash confirmation asks about and declines each one.
    const auto oldConfirm = modUtilities::SetRecycleConfirmationHandler([&](const QString& sPath) {
        confirmations.append(sPath);
        return false;
    });
    rig.tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.tree.get()));

    // The entry's prefix decides which node to right-click: A's for the active menu, N's for the
    // not-active one.
    const bool bActiveMenu = sEntry.startsWith(QStringLiteral("mnuActive"));
    TestSupport::MenuWatcher watcher([&](QMenu* pMenu) { TestSupport::Choose(pMenu, sEntry.toLatin1().constData()); });
    const QPoint pos = rig.tree->visualItemRect(rig.tree->FindNode(bActiveMenu ? sKey : sN)).center();
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonPress, Qt::RightButton, pos);
    TestSupport::SendMouse(rig.tree->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, pos);
    modUtilities::SetRecycleConfirmationHandler(oldConfirm);
    QCOMPARE(watcher.shown.size(), 1);

    QTreeWidgetItem* pActive = rig.tree->topLevelItem(0);
    QTreeWidgetItem* pNotActive = rig.tree->topLevelItem(1);
    if (sEntry == QStringLiteral("mnuActiveSticky")) {
        // The flag flips in the plugin and its file; the menu's mark and the node's icon follow.
        QVERIFY(a->bSticky);
        QVERIFY(TestSupport::Child<QAction>(rig.tree->mnuActive(), "mnuActiveSticky")->isChecked());
        QCOMPARE(PluginTree::NodeIconKey(rig.tree->FindNode(sKey)), QStringLiteral("LeafPin"));
        // Loading the file into a new plugin shows the flag was written to disk, not only set in
        // memory.
        clsPlugin fresh;
        QVERIFY(fresh.LoadPluginFromFile(a->GetFilename()));
        QVERIFY(fresh.bSticky);
    } else if (sEntry == QStringLiteral("mnuActiveRenameCopy")) {
        // The rename dialog was asked for with A's title.
        QCOMPARE(rig.dialogs.renamed, QStringList(a->GetTitle()));
    } else if (sEntry == QStringLiteral("mnuActiveDeactivate") || sEntry == QStringLiteral("mnuActiveDelete")) {
        // Deleting moves the plugin out of service first; the user declined the trash, so it stays
        // listed as not active.
        QCOMPARE(pActive->childCount(), 0);
        QCOMPARE(rig.cycle->ActivePlugins().Count(), 0);
        // A is now listed, by title, in the not-active branch beside N.
        QCOMPARE(Texts(pNotActive), QStringList({QStringLiteral("A - Price"), QStringLiteral("N - Price")}));
        // Only Delete asks for the trash confirmation, with one path.
        QCOMPARE(confirmations.size(), sEntry == QStringLiteral("mnuActiveDelete") ? 1 : 0);
    } else if (sEntry == QStringLiteral("mnuActiveDuplicate") || sEntry == QStringLiteral("mnuNotActiveActivate")) {
        // Duplicate asks to import A's own file as a duplicate; Activate asks for N's file with
        // both flags false.
        QCOMPARE(rig.dialogs.activations.size(), 1);
        const bool bDuplicate = sEntry == QStringLiteral("mnuActiveDuplicate");
        QCOMPARE(rig.dialogs.activations.first().sFilename, bDuplicate ? a->GetFilename() : sN);
        QCOMPARE(rig.dialogs.activations.first().bImport, bDuplicate);
        QCOMPARE(rig.dialogs.activations.first().bDuplicate, bDuplicate);
    } else if (sEntry == QStringLiteral("mnuNotActiveDelete")) {
        // The declined delete asked once about N's file, which remains on disk and in the branch.
        QCOMPARE(confirmations, QStringList(sN));
        QVERIFY(QFile::exists(sN));
        QCOMPARE(Keys(pNotActive), QStringList(sN));
    }
    // Every command leaves no clicked node behind.
    QVERIFY(!rig.tree->ClickedNode());
}

KESTRO_WIDGETS_TEST_MAIN(tst_PluginTree)
#include "tst_PluginTree.moc"
