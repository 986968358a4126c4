// The library controller without a window: real plugins loaded from files in a temporary folder, the
// real update cycle and library behind it, the library's dialogs recorded.

#include "LibraryController.h"

#include "DataFolder.h"
#include "LibraryTestPlugins.h"
#include "PluginLibrary.h"
#include "ProgramState.h"
#include "UpdateCycle.h"
#include "modUtilities.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

// A data block with an alertContains item. Added to a plugin as extra XML, it is what makes the
// activeMenu rows with bQuestions expect the questions entry.
const QString kAskingData =
    QStringLiteral("<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\"><description>Q</description>"
                   "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                   "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd>"
                   "<alertContains ask=\"false\">x</alertContains></data>");

// The library's dialogs, each call written down as "what: file or title".
struct RecordingDialogs final : ILibraryDialogs
{
    QStringList calls;

    bool RaiseActivateDialog(const QString&) override { return false; }
    void OpenActivateDialog(const ActivateDialogRequest& request, ActivateHandler) override
    {
        // The request's bDuplicate picks the word, so the Duplicate command shows up as
        // "duplicate: a.kst" and an activation as "activate: n.kst".
        calls.append((request.bDuplicate ? QStringLiteral("duplicate: ") : QStringLiteral("activate: ")) +
                     QFileInfo(request.sFilename).fileName());
    }
    void OpenActivateDialogs(const QList<ActivateDialogRequest>&, ActivateAllHandler) override {}
    std::unique_ptr<ILibraryProgress> StartProgress(const QString&, int) override { return nullptr; }
    bool RaiseRenameDialog(const clsPlugin&) override { return false; }
    void OpenRenameDialog(const std::shared_ptr<clsPlugin>& plugin) override
    {
        calls.append(QStringLiteral("rename: ") + plugin->GetTitle());
    }
    QString ShowOpenFileDialog(const QString&, const QString&) override { return {}; }
};

} // namespace

class tst_LibraryController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void activeMenu_data();
    void activeMenu();
    void commands_data();
    void commands();

private:
    // A plugin file in the active folder, loaded and running.
    std::shared_ptr<clsPlugin> addActive(const QString& sFile, const QString& sVendor, const QString& sExtra = {});

    // One temporary folder for the whole run; init points the data folder at a subfolder of it for
    // each data row.
    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs;
    // Names of the files that deletion asked to move to the trash.
    QStringList m_confirmations;
    // The library and the controller are built on references to the cycle, and the controller also
    // on the library. cleanup therefore destroys them in the reverse of their construction order.
    std::unique_ptr<UpdateCycle> m_cycle;
    std::unique_ptr<PluginLibrary> m_library;
    std::unique_ptr<LibraryController> m_controller;
};

