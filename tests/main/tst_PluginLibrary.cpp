// The plugin library on real folders: a data folder in a temporary folder, real plugin files, the
// real update cycle, and fakes for the tree, the dialogs and the tray menu. Messages and the trash
// confirmation are answered by the test.

#include "PluginLibrary.h"

#include "DataFolder.h"
#include "FullDisk.h"
#include "PluginDocument.h"
#include "PluginHost.h"
#include "PopupContent.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "UpdateCycle.h"
#include "clsPlugin.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// One entry of the fake tree, holding exactly what AddToTree was given.
struct Node
{
    // The file path for a not-active plugin, "_" and the plugin ID for an active one;
    // ActiveNodePluginIDs relies on that form.
    QString sKey;
    QString sTitle;
    bool bActive = false;
    bool bSticky = false;
    bool bExpired = false;
};

// Records the library's and the cycle's calls in plain lists, so a test can compare the tree with
// what it expects.
struct FakeTree final : ILibraryTree, IPluginTree
{
    // Kept in the order added; AddToTree does not check for duplicates, and find returns the first
    // match.
    QList<Node> nodes;
    // Keys passed to SetNodesExpired; these do not change the bExpired flag of any node.
    QStringList expiredKeys;
    // IDs passed to SetActiveNodeGrey, in order.
    QList<qint16> greyed;

    // Returns the first node with the key, or nullptr when there is none.
    const Node* find(const QString& sKey) const
    {
        for (const Node& node : nodes) {
            if (node.sKey == sKey)
                return &node;
        }
        return nullptr;
    }
    // One line a node, for comparing the whole tree.
    QStringList lines() const
    {
        // Each line joins key, title and the three flags with "|", an empty field for a flag not
        // set.
        QStringList result;
        for (const Node& node : nodes)
            result.append(QStringList{node.sKey, node.sTitle, node.bActive ? QStringLiteral("active") : QString(),
                                      node.bSticky ? QStringLiteral("sticky") : QString(),
                                      node.bExpired ? QStringLiteral("expired") : QString()}
                              .join(QLatin1Char('|')));
        return result;
    }
    // Keys of the nodes whose active flag matches, in the order they were added.
    QStringList keys(bool bActive) const
    {
        QStringList result;
        for (const Node& node : nodes) {
            if (node.bActive == bActive)
                result.append(node.sKey);
        }
        return result;
    }

    void AddToTree(const QString& sKey, const QString& sTitle, bool bActive, bool bSticky, bool bExpired) override
    {
        nodes.append({sKey, sTitle, bActive, bSticky, bExpired});
    }
    // Removes the first node with the key only; an unknown key does nothing.
    void RemoveNode(const QString& sKey) override
    {
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            if (nodes[i].sKey == sKey) {
                nodes.removeAt(i);
                return;
            }
        }
    }
    void SetNodesExpired(const QString& sKey) override { expiredKeys.append(sKey); }

    // Parses the key after its first character, so "_12" gives 12, narrowed to qint16.
    QList<qint16> ActiveNodePluginIDs() const override
    {
        QList<qint16> ids;
        for (const Node& node : nodes) {
            if (node.bActive)
                ids.append(qint16(node.sKey.mid(1).toInt()));
        }
        return ids;
    }
    void SetActiveNodeGrey(qint16 iPluginID) override { greyed.append(iPluginID); }
    void SetActiveNodeBold(qint16, bool) override {}
    void SetActiveNodeIcon(qint16, bool) override {}
    void UpdateActiveBranchTitles() override {}
};

// Records every dialog the library asks for; no dialog is ever closed, so a file once opened stays
// raisable for the rest of the test.
struct FakeDialogs final : ILibraryDialogs
{
    // Requests for one-file activate dialogs, in order.
    QList<ActivateDialogRequest> opened;
    ActivateHandler lastActivate; // what the last of them does on "&Activate now"
    // Every file a dialog was opened for, single or many; RaiseActivateDialog succeeds only for
    // these.
    QStringList openPaths;
    // Files whose dialogs were brought forward, in the order asked.
    QStringList raised;
    // Plugins a rename dialog is open for, compared by address.
    QList<const clsPlugin*> renaming;
    int iRenameRaised = 0;
    // What the open-file dialog hands back; importAsksForAFile first leaves it empty for a
    // cancelled choice.
    QString sChosenFile;
    QString sFileDialogTitle;
    std::function<void()> whileOpen;                    // runs while the open-file dialog is up
    QList<QList<ActivateDialogRequest>> openedTogether; // dialogs for many files
    ActivateAllHandler activateAll;                     // what the last of them does on "&Activate now"
    // Lines written by Progress: one per step and "ended" when a progress object is destroyed.
    QStringList progress;
    // Once set, every later Step returns false, which the library takes as a cancel.
    bool bCancelProgress = false;
    std::function<void(int iDone)> whileProgress; // runs while the progress waits

    // Succeeds only for a file opened before, and then records it in raised.
    bool RaiseActivateDialog(const QString& sFilename) override
    {
        if (!openPaths.contains(sFilename))
            return false;
        raised.append(sFilename);
        return true;
    }
    // Keeps only the latest handler, so lastActivate belongs to the last dialog opened.
    void OpenActivateDialog(const ActivateDialogRequest& request, ActivateHandler activate) override
    {
        lastActivate = std::move(activate);
        opened.append(request);
        openPaths.append(request.sFilename);
    }
    // Each call adds one entry to openedTogether, holding all of its requests.
    void OpenActivateDialogs(const QList<ActivateDialogRequest>& requests, ActivateAllHandler handler) override
    {
        activateAll = std::move(handler);
        openedTogether.append(requests);
        for (const ActivateDialogRequest& request : requests)
            openPaths.append(request.sFilename);
    }
    // Records "<text> <done>/<total>" a step and "ended" at the end.
    struct Progress final : ILibraryProgress
    {
        // Bound to the FakeDialogs that made it, which lives as long as the test object.
        FakeDialogs& dialogs;
        QString sText;
        int iTotal = 0;
        Progress(FakeDialogs& owner, const QString& sTitle, int iSteps) : dialogs(owner), sText(sTitle), iTotal(iSteps)
        {}
        // Written when the library lets go of the progress, so "ended" as the last line shows that
        // it was ended.
        ~Progress() override { dialogs.progress.append(QStringLiteral("ended")); }
        // No copies, so each progress writes "ended" exactly once.
        Q_DISABLE_COPY_MOVE(Progress)
        bool Step(int iDone) override
        {
            // e.g. "Reading plugin files... 2/7" for the second of seven.
            dialogs.progress.append(QStringLiteral("%1 %2/%3").arg(sText).arg(iDone).arg(iTotal));
            // Runs after the step is recorded, so the log already holds it when whileProgress
            // acts.
            if (dialogs.whileProgress)
                dialogs.whileProgress(iDone);
            return !dialogs.bCancelProgress;
        }
    };
    std::unique_ptr<ILibraryProgress> StartProgress(const QString& sText, int iTotal) override
    {
        // Each call makes a new progress that the caller owns.
        return std::make_unique<Progress>(*this, sText, iTotal);
    }
    bool RaiseRenameDialog(const clsPlugin& plugin) override
    {
        // Compared by address, so only the same plugin object counts as already renaming.
        if (!renaming.contains(&plugin))
            return false;
        ++iRenameRaised;
        return true;
    }
    // Keeps only the address, for RaiseRenameDialog's comparison.
    void OpenRenameDialog(const std::shared_ptr<clsPlugin>& plugin) override { renaming.append(plugin.get()); }
    // Records the title, runs whileOpen while the dialog would be up, then hands back sChosenFile.
    QString ShowOpenFileDialog(const QString& sTitle, const QString&) override
    {
        sFileDialogTitle = sTitle;
        if (whileOpen)
            whileOpen();
        return sChosenFile;
    }
};

// Every status text passes here, so a test can act while a plugin runs.
struct FakeView final : IMainWindowView
{
    // Runs on each status text the cycle sets, which lets a test act in the middle of a plugin's
    // run.
    std::function<void()> onStatusText;
    void SetStatusBarText(const QString&) override
    {
        if (onStatusText)
            onStatusText();
    }
    void ShowMyStatus(bool, const QString&, const QString&) override {}
    void ShowMyUpdateStyle(qint16, const QString&) override {}
    void LayOut() override {}
};

struct FakeTrayMenu final : ITrayMenu
{
    int iResets = 0;
    // Counts the rebuilds, so a test can check one happens per change and none on failure.
    void ResetMenu() override { ++iResets; }
};

// Turns string literals into a QStringList for comparisons.
QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* pName : list)
        result.append(QString::fromUtf8(pName));
    return result;
}

// Builds a plain plugin document whose title is "<vendor> - <description>"; sExtra goes just
// before </plugin>, e.g. "<sticky>true</sticky>" or "<finalUpdate>1000</finalUpdate>".
QByteArray pluginXml(const QString& sVendor, const QString& sDescription, const QString& sExtra = {})
{
    return (QStringLiteral("<?xml version=\"1.0\"?><kestro><plugin><vendor>") + sVendor +
            QStringLiteral("</vendor><description>") + sDescription +
            QStringLiteral("</description><url address=\"http://127.0.0.1:9/\"/><interval>60</interval>") + sExtra +
            QStringLiteral("</plugin></kestro>"))
        .toUtf8();
}

// Reads one value from a plugin file, giving "<unreadable>" when the file cannot be read and
// "<missing>" when no node is at the path, so either case differs from any stored value.
QString documentValue(const QString& sFile, const QString& sPath)
{
    pugi::xml_document document;
    if (!modXMLUtilities::ReadXMLFromFile(document, sFile))
        return QStringLiteral("<unreadable>");
    if (modXMLUtilities::CountXMLNodes(document, sPath) == 0)
        return QStringLiteral("<missing>");
    return modXMLUtilities::GetXMLValue(document, sPath);
}

