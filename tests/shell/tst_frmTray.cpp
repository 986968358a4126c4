// The whole program, start to exit and start again, as a user works it: the real tray, main window,
// library, dialogs and update cycle, with a home of its own in a temporary folder (offscreen) and a
// plugin whose page is served on 127.0.0.1.

#include "DataFolder.h"
#include "EngineSettings.h"
#include "LocalHttpServer.h"
#include "Platform.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "frmActivatePlugin.h"
#include "frmActivatePlugins.h"
#include "frmKestro.h"
#include "frmOptions.h"
#include "frmTray.h"
#include "frmWizard.h"
#include "modUtilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

namespace {

// Only a bound for "did not hang": nothing here depends on how fast the machine is.
constexpr int kWaitMs = 60000;

// Accepts the file in the next open-file dialog that comes up.
void chooseInNextFileDialog(const QString& sFile)
{
    auto* pTimer = new QTimer();
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pTimer, sFile] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!pDialog || !pDialog->isVisible())
            return;
        pTimer->stop();
        pTimer->deleteLater();
        if (QWidget* pFocus = pDialog->focusWidget())
            pFocus->clearFocus();
        pDialog->selectFile(sFile);
        QMetaObject::invokeMethod(pDialog, "accept");
    });
    pTimer->start();
}

// The program shows its messages as message boxes; this answers each one that comes up while it lives,
// noting its text and running the action first (as a user would use the tray meanwhile).
class MessageBoxWatcher
{
public:
    explicit MessageBoxWatcher(QStringList& seen, std::function<void()> action = {})
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [&seen, action] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox || !pBox->isVisible())
                return;
            seen.append(pBox->text());
            const QPointer<QMessageBox> guard(pBox);
            if (action)
                action();
            if (guard)
                guard->accept();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

QAction* menuEntry(QWidget* pWindow, const char* pName)
{
    auto* pAction = pWindow->findChild<QAction*>(QLatin1StringView(pName));
    if (!pAction)
        qFatal("no menu entry %s", pName);
    return pAction;
}

} // namespace

class tst_frmTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void aSessionIsFoundAsLeftAtTheNextStart();
    void exitWhileDialogsAreOpen();
    void firstStartOpensTheFilesItWasGiven();
    void manyFilesGiveOneMessageAndOneDialog();
    void exitDuringAStartUpMessage_data();
    void exitDuringAStartUpMessage();

private:
    // Starts the program as a user's session does.
    std::unique_ptr<frmTray> start(const QStringList& arguments = {});
    // Ends it the way the tray's "E&xit" does, and lets it go.
    void exit(std::unique_ptr<frmTray>& tray);
    void clearExit();

    TestSupport::LocalHttpServer m_server;
    QStringList m_messages;
    std::unique_ptr<MessageBoxWatcher> m_watcher;
};

void tst_frmTray::initTestCase()
{
    // No message is expected, except where a test watches for its own.
    m_watcher = std::make_unique<MessageBoxWatcher>(m_messages);
}

void tst_frmTray::cleanup()
{
    ProgramState::SetExiting(false);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
}

std::unique_ptr<frmTray> tst_frmTray::start(const QStringList& arguments)
{
    auto tray = std::make_unique<frmTray>();
    if (tray->Start(arguments) != -1)
        qFatal("the program did not start");
    return tray;
}

void tst_frmTray::exit(std::unique_ptr<frmTray>& tray)
{
    tray->ExitProgram();
    tray.reset();
    clearExit();
}

void tst_frmTray::clearExit()
{
    // ExitProgram ends every event loop, the application's too, and that marks the thread as
    // quitting: any loop started afterwards (a message box) would return at once. An application
    // loop run to its end clears the mark, as for a program started anew.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    ProgramState::SetExiting(false);
}