void tst_LibraryController::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_LibraryController::init()
{
    ProgramState::SetExiting(false);
    m_dialogs.calls.clear();
    m_confirmations.clear();
    // Each data row gets its own data folder, named after its tag with spaces turned into
    // underscores; for example "delete active" becomes "delete_active". Files left by one row are
    // never seen by the next.
    DataFolder::SetDataFolder(
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    m_cycle = std::make_unique<UpdateCycle>();
    // Of the library's parts, only the dialogs are given; the other two are null.
    m_library = std::make_unique<PluginLibrary>(*m_cycle, LibraryParts{nullptr, &m_dialogs, nullptr});
    m_controller = std::make_unique<LibraryController>(*m_cycle, *m_library);
    // Creates the active and not-active folders that addActive and the command tests write their
    // files into.
    QVERIFY(m_library->CreateDirectoryStructure());
    // Records each file offered to the trash and declines it. Because it declines, a delete leaves
    // the file in place, which the check in commands relies on.
    modUtilities::SetRecycleConfirmationHandler([this](const QString& sPath) {
        m_confirmations.append(QFileInfo(sPath).fileName());
        return false;
    });
}

void tst_LibraryController::cleanup()
{
    // The handler is removed so it cannot outlive this test. The objects then go in the reverse of
    // their construction order.
    modUtilities::SetRecycleConfirmationHandler({});
    m_controller.reset();
    m_library.reset();
    m_cycle.reset();
}

// The file is written into the active folder and loaded, and the plugin is added to the cycle's
// active list. When the file does not load, null is returned and nothing is added. sExtra is not
// escaped, so it can carry whole elements such as sticky or kAskingData.
std::shared_ptr<clsPlugin> tst_LibraryController::addActive(const QString& sFile, const QString& sVendor,
                                                            const QString& sExtra)
{
    const QString sText =
        QStringLiteral("<kestro><plugin><vendor>%1</vendor><description>Price</description>"
                       "<url address=\"http://127.0.0.1:1/a\"></url><interval>300</interval>%2"
                       "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                       "<description>Price</description>"
                       "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                       "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd><alert/></data>"
                       "</plugin></kestro>")
            .arg(sVendor.toHtmlEscaped(), sExtra);
    const QString sPath = PluginLibrary::ActiveFolder() + QLatin1Char('/') + sFile;
    TestSupport::WriteBytes(sPath, sText.toUtf8());
    auto plugin = std::make_shared<clsPlugin>();
    if (!plugin->LoadPluginFromFile(sPath))
        return nullptr;
    m_cycle->ActivePlugins().Append(plugin);
    return plugin;
}

void tst_LibraryController::keys_data()
{
    QTest::addColumn<QString>("sKey");
    QTest::addColumn<bool>("bActive");
    QTest::addColumn<qint16>("iPluginID");
    // An active key is an underscore followed by the plugin ID.
    QTest::newRow("active") << "_120" << true << qint16(120);
    // 32767 is the largest value a qint16 can hold.
    QTest::newRow("highest") << "_32767" << true << qint16(32767);
    // 32768 does not fit in a qint16, so the key is not active and its ID reads as 0.
    QTest::newRow("beyond the highest") << "_32768" << false << qint16(0);
    // ID 0 does not make an active key.
    QTest::newRow("zero") << "_0" << false << qint16(0);
    QTest::newRow("not a number") << "_x" << false << qint16(0);
    QTest::newRow("a file path") << "/home/u/n.kst" << false << qint16(0);
    QTest::newRow("a branch") << "Active plugins" << false << qint16(0);
    QTest::newRow("empty") << "" << false << qint16(0);
}

void tst_LibraryController::keys()
{
    QFETCH(QString, sKey);
    QFETCH(bool, bActive);
    QFETCH(qint16, iPluginID);
    QCOMPARE(TreeKeys::IsActiveKey(sKey), bActive);
    QCOMPARE(TreeKeys::PluginID(sKey), iPluginID);
    // Only active keys must be rebuilt exactly from their ID.
    if (bActive)
        QCOMPARE(TreeKeys::ActiveKey(iPluginID), sKey);
}

void tst_LibraryController::activeMenu_data()
{
    QTest::addColumn<qint16>("iStyle");
    QTest::addColumn<bool>("bSticky");
    QTest::addColumn<bool>("bQuestions");
    QTest::addColumn<bool>("bStickyEnabled");
    QTest::addColumn<bool>("bStickyChecked");
    // As the row names tell, style 0 is animated, 1 sticky and 2 mixed, and 7 is read as animated.
    // The sticky entry is enabled only in mixed; it is checked under the sticky style, or in mixed
    // when the plugin itself is sticky.
    QTest::newRow("animated") << qint16(0) << true << false << false << false;
    QTest::newRow("sticky") << qint16(1) << false << true << false << true;
    QTest::newRow("mixed, sticky plugin") << qint16(2) << true << true << true << true;
    QTest::newRow("mixed, plain plugin") << qint16(2) << false << false << true << false;
    QTest::newRow("damaged style: as animated") << qint16(7) << true << false << false << false;
}

void tst_LibraryController::activeMenu()
{
    QFETCH(qint16, iStyle);
    QFETCH(bool, bSticky);
    QFETCH(bool, bQuestions);
    QFETCH(bool, bStickyEnabled);
    QFETCH(bool, bStickyChecked);
    const auto plugin = addActive(QStringLiteral("a.kst"), QStringLiteral("A"),
                                  (bSticky ? QStringLiteral("<sticky>true</sticky>") : QString()) +
                                      (bQuestions ? kAskingData : QString()));
    QVERIFY(plugin);
    // The style is set after the plugin is added, and the menu reads it when asked.
    m_cycle->SetMyUpdateStyle(iStyle);

    const std::optional<ActiveMenuEntries> entries = m_controller->ActiveMenu(plugin->iPluginID);
    QVERIFY(entries);
    QCOMPARE(*entries, (ActiveMenuEntries{bStickyEnabled, bStickyChecked, bQuestions}));
    QCOMPARE(m_controller->ActiveTitle(plugin->iPluginID), std::optional<QString>(plugin->GetTitle()));

    // A plugin out of service has neither.
    m_cycle->ActivePlugins().Remove(plugin->iPluginID);
    QVERIFY(!m_controller->ActiveMenu(plugin->iPluginID));
    QVERIFY(!m_controller->ActiveTitle(plugin->iPluginID));
}

void tst_LibraryController::commands_data()
{
    QTest::addColumn<TreeCommand>("command");
    QTest::addColumn<QString>("sKeyKind"); // "active", "gone" (its plugin out of service), "not active"
    QTest::addColumn<QStringList>("dialogCalls");
    QTest::addColumn<QStringList>("confirmations");
    const QStringList none;
    // The rename dialog is opened with the plugin's title, vendor "A" and description "Price".
    QTest::newRow("rename copy") << TreeCommand::RenameCopy << "active"
                                 << QStringList{QStringLiteral("rename: A - Price")} << none;
    QTest::newRow("duplicate") << TreeCommand::Duplicate << "active" << QStringList{QStringLiteral("duplicate: a.kst")}
                               << none;
    // Deleting an active plugin offers its file to the trash; the offer is declined, so the file
    // stays.
    QTest::newRow("delete active") << TreeCommand::Delete << "active" << none << QStringList{QStringLiteral("a.kst")};
    // Activating a plugin that is already active opens nothing.
    QTest::newRow("activate an active one") << TreeCommand::Activate << "active" << none << none;
    QTest::newRow("activate not active") << TreeCommand::Activate << "not active"
                                         << QStringList{QStringLiteral("activate: n.kst")} << none;
    QTest::newRow("delete not active") << TreeCommand::Delete << "not active" << none
                                       << QStringList{QStringLiteral("n.kst")};
    // Rename copy and duplicate do nothing on a file that is not active.
    QTest::newRow("rename copy, not active") << TreeCommand::RenameCopy << "not active" << none << none;
    QTest::newRow("duplicate, not active") << TreeCommand::Duplicate << "not active" << none << none;
    const std::pair<const char*, TreeCommand> onActive[] = {
        {"run now", TreeCommand::RunNow},        {"open URL", TreeCommand::OpenURL},
        {"sticky", TreeCommand::ToggleSticky},   {"rename copy", TreeCommand::RenameCopy},
        {"deactivate", TreeCommand::Deactivate}, {"duplicate", TreeCommand::Duplicate},
        {"delete", TreeCommand::Delete},         {"properties", TreeCommand::Properties}};
    // Each command that applies to an active plugin must do nothing once the plugin has left the
    // active list.
    for (const auto& [pName, command] : onActive)
        QTest::addRow("plugin gone: %s", pName) << command << "gone" << none << none;
}

void tst_LibraryController::commands()
{
    QFETCH(TreeCommand, command);
    QFETCH(QString, sKeyKind);
    QFETCH(QStringList, dialogCalls);
    QFETCH(QStringList, confirmations);
    // The active plugin carries kAskingData, so it has questions as well.
    const auto plugin = addActive(QStringLiteral("a.kst"), QStringLiteral("A"), kAskingData);
    QVERIFY(plugin);
    const QString sNotActive = PluginLibrary::NotActiveFolder() + QStringLiteral("/n.kst");
    // WritePlugin gives null when the file does not load, so this also checks that the not-active
    // fixture is a real plugin.
    QVERIFY(TestSupport::WritePlugin(sNotActive, QStringLiteral("N"), QStringLiteral("Price")));
    // The active file's bytes as they are before the command, to compare afterwards in the "gone"
    // rows.
    const QByteArray before = TestSupport::ReadBytes(plugin->GetFilename());
    if (sKeyKind == QStringLiteral("gone"))
        m_cycle->ActivePlugins().Remove(plugin->iPluginID);

    // A file that is not active is addressed by its path; an active plugin by the key built from
    // its ID.
    m_controller->Carry(command,
                        sKeyKind == QStringLiteral("not active") ? sNotActive : TreeKeys::ActiveKey(plugin->iPluginID));
    QCOMPARE(m_dialogs.calls, dialogCalls);
    QCOMPARE(m_confirmations, confirmations);
    // Nothing is lost: the trash was declined, and a command on a plugin gone meanwhile changes nothing.
    QVERIFY(QFileInfo::exists(sNotActive));
    // For a plugin that has gone, neither the file is rewritten nor the sticky flag set, which
    // rules out a ToggleSticky that went through.
    if (sKeyKind == QStringLiteral("gone")) {
        QCOMPARE(TestSupport::ReadBytes(plugin->GetFilename()), before);
        QVERIFY(!plugin->bSticky);
    }
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(tst_LibraryController)
#include "tst_LibraryController.moc"