// Unlike the workflow test's helper, this one also lists hidden files, so a leftover dot-file
// would show; sorted by name.
QStringList filesIn(const QString& sFolder)
{
    return QDir(sFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The failed save a row of a table names, if it names one.
std::optional<TestSupport::WriteFailure> writeFailure(const QString& sRow)
{
    // Row names of the failure tables are the names WriteFailures lists, so a plain string match
    // finds the failure.
    for (const auto& [pName, failure] : TestSupport::WriteFailures()) {
        if (sRow == QLatin1StringView(pName))
            return failure;
    }
    // Rows naming something else get nothing, and the test makes their failure by other means.
    return std::nullopt;
}

} // namespace

// Runs the real library and update cycle on folders under a temporary home, with each slot
// starting from init's fresh library.
class tst_PluginLibrary : public QObject
{
    Q_OBJECT

private slots:
    // Installs the message and confirmation handlers once for every slot; init resets what they
    // answer.
    void initTestCase();
    void init();
    void cleanup();

    void createsTheFolders();
    void aFolderInTheWayIsNamedAndNothingIsDeleted_data();
    void aFolderInTheWayIsNamedAndNothingIsDeleted();
    void loadsEveryPluginFileAndPassesOverTheRest();
    void loadingArmoursThePlainPluginsOfTheFolders();
    void anUnreadableFolderIsNamed();
    void twoPluginsWithTheSameTitleAreBothListed();

    void openActivateDialogChecksTheFile_data();
    void openActivateDialogChecksTheFile();
    void aSecondRequestBringsTheOpenDialogForward();

    void activatingMovesANotActivePlugin();
    void theDialogActivatesWhileTheLibraryIsThere();
    void importingKeepsTheSourceAndAvoidsTakenNames();
    void copyNames_data();
    void copyNames();
    void activationNeverOverwrites();
    void aFileGoneOrReplacedBeforeOkIsNotActivated_data();
    void aFileGoneOrReplacedBeforeOkIsNotActivated();
    void aFailedWriteLeavesEverythingAsItWas_data();
    void aFailedWriteLeavesEverythingAsItWas();

    void activationThatCannotRemoveTheSourceIsUndone();
    void theDialogLeavesAnImportedFileAsItIs_data();
    void theDialogLeavesAnImportedFileAsItIs();
    void deactivationMovesTheFile();
    void deactivationDuringACycleIsCarriedOutAfterIt();
    void deactivationOfARunningPluginIsRefused();
    void deactivationThatCannotRemoveTheOldFileIsUndone();

    void deletionGoesToTheTrashAfterConfirmation();
    void declinedDeletionOfAnActivePluginLeavesItNotActive();
    void deletionWhenTheTrashCannotTakeTheFile();

    void deactivationThatCannotBeWrittenKeepsTheActiveFile_data();
    void deactivationThatCannotBeWrittenKeepsTheActiveFile();

    void toggleStickyWritesTheFile();
    void toggleStickyThatCannotBeStoredChangesNothing_data();
    void toggleStickyThatCannotBeStoredChangesNothing();
    void deletingALinkTrashesTheLink();
    void renameDialogOnePerPlugin();
    void importAsksForAFile();
    void aWaitThatEndsTheLibrary_data();
    void aWaitThatEndsTheLibrary();

    void importingManyFiles_data();
    void importingManyFiles();
    void importingManyFilesBringsOpenDialogsForward();
    void aWaitWhileImportingManyFiles_data();
    void aWaitWhileImportingManyFiles();
    void activatingManyFiles();
    void aWaitWhileActivatingManyFiles_data();
    void aWaitWhileActivatingManyFiles();

private:
    // A new start of the program with an empty tree.
    void startLibrary();
    bool useDataFolder(const QString& sFolder);
    QString writePlugin(const QString& sFolder, const QString& sName, const QByteArray& xml);
    QString notActive(const QString& sName, const QByteArray& xml);
    std::shared_ptr<clsPlugin> activate(const QString& sFile);

    std::unique_ptr<QTemporaryDir> m_home;
    // The cycle the library was built on; it is destroyed after the library.
    std::unique_ptr<UpdateCycle> m_cycle;
    std::unique_ptr<PluginLibrary> m_library;
    // The fakes are members, so they outlive the library and cycle that hold pointers to them.
    FakeTree m_tree;
    FakeDialogs m_dialogs;
    FakeTrayMenu m_trayMenu;
    FakeView m_view;
    QStringList m_messages;
    // Paths the library asked to move to the trash, in order.
    QStringList m_confirmations;
    // The answer every trash confirmation gets; init sets it back to yes.
    bool m_bConfirm = true;
    std::function<void()> m_whileAsking; // runs while a message or a confirmation is up
    modUtilities::InfoMessageHandler m_previousMessages;
    modUtilities::RecycleConfirmationHandler m_previousConfirmation;
};

void tst_PluginLibrary::initTestCase()
{
    // Each message is recorded first, then m_whileAsking runs as if the message box were still up.
    m_previousMessages = modUtilities::SetInfoMessageHandler([this](const QString& s) {
        m_messages.append(s);
        if (m_whileAsking)
            m_whileAsking();
    });
    // The path is recorded and m_whileAsking runs before the answer is read, so a test can change
    // the outcome during the wait.
    m_previousConfirmation = modUtilities::SetRecycleConfirmationHandler([this](const QString& sPath) {
        m_confirmations.append(sPath);
        if (m_whileAsking)
            m_whileAsking();
        return m_bConfirm;
    });
}

void tst_PluginLibrary::init()
{
    // The trash lives under the home folder: each test has its own.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Each slot gets its own HOME, and with it its own trash.
    qputenv("HOME", QFile::encodeName(m_home->path()));
    // With XDG_DATA_HOME unset, QStandardPaths takes the generic data location from HOME, where
    // the trash checks look.
    qunsetenv("XDG_DATA_HOME");
    DataFolder::SetDataFolder(m_home->filePath(QStringLiteral("data")));
    // The fakes and flags are members reused by every slot, so they are cleared to keep one slot's
    // records out of the next.
    m_tree = {};
    m_dialogs = {};
    m_trayMenu = {};
    m_view.onStatusText = {};
    m_messages.clear();
    m_confirmations.clear();
    m_bConfirm = true;
    m_whileAsking = {};
    // Some slots set the program as exiting; the library would treat every later slot as ending
    // otherwise.
    ProgramState::SetExiting(false);
    startLibrary();
    // Every slot starts with the library's folders in place.
    QVERIFY(m_library->CreateDirectoryStructure());
}

// A start of the program: an empty tree, a new update cycle and a new library.
void tst_PluginLibrary::startLibrary()
{
    // The library was built on the cycle, so it is destroyed first.
    m_library.reset();
    m_cycle.reset();
    m_tree = {};
    // The cycle starts with the tree alone; the library it needs does not exist yet.
    m_cycle = std::make_unique<UpdateCycle>(CycleParts{&m_tree});
    m_library = std::make_unique<PluginLibrary>(*m_cycle, LibraryParts{&m_tree, &m_dialogs, &m_trayMenu});
    // With the library made, the cycle gets its full set of parts, the status view among them.
    m_cycle->SetParts(CycleParts{&m_tree, nullptr, &m_view, m_library.get()});
}

// Moves the data folder, and makes the library's folders in it.
bool tst_PluginLibrary::useDataFolder(const QString& sFolder)
{
    // CreateDirectoryStructure reads the data folder, so the folder is set first.
    DataFolder::SetDataFolder(sFolder);
    return m_library->CreateDirectoryStructure();
}

void tst_PluginLibrary::cleanup()
{
    // Cleared before the objects go, in case a slot ended while exiting.
    ProgramState::SetExiting(false);
    m_library.reset();
    m_cycle.reset();
    // The temporary home goes last, after everything that may still touch its files.
    m_home.reset();
}

// Writes the bytes under sName in the folder and returns the full path.
QString tst_PluginLibrary::writePlugin(const QString& sFolder, const QString& sName, const QByteArray& xml)
{
    const QString sFile = sFolder + QLatin1Char('/') + sName;
    TestSupport::WriteBytes(sFile, xml);
    return sFile;
}

QString tst_PluginLibrary::notActive(const QString& sName, const QByteArray& xml)
{
    return writePlugin(PluginLibrary::NotActiveFolder(), sName, xml);
}

// Activates the file and gives the new active plugin.
std::shared_ptr<clsPlugin> tst_PluginLibrary::activate(const QString& sFile)
{
    // Activates the not-active file in place: not sticky, not a copy, not an import.
    const qsizetype iBefore = m_cycle->ActivePlugins().Count();
    m_library->ActivatePlugin(sFile, false, false, {}, false);
    // Anything but exactly one new active plugin counts as a failure and gives nullptr.
    if (m_cycle->ActivePlugins().Count() != iBefore + 1)
        return nullptr;
    // The new plugin is appended, so it sits at the old count.
    return m_cycle->ActivePlugins().At(iBefore);
}

void tst_PluginLibrary::createsTheFolders()
{
    const QString sData = DataFolder::GetDataFolder();
    // The three folders made by init's CreateDirectoryStructure.
    for (const QString& sFolder :
         {QStringLiteral("images"), QStringLiteral("plugins/active"), QStringLiteral("plugins/notactive")})
        QVERIFY2(QFileInfo(sData + QLatin1Char('/') + sFolder).isDir(), qPrintable(sFolder));
    // A second start finds them and says nothing.
    QVERIFY(m_library->CreateDirectoryStructure());
    QVERIFY(m_messages.isEmpty());
    // A data folder whose parents are missing too (a new user without ~/.local/share).
    DataFolder::SetDataFolder(m_home->filePath(QStringLiteral("new/share/Kestro")));
    QVERIFY(m_library->CreateDirectoryStructure());
    QVERIFY(QFileInfo(PluginLibrary::NotActiveFolder()).isDir());
    QVERIFY(m_messages.isEmpty());
}

void tst_PluginLibrary::aFolderInTheWayIsNamedAndNothingIsDeleted_data()
{
    QTest::addColumn<QString>("sBlocked"); // below the data folder; empty: the data folder itself
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("data folder") << QString() << names({"images", "plugins", "plugins/active"});
    QTest::newRow("images") << QStringLiteral("images") << names({"images"});
    QTest::newRow("plugins") << QStringLiteral("plugins") << names({"plugins/active", "plugins/notactive"});
    QTest::newRow("active folder") << QStringLiteral("plugins/active") << names({"plugins/active"});
}

void tst_PluginLibrary::aFolderInTheWayIsNamedAndNothingIsDeleted()
{
    QFETCH(QString, sBlocked);
    QFETCH(QStringList, missing);
    const QString sData = m_home->filePath(QStringLiteral("fresh"));
    DataFolder::SetDataFolder(sData);
    const QString sBlocker = sBlocked.isEmpty() ? sData : sData + QLatin1Char('/') + sBlocked;
    // Only the parent is made, so the blocker can be a plain file where a folder is wanted.
    QVERIFY(QDir().mkpath(QFileInfo(sBlocker).path()));
    TestSupport::WriteBytes(sBlocker, "the user's own file");

    // The file in the way makes the call fail.
    QVERIFY(!m_library->CreateDirectoryStructure());
    // A single message, even for the "plugins" row where two folders cannot be made.
    QCOMPARE(m_messages.size(), 1);
    // The message names the path that could not become a folder, in native separators.
    QCOMPARE(m_messages[0], QStringLiteral("Unable to create folder:\r\n") + QDir::toNativeSeparators(sBlocker));
    // The user's file is left byte for byte.
    QCOMPARE(TestSupport::ReadBytes(sBlocker), QByteArray("the user's own file"));
    for (const QString& sFolder : missing)
        QVERIFY2(!QFileInfo(sData + QLatin1Char('/') + sFolder).isDir(), qPrintable(sFolder));
    // The program goes on with what it has.
    m_library->LoadAllPlugins();
    QVERIFY(m_tree.nodes.isEmpty());
}

void tst_PluginLibrary::loadsEveryPluginFileAndPassesOverTheRest()
{
    // Listed: a plugin file is any file with a plugin inside, whatever its name.
    notActive(QStringLiteral("b.kst"), pluginXml(QStringLiteral("B"), QStringLiteral("Listed")));
    notActive(QStringLiteral("no-extension"), pluginXml(QStringLiteral("C"), QStringLiteral("Any name")));
    // A final update of 1000 lies long past, so this one is listed as expired.
    notActive(QStringLiteral("expired.kst"),
              pluginXml(QStringLiteral("E"), QStringLiteral("Old"), QStringLiteral("<finalUpdate>1000</finalUpdate>")));
    // Asks for version 99, so it is listed as expired too.
    notActive(QStringLiteral("newer.kst"),
              pluginXml(QStringLiteral("N"), QStringLiteral("Newer"), QStringLiteral("<version>99</version>")));
    // Hidden files, junk, an empty file and a folder named like a plugin are all passed over.
    notActive(QStringLiteral(".hidden.kst"), pluginXml(QStringLiteral("H"), QStringLiteral("Hidden")));
    notActive(QStringLiteral("junk.kst"), QByteArray("\x00\x01\xff\xfe binary", 12));
    notActive(QStringLiteral("empty.kst"), QByteArray());
    QVERIFY(QDir().mkdir(PluginLibrary::NotActiveFolder() + QStringLiteral("/folder.kst")));
    // Special files, also behind links, are passed over without waiting on them (a FIFO nobody writes
    // to would hold the start for good).
    const QString sFifo = PluginLibrary::ActiveFolder() + QStringLiteral("/fifo.kst");
    // The FIFO sits in the active folder and is reached through a link in the not-active one, so
    // both folders hold a special file.
    QCOMPARE(::mkfifo(QFile::encodeName(sFifo).constData(), 0600), 0);
    QVERIFY(QFile::link(sFifo, PluginLibrary::NotActiveFolder() + QStringLiteral("/link-to-fifo.kst")));
    writePlugin(PluginLibrary::ActiveFolder(), QStringLiteral("z.kst"),
                pluginXml(QStringLiteral("Z"), QStringLiteral("Runs")));
    // Written after z.kst, but listed before it by name.
    writePlugin(PluginLibrary::ActiveFolder(), QStringLiteral("a.kst"),
                pluginXml(QStringLiteral("A"), QStringLiteral("Pinned"), QStringLiteral("<sticky>true</sticky>")));

    m_library->LoadAllPlugins();

    const QString sNotActive = PluginLibrary::NotActiveFolder() + QLatin1Char('/');
    // Only the four readable plugins of the not-active folder are listed, sorted by name; the
    // hidden, junk, empty, folder and linked FIFO entries are not.
    QCOMPARE(
        m_tree.keys(false),
        (QStringList{sNotActive + QLatin1StringView("b.kst"), sNotActive + QLatin1StringView("expired.kst"),
                     sNotActive + QLatin1StringView("newer.kst"), sNotActive + QLatin1StringView("no-extension")}));
    QVERIFY(m_tree.find(sNotActive + QLatin1StringView("expired.kst"))->bExpired);
    QVERIFY(m_tree.find(sNotActive + QLatin1StringView("newer.kst"))->bExpired);
    QVERIFY(!m_tree.find(sNotActive + QLatin1StringView("b.kst"))->bExpired);
    QCOMPARE(m_tree.find(sNotActive + QLatin1StringView("b.kst"))->sTitle, QStringLiteral("B - Listed"));

    // Active plugins run in the order their files are listed.
    QCOMPARE(m_cycle->ActivePlugins().Count(), 2);
    const std::shared_ptr<clsPlugin> first = m_cycle->ActivePlugins().At(0);
    QCOMPARE(first->GetTitle(), QStringLiteral("A - Pinned"));
    // Active nodes are keyed "_" and the plugin ID.
    const Node* pNode = m_tree.find(QLatin1Char('_') + QString::number(first->iPluginID));
    QVERIFY(pNode && pNode->bActive && pNode->bSticky);
    QCOMPARE(m_cycle->ActivePlugins().At(1)->GetTitle(), QStringLiteral("Z - Runs"));
    // Files that are not plugins are left as they were.
    QCOMPARE(TestSupport::ReadBytes(sNotActive + QLatin1StringView("junk.kst")),
             QByteArray("\x00\x01\xff\xfe binary", 12));
    // Passing over broken files shows no message.
    QVERIFY(m_messages.isEmpty());
}

void tst_PluginLibrary::loadingArmoursThePlainPluginsOfTheFolders()
{
    // The folders are the library's own: a plain plugin in either is rewritten armoured once read;
    // any other file, and a file it does not list, stays byte for byte as it was.
    const QString sPlainNotActive =
        notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("P"), QStringLiteral("N")));
    const QString sPlainActive = writePlugin(PluginLibrary::ActiveFolder(), QStringLiteral("q.kst"),
                                             pluginXml(QStringLiteral("Q"), QStringLiteral("A")));
    // A vendor alone does not make a plugin, so the loader passes this file over.
    const QByteArray notAPlugin = "<kestro><plugin><vendor>v</vendor></plugin></kestro>";
    const QString sNotAPlugin = notActive(QStringLiteral("x.kst"), notAPlugin);
    const QString sHidden = notActive(QStringLiteral(".h.kst"), pluginXml(QStringLiteral("H"), QStringLiteral("D")));
    // Written through SaveXML, the library's own writer, so it is already armoured and loading
    // leaves it as it is.
    const QString sArmoured = notActive(QStringLiteral("r.kst"), {});
    pugi::xml_document document;
    QVERIFY(
        modXMLUtilities::LoadXMLText(document, QString::fromUtf8(pluginXml(QStringLiteral("R"), QStringLiteral("D")))));
    QVERIFY(modXMLUtilities::SaveXML(document, sArmoured));
    const QByteArray armoured = TestSupport::ReadBytes(sArmoured);
    const QByteArray hidden = TestSupport::ReadBytes(sHidden);

    m_library->LoadAllPlugins();

    // p.kst, q.kst and r.kst are listed; x.kst is not a plugin and .h.kst is hidden.
    QCOMPARE(m_tree.nodes.size(), 3);
    for (const QString& sFile : {sPlainNotActive, sPlainActive})
        QVERIFY2(TestSupport::ReadBytes(sFile).startsWith("----- BEGIN KESTRO PLUGIN -----"), qPrintable(sFile));
    QCOMPARE(TestSupport::ReadBytes(sArmoured), armoured);
    QCOMPARE(TestSupport::ReadBytes(sNotAPlugin), notAPlugin);
    QCOMPARE(TestSupport::ReadBytes(sHidden), hidden);
}

