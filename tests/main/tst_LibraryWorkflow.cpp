// The plugin library as a user works it: the real tree, dialogs, library and update cycle on a data
// folder in a temporary folder (offscreen). Each step goes through the tree's context menu and the
// dialog it opens, driven by object name, and is checked on disk and in the tree.

#include "DataFolder.h"
#include "LibraryDialogs.h"
#include "LibraryRig.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "TestSupport.h"
#include "UpdateCycle.h"
#include "WidgetTestSupport.h"
#include "clsPlugin.h"
#include "frmActivatePlugin.h"
#include "frmRenameCopy.h"
#include "modUtilities.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

namespace {

// Builds a plain plugin document in UTF-8 for the given vendor, with the description "Price" and
// an interval of 300; the tree shows it as "<vendor> - Price", e.g. "Shop - Price".
QByteArray pluginXml(const QString& sVendor)
{
    return (QStringLiteral("<kestro><plugin><vendor>") + sVendor +
            QStringLiteral("</vendor><description>Price</description><url address=\"http://127.0.0.1:9/\"/>"
                           "<interval>300</interval></plugin></kestro>"))
        .toUtf8();
}

// Names of the plain files in the folder, sorted by name so that they compare with fixed lists;
// subfolders and hidden files are left out.
QStringList filesIn(const QString& sFolder)
{
    return QDir(sFolder).entryList(QDir::Files, QDir::Name);
}

// Column-0 texts of the branch's children in tree order, so a comparison also checks the order of
// the nodes.
QStringList childTexts(const QTreeWidgetItem* pBranch)
{
    QStringList texts;
    for (int i = 0; i < pBranch->childCount(); ++i)
        texts.append(pBranch->child(i)->text(0));
    return texts;
}

} // namespace

// Each slot starts from init's new temporary home and a newly made rig, so no files, plugins or
// windows carry over from one slot to the next.
class tst_LibraryWorkflow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void activateThenDuplicateThenRenameThenDeactivateThenDelete();
    void activatingTwiceBringsTheOpenDialogForward();
    void cancellingChangesNothing();

private:
    // Opens the node's context menu and chooses the entry.
    void choose(const QString& sKey, const char* pEntry);
    // The first top-level item holds the active plugins and the second the not-active ones, as the
    // checks below rely on.
    QTreeWidgetItem* activeBranch() const { return m_tree->topLevelItem(0); }
    QTreeWidgetItem* notActiveBranch() const { return m_tree->topLevelItem(1); }
    QString activeKeyOf(const QString& sTitle) const;

    // Temporary folder used as HOME and as the parent of the data folder; cleanup removes it last,
    // after everything that writes into it is gone.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<UpdateCycle> m_cycle;
    std::unique_ptr<PluginLibrary> m_library;
    std::unique_ptr<LibraryController> m_controller;
    std::unique_ptr<PluginTree> m_tree;
    std::unique_ptr<LibraryDialogs> m_dialogs;
    // Info messages the program shows land here instead of in a box; two of the slots end by
    // checking that none came.
    QStringList m_messages;
    // The handlers in place before init, put back by cleanup.
    modUtilities::InfoMessageHandler m_previousMessages;
    modUtilities::RecycleConfirmationHandler m_previousConfirmation;
};