void tst_frmTray::aSessionIsFoundAsLeftAtTheNextStart()
{
    m_server.setPage("/price", "<html><b>12.50</b></html>");
    QTemporaryDir downloads;
    const QString sPlugin = downloads.filePath(QStringLiteral("shop price.kst"));
    TestSupport::WriteBytes(sPlugin,
                            (QStringLiteral("<kestro><plugin><vendor>Shop</vendor><description>Price</description>"
                                            "<url address=\"%1\"/><interval>300</interval>"
                                            "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                                            "<description>Price</description>"
                                            "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                                            "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd>"
                                            "<alertChange/></data></plugin></kestro>")
                                 .arg(m_server.url(QStringLiteral("/price"))))
                                .toUtf8());

    std::unique_ptr<frmTray> tray = start();
    frmMain* pMain = tray->MainWindow();
    QVERIFY(pMain->isVisible());
    QCOMPARE(pMain->windowTitle(), QStringLiteral("Kestro"));

    // File > Import Plugin, then "Activate now" in the dialog it opens.
    chooseInNextFileDialog(sPlugin);
    menuEntry(pMain, "mnuFileImport")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::ShownWindows<frmActivatePlugin>().size(), 1, kWaitMs);
    frmActivatePlugin* pActivate = TestSupport::ShownWindows<frmActivatePlugin>().first();
    QCOMPARE(pActivate->windowTitle(), QStringLiteral("Shop - Price"));
    TestSupport::Child<QPushButton>(pActivate, "cmdActivate")->click();
    QCOMPARE(tray->Cycle().ActivePlugins().Count(), qsizetype(1));
    QCOMPARE(QDir(PluginLibrary::ActiveFolder()).entryList(QDir::Files).size(), 1);
    // An import leaves the user's own file where it was.
    QVERIFY(QFile::exists(sPlugin));
    const QTreeWidgetItem* pActiveBranch = pMain->tvwPlugins().topLevelItem(0);
    QCOMPARE(pActiveBranch->childCount(), 1);
    QCOMPARE(pActiveBranch->child(0)->text(0), QStringLiteral("Shop - Price"));

    // "Run all plugins now": the page is fetched and its alert comes up.
    m_server.clearRequests();
    TestSupport::Child<QPushButton>(pMain, "lblRunAllPlugins")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::ShownWindows<frmKestro>().isEmpty(), kWaitMs);
    QCOMPARE(TestSupport::ShownWindows<frmKestro>().first()->GetTitle(), QStringLiteral("Shop - Price"));
    QCOMPARE(m_server.requests().size(), 1);

    // Status and style from the header's menus.
    menuEntry(pMain, "mnuStatusAway")->trigger();
    menuEntry(pMain, "mnuUpdatesSticky")->trigger();
    QCOMPARE(TestSupport::Child<QLabel>(pMain, "lblOutMyStatus")->text(), QStringLiteral("Away"));
    QCOMPARE(TestSupport::Child<QLabel>(pMain, "lblOutMyUpdates")->text(), QStringLiteral("Sticky"));

    // Tools > Options: the idle time, applied, then Ok.
    menuEntry(pMain, "mnuToolsOptions")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::ShownWindows<frmOptions>().size(), 1, kWaitMs);
    frmOptions* pOptions = TestSupport::ShownWindows<frmOptions>().first();
    QVERIFY(TestSupport::Child<QCheckBox>(pOptions, "chkIdleMinutes")->isChecked());
    TestSupport::Child<QLineEdit>(pOptions, "txtIdleMinutes")->setText(QStringLiteral("45"));
    TestSupport::Child<QCheckBox>(pOptions, "chkMiscRememberPreviousValue")->setChecked(false);
    TestSupport::Child<QPushButton>(pOptions, "cmdApply")->click();
    QCOMPARE(tray->SettingsStore().Value(Setting::IdleSeconds), 2700);
    TestSupport::Child<QPushButton>(pOptions, "cmdOK")->click();
    QTRY_VERIFY_WITH_TIMEOUT(TestSupport::ShownWindows<frmOptions>().isEmpty(), kWaitMs);

    // The window moved and resized, then closed: it hides, and the program goes on.
    pMain->resize(520, 460);
    pMain->move(40, 60);
    const QRect placed(pMain->pos(), pMain->size());
    pMain->close();
    // Without a notification area (offscreen has none) the window is the program's handle and is
    // minimised; with one it is hidden.
    QVERIFY(!pMain->isVisible() || pMain->isMinimized());
    QVERIFY(!ProgramState::IsExiting());
    exit(tray);

    // The next start finds everything as it was left.
    tray = start();
    pMain = tray->MainWindow();
    QCOMPARE(tray->Cycle().ActivePlugins().Count(), qsizetype(1));
    QCOMPARE(pMain->tvwPlugins().topLevelItem(0)->child(0)->text(0), QStringLiteral("Shop - Price"));
    QVERIFY(!tray->Cycle().GetMyStatus());
    QCOMPARE(tray->Cycle().GetMyUpdateStyle(), qint16(1));
    QCOMPARE(tray->SettingsStore().Value(Setting::IdleSeconds), 2700);
    QVERIFY(!tray->SettingsStore().Flag(Setting::RememberPreviousValue));
    QVERIFY(!EngineSettings::Current().bRememberPreviousValue);
    QCOMPARE(QRect(pMain->pos(), pMain->size()), placed);
    exit(tray);
}