void tst_PluginLibrary::anUnreadableFolderIsNamed()
{
    // The root user can read the folder whatever its permissions.
    if (::geteuid() == 0)
        QSKIP("file permissions do not hold for the superuser");
    notActive(QStringLiteral("b.kst"), pluginXml(QStringLiteral("B"), QStringLiteral("Listed")));
    writePlugin(PluginLibrary::ActiveFolder(), QStringLiteral("a.kst"),
                pluginXml(QStringLiteral("A"), QStringLiteral("Runs")));
    // Write permission alone: the folder's entries cannot be listed.
    QFile::setPermissions(PluginLibrary::NotActiveFolder(), QFile::WriteOwner);
    m_library->LoadAllPlugins();
    // Permissions restored at once, so the checks and the temporary folder's removal can reach the
    // folder.
    QFile::setPermissions(PluginLibrary::NotActiveFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to read folder:\r\n") +
                                     QDir::toNativeSeparators(PluginLibrary::NotActiveFolder())});
    // The readable active folder is still loaded.
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);
}

void tst_PluginLibrary::twoPluginsWithTheSameTitleAreBothListed()
{
    notActive(QStringLiteral("one.kst"), pluginXml(QStringLiteral("Same"), QStringLiteral("Title")));
    notActive(QStringLiteral("two.kst"), pluginXml(QStringLiteral("Same"), QStringLiteral("Title")));
    m_library->LoadAllPlugins();
    QCOMPARE(m_tree.nodes.size(), 2);
    // The keys are paths, so both are listed under the same title.
    QCOMPARE(m_tree.nodes[0].sTitle, m_tree.nodes[1].sTitle);
}

void tst_PluginLibrary::openActivateDialogChecksTheFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("sMessageStart");
    QTest::addColumn<bool>("bExpiredIcon");
    // Content that is not a plugin and a file that is not there give the same import message.
    QTest::newRow("not a plugin") << QByteArray("<kestro/>") << QStringLiteral("Unable to import plugin:\r\n") << false;
    QTest::newRow("missing") << QByteArray() << QStringLiteral("Unable to import plugin:\r\n") << false;
    // A plugin that is refused as expired or too new is also marked expired in the tree.
    QTest::newRow("expired") << pluginXml(QStringLiteral("E"), QStringLiteral("Old"),
                                          QStringLiteral("<finalUpdate>1000</finalUpdate>"))
                             << QStringLiteral("The following plugin is expired as of ") << true;
    QTest::newRow("needs a newer version")
        << pluginXml(QStringLiteral("N"), QStringLiteral("Newer"), QStringLiteral("<version>3</version>"))
        << QStringLiteral("The following plugin is only compatible with Kestro version 3 or higher:\r\n") << true;
}

void tst_PluginLibrary::openActivateDialogChecksTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, sMessageStart);
    QFETCH(bool, bExpiredIcon);
    const QString sFile = PluginLibrary::NotActiveFolder() + QStringLiteral("/p.kst");
    // For the "missing" row no file is written at all.
    if (!content.isEmpty())
        TestSupport::WriteBytes(sFile, content);

    m_library->OpenActivatePluginDialog(sFile, false, false);

    // Every refused file gets a message and no dialog.
    QVERIFY(m_dialogs.opened.isEmpty());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].startsWith(sMessageStart), qPrintable(m_messages[0]));
    // Each message ends with ":\r\n" and the file's path.
    QVERIFY(m_messages[0].endsWith(QStringLiteral(":\r\n") + QDir::toNativeSeparators(sFile)));
    // Only the expired and too-new rows mark the node.
    QCOMPARE(m_tree.expiredKeys, bExpiredIcon ? QStringList{sFile} : QStringList{});
}

void tst_PluginLibrary::aSecondRequestBringsTheOpenDialogForward()
{
    const QString sFile = notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"),
                                                                       QStringLiteral("<sticky>true</sticky>")));
    // Opened as an import; the sticky flag in the request comes from the file.
    m_library->OpenActivatePluginDialog(sFile, true, false);
    QCOMPARE(m_dialogs.opened.size(), 1);
    const ActivateDialogRequest& request = m_dialogs.opened[0];
    QCOMPARE(request.sFilename, sFile);
    QVERIFY(request.bImport && !request.bDuplicate && request.bSticky);
    QCOMPARE(request.sTitle, QStringLiteral("V - D"));
    // The request carries the plugin's URL as written in the file.
    QCOMPARE(request.sURL, QStringLiteral("http://127.0.0.1:9/"));

    // Same file with other flags: the open dialog is raised, no second one opened.
    m_library->OpenActivatePluginDialog(sFile, false, false);
    QCOMPARE(m_dialogs.opened.size(), 1);
    QCOMPARE(m_dialogs.raised, QStringList{sFile});
    // Blank names are passed over.
    m_library->OpenActivatePluginDialog(QStringLiteral("  "), false, false);
    QCOMPARE(m_dialogs.opened.size(), 1);
    QVERIFY(m_messages.isEmpty());
}