void tst_LibraryWorkflow::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", QFile::encodeName(m_home->path())); // the trash is under it
    // With XDG_DATA_HOME unset, QStandardPaths takes the generic data location from HOME, so the
    // trash checked at the end lies inside the temporary folder.
    qunsetenv("XDG_DATA_HOME");
    DataFolder::SetDataFolder(m_home->filePath(QStringLiteral("data")));
    m_messages.clear();
    // Messages are collected rather than shown, so an unexpected one cannot block the offscreen
    // run and shows up in the checks.
    m_previousMessages = modUtilities::SetInfoMessageHandler([this](const QString& s) { m_messages.append(s); });
    // Every trash confirmation is answered yes, so choosing delete goes through without a dialog.
    m_previousConfirmation = modUtilities::SetRecycleConfirmationHandler([](const QString&) { return true; });

    // Creates the cycle, library, controller, tree and dialogs and stores them in these members.
    TestSupport::MakeLibraryRig(m_cycle, m_library, m_controller, m_tree, m_dialogs);
    m_cycle->SetMyUpdateStyle(2);
    // Creates the library's folders under the data folder; the slots write plugin files into them
    // next.
    QVERIFY(m_library->CreateDirectoryStructure());
    m_tree->resize(400, 300);
    // The tree must be shown and exposed before visualItemRect and the mouse events sent to it can
    // hit its items.
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
}

void tst_LibraryWorkflow::cleanup()
{
    // Destroyed in the reverse of the order they are handed to MakeLibraryRig: dialogs first, the
    // cycle last.
    m_dialogs.reset();
    m_tree.reset();
    m_controller.reset();
    m_library.reset();
    m_cycle.reset();
    // The handlers that capture this are replaced only once the program objects that could call
    // them are gone.
    modUtilities::SetInfoMessageHandler(m_previousMessages);
    modUtilities::SetRecycleConfirmationHandler(m_previousConfirmation);
    // Runs pending deferred deletions, so windows scheduled with deleteLater are gone before their
    // temporary folder is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_home.reset();
}

// Finds the node by its key (a file path for not-active plugins, "_" and the ID for active ones),
// right-clicks its centre and picks the menu entry by object name.
void tst_LibraryWorkflow::choose(const QString& sKey, const char* pEntry)
{
    QTreeWidgetItem* pNode = m_tree->FindNode(sKey);
    QVERIFY2(pNode, qPrintable(sKey));
    // Scrolling first keeps the node's rectangle inside the viewport, so the click lands on it.
    m_tree->scrollToItem(pNode);
    const QPoint pos = m_tree->visualItemRect(pNode).center();
    // Made before the click, so the context menu the click opens is caught; the lambda chooses the
    // entry while the menu is up, and watcher.shown records each menu seen.
    TestSupport::MenuWatcher watcher([pEntry](QMenu* pMenu) { TestSupport::Choose(pMenu, pEntry); });
    // The tree acts on the node of the latest click.
    TestSupport::SendMouse(m_tree->viewport(), QEvent::MouseButtonPress, Qt::RightButton, pos);
    TestSupport::SendMouse(m_tree->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, pos);
    // Exactly one menu must have opened for the chosen entry to mean anything.
    QCOMPARE(watcher.shown.size(), 1);
}

// Returns "_" followed by the ID of the first active plugin with that title, e.g. ID 3 gives "_3";
// an empty string when none has it.
QString tst_LibraryWorkflow::activeKeyOf(const QString& sTitle) const
{
    for (const std::shared_ptr<clsPlugin>& plugin : m_cycle->ActivePlugins().Plugins()) {
        if (plugin->GetTitle() == sTitle)
            return QLatin1Char('_') + QString::number(plugin->iPluginID);
    }
    return {};
}