void tst_frmTray::exitWhileDialogsAreOpen()
{
    QTemporaryDir downloads;
    const QString sPlugin = downloads.filePath(QStringLiteral("other.kst"));
    TestSupport::WriteBytes(sPlugin,
                            "<kestro><plugin><vendor>Other</vendor><description>Page</description>"
                            "<url address=\"http://127.0.0.1:9/\"/><interval>300</interval></plugin></kestro>");
    std::unique_ptr<frmTray> tray = start();
    tray->ProcessCommandLine({sPlugin});
    QCOMPARE(TestSupport::ShownWindows<frmActivatePlugin>().size(), 1);
    menuEntry(tray->MainWindow(), "mnuToolsOptions")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::ShownWindows<frmOptions>().size(), 1, kWaitMs);
    menuEntry(tray->MainWindow(), "mnuHelpAbout")->trigger();
    // The wizard, half filled in; asked for again, the same one comes forward.
    menuEntry(tray->MainWindow(), "mnuToolsCreateNewPlugin")->trigger();
    QTRY_COMPARE(TestSupport::ShownWindows<frmWizard>().size(), 1);
    frmWizard* pWizard = TestSupport::ShownWindows<frmWizard>().first();
    pWizard->Next();
    TestSupport::Child<QLineEdit>(pWizard, "txtVendor")->setText(QStringLiteral("Half"));
    menuEntry(tray->MainWindow(), "mnuToolsCreateNewPlugin")->trigger();
    QCOMPARE(TestSupport::ShownWindows<frmWizard>(), QList<frmWizard*>{pWizard});

    // E&xit from the tray: every window goes, nothing is activated, written or lost, the settings are
    // stored.
    const QStringList notActive = QDir(PluginLibrary::NotActiveFolder()).entryList(QDir::Files);
    const QStringList active = QDir(PluginLibrary::ActiveFolder()).entryList(QDir::Files);
    tray->SettingsStore().SetValue(Setting::KestroStyle, 0);
    exit(tray);
    QTRY_VERIFY_WITH_TIMEOUT(TestSupport::ShownWindows<QWidget>().isEmpty(), kWaitMs);
    QCOMPARE(QDir(PluginLibrary::ActiveFolder()).entryList(QDir::Files), active);
    QCOMPARE(QDir(PluginLibrary::NotActiveFolder()).entryList(QDir::Files), notActive);
    QVERIFY(!frmWizard::OpenWizard());
    QVERIFY(QFile::exists(sPlugin));
    QCOMPARE(
        QSettings(Platform::UserSettingsLocation().sPath, QSettings::IniFormat).value(QStringLiteral("KestroStyle")),
        QVariant(0));
}