void tst_PluginLibrary::activatingMovesANotActivePlugin()
{
    const QString sFile = notActive(QStringLiteral("watch.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    // Added by hand, without loading, so its removal after activation can be seen.
    m_tree.AddToTree(sFile, QStringLiteral("V - D"), false, false, false);
    m_cycle->SetMyUpdateStyle(2);

    // Sticky, not a copy, so the copy name is not used.
    m_library->ActivatePlugin(sFile, true, false, QStringLiteral("ignored"), false);

    // The source is moved, not copied: gone from disk and from the tree.
    QVERIFY(!QFileInfo::exists(sFile));
    QVERIFY(!m_tree.find(sFile));
    const QString sNew = PluginLibrary::ActiveFolder() + QStringLiteral("/watch.kst");
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), names({"watch.kst"}));
    QCOMPARE(documentValue(sNew, PluginDocument::sStickyPath), QStringLiteral("true"));
    // An activation that is not a copy writes no copy name.
    QCOMPARE(documentValue(sNew, PluginDocument::sCopyNamePath), QStringLiteral("<missing>"));
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);
    const std::shared_ptr<clsPlugin> plugin = m_cycle->ActivePlugins().At(0);
    QCOMPARE(plugin->GetFilename(), sNew);
    QVERIFY(plugin->bSticky);
    const Node* pNode = m_tree.find(QLatin1Char('_') + QString::number(plugin->iPluginID));
    // The new node is keyed by the new plugin's ID and shows it sticky.
    QVERIFY(pNode && pNode->bActive && pNode->bSticky);
    // The tray menu is rebuilt once for the activation.
    QCOMPARE(m_trayMenu.iResets, 1);
    QVERIFY(m_messages.isEmpty());
}

void tst_PluginLibrary::theDialogActivatesWhileTheLibraryIsThere()
{
    const QString sFile = notActive(QStringLiteral("watch.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    m_library->OpenActivatePluginDialog(sFile, false, false);
    QVERIFY(m_dialogs.lastActivate);
    // A copy of the handler the dialog holds, called as the dialog would call it on "&Activate
    // now".
    const ActivateHandler activate = m_dialogs.lastActivate;
    activate(sFile, false, false, {}, false);
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), names({"watch.kst"}));
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);

    // A dialog left open after the library has gone does nothing.
    const QString sOther = notActive(QStringLiteral("other.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("O")));
    m_library->OpenActivatePluginDialog(sOther, false, false);
    const ActivateHandler activateOther = m_dialogs.lastActivate;
    // The handler outlives the library here, as a dialog left open would.
    m_library.reset();
    activateOther(sOther, false, false, {}, false);
    // The call did nothing: the source was not moved.
    QVERIFY(QFileInfo::exists(sOther));
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), names({"watch.kst"}));
}

void tst_PluginLibrary::importingKeepsTheSourceAndAvoidsTakenNames()
{
    // Outside the library, in the temporary home.
    const QString sSource =
        writePlugin(m_home->path(), QStringLiteral("shop.kst"), pluginXml(QStringLiteral("S"), QStringLiteral("P")));
    const QByteArray source = TestSupport::ReadBytes(sSource);
    // The name the import would take is already used by another file.
    const QString sTaken =
        writePlugin(PluginLibrary::ActiveFolder(), QStringLiteral("shop.kst"), "another plugin's file");

    // An import keeps its source and must not write over the taken name.
    m_library->ActivatePlugin(sSource, false, false, {}, true);

    QCOMPARE(TestSupport::ReadBytes(sSource), source);
    QCOMPARE(TestSupport::ReadBytes(sTaken), QByteArray("another plugin's file"));
    const QStringList files = filesIn(PluginLibrary::ActiveFolder());
    QCOMPARE(files.size(), 2);
    // The import took a new name: up to four digits, a dot, then the source's name, e.g.
    // "42.shop.kst".
    const QString sNew = files.filter(QRegularExpression(QStringLiteral("^\\d{1,4}\\.shop\\.kst$"))).value(0);
    QVERIFY2(!sNew.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
    QCOMPARE(m_cycle->ActivePlugins().At(0)->GetFilename(), PluginLibrary::ActiveFolder() + QLatin1Char('/') + sNew);
    // An import that is not sticky stores "false" explicitly.
    QCOMPARE(documentValue(PluginLibrary::ActiveFolder() + QLatin1Char('/') + sNew, PluginDocument::sStickyPath),
             QStringLiteral("false"));
}

void tst_PluginLibrary::copyNames_data()
{
    QTest::addColumn<QString>("sSourceName");
    QTest::addColumn<QString>("sCopyName");
    QTest::addColumn<QString>("sExpectedFile");
    QTest::addColumn<QString>("sExpectedTitle");
    // The copy name goes in parentheses before the extension and after the title.
    QTest::newRow("named") << "shop.kst"
                           << "Copy 1"
                           << "shop (Copy 1).kst"
                           << "S - P (Copy 1)";
    // An existing parenthesised suffix is replaced, not added to.
    QTest::newRow("suffix replaced") << "shop (Old).kst"
                                     << "New"
                                     << "shop (New).kst"
                                     << "S - P (New)";
    // An empty or blank copy name gives no suffix to the file or the title.
    QTest::newRow("empty name") << "shop.kst"
                                << ""
                                << "shop.kst"
                                << "S - P";
    QTest::newRow("blank name") << "shop.kst"
                                << "   "
                                << "shop.kst"
                                << "S - P";
    // Separators and colons are dropped from the file name but kept in the title.
    QTest::newRow("separators") << "shop.kst"
                                << "a/b\\c:d"
                                << "shop (abcd).kst"
                                << "S - P (a/b\\c:d)";
    // A name of dots gives no file suffix, though the title keeps it.
    QTest::newRow("dots") << "shop.kst"
                          << ".."
                          << "shop.kst"
                          << "S - P (..)";
    // Leading dots are dropped from the file name, so the file does not become hidden.
    QTest::newRow("leading dots") << "shop.kst"
                                  << "..hidden"
                                  << "shop (hidden).kst"
                                  << "S - P (..hidden)";
    // A dot-file source loses its leading dot too.
    QTest::newRow("dot-file source") << ".shop.kst"
                                     << "x"
                                     << "shop (x).kst"
                                     << "S - P (x)";
}

void tst_PluginLibrary::copyNames()
{
    QFETCH(QString, sSourceName);
    QFETCH(QString, sCopyName);
    QFETCH(QString, sExpectedFile);
    QFETCH(QString, sExpectedTitle);
    const QString sSource =
        writePlugin(m_home->path(), sSourceName, pluginXml(QStringLiteral("S"), QStringLiteral("P")));

    // An import as a copy with the row's name.
    m_library->ActivatePlugin(sSource, false, true, sCopyName, true);

    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), QStringList{sExpectedFile});
    const QString sNew = PluginLibrary::ActiveFolder() + QLatin1Char('/') + sExpectedFile;
    // The copy name is stored trimmed; a blank name is stored as an empty value, not left out.
    QCOMPARE(documentValue(sNew, PluginDocument::sCopyNamePath), sCopyName.trimmed());
    // Stored with a capital F, unlike the sticky flag.
    QCOMPARE(documentValue(sNew, PluginDocument::sDoNotAskAgainPath), QStringLiteral("False"));
    QCOMPARE(m_cycle->ActivePlugins().At(0)->GetTitle(), sExpectedTitle);
    // An import leaves its source in place.
    QVERIFY(QFileInfo::exists(sSource));
}

void tst_PluginLibrary::activationNeverOverwrites()
{
    // A copy name of 300 characters still gives a name the file system takes; a name that is taken
    // a hundred times over gives up with a message and writes nothing.
    const QString sSource =
        writePlugin(m_home->path(), QStringLiteral("shop.kst"), pluginXml(QStringLiteral("S"), QStringLiteral("P")));
    // A copy name of 300 "x" characters.
    m_library->ActivatePlugin(sSource, false, true, QString(300, QLatin1Char('x')), true);
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);
    // The file name is cut to at most 200 bytes in UTF-8.
    QVERIFY(QFileInfo(m_cycle->ActivePlugins().At(0)->GetFilename()).fileName().toUtf8().size() <= 200);
    QVERIFY(m_messages.isEmpty());

    // Every candidate taken: the random numbers are 0 to 9999, so all of them are made.
    const QString sFolder = PluginLibrary::ActiveFolder();
    // busy.kst is taken, so an import must look for a numbered name.
    TestSupport::WriteBytes(sFolder + QStringLiteral("/busy.kst"), "first");
    // Makes all 10000 numbered names, 0.busy.kst to 9999.busy.kst, so none is left free.
    for (int i = 0; i < 10000; ++i)
        QVERIFY(QFile(sFolder + QLatin1Char('/') + QString::number(i) + QStringLiteral(".busy.kst"))
                    .open(QIODevice::WriteOnly));
    const QString sBusy =
        writePlugin(m_home->path(), QStringLiteral("busy.kst"), pluginXml(QStringLiteral("B"), QStringLiteral("P")));
    m_library->ActivatePlugin(sBusy, false, false, {}, true);
    // With no free name the message names the source.
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to import plugin:\r\n") + QDir::toNativeSeparators(sBusy)});
    // The file already under the plain name is left untouched.
    QCOMPARE(TestSupport::ReadBytes(sFolder + QStringLiteral("/busy.kst")), QByteArray("first"));
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);
}

void tst_PluginLibrary::aFileGoneOrReplacedBeforeOkIsNotActivated_data()
{
    QTest::addColumn<QByteArray>("replacement"); // empty: the file is gone
    QTest::newRow("gone") << QByteArray();
    QTest::newRow("not a plugin any more") << QByteArray("<kestro><plugin/></kestro>");
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n", 8);
}

void tst_PluginLibrary::aFileGoneOrReplacedBeforeOkIsNotActivated()
{
    QFETCH(QByteArray, replacement);
    const QString sFile = notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    // The dialog opens while the file is still a good plugin.
    m_library->OpenActivatePluginDialog(sFile, false, false);
    QCOMPARE(m_dialogs.opened.size(), 1);
    // Then the file is removed or replaced before activation.
    if (replacement.isEmpty())
        QVERIFY(QFile::remove(sFile));
    else
        TestSupport::WriteBytes(sFile, replacement);

    // Activation reads the file again and refuses what is now there.
    m_library->ActivatePlugin(sFile, false, false, {}, false);

    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to import plugin:\r\n") + QDir::toNativeSeparators(sFile)});
    QVERIFY(filesIn(PluginLibrary::ActiveFolder()).isEmpty());
    QCOMPARE(m_cycle->ActivePlugins().Count(), 0);
    // The replacement is left as it was.
    if (!replacement.isEmpty())
        QCOMPARE(TestSupport::ReadBytes(sFile), replacement);
}