void tst_LibraryWorkflow::activateThenDuplicateThenRenameThenDeactivateThenDelete()
{
    // A not-active plugin's node key is its file path, which is what choose is given below.
    const QString sSource = PluginLibrary::NotActiveFolder() + QStringLiteral("/shop.kst");
    TestSupport::WriteBytes(sSource, pluginXml(QStringLiteral("Shop")));
    // Loading lists the file in the not-active branch; before it the tree has no node to click.
    m_library->LoadAllPlugins();
    QCOMPARE(childTexts(notActiveBranch()), QStringList{QStringLiteral("Shop - Price")});

    // Activate, sticky: the file moves into the active folder.
    choose(sSource, "mnuNotActiveActivate");
    QList<frmActivatePlugin*> shown = TestSupport::ShownWindows<frmActivatePlugin>();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->windowTitle(), QStringLiteral("Shop - Price"));
    // Ticked before clicking Activate, so the new active plugin is expected to be sticky.
    TestSupport::Child<QCheckBox>(shown[0], "chkStickyUpdates")->setChecked(true);
    QTest::mouseClick(TestSupport::Child<QPushButton>(shown[0], "cmdActivate"), Qt::LeftButton);
    // The activation moved the file: nothing is left in the not-active folder.
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), QStringList{QStringLiteral("shop.kst")});
    QCOMPARE(childTexts(activeBranch()), QStringList{QStringLiteral("Shop - Price")});
    QCOMPARE(notActiveBranch()->childCount(), 0);
    const QString sKey = activeKeyOf(QStringLiteral("Shop - Price"));
    // mid(1) drops the leading underscore, so "_3" finds the plugin with ID 3.
    QVERIFY(m_cycle->ActivePlugins().Find(sKey.mid(1).toShort())->bSticky);

    // Duplicate: the copy box is ticked and locked, the name proposed; the source stays active.
    choose(sKey, "mnuActiveDuplicate");
    // Runs pending deferred deletions, so the activate dialog closed by the last step is gone
    // before the windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown = TestSupport::ShownWindows<frmActivatePlugin>();
    QCOMPARE(shown.size(), 1);
    auto* pCopy = TestSupport::Child<QCheckBox>(shown[0], "chkCreateAsCopy");
    // Duplicating an active plugin is always a copy, so the box is ticked and cannot be unticked.
    QVERIFY(pCopy->isChecked() && !pCopy->isEnabled());
    auto* pName = TestSupport::Child<QLineEdit>(shown[0], "txtCopyName");
    QCOMPARE(pName->text(), QStringLiteral("Copy 1"));
    pName->setText(QStringLiteral("Second"));
    QTest::mouseClick(TestSupport::Child<QPushButton>(shown[0], "cmdActivate"), Qt::LeftButton);
    // The copy name goes in parentheses before the extension; sorted by name, "shop (Second).kst"
    // comes before "shop.kst".
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()),
             (QStringList{QStringLiteral("shop (Second).kst"), QStringLiteral("shop.kst")}));
    // The title gets the copy name in parentheses too; the source keeps its own.
    QCOMPARE(childTexts(activeBranch()),
             (QStringList{QStringLiteral("Shop - Price"), QStringLiteral("Shop - Price (Second)")}));

    // Rename the copy: the file and the tree follow.
    const QString sCopyKey = activeKeyOf(QStringLiteral("Shop - Price (Second)"));
    choose(sCopyKey, "mnuActiveRenameCopy");
    const QList<frmRenameCopy*> renaming = TestSupport::ShownWindows<frmRenameCopy>();
    QCOMPARE(renaming.size(), 1);
    TestSupport::Child<QLineEdit>(renaming[0], "txtCopyName")->setText(QStringLiteral("Third"));
    QTest::mouseClick(TestSupport::Child<QPushButton>(renaming[0], "cmdOk"), Qt::LeftButton);
    // Renaming changes the copy name stored in the file and the title, not the file name, which
    // keeps "(Second)".
    const QString sCopyFile = PluginLibrary::ActiveFolder() + QStringLiteral("/shop (Second).kst");
    clsPlugin onDisk;
    // Read afresh from disk, so the check shows the new name was written and not just held in
    // memory.
    QVERIFY(onDisk.LoadPluginFromFile(sCopyFile));
    QCOMPARE(onDisk.GetCopyName(), QStringLiteral("Third"));
    QCOMPARE(childTexts(activeBranch()),
             (QStringList{QStringLiteral("Shop - Price"), QStringLiteral("Shop - Price (Third)")}));

    // Deactivate the copy: its file moves, suffix and all, into the not-active folder.
    choose(sCopyKey, "mnuActiveDeactivate");
    QCOMPARE(filesIn(PluginLibrary::ActiveFolder()), QStringList{QStringLiteral("shop.kst")});
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList{QStringLiteral("shop (Second).kst")});
    QCOMPARE(childTexts(notActiveBranch()), QStringList{QStringLiteral("Shop - Price (Third)")});
    // Only the source plugin is still active.
    QCOMPARE(m_cycle->ActivePlugins().Count(), 1);

    // Delete it: confirmed, into the trash.
    const QString sNotActiveCopy = PluginLibrary::NotActiveFolder() + QStringLiteral("/shop (Second).kst");
    // The confirmation handler from init answers yes.
    choose(sNotActiveCopy, "mnuNotActiveDelete");
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());
    QCOMPARE(notActiveBranch()->childCount(), 0);
    // Lies under the temporary HOME because of init.
    const QString sTrash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    QCOMPARE(filesIn(sTrash), QStringList{QStringLiteral("shop (Second).kst")});
    QVERIFY(m_messages.isEmpty());
}