// A file manager starts the program with each file as its own argument; a name holds what it likes.
void tst_frmTray::firstStartOpensTheFilesItWasGiven()
{
    QTemporaryDir downloads;
    const QByteArray plugin = "<kestro><plugin><vendor>Quoted</vendor><description>Page</description>"
                              "<url address=\"http://127.0.0.1:9/\"/><interval>300</interval></plugin></kestro>";
    // Split at its quotes, the name would give "a", which is a plugin too.
    const QString sQuoted = downloads.filePath(QStringLiteral("a\" \"b.kst"));
    TestSupport::WriteBytes(sQuoted, plugin);
    TestSupport::WriteBytes(downloads.filePath(QStringLiteral("a")), plugin);
    const QString sOld = QDir::currentPath();
    QVERIFY(QDir::setCurrent(downloads.path()));
    std::unique_ptr<frmTray> tray = start({QStringLiteral("a\" \"b.kst")});
    QDir::setCurrent(sOld);
    const QList<frmActivatePlugin*> dialogs = TestSupport::ShownWindows<frmActivatePlugin>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(QFileInfo(dialogs.first()->GetFilename()).canonicalFilePath(), QFileInfo(sQuoted).canonicalFilePath());
    exit(tray);
}

void tst_frmTray::manyFilesGiveOneMessageAndOneDialog()
{
    QTemporaryDir downloads;
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files.append(downloads.filePath(QStringLiteral("missing %1.kst").arg(i)));
    for (int i = 0; i < 4; ++i) {
        files.append(downloads.filePath(QStringLiteral("plugin %1.kst").arg(i)));
        TestSupport::WriteBytes(files.last(), "<kestro><plugin><vendor>Many</vendor><description>Page " +
                                                  QByteArray::number(i) +
                                                  "</description><url address=\"http://127.0.0.1:9/\"/>"
                                                  "<interval>300</interval></plugin></kestro>");
    }
    std::unique_ptr<frmTray> tray = start();
    tray->ProcessCommandLine(files);
    QCOMPARE(m_messages.size(), 1);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(m_messages.first().contains(QDir::toNativeSeparators(files.at(i))), qPrintable(m_messages.first()));
    m_messages.clear();
    QVERIFY(TestSupport::ShownWindows<frmActivatePlugin>().isEmpty());
    const QList<frmActivatePlugins*> dialogs = TestSupport::ShownWindows<frmActivatePlugins>();
    QCOMPARE(dialogs.size(), 1);
    for (int i = 3; i < files.size(); ++i)
        QVERIFY(dialogs.first()->Contains(files.at(i)));
    exit(tray);
}

void tst_frmTray::exitDuringAStartUpMessage_data()
{
    QTest::addColumn<bool>("bSettingsBlocked"); // else the library's folder is
    QTest::addColumn<QString>("message");
    QTest::newRow("library folder") << false << QStringLiteral("Unable to create folder:");
    QTest::newRow("settings store") << true << QStringLiteral("Unable to save configuration");
}

void tst_frmTray::exitDuringAStartUpMessage()
{
    QFETCH(bool, bSettingsBlocked);
    QFETCH(QString, message);
    // A file takes the place of the folder the start-up needs, so it says so, and the user ends the
    // program from the tray while that message is up.
    QTemporaryDir scratch;
    const QString sBlocked = scratch.filePath(QStringLiteral("Kestro"));
    TestSupport::WriteBytes(sBlocked, "x");
    if (!bSettingsBlocked)
        DataFolder::SetDataFolder(sBlocked);
    auto tray = bSettingsBlocked ? std::make_unique<frmTray>(Platform::SettingsLocation{
                                       sBlocked + QStringLiteral("/Kestro.conf"), QSettings::IniFormat})
                                 : std::make_unique<frmTray>();
    QStringList seen;
    m_watcher.reset();
    {
        MessageBoxWatcher watcher(seen, [&tray] { tray->ExitProgram(); });
        // The event loop that ExitProgram ends is not running yet: the start says the program ends.
        QCOMPARE(tray->Start({}), 0);
    }
    m_watcher = std::make_unique<MessageBoxWatcher>(m_messages);
    DataFolder::SetDataFolder({});
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.first().startsWith(message), qPrintable(seen.first()));
    // Nothing of the start-up went on after it: no window is left.
    QVERIFY(TestSupport::ShownWindows<QWidget>().isEmpty());
    tray.reset();
    clearExit();
}

// The program gets a home of its own, made before the application object so that every folder it
// asks the system for lies in it.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    const QString sRuntime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(sRuntime);
    QFile::setPermissions(sRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", sRuntime.toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    QApplication::setQuitOnLastWindowClosed(false);
    tst_frmTray test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmTray.moc"