void tst_PluginLibrary::aFailedWriteLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("sOperation");
    QTest::addColumn<QString>("sFailure");
    QTest::addColumn<QString>("sNewName"); // the file the operation makes in the active folder
    // No name can be taken in the active folder.
    QTest::newRow("activate, active folder is a file") << "activate"
                                                       << "active folder is a file"
                                                       << "p.kst";
    // Needs write permission removed, so it is skipped for the root user.
    QTest::newRow("activate, active folder read-only") << "activate"
                                                       << "active folder read-only"
                                                       << "p.kst";
    // The name is taken, and the plugin cannot be written under it.
    const QList<std::pair<QString, QString>> operations{
        {QStringLiteral("activate"), QStringLiteral("p.kst")},
        {QStringLiteral("import"), QStringLiteral("shop.kst")},
        {QStringLiteral("import as a copy"), QStringLiteral("shop (Copy 1).kst")},
        {QStringLiteral("duplicate"), QStringLiteral("p (Copy 1).kst")}};
    // One row for each operation with each failure of WriteFailures, named "<operation>,
    // <failure>".
    for (const auto& [sOperation, sNewName] : operations) {
        for (const auto& [pFailure, failure] : TestSupport::WriteFailures()) {
            const QString sFailure = QString::fromLatin1(pFailure);
            QTest::addRow("%s, %s", qPrintable(sOperation), pFailure) << sOperation << sFailure << sNewName;
        }
    }
}

// Activation, import, import as a copy and duplication all write the plugin into the active folder.
// When that fails, the message names the file, and no file anywhere is changed, made or left behind
// (not the empty file that took the name either); the tree, the active plugins and the tray menu stay
// as they were. Once the folder takes files again, the same operation works.
void tst_PluginLibrary::aFailedWriteLeavesEverythingAsItWas()
{
    QFETCH(QString, sOperation);
    QFETCH(QString, sFailure);
    QFETCH(QString, sNewName);
    // One of the two rows that make their own failure instead of using WriteFailures.
    const bool bReadOnly = sFailure == QStringLiteral("active folder read-only");
    if (bReadOnly && ::geteuid() == 0)
        QSKIP("file permissions do not hold for the superuser");
    // Empty for the two rows above, which break the folder themselves.
    const std::optional<TestSupport::WriteFailure> failure = writeFailure(sFailure);
    std::optional<TestSupport::FailingWrites> writes;
    if (failure) {
        writes.emplace(*failure);
        KESTRO_REQUIRE_FAILING_WRITES(*writes);
        // The data folder moves below the failing writes' path, so the library's writes meet the
        // failure.
        QVERIFY(useDataFolder(writes->Path() + QStringLiteral("/data")));
    }

    // Activation and duplication start from a plugin of the library, imports from a file elsewhere.
    const bool bImport = sOperation != QStringLiteral("activate");
    // Import as a copy and duplication make a copy named "Copy 1".
    const bool bCopy = sOperation == QStringLiteral("import as a copy") || sOperation == QStringLiteral("duplicate");
    const bool bFromLibrary = sOperation == QStringLiteral("activate") || sOperation == QStringLiteral("duplicate");
    // Different vendors for library and outside sources, checked in the written file at the end.
    const QString sVendor = bFromLibrary ? QStringLiteral("V") : QStringLiteral("S");
    QString sSource =
        bFromLibrary ? notActive(QStringLiteral("p.kst"), pluginXml(sVendor, QStringLiteral("D")))
                     : writePlugin(m_home->path(), QStringLiteral("shop.kst"), pluginXml(sVendor, QStringLiteral("P")));
    // Loading lists a library source in the not-active branch.
    m_library->LoadAllPlugins();
    // Duplication starts from an active plugin, so the source is activated first and its active
    // file becomes the source.
    if (sOperation == QStringLiteral("duplicate")) {
        const std::shared_ptr<clsPlugin> source = activate(sSource);
        QVERIFY(source);
        sSource = source->GetFilename();
    }
    // The same operation runs twice: once against the failure, once after it is gone.
    const auto operate = [&] {
        // Duplication passes the import flag, so its source stays in place.
        m_library->ActivatePlugin(sSource, false, bCopy, bCopy ? QStringLiteral("Copy 1") : QString(), bImport);
    };

    const QString sData = DataFolder::GetDataFolder();
    const QString sActive = PluginLibrary::ActiveFolder();
    if (writes) {
        // Arms the failure only now, after the source has been written and activated.
        writes->Start();
    } else if (bReadOnly) {
        // Read-only: no file can be made in the active folder.
        QFile::setPermissions(sActive, QFile::ReadOwner | QFile::ExeOwner);
    } else {
        // The active folder is replaced by a plain file of the same name.
        QVERIFY(QDir(sActive).removeRecursively());
        TestSupport::WriteBytes(sActive, "in the way");
    }
    // Snapshots of files, tree, active plugins and tray rebuilds taken with the failure in place,
    // right before the operation.
    const QStringList homeFiles = TestSupport::FilesBelow(m_home->path());
    const QStringList dataFiles = TestSupport::FilesBelow(sData);
    const QStringList tree = m_tree.lines();
    const qsizetype iActive = m_cycle->ActivePlugins().Count();
    const int iResets = m_trayMenu.iResets;

    operate();
    // Write permission comes back at once, so the checks and the second attempt can use the
    // folder.
    if (bReadOnly)
        QFile::setPermissions(sActive, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Without a name the source is named; with one, the file that could not be written.
    const QString sNamed = failure ? sActive + QLatin1Char('/') + sNewName : sSource;
    QCOMPARE(m_messages,
             QStringList{QStringLiteral("Unable to import plugin:\r\n") + QDir::toNativeSeparators(sNamed)});
    // Not a file changed, made or left behind, inside or outside the data folder.
    QCOMPARE(TestSupport::FilesBelow(m_home->path()), homeFiles);
    QCOMPARE(TestSupport::FilesBelow(sData), dataFiles);
    QCOMPARE(m_tree.lines(), tree);
    QCOMPARE(m_cycle->ActivePlugins().Count(), iActive);
    QCOMPARE(m_trayMenu.iResets, iResets);

    // Cleared so the second attempt's messages can be checked alone.
    m_messages.clear();
    if (writes) {
        writes->Stop();
    } else if (!bReadOnly) {
        // The plain file in the way is replaced by the folder again.
        QVERIFY(QFile::remove(sActive));
        QVERIFY(QDir().mkdir(sActive));
    }
    // The same operation now succeeds without a message.
    operate();
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(m_cycle->ActivePlugins().Count(), iActive + 1);
    const QString sNew = sActive + QLatin1Char('/') + sNewName;
    // The new plugin is appended, so it sits at the old count.
    QCOMPARE(m_cycle->ActivePlugins().At(iActive)->GetFilename(), sNew);
    QVERIFY(m_tree.find(QLatin1Char('_') + QString::number(m_cycle->ActivePlugins().At(iActive)->iPluginID)));
    QCOMPARE(documentValue(sNew, PluginDocument::sVendorPath), sVendor);
    // Only activation moves its source.
    QCOMPARE(QFileInfo::exists(sSource), bImport);
    // The library source's not-active node is gone after a successful activation.
    QVERIFY(!m_tree.find(sSource));
}

void tst_PluginLibrary::activationThatCannotRemoveTheSourceIsUndone()
{
    if (::geteuid() == 0)
        QSKIP("file permissions do not hold for the superuser");
    const QString sFile = notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    m_library->LoadAllPlugins();
    // Without write permission the not-active folder's file cannot be removed.
    QFile::setPermissions(PluginLibrary::NotActiveFolder(), QFile::ReadOwner | QFile::ExeOwner);
    m_library->ActivatePlugin(sFile, false, false, {}, false);
    // Permissions restored at once, so the checks and cleanup can reach the folder.
    QFile::setPermissions(PluginLibrary::NotActiveFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Never in both folders: the plugin stays where it was.
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to import plugin:\r\n") + QDir::toNativeSeparators(sFile)});
    // The copy made in the active folder was removed again.
    QVERIFY(filesIn(PluginLibrary::ActiveFolder()).isEmpty());
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), names({"p.kst"}));
    QCOMPARE(m_cycle->ActivePlugins().Count(), 0);
    // The plugin keeps its not-active node.
    QVERIFY(m_tree.find(sFile));
}

void tst_PluginLibrary::theDialogLeavesAnImportedFileAsItIs_data()
{
    QTest::addColumn<bool>("bImport");
    QTest::addColumn<bool>("bRewritten");
    // A plain plugin in the library is armoured once read; one brought in from outside is only read.
    QTest::newRow("import") << true << false;
    // Opened from the not-active folder: the file is rewritten.
    QTest::newRow("in the library") << false << true;
}