void tst_LibraryWorkflow::activatingTwiceBringsTheOpenDialogForward()
{
    const QString sSource = PluginLibrary::NotActiveFolder() + QStringLiteral("/shop.kst");
    TestSupport::WriteBytes(sSource, pluginXml(QStringLiteral("Shop")));
    m_library->LoadAllPlugins();
    choose(sSource, "mnuNotActiveActivate");
    // The second request for the same file must bring the open dialog forward rather than open
    // another.
    choose(sSource, "mnuNotActiveActivate");
    QList<frmActivatePlugin*> shown = TestSupport::ShownWindows<frmActivatePlugin>();
    QCOMPARE(shown.size(), 1);
    // Closed, it is asked for again by a double click; a second double click brings the same one.
    QTest::mouseClick(TestSupport::Child<QPushButton>(shown[0], "cmdCancel"), Qt::LeftButton);
    // Without running deferred deletions, the cancelled dialog could still be counted as shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(TestSupport::ShownWindows<frmActivatePlugin>().isEmpty());
    const QPoint pos = m_tree->visualItemRect(m_tree->FindNode(sSource)).center();
    // The first round opens the dialog again, the second finds it open; after each exactly one is
    // shown.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, pos);
        QCOMPARE(TestSupport::ShownWindows<frmActivatePlugin>().size(), 1);
    }
    QVERIFY(m_messages.isEmpty());
}

void tst_LibraryWorkflow::cancellingChangesNothing()
{
    const QString sSource = PluginLibrary::NotActiveFolder() + QStringLiteral("/shop.kst");
    TestSupport::WriteBytes(sSource, pluginXml(QStringLiteral("Shop")));
    m_library->LoadAllPlugins();
    // Read after LoadAllPlugins, which rewrites a plain plugin of the not-active folder armoured,
    // so the comparison covers only what the dialog and its cancel do.
    const QByteArray before = TestSupport::ReadBytes(sSource);
    choose(sSource, "mnuNotActiveActivate");
    const QList<frmActivatePlugin*> shown = TestSupport::ShownWindows<frmActivatePlugin>();
    QCOMPARE(shown.size(), 1);
    QTest::mouseClick(TestSupport::Child<QPushButton>(shown[0], "cmdCancel"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(TestSupport::ShownWindows<frmActivatePlugin>().isEmpty());
    QCOMPARE(TestSupport::ReadBytes(sSource), before);
    QVERIFY(filesIn(PluginLibrary::ActiveFolder()).isEmpty());
    // The plugin is still listed in the not-active branch under its title.
    QCOMPARE(childTexts(notActiveBranch()), QStringList{QStringLiteral("Shop - Price")});
}

KESTRO_WIDGETS_TEST_MAIN(tst_LibraryWorkflow)
#include "tst_LibraryWorkflow.moc"