void tst_PluginLibrary::theDialogLeavesAnImportedFileAsItIs()
{
    QFETCH(bool, bImport);
    QFETCH(bool, bRewritten);
    const QString sFile =
        bImport ? writePlugin(m_home->path(), QStringLiteral("mine.kst"),
                              pluginXml(QStringLiteral("V"), QStringLiteral("D")))
                : notActive(QStringLiteral("mine.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    const QByteArray before = TestSupport::ReadBytes(sFile);
    m_library->OpenActivatePluginDialog(sFile, bImport, false);
    QCOMPARE(m_dialogs.opened.size(), 1);
    // The file changed if and only if the row says it is rewritten.
    QCOMPARE(TestSupport::ReadBytes(sFile) != before, bRewritten);
}

void tst_PluginLibrary::deactivationMovesTheFile()
{
    // The " (Mine)" suffix is dropped on activation, as the next check shows.
    const QString sFile =
        notActive(QStringLiteral("w (Mine).kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    const std::shared_ptr<clsPlugin> plugin = activate(sFile);
    QVERIFY(plugin);
    const qint16 iID = plugin->iPluginID;
    const QString sActiveFile = plugin->GetFilename();
    // An activation drops a copy suffix; the name is what deactivation keeps.
    QCOMPARE(QFileInfo(sActiveFile).fileName(), QStringLiteral("w.kst"));
    const int iResets = m_trayMenu.iResets;

    // Returns the plugin's new path in the not-active folder.
    const QString sNew = m_library->DeactivatePlugin(iID);

    QCOMPARE(sNew, PluginLibrary::NotActiveFolder() + QStringLiteral("/w.kst"));
    QVERIFY(!QFileInfo::exists(sActiveFile));
    // The moved file still holds the plugin.
    QCOMPARE(documentValue(sNew, PluginDocument::sVendorPath), QStringLiteral("V"));
    QCOMPARE(m_cycle->ActivePlugins().Count(), 0);
    // The active node is gone and a not-active node keyed by the new path takes its place.
    QVERIFY(!m_tree.find(QLatin1Char('_') + QString::number(iID)));
    const Node* pNode = m_tree.find(sNew);
    // The title has no copy suffix, since the copy name was dropped on activation.
    QVERIFY(pNode && !pNode->bActive && pNode->sTitle == QStringLiteral("V - D"));
    // One tray rebuild for the deactivation.
    QCOMPARE(m_trayMenu.iResets, iResets + 1);
    // Unknown plugins give nothing.
    QCOMPARE(m_library->DeactivatePlugin(iID), QString());
    QVERIFY(m_messages.isEmpty());
}

void tst_PluginLibrary::deactivationDuringACycleIsCarriedOutAfterIt()
{
    const std::shared_ptr<clsPlugin> plugin =
        activate(notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"))));
    QVERIFY(plugin);
    const qint16 iID = plugin->iPluginID;
    // The request comes while the plugin runs inside the cycle.
    QString sDuring = QStringLiteral("not asked");
    // Status texts come while the cycle runs, so this asks for the deactivation in the middle of
    // the plugin's update.
    m_view.onStatusText = [&] {
        if (m_cycle->IsUpdating() && sDuring == QStringLiteral("not asked"))
            sDuring = m_library->DeactivatePlugin(iID);
    };
    m_cycle->Update(true, iID);

    // During the cycle the request gives no path: it is put off.
    QCOMPARE(sDuring, QString());
    // Meanwhile the plugin's node is shown grey.
    QCOMPARE(m_tree.greyed, QList<qint16>{iID});
    // After the cycle it has moved.
    QCOMPARE(m_cycle->ActivePlugins().Count(), 0);
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), names({"p.kst"}));
    // The file was moved once the cycle ended.
    QVERIFY(filesIn(PluginLibrary::ActiveFolder()).isEmpty());
    QVERIFY(m_tree.find(PluginLibrary::NotActiveFolder() + QStringLiteral("/p.kst")));
}

void tst_PluginLibrary::deactivationOfARunningPluginIsRefused()
{
    const std::shared_ptr<clsPlugin> plugin =
        activate(notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"))));
    QVERIFY(plugin);
    // Asked while the plugin runs outside a cycle (it yields to the event loop): ignored.
    QString sDuring = QStringLiteral("not asked");
    // Runs on the next turn of the event loop, which comes while the plugin's update yields.
    QTimer::singleShot(0, this, [&] {
        // Asks only while the plugin is still updating, which is the case being tested.
        if (plugin->IsCurrentlyUpdating())
            sDuring = m_library->DeactivatePlugin(plugin->iPluginID);
    });
    plugin->Update(true, false);
    // The request was refused, and the plugin is still active with its file in place.
    QCOMPARE(sDuring, QString());
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), names({"p.kst"}));
    QVERIFY(m_messages.isEmpty());
}

void tst_PluginLibrary::deactivationThatCannotRemoveTheOldFileIsUndone()
{
    if (::geteuid() == 0)
        QSKIP("file permissions do not hold for the superuser");
    const std::shared_ptr<clsPlugin> plugin =
        activate(notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"))));
    QVERIFY(plugin);
    // Without write permission the active folder's file cannot be removed.
    QFile::setPermissions(PluginLibrary::ActiveFolder(), QFile::ReadOwner | QFile::ExeOwner);
    const QString sNew = m_library->DeactivatePlugin(plugin->iPluginID);
    QFile::setPermissions(PluginLibrary::ActiveFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Empty path: the deactivation did not happen.
    QCOMPARE(sNew, QString());
    // The message names the active file.
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to deactivate plugin:\r\n") +
                                     QDir::toNativeSeparators(plugin->GetFilename())});
    // One file, in the active folder: the plugin runs again at the next start.
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), names({"p.kst"}));
    // The copy made in the not-active folder was removed again.
    QVERIFY(filesIn(PluginLibrary::NotActiveFolder()).isEmpty());
}

void tst_PluginLibrary::deactivationThatCannotBeWrittenKeepsTheActiveFile_data()
{
    QTest::addColumn<TestSupport::WriteFailure>("failure");
    // One row for each write failure WriteFailures lists.
    for (const auto& [pName, failure] : TestSupport::WriteFailures())
        QTest::newRow(pName) << failure;
}

// The plugin cannot be written into the not-active folder: its file stays in the active folder as it
// was, the not-active folder keeps no file (not the empty one that took the name either), and the
// plugin is out of service until the next start, which finds it active and can deactivate it.
void tst_PluginLibrary::deactivationThatCannotBeWrittenKeepsTheActiveFile()
{
    QFETCH(TestSupport::WriteFailure, failure);
    TestSupport::FailingWrites writes(failure);
    KESTRO_REQUIRE_FAILING_WRITES(writes);
    QVERIFY(useDataFolder(writes.Path() + QStringLiteral("/data")));
    // Activated while writes still work.
    const std::shared_ptr<clsPlugin> plugin =
        activate(notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"))));
    QVERIFY(plugin);
    const QString sFile = plugin->GetFilename();
    const QString sData = DataFolder::GetDataFolder();

    // From here on, writing below the data folder fails.
    writes.Start();
    // Snapshots taken right before the deactivation.
    const QStringList files = TestSupport::FilesBelow(sData);
    const QStringList tree = m_tree.lines();
    // No path is given back, and the message names the active file.
    QCOMPARE(m_library->DeactivatePlugin(plugin->iPluginID), QString());
    QCOMPARE(m_messages,
             QStringList{QStringLiteral("Unable to deactivate plugin:\r\n") + QDir::toNativeSeparators(sFile)});
    // No file changed, made or left behind below the data folder.
    QCOMPARE(TestSupport::FilesBelow(sData), files);
    QCOMPARE(m_tree.lines(), tree);
    // The plugin is taken out of service though its file stays active.
    QCOMPARE(m_cycle->ActivePlugins().Count(), 0);

    writes.Stop();
    m_messages.clear();
    // A new start of the program, with writes working again.
    startLibrary();
    m_library->LoadAllPlugins();
    // The file still in the active folder makes the plugin active again.
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);
    const QString sNew = m_library->DeactivatePlugin(m_cycle->ActivePlugins().At(0)->iPluginID);
    // This time the deactivation writes the file into the not-active folder.
    QCOMPARE(sNew, PluginLibrary::NotActiveFolder() + QStringLiteral("/p.kst"));
    QCOMPARE(documentValue(sNew, PluginDocument::sVendorPath), QStringLiteral("V"));
    QVERIFY(filesIn(PluginLibrary::ActiveFolder()).isEmpty());
    QVERIFY(m_tree.find(sNew));
    QCOMPARE(m_messages, QStringList());
}

void tst_PluginLibrary::deletionGoesToTheTrashAfterConfirmation()
{
    const QString sFile = notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    m_library->LoadAllPlugins();

    // The first request is declined.
    m_bConfirm = false;
    // ID 0 with a path deletes a not-active plugin by its file.
    m_library->DeletePlugin(0, sFile);
    // The confirmation is asked with the file's path.
    QCOMPARE(m_confirmations, QStringList{sFile});
    // Declined: the file and its node stay.
    QVERIFY(QFileInfo::exists(sFile));
    QVERIFY(m_tree.find(sFile));

    m_bConfirm = true;
    m_library->DeletePlugin(0, sFile);
    QVERIFY(!QFileInfo::exists(sFile));
    // Confirmed: file and node are gone.
    QVERIFY(!m_tree.find(sFile));
    // In the trash, not gone for good.
    const QString sTrash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    QCOMPARE(filesIn(sTrash + QStringLiteral("/files")), names({"p.kst"}));
    QVERIFY(m_messages.isEmpty());

    // A file that is not there asks nothing.
    m_library->DeletePlugin(0, sFile);
    // No third confirmation was asked.
    QCOMPARE(m_confirmations.size(), 2);
}

void tst_PluginLibrary::declinedDeletionOfAnActivePluginLeavesItNotActive()
{
    const std::shared_ptr<clsPlugin> plugin =
        activate(notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"))));
    QVERIFY(plugin);
    m_bConfirm = false;
    // An active plugin is deleted by its ID alone.
    m_library->DeletePlugin(plugin->iPluginID, {});
    const QString sNotActive = PluginLibrary::NotActiveFolder() + QStringLiteral("/p.kst");
    // It is deactivated first, so the confirmation names the file in the not-active folder.
    QCOMPARE(m_confirmations, QStringList{sNotActive});
    // Declined: the plugin stays there, not active, with its node.
    QVERIFY(QFileInfo::exists(sNotActive));
    QVERIFY(m_tree.find(sNotActive));
    QCOMPARE(m_cycle->ActivePlugins().Count(), 0);
}

void tst_PluginLibrary::deletionWhenTheTrashCannotTakeTheFile()
{
    const QString sFile = notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    m_library->LoadAllPlugins();
    // The generic data location under the temporary HOME.
    const QString sData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QVERIFY(QDir().mkpath(sData));
    // A file named Trash stands where the trash folder must go.
    TestSupport::WriteBytes(sData + QStringLiteral("/Trash"), "not a folder");

    m_library->DeletePlugin(0, sFile);

    // The file and its node stay when the trash cannot take it.
    QVERIFY(QFileInfo::exists(sFile));
    QVERIFY(m_tree.find(sFile));
    // The message names the file that could not be moved.
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to move the file to the trash:\r\n") +
                                     QDir::toNativeSeparators(sFile)});
}

void tst_PluginLibrary::toggleStickyWritesTheFile()
{
    const std::shared_ptr<clsPlugin> plugin =
        activate(notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"))));
    QVERIFY(plugin && !plugin->bSticky);
    // Returns the new flag and writes it into the file.
    QVERIFY(m_library->ToggleSticky(plugin->iPluginID));
    QVERIFY(plugin->bSticky);
    QCOMPARE(documentValue(plugin->GetFilename(), PluginDocument::sStickyPath), QStringLiteral("true"));
    // A second toggle turns it off again and gives false.
    QVERIFY(!m_library->ToggleSticky(plugin->iPluginID));
    QCOMPARE(documentValue(plugin->GetFilename(), PluginDocument::sStickyPath), QStringLiteral("false"));
    // An unknown ID gives false.
    QVERIFY(!m_library->ToggleSticky(0));
}

void tst_PluginLibrary::toggleStickyThatCannotBeStoredChangesNothing_data()
{
    QTest::addColumn<QString>("sFailure");
    // A row whose failure is a file that is no longer a plugin.
    QTest::newRow("not a plugin any more") << QStringLiteral("not a plugin any more");
    // Plus one row for each write failure WriteFailures lists.
    for (const auto& [pName, failure] : TestSupport::WriteFailures())
        QTest::newRow(pName) << QString::fromLatin1(pName);
}

// A flag that cannot be stored is not changed in the running plugin either, and no file is changed
// or left behind; once the file can be stored, the same toggle works.
void tst_PluginLibrary::toggleStickyThatCannotBeStoredChangesNothing()
{
    QFETCH(QString, sFailure);
    // Empty for the "not a plugin any more" row.
    const std::optional<TestSupport::WriteFailure> failure = writeFailure(sFailure);
    std::optional<TestSupport::FailingWrites> writes;
    if (failure) {
        writes.emplace(*failure);
        KESTRO_REQUIRE_FAILING_WRITES(*writes);
        QVERIFY(useDataFolder(writes->Path() + QStringLiteral("/data")));
    }
    const std::shared_ptr<clsPlugin> plugin =
        activate(notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"))));
    QVERIFY(plugin && !plugin->bSticky);
    const QString sFile = plugin->GetFilename();
    const QByteArray stored = TestSupport::ReadBytes(sFile);
    // Either writes fail from now on, or the active file is overwritten so it can no longer be
    // read as a plugin.
    if (writes)
        writes->Start();
    else
        TestSupport::WriteBytes(sFile, "no longer a plugin");
    // Snapshot taken right before the toggle.
    const QStringList files = TestSupport::FilesBelow(DataFolder::GetDataFolder());

    // False, and the running plugin keeps its old flag.
    QVERIFY(!m_library->ToggleSticky(plugin->iPluginID));
    QVERIFY(!plugin->bSticky);
    // The message names the plugin's file.
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to save plugin:\r\n") + QDir::toNativeSeparators(sFile)});
    // No file changed, made or left behind.
    QCOMPARE(TestSupport::FilesBelow(DataFolder::GetDataFolder()), files);

    m_messages.clear();
    // The failure is undone: writes work again, or the stored plugin bytes are put back.
    if (writes)
        writes->Stop();
    else
        TestSupport::WriteBytes(sFile, stored);
    // Now the toggle works and the flag is stored in the file.
    QVERIFY(m_library->ToggleSticky(plugin->iPluginID));
    QVERIFY(plugin->bSticky);
    QCOMPARE(documentValue(sFile, PluginDocument::sStickyPath), QStringLiteral("true"));
    QCOMPARE(m_messages, QStringList());
}

void tst_PluginLibrary::deletingALinkTrashesTheLink()
{
    const QString sTarget = writePlugin(m_home->path(), QStringLiteral("elsewhere.kst"),
                                        pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    const QString sLink = PluginLibrary::NotActiveFolder() + QStringLiteral("/link.kst");
    // A link in the not-active folder to a plugin file in the temporary home.
    QVERIFY(QFile::link(sTarget, sLink));
    m_library->LoadAllPlugins();
    // The link is listed under its own path.
    QVERIFY(m_tree.find(sLink));
    m_library->DeletePlugin(0, sLink);
    // The link is gone, and so is its node.
    QVERIFY(!QFileInfo(sLink).isSymLink());
    QVERIFY(!m_tree.find(sLink));
    // The file the link pointed at is kept.
    QVERIFY(QFileInfo::exists(sTarget));
    QVERIFY(m_messages.isEmpty());
}

void tst_PluginLibrary::renameDialogOnePerPlugin()
{
    const std::shared_ptr<clsPlugin> plugin =
        activate(notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D"))));
    QVERIFY(plugin);
    // The first call opens the rename dialog.
    m_library->OpenRenameCopyDialog(m_library->FindActivePlugin(plugin->iPluginID));
    // The second call for the same plugin brings that dialog forward.
    m_library->OpenRenameCopyDialog(m_library->FindActivePlugin(plugin->iPluginID));
    QCOMPARE(m_dialogs.renaming.size(), 1);
    QCOMPARE(m_dialogs.iRenameRaised, 1);
    // A null plugin opens nothing.
    m_library->OpenRenameCopyDialog(nullptr);
    QCOMPARE(m_dialogs.renaming.size(), 1);
}

void tst_PluginLibrary::importAsksForAFile()
{
    m_library->ImportPlugin(); // cancelled: nothing happens
    // The open-file dialog asks with this title.
    QCOMPARE(m_dialogs.sFileDialogTitle, QStringLiteral("Import Plugin"));
    QVERIFY(m_dialogs.opened.isEmpty() && m_messages.isEmpty());

    // Now a plugin file is chosen.
    m_dialogs.sChosenFile =
        writePlugin(m_home->path(), QStringLiteral("new.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    m_library->ImportPlugin();
    QCOMPARE(m_dialogs.opened.size(), 1);
    // The chosen file's dialog is opened as an import.
    QVERIFY(m_dialogs.opened[0].bImport);
    QCOMPARE(m_dialogs.opened[0].sFilename, m_dialogs.sChosenFile);
}

void tst_PluginLibrary::aWaitThatEndsTheLibrary_data()
{
    QTest::addColumn<QString>("sWait");
    QTest::newRow("folder message") << QStringLiteral("folder message");
    QTest::newRow("trash confirmation") << QStringLiteral("trash confirmation");
    QTest::newRow("open-file dialog") << QStringLiteral("open-file dialog");
}

void tst_PluginLibrary::aWaitThatEndsTheLibrary()
{
    // The program may end while a message, a confirmation or a dialog is up: the library is gone
    // when the wait is over, and nothing touches it.
    QFETCH(QString, sWait);
    const QString sFile = notActive(QStringLiteral("p.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("D")));
    // The file the open-file dialog hands back in the third row.
    m_dialogs.sChosenFile = sFile;
    // Ends the library while the program waits on the user.
    const auto endLibrary = [this] { m_library.reset(); };
    // A raw pointer, since the unique_ptr is reset during the wait.
    PluginLibrary* pLibrary = m_library.get();
    if (sWait == QStringLiteral("folder message")) {
        m_whileAsking = endLibrary;
        // The data folder is a file, so the folder message comes and the library ends while it is
        // up.
        DataFolder::SetDataFolder(m_home->filePath(QStringLiteral("blocked")));
        TestSupport::WriteBytes(m_home->filePath(QStringLiteral("blocked")), "a file");
        // The call still reports the failure.
        QVERIFY(!pLibrary->CreateDirectoryStructure());
    } else if (sWait == QStringLiteral("trash confirmation")) {
        // The library ends while the confirmation is up; the answer is still yes.
        m_whileAsking = endLibrary;
        pLibrary->DeletePlugin(0, sFile);
        // The file is gone afterwards.
        QVERIFY(!QFileInfo::exists(sFile));
    } else {
        // The library ends while the open-file dialog is up.
        m_dialogs.whileOpen = endLibrary;
        pLibrary->ImportPlugin();
        // No activate dialog opens for the chosen file.
        QVERIFY(m_dialogs.opened.isEmpty());
    }
    // The library was destroyed during the wait.
    QVERIFY(!m_library);
}

namespace {

// The file names of the paths, in order.
QStringList fileNames(const QStringList& paths)
{
    QStringList result;
    for (const QString& sPath : paths)
        result.append(QFileInfo(sPath).fileName());
    return result;
}

// Turns each request into its file name, e.g. "a.kst", or "a.kst (?)" when it is not a plain
// import.
QStringList requestNames(const QList<ActivateDialogRequest>& requests)
{
    QStringList result;
    for (const ActivateDialogRequest& request : requests) {
        // Imports, never duplicates: the others are marked so that a comparison shows them.
        const bool bImport = request.bImport && !request.bDuplicate;
        result.append(QFileInfo(request.sFilename).fileName() + (bImport ? QString() : QStringLiteral(" (?)")));
    }
    return result;
}

} // namespace

void tst_PluginLibrary::importingManyFiles_data()
{
    // Files outside the library: "valid:", "plain:" (not a plugin), "expired:", "missing:" name what is
    // at the path; "again:" is a file given before.
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QStringList>("messageNames"); // the files the one message names; none: no message
    QTest::addColumn<QStringList>("single");       // the file of the activate dialog for one file
    QTest::addColumn<QStringList>("together");     // the files of the dialog for many
    QTest::addColumn<QStringList>("expired");      // tree nodes marked

    // Each file gets a line in one message, and no dialog opens.
    QTest::newRow("missing") << names({"missing:m1.kst", "missing:m2.kst"}) << names({"m1.kst", "m2.kst"})
                             << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("not plugins") << names({"plain:p1.kst", "plain:p2.kst", "plain:p3.kst"})
                                 << names({"p1.kst", "p2.kst", "p3.kst"}) << QStringList{} << QStringList{}
                                 << QStringList{};
    // The expired file is named and marked; the valid one alone goes to the dialog for one file.
    QTest::newRow("expired") << names({"expired:e.kst", "valid:a.kst"}) << names({"e.kst"}) << names({"a.kst"})
                             << QStringList{} << names({"e.kst"});
    QTest::newRow("one valid") << names({"valid:a.kst"}) << QStringList{} << names({"a.kst"}) << QStringList{}
                               << QStringList{};
    // Two or more valid files go together into the dialog for many.
    QTest::newRow("valid") << names({"valid:a.kst", "valid:b.kst", "valid:c.kst"}) << QStringList{} << QStringList{}
                           << names({"a.kst", "b.kst", "c.kst"}) << QStringList{};
    // A file given several times counts once.
    QTest::newRow("duplicates") << names({"valid:a.kst", "again:a.kst", "valid:b.kst", "again:b.kst", "again:a.kst"})
                                << QStringList{} << QStringList{} << names({"a.kst", "b.kst"}) << QStringList{};
    QTest::newRow("one valid given twice")
        << names({"valid:a.kst", "again:a.kst"}) << QStringList{} << names({"a.kst"}) << QStringList{} << QStringList{};
    // The missing file named twice is named once.
    QTest::newRow("mixed") << names({"missing:m.kst", "valid:a.kst", "plain:p.kst", "expired:e.kst", "valid:b.kst",
                                     "again:m.kst"})
                           << names({"m.kst", "p.kst", "e.kst"}) << QStringList{} << names({"a.kst", "b.kst"})
                           << names({"e.kst"});
}

void tst_PluginLibrary::importingManyFiles()
{
    QFETCH(QStringList, tokens);
    QFETCH(QStringList, messageNames);
    QFETCH(QStringList, single);
    QFETCH(QStringList, together);
    QFETCH(QStringList, expired);
    QStringList files;
    for (const QString& sToken : std::as_const(tokens)) {
        // "valid:a.kst" gives the kind "valid" and the path a.kst in the temporary home.
        const QString sKind = sToken.section(QLatin1Char(':'), 0, 0);
        const QString sPath = m_home->filePath(sToken.section(QLatin1Char(':'), 1));
        if (sKind == QStringLiteral("valid"))
            TestSupport::WriteBytes(sPath, pluginXml(QStringLiteral("V"), sToken));
        else if (sKind == QStringLiteral("plain"))
            TestSupport::WriteBytes(sPath, "<kestro/>");
        else if (sKind == QStringLiteral("expired"))
            TestSupport::WriteBytes(
                sPath, pluginXml(QStringLiteral("V"), sToken, QStringLiteral("<finalUpdate>1000</finalUpdate>")));
        // Paths are kept for "missing" and "again" too, though they write nothing.
        files.append(sPath);
    }
    // Snapshot of the files that exist, to show reading changed none of them.
    QMap<QString, QByteArray> before;
    for (const QString& sFile : std::as_const(files)) {
        if (QFileInfo::exists(sFile))
            before.insert(sFile, TestSupport::ReadBytes(sFile));
    }

    // Reads all the files and opens at most one dialog for one file or one for many.
    m_library->OpenActivatePluginDialogs(files);

    // One message at most, naming each refused file on a line of its own.
    QCOMPARE(m_messages.size(), messageNames.isEmpty() ? 0 : 1);
    if (!messageNames.isEmpty()) {
        QStringList named;
        // Lines that start with the home path name files; the heading line is skipped.
        for (const QString& sLine : m_messages.first().split(QStringLiteral("\r\n"))) {
            if (sLine.startsWith(QDir::toNativeSeparators(m_home->path())))
                named.append(QFileInfo(QDir::fromNativeSeparators(sLine)).fileName());
        }
        QCOMPARE(named, messageNames);
    }
    QCOMPARE(requestNames(m_dialogs.opened), single);
    QCOMPARE(m_dialogs.openedTogether.size(), together.isEmpty() ? 0 : 1);
    // value(0) gives an empty list when no dialog for many was opened.
    QCOMPARE(requestNames(m_dialogs.openedTogether.value(0)), together);
    // The files of the nodes marked expired, in order.
    QCOMPARE(fileNames(m_tree.expiredKeys), expired);
    // Reading changed nothing, and nothing was activated yet.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(TestSupport::ReadBytes(it.key()), it.value());
    QVERIFY(filesIn(PluginLibrary::ActiveFolder()).isEmpty());
    // The progress, when shown, was ended.
    if (!m_dialogs.progress.isEmpty())
        QCOMPARE(m_dialogs.progress.last(), QStringLiteral("ended"));
}

void tst_PluginLibrary::importingManyFilesBringsOpenDialogsForward()
{
    const QString sA =
        writePlugin(m_home->path(), QStringLiteral("a.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("A")));
    const QString sB =
        writePlugin(m_home->path(), QStringLiteral("b.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("B")));
    const QString sC =
        writePlugin(m_home->path(), QStringLiteral("c.kst"), pluginXml(QStringLiteral("V"), QStringLiteral("C")));
    // A's dialog is already open.
    m_library->OpenActivatePluginDialog(sA, true, false);
    QCOMPARE(m_dialogs.opened.size(), 1);

    m_library->OpenActivatePluginDialogs({sA, sB, sC});
    // A is only raised; B and C are read and opened together.
    QCOMPARE(m_dialogs.raised, QStringList{sA});
    QCOMPARE(requestNames(m_dialogs.openedTogether.value(0)), names({"b.kst", "c.kst"}));

    // Every file has its dialog now: nothing is read or opened again.
    m_dialogs.raised.clear();
    m_library->OpenActivatePluginDialogs({sC, sB, sA});
    // All three are raised, in the order given.
    QCOMPARE(m_dialogs.raised, (QStringList{sC, sB, sA}));
    QCOMPARE(m_dialogs.opened.size(), 1);
    QCOMPARE(m_dialogs.openedTogether.size(), 1);
    QVERIFY(m_messages.isEmpty());
}

void tst_PluginLibrary::aWaitWhileImportingManyFiles_data()
{
    QTest::addColumn<QString>("sWait");  // "progress" or "message"
    QTest::addColumn<QString>("sEvent"); // what happens while it waits
    QTest::newRow("library ends during progress") << QStringLiteral("progress") << QStringLiteral("library ends");
    QTest::newRow("program exits during progress") << QStringLiteral("progress") << QStringLiteral("program exits");
    QTest::newRow("user cancels the progress") << QStringLiteral("progress") << QStringLiteral("cancel");
    QTest::newRow("library ends during the message") << QStringLiteral("message") << QStringLiteral("library ends");
    QTest::newRow("program exits during the message") << QStringLiteral("message") << QStringLiteral("program exits");
}

void tst_PluginLibrary::aWaitWhileImportingManyFiles()
{
    // Reading many files waits between files (the progress lets events run) and for the message that
    // names the refused ones; whatever ended meanwhile is not touched, and no dialog opens.
    QFETCH(QString, sWait);
    QFETCH(QString, sEvent);
    QStringList files;
    // Six plugin files plus a missing one: seven to read.
    for (int i = 0; i < 6; ++i)
        files.append(writePlugin(m_home->path(), QStringLiteral("p%1.kst").arg(i),
                                 pluginXml(QStringLiteral("V"), QString::number(i))));
    files.append(m_home->filePath(QStringLiteral("missing.kst")));
    PluginLibrary* pLibrary = m_library.get();
    // What happens during the wait: the library ends, the program exits, or the user cancels the
    // progress.
    const auto act = [this, sEvent] {
        if (sEvent == QStringLiteral("library ends"))
            m_library.reset();
        else if (sEvent == QStringLiteral("program exits"))
            ProgramState::SetExiting(true);
        else
            m_dialogs.bCancelProgress = true;
    };
    if (sWait == QStringLiteral("progress")) {
        // Acts when the progress reaches its second step.
        m_dialogs.whileProgress = [act](int iDone) {
            if (iDone == 2)
                act();
        };
    } else {
        // Acts while the message naming the missing file is up.
        m_whileAsking = act;
    }

    // Called through the raw pointer, since the unique_ptr may be reset during the wait.
    pLibrary->OpenActivatePluginDialogs(files);

    // No dialog opens in any of the rows.
    QVERIFY(m_dialogs.opened.isEmpty());
    QVERIFY(m_dialogs.openedTogether.isEmpty());
    // A message came only for the message rows, where reading had run to its end.
    QCOMPARE(m_messages.size(), sWait == QStringLiteral("message") ? 1 : 0);
    // The library is gone only in the rows that end it.
    QCOMPARE(!m_library, sEvent == QStringLiteral("library ends"));
    // Reading stopped at the wait; the progress ended in every case, before the message.
    if (sWait == QStringLiteral("progress"))
        QCOMPARE(m_dialogs.progress,
                 (QStringList{QStringLiteral("Reading plugin files... 1/7"),
                              QStringLiteral("Reading plugin files... 2/7"), QStringLiteral("ended")}));
    else
        QCOMPARE(m_dialogs.progress.size(), 7);
    // The progress ended in every row.
    QCOMPARE(m_dialogs.progress.last(), QStringLiteral("ended"));
    QVERIFY(filesIn(PluginLibrary::ActiveFolder()).isEmpty());
}

void tst_PluginLibrary::activatingManyFiles()
{
    // What the dialog for many files hands back on "&Activate now": each file through ActivatePlugin,
    // the ones that cannot be activated in one message at the end.
    QStringList files;
    // Four plugin files outside the library.
    for (int i = 0; i < 4; ++i)
        files.append(writePlugin(m_home->path(), QStringLiteral("p%1.kst").arg(i),
                                 pluginXml(QStringLiteral("V"), QString::number(i))));
    m_library->OpenActivatePluginDialogs(files);
    QCOMPARE(m_dialogs.openedTogether.size(), 1);
    QVERIFY(m_dialogs.activateAll);
    // Cleared so only the activation's progress is recorded.
    m_dialogs.progress.clear();
    // Two go away while the dialog is open.
    QVERIFY(QFile::remove(files.at(1)));
    QVERIFY(QFile::remove(files.at(3)));
    const int iResets = m_trayMenu.iResets;

    // Each choice is the file, sticky, copy, copy name and import; p0 is sticky and p2 a copy
    // named "Evening".
    m_dialogs.activateAll({{files.at(0), true, false, {}, true},
                           {files.at(1), false, false, {}, true},
                           {files.at(2), false, true, QStringLiteral("Evening"), true},
                           {files.at(3), false, false, {}, true}});

    // Only p0 and the copy of p2 were activated; the removed p1 and p3 were not.
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), names({"p0.kst", "p2 (Evening).kst"}));
    QCOMPARE(documentValue(PluginLibrary::ActiveFolder() + QStringLiteral("/p0.kst"), PluginDocument::sStickyPath),
             QStringLiteral("true"));
    QCOMPARE(m_cycle->ActivePlugins().Count(), 2);
    // The tray's menu is made again once for all of them, not once for each.
    QCOMPARE(m_trayMenu.iResets, iResets + 1);
    // One message with a plural heading names both missing files, each on its own line.
    QCOMPARE(m_messages,
             QStringList{QStringLiteral("Unable to import plugins:\r\n") + QDir::toNativeSeparators(files.at(1)) +
                         QStringLiteral("\r\n") + QDir::toNativeSeparators(files.at(3))});
    // One step between two activations: three steps for four files, then the end.
    QCOMPARE(m_dialogs.progress,
             (QStringList{QStringLiteral("Activating plugins... 1/4"), QStringLiteral("Activating plugins... 2/4"),
                          QStringLiteral("Activating plugins... 3/4"), QStringLiteral("ended")}));
    // The sources stay where they were.
    QVERIFY(QFileInfo::exists(files.at(0)) && QFileInfo::exists(files.at(2)));

    // Once that is over, a failure is told at once again.
    m_messages.clear();
    // A single activation reports its failure on its own.
    m_library->ActivatePlugin(files.at(1), false, false, {}, true);
    QCOMPARE(m_messages.size(), 1);
}

void tst_PluginLibrary::aWaitWhileActivatingManyFiles_data()
{
    QTest::addColumn<QString>("sEvent");
    QTest::newRow("library ends") << QStringLiteral("library ends");
    QTest::newRow("program exits") << QStringLiteral("program exits");
    QTest::newRow("user cancels") << QStringLiteral("user cancels");
}

void tst_PluginLibrary::aWaitWhileActivatingManyFiles()
{
    // The progress between two activations lets events run; whatever ended meanwhile stops the rest
    // and is not touched.
    QFETCH(QString, sEvent);
    QList<ActivateChoice> activations;
    // Three plugin files outside the library, each imported as it is.
    for (int i = 0; i < 3; ++i)
        activations.append({writePlugin(m_home->path(), QStringLiteral("p%1.kst").arg(i),
                                        pluginXml(QStringLiteral("V"), QString::number(i))),
                            false,
                            false,
                            {},
                            true});
    // A missing file last, which would give a message if it were reached.
    activations.append({m_home->filePath(QStringLiteral("missing.kst")), false, false, {}, true});
    // Acts at the first step, whatever its number.
    m_dialogs.whileProgress = [this, sEvent](int) {
        if (sEvent == QStringLiteral("library ends"))
            m_library.reset();
        else if (sEvent == QStringLiteral("program exits"))
            ProgramState::SetExiting(true);
        else
            m_dialogs.bCancelProgress = true;
    };
    PluginLibrary* pLibrary = m_library.get();

    // Called through the raw pointer, since the unique_ptr may be reset during the wait.
    pLibrary->ActivatePlugins(activations);

    // Only the activation before the first step took place.
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), names({"p0.kst"}));
    QCOMPARE(m_dialogs.progress, (QStringList{QStringLiteral("Activating plugins... 1/4"), QStringLiteral("ended")}));
    // The missing file was never reached, so there is no message.
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(!m_library, sEvent == QStringLiteral("library ends"));
    // Only when the library still exists can it be asked again.
    if (m_library) {
        // A failure after the stop is told at once.
        m_library->ActivatePlugin(activations.last().sFilename, false, false, {}, true);
        QCOMPARE(m_messages.size(), 1);
    }
}

KESTRO_TEST_MAIN(tst_PluginLibrary)
#include "tst_PluginLibrary.moc"
