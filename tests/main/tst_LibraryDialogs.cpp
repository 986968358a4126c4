/*
 * Tests LibraryDialogs and the windows it opens: one activate dialog per path, one rename dialog
 * per plugin, one table dialog for many files, the open-file dialog, and the message boxes behind
 * modUtilities. Each test opens dialogs either directly or through a PluginLibrary wired to a
 * LibraryDialogs. It then finds them among the shown top-level windows, clicks their named child
 * controls, and checks what reached the activation handler, the active folder on disk or the
 * update cycle. The state the tests share is the temporary folder set as data folder once, and the
 * recorded handler calls; cleanup empties those and resets the global handlers, the exiting flag
 * and leftover dialogs. Several tests act from a zero-delay timer or a WhenShown callback while a
 * modal wait spins the event loop, ending the library, owner or program mid-wait.
 */
#include "LibraryDialogs.h"

#include "DataFolder.h"
#include "DesktopMessages.h"
#include "LibraryTestPlugins.h"
#include "PluginLibrary.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "UpdateCycle.h"
#include "WidgetTestSupport.h"
#include "clsPlugin.h"
#include "frmActivatePlugin.h"
#include "frmActivatePlugins.h"
#include "frmRenameCopy.h"
#include "modUtilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using TestSupport::WhenShown;

namespace {

// One call of the activation handler, with a field for each of its five arguments, so a test can
// check afterwards what a dialog handed on.
struct ActivateCall
{
    QString sFilename;
    bool bStickyUpdates = false;
    bool bCreateAsCopy = false;
    // Only the copy's own name arrives here, e.g. "Copy 1" while the window shows "Shop - Price
    // (Copy 1)".
    QString sCopyName;
    bool bImport = false;
};

// Shown top-level windows of one dialog type, taken afresh on each call. Tests count these rather
// than keep pointers, and closedActivateDialogNoLongerCounts relies on a closed but not yet
// deleted dialog being left out.
template <typename Dialog>
QList<Dialog*> OpenDialogs()
{
    return TestSupport::ShownWindows<Dialog>();
}

} // namespace

// Each private slot is a test case that QtTest runs in declaration order, calling cleanup after
// every one. A slot ending in _data supplies the rows that its namesake runs once each.
class tst_LibraryDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void activateDialogOnePerPath();
    void activateDialogShowsTheRequest();
    void closedActivateDialogNoLongerCounts();
    void renameDialogOnePerPlugin();
    void dialogsGoWithTheLibraryAndTheOwner_data();
    void dialogsGoWithTheLibraryAndTheOwner();
    void libraryGoneWhileActivating();
    void openFileDialogCancelled();
    void openFileDialogChoosesAFile();
    void openFileDialogOwnerClosedMeanwhile();
    void ChosenFilePath_data();
    void ChosenFilePath();
    void infoMessageBox();
    void confirmationBox_data();
    void confirmationBox();
    void recycleConfirmation_data();
    void recycleConfirmation();
    void recycleConfirmedWithYes();
    void duplicateThroughTheLibrary();
    void ownerGoneWhileTheLibrarySaysActivationFailed();
    void manyFilesOpenOneDialog_data();
    void manyFilesOpenOneDialog();
    void aFewOutOfManyFiles();
    void aThousandFilesAreOneTable();
    void aWaitWhileActivatingMany_data();
    void aWaitWhileActivatingMany();
    void aWaitWhileReadingMany_data();
    void aWaitWhileReadingMany();
    void aHandOverWhileReadingMany_data();
    void aHandOverWhileReadingMany();

private:
    // Builds an activation handler that appends its arguments to m_calls, so after a click the
    // test reads what the dialog passed on. The lambda captures this, so it must not outlive the
    // test object; cleanup empties the list between cases.
    frmActivatePlugin::ActivateHandler recorder()
    {
        return [this](const QString& sFilename, bool bStickyUpdates, bool bCreateAsCopy, const QString& sCopyName,
                      bool bImport) {
            m_calls.append({sFilename, bStickyUpdates, bCreateAsCopy, sCopyName, bImport});
        };
    }

    // Made once for the whole run and set as data folder in initTestCase. Files written into it
    // persist across cases, which is why a.kst and the like are reused freely.
    QTemporaryDir m_dir;
    QList<ActivateCall> m_calls;
};

// Runs once before every case: stops the run if the temporary directory could not be made, then
// hands its path to DataFolder.
void tst_LibraryDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    DataFolder::SetDataFolder(m_dir.path());
}

// Undoes global state a case may leave behind: the exiting flag set by the wait tests, the
// recorded calls, and the three message handlers, reset to empty. Leftover dialogs of the three
// kinds are then deleted, so the next case starts counting from zero.
void tst_LibraryDialogs::cleanup()
{
    ProgramState::SetExiting(false);
    m_calls.clear();
    modUtilities::SetInfoMessageHandler({});
    modUtilities::SetRecycleConfirmationHandler({});
    modUtilities::SetConfirmationHandler({});
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmActivatePlugin*>(pWindow) || qobject_cast<frmActivatePlugins*>(pWindow) ||
            qobject_cast<frmRenameCopy*>(pWindow))
            delete pWindow;
    }
}

// An activate dialog is keyed by its exact path string. Opening the same path again reuses the
// open dialog, a different path opens a second one, and every dialog is parented to the owner.
void tst_LibraryDialogs::activateDialogOnePerPath()
{
    QWidget owner;
    LibraryDialogs dialogs(&owner);
    const QString sA = m_dir.filePath(QStringLiteral("a.kst"));
    const QString sB = m_dir.filePath(QStringLiteral("b.kst"));
    // Nothing is open yet, so there is nothing to raise and the call reports false.
    QVERIFY(!dialogs.RaiseActivateDialog(sA));

    // The request gives the path, three flags, the window title and a status text;
    // activateDialogShowsTheRequest shows where each ends up.
    dialogs.OpenActivateDialog({sA, false, false, false, QStringLiteral("A"), QString()}, recorder());
    QCOMPARE(OpenDialogs<frmActivatePlugin>().size(), 1);
    QVERIFY(dialogs.RaiseActivateDialog(sA));
    QCOMPARE(OpenDialogs<frmActivatePlugin>().size(), 1);
    // Exactly this path: another spelling is another file.
    QVERIFY(!dialogs.RaiseActivateDialog(sA.toUpper()));
    QVERIFY(!dialogs.RaiseActivateDialog(sA + u' '));
    QVERIFY(!dialogs.RaiseActivateDialog(sB));

    // Asked to open one again: the open one serves.
    dialogs.OpenActivateDialog({sA, true, true, true, QStringLiteral("A again"), QString()}, recorder());
    QCOMPARE(OpenDialogs<frmActivatePlugin>().size(), 1);
    QCOMPARE(OpenDialogs<frmActivatePlugin>().first()->windowTitle(), QStringLiteral("A"));

    dialogs.OpenActivateDialog({sB, true, false, false, QStringLiteral("B"), QString()}, recorder());
    QCOMPARE(OpenDialogs<frmActivatePlugin>().size(), 2);
    QVERIFY(dialogs.RaiseActivateDialog(sA));
    QVERIFY(dialogs.RaiseActivateDialog(sB));
    QCOMPARE(OpenDialogs<frmActivatePlugin>().size(), 2);
    // Both dialogs, old and new, hang off the owner given to LibraryDialogs.
    for (frmActivatePlugin* pDialog : OpenDialogs<frmActivatePlugin>())
        QCOMPARE(pDialog->parentWidget(), &owner);
}

// A null owner is allowed; the dialog's controls mirror the request, and the activate button
// passes the request's path and flags to the handler.
void tst_LibraryDialogs::activateDialogShowsTheRequest()
{
    LibraryDialogs dialogs(nullptr);
    const QString sFile = m_dir.filePath(QStringLiteral("shop (Copy 1).kst"));
    dialogs.OpenActivateDialog(
        {sFile, true, true, true, QStringLiteral("Shop - Price (Copy 1)"), QStringLiteral("http://127.0.0.1/x")},
        recorder());
    const QList<frmActivatePlugin*> shown = OpenDialogs<frmActivatePlugin>();
    QCOMPARE(shown.size(), 1);
    frmActivatePlugin* pDialog = shown.first();
    QCOMPARE(pDialog->GetFilename(), sFile);
    QCOMPARE(pDialog->windowTitle(), QStringLiteral("Shop - Price (Copy 1)"));
    auto* pCopy = TestSupport::Child<QCheckBox>(pDialog, "chkCreateAsCopy");
    // With a copy requested, the copy box is ticked and cannot be changed by the user.
    QVERIFY(pCopy->isChecked() && !pCopy->isEnabled());
    QVERIFY(TestSupport::Child<QCheckBox>(pDialog, "chkStickyUpdates")->isChecked());
    // The request's last field becomes the status label's text unchanged.
    QCOMPARE(TestSupport::Child<QLabel>(pDialog, "lblStatus")->text(), QStringLiteral("http://127.0.0.1/x"));

    // "&Activate now" reaches the library with the request's path and import flag.
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdActivate"), Qt::LeftButton);
    QCOMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls.first().sFilename, sFile);
    QVERIFY(m_calls.first().bStickyUpdates);
    QVERIFY(m_calls.first().bCreateAsCopy);
    QCOMPARE(m_calls.first().sCopyName, QStringLiteral("Copy 1"));
    QVERIFY(m_calls.first().bImport);
}

// Closing by Cancel or by activation drops the dialog from LibraryDialogs at once, even if its
// deletion is deferred, and the next request for the path builds a new dialog.
void tst_LibraryDialogs::closedActivateDialogNoLongerCounts()
{
    LibraryDialogs dialogs(nullptr);
    const QString sA = m_dir.filePath(QStringLiteral("a.kst"));
    dialogs.OpenActivateDialog({sA, false, false, false, QStringLiteral("A"), QString()}, recorder());
    // QPointer turns null when the dialog object is destroyed, so it tells deleted apart from
    // merely hidden.
    QPointer<frmActivatePlugin> pFirst = OpenDialogs<frmActivatePlugin>().value(0);
    QVERIFY(pFirst);
    QTest::mouseClick(TestSupport::Child<QPushButton>(pFirst, "cmdCancel"), Qt::LeftButton);
    // Closed, and perhaps not deleted yet: no longer open either way.
    QVERIFY(!dialogs.RaiseActivateDialog(sA));
    QVERIFY(!pFirst || !pFirst->isVisible());

    dialogs.OpenActivateDialog({sA, false, false, false, QStringLiteral("A"), QString()}, recorder());
    QCOMPARE(OpenDialogs<frmActivatePlugin>().size(), 1);
    QVERIFY(OpenDialogs<frmActivatePlugin>().first() != pFirst.data());
    // QTRY_VERIFY keeps running the event loop until the condition holds or its timeout passes,
    // giving a deferred deletion time to happen.
    QTRY_VERIFY(!pFirst);
    QVERIFY(dialogs.RaiseActivateDialog(sA));

    // Closed by activation.
    QTest::mouseClick(TestSupport::Child<QPushButton>(OpenDialogs<frmActivatePlugin>().first(), "cmdActivate"),
                      Qt::LeftButton);
    QCOMPARE(m_calls.size(), 1);
    // Activation closes the dialog too, so the path no longer raises anything.
    QVERIFY(!dialogs.RaiseActivateDialog(sA));
}

// Rename dialogs are keyed by plugin object, not by path. A null plugin opens nothing, and the
// dialog does not keep its plugin alive.
void tst_LibraryDialogs::renameDialogOnePerPlugin()
{
    auto first = TestSupport::WritePlugin(m_dir.filePath(QStringLiteral("r1.kst")), QStringLiteral("One"),
                                          QStringLiteral("Price"), QStringLiteral("Copy 1"));
    auto second = TestSupport::WritePlugin(m_dir.filePath(QStringLiteral("r2.kst")), QStringLiteral("Two"),
                                           QStringLiteral("Price"), QStringLiteral("Copy 2"));
    QVERIFY(first && second);
    LibraryDialogs dialogs(nullptr);
    QVERIFY(!dialogs.RaiseRenameDialog(*first));
    // A null plugin is ignored: no dialog appears.
    dialogs.OpenRenameDialog(nullptr);
    QVERIFY(OpenDialogs<frmRenameCopy>().isEmpty());

    dialogs.OpenRenameDialog(first);
    QCOMPARE(OpenDialogs<frmRenameCopy>().size(), 1);
    QVERIFY(dialogs.RaiseRenameDialog(*first));
    // Same title part and file folder, but another plugin object, so it is not served by the first
    // dialog.
    QVERIFY(!dialogs.RaiseRenameDialog(*second));
    QCOMPARE(OpenDialogs<frmRenameCopy>().size(), 1);
    dialogs.OpenRenameDialog(first);
    QCOMPARE(OpenDialogs<frmRenameCopy>().size(), 1);
    dialogs.OpenRenameDialog(second);
    QCOMPARE(OpenDialogs<frmRenameCopy>().size(), 2);

    // Closed: the next request opens a new one.
    for (frmRenameCopy* pDialog : OpenDialogs<frmRenameCopy>()) {
        if (pDialog->Plugin() == first)
            QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdCancel"), Qt::LeftButton);
    }
    QVERIFY(!dialogs.RaiseRenameDialog(*first));
    QVERIFY(dialogs.RaiseRenameDialog(*second));

    // A plugin let go of while its dialog is open is no longer served by it.
    QPointer<frmRenameCopy> pSecond = OpenDialogs<frmRenameCopy>().value(0);
    QVERIFY(pSecond);
    // Drops the test's own reference to the second plugin; the check after it shows the open
    // dialog held no owning reference of its own.
    second.reset();
    QVERIFY(!pSecond->Plugin());
    QVERIFY(!dialogs.RaiseRenameDialog(*first));
}

// Two rows: either the library object is destroyed first, or the owner window goes first and the
// library after it.
void tst_LibraryDialogs::dialogsGoWithTheLibraryAndTheOwner_data()
{
    QTest::addColumn<bool>("ownerFirst");
    QTest::newRow("library destroyed") << false;
    QTest::newRow("owner destroyed") << true;
}

// An activate dialog and a rename dialog are opened under one owner. Whichever of owner and
// library goes first, the dialogs go too, and no activation call results from their closing.
void tst_LibraryDialogs::dialogsGoWithTheLibraryAndTheOwner()
{
    QFETCH(bool, ownerFirst);
    const auto plugin = TestSupport::WritePlugin(m_dir.filePath(QStringLiteral("g.kst")), QStringLiteral("G"),
                                                 QStringLiteral("Price"), QStringLiteral("Copy 1"));
    QVERIFY(plugin);
    auto pOwner = std::make_unique<QWidget>();
    auto dialogs = std::make_unique<LibraryDialogs>(pOwner.get());
    const QString sA = m_dir.filePath(QStringLiteral("a.kst"));
    dialogs->OpenActivateDialog({sA, false, false, false, QStringLiteral("A"), QString()}, recorder());
    dialogs->OpenRenameDialog(plugin);
    QPointer<frmActivatePlugin> pActivate = OpenDialogs<frmActivatePlugin>().value(0);
    QPointer<frmRenameCopy> pRename = OpenDialogs<frmRenameCopy>().value(0);
    QVERIFY(pActivate && pRename);

    if (ownerFirst) {
        pOwner.reset();
        // A QObject deletes its children in its destructor, so both dialogs are gone at once and
        // their QPointers are already null.
        QVERIFY(!pActivate && !pRename);
        QVERIFY(!dialogs->RaiseActivateDialog(sA));
        QVERIFY(!dialogs->RaiseRenameDialog(*plugin));
        // A new dialog without the owner.
        dialogs->OpenActivateDialog({sA, false, false, false, QStringLiteral("A"), QString()}, recorder());
        QVERIFY(dialogs->RaiseActivateDialog(sA));
        pActivate = OpenDialogs<frmActivatePlugin>().value(0);
        QVERIFY(pActivate);
    }
    dialogs.reset();
    // The library's dialogs close with it and can no longer call it.
    QVERIFY(!pActivate || !pActivate->isVisible());
    QTRY_VERIFY(!pActivate);
    QTRY_VERIFY(!pRename);
    QVERIFY(m_calls.isEmpty());
}

// The handler destroys the LibraryDialogs while it is still inside the click that called it. The
// case passes if this does not crash, the handler ran once and the dialog is deleted later.
void tst_LibraryDialogs::libraryGoneWhileActivating()
{
    // The activation waits for the user, and meanwhile the program takes its library's dialogs down.
    std::unique_ptr<LibraryDialogs> dialogs;
    // Declared after dialogs and captured by reference together with it, so the handler can both
    // count and reset the library.
    int iCalls = 0;
    dialogs = std::make_unique<LibraryDialogs>(nullptr);
    const QString sA = m_dir.filePath(QStringLiteral("a.kst"));
    dialogs->OpenActivateDialog({sA, false, false, false, QStringLiteral("A"), QString()},
                                [&](const QString&, bool, bool, const QString&, bool) {
                                    ++iCalls;
                                    dialogs.reset();
                                });
    QPointer<frmActivatePlugin> pDialog = OpenDialogs<frmActivatePlugin>().value(0);
    QVERIFY(pDialog);
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdActivate"), Qt::LeftButton);
    QCOMPARE(iCalls, 1);
    QVERIFY(!dialogs);
    QTRY_VERIFY(!pDialog);
}

// The open-file dialog from LibraryDialogs uses the given title and the owner as parent. It shows
// plugin files first with an all-files fallback, and accepts only an existing file. Rejecting it
// yields an empty string.
void tst_LibraryDialogs::openFileDialogCancelled()
{
    QWidget owner;
    // The callback runs while the dialog's own modal loop is running, which is the only point
    // where the test can inspect and close it.
    const auto done = WhenShown<QFileDialog>([&owner](QFileDialog* pDialog) {
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Import Plugin"));
        QCOMPARE(pDialog->parentWidget(), &owner);
        QCOMPARE(pDialog->nameFilters(),
                 (QStringList{QStringLiteral("Kestro Files (*.kst)"), QStringLiteral("All Files (*)")}));
        QCOMPARE(pDialog->selectedNameFilter(), QStringLiteral("Kestro Files (*.kst)"));
        QCOMPARE(pDialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(pDialog->acceptMode(), QFileDialog::AcceptOpen);
        pDialog->reject();
    });
    LibraryDialogs dialogs(&owner);
    QCOMPARE(dialogs.ShowOpenFileDialog(QStringLiteral("Import Plugin"), QString()), QString());
    // Confirms the callback ran; otherwise a dialog that never appeared would pass with all its
    // checks skipped.
    QVERIFY(*done);
}

// The free ShowOpenFileDialog starts in the given folder and returns the file picked, including
// one with no extension.
void tst_LibraryDialogs::openFileDialogChoosesAFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Plugin files may have any name: "All Files" shows one without an extension too.
    const QString sFile = folder.filePath(QStringLiteral("shop plugin"));
    TestSupport::WriteBytes(sFile, "x");
    const auto done = WhenShown<QFileDialog>([&folder, &sFile](QFileDialog* pDialog) {
        // Canonical paths are compared so that a temporary folder reached through a symlink still
        // matches.
        QCOMPARE(QDir(pDialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        pDialog->selectNameFilter(QStringLiteral("All Files (*)"));
        // As the user picks it: the name box takes a choice only while it is not being typed in.
        if (QWidget* pFocus = pDialog->focusWidget())
            pFocus->clearFocus();
        pDialog->selectFile(sFile);
        QCOMPARE(pDialog->selectedFiles(), QStringList{sFile});
        // accept is invoked by name through the meta-object system, as a queued click would be.
        QMetaObject::invokeMethod(pDialog, "accept");
    });
    const QString sChosen = ShowOpenFileDialog(QStringLiteral("Import Plugin"), nullptr, folder.path());
    QVERIFY(*done);
    // Compared canonically for the same symlink reason as the folder above.
    QCOMPARE(QFileInfo(sChosen).canonicalFilePath(), QFileInfo(sFile).canonicalFilePath());
}

// The owner is deleted while its file dialog is open, taking the child dialog with it. The call
// must still return, with an empty result.
void tst_LibraryDialogs::openFileDialogOwnerClosedMeanwhile()
{
    // Allocated with new because the callback deletes it; a stack object would be destroyed twice.
    auto* pOwner = new QWidget();
    pOwner->show();
    QPointer<QFileDialog> pOpen;
    const auto done = WhenShown<QFileDialog>([&pOpen, pOwner](QFileDialog* pDialog) {
        pOpen = pDialog;
        delete pOwner;
    });
    QCOMPARE(ShowOpenFileDialog(QStringLiteral("Import Plugin"), pOwner, QString()), QString());
    QVERIFY(*done);
    QVERIFY(!pOpen);
}

// The rows fit one rule: a name that is an existing file comes back as given, anything else is
// trimmed. So "  plain.kst " becomes plain.kst, a missing "none.kst " is trimmed, and
// whitespace-only input becomes empty.
void tst_LibraryDialogs::ChosenFilePath_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");
    const QString sPlain = m_dir.filePath(QStringLiteral("plain.kst"));
    // A real file whose name ends in a space, so its row can tell a meaningful trailing space from
    // stray whitespace.
    const QString sSpaced = m_dir.filePath(QStringLiteral("spaced.kst "));
    TestSupport::WriteBytes(sPlain, "x");
    TestSupport::WriteBytes(sSpaced, "x");

    QTest::newRow("as chosen") << sPlain << sPlain;
    QTest::newRow("spaces around") << (QStringLiteral("  ") + sPlain + QStringLiteral(" ")) << sPlain;
    QTest::newRow("missing file trimmed")
        << (m_dir.filePath(QStringLiteral("none.kst")) + u' ') << m_dir.filePath(QStringLiteral("none.kst"));
    QTest::newRow("name ending in a space") << sSpaced << sSpaced;
    QTest::newRow("only spaces") << QStringLiteral("   ") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_LibraryDialogs::ChosenFilePath()
{
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    // Qualified with :: because this slot's own name hides the free function of the same name.
    QCOMPARE(::ChosenFilePath(selected), expected);
}

// With DesktopMessages installed, ShowInfoMessage shows an information box with only an OK button.
// The box uses plain text, so the markup and ampersand in the message appear literally.
void tst_LibraryDialogs::infoMessageBox()
{
    DesktopMessages::Install();
    const QString sMessage = QStringLiteral("Unable to import plugin:\r\n/tmp/<b>a</b> & b.kst");
    const auto done = WhenShown<QMessageBox>([&sMessage](QMessageBox* pBox) {
        QCOMPARE(pBox->windowTitle(), QStringLiteral("Kestro"));
        QCOMPARE(pBox->icon(), QMessageBox::Information);
        QCOMPARE(pBox->textFormat(), Qt::PlainText);
        QCOMPARE(pBox->text(), sMessage);
        QCOMPARE(pBox->standardButtons(), QMessageBox::Ok);
        pBox->button(QMessageBox::Ok)->click();
    });
    modUtilities::ShowInfoMessage(sMessage);
    QVERIFY(*done);
}

// Only a click on Yes confirms; Escape and Enter both answer no.
void tst_LibraryDialogs::confirmationBox_data()
{
    QTest::addColumn<int>("answer"); // a button, 0 for the Esc key, -1 for Enter
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
    QTest::newRow("escape") << 0 << false;
    // Enter presses the default button, which the callback checks is No, so the result is false.
    QTest::newRow("enter takes the default") << -1 << false;
}

void tst_LibraryDialogs::confirmationBox()
{
    QFETCH(int, answer);
    QFETCH(bool, yes);
    DesktopMessages::Install();
    const QString sQuestion = QStringLiteral("Discard <b>this</b> plugin?");
    const auto done = WhenShown<QMessageBox>([&sQuestion, answer](QMessageBox* pBox) {
        QCOMPARE(pBox->windowTitle(), QStringLiteral("Kestro"));
        QCOMPARE(pBox->textFormat(), Qt::PlainText);
        QCOMPARE(pBox->text(), sQuestion);
        QCOMPARE(pBox->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(pBox->defaultButton(), pBox->button(QMessageBox::No));
        // StandardButton values are positive, so 0 and -1 are free to stand for the two keys.
        if (answer > 0)
            pBox->button(QMessageBox::StandardButton(answer))->click();
        else
            QTest::keyClick(pBox, answer == 0 ? Qt::Key_Escape : Qt::Key_Return);
    });
    QCOMPARE(modUtilities::Confirm(sQuestion), yes);
    QVERIFY(*done);
}

// No row answers Yes here; recycleConfirmedWithYes covers that without touching a real file.
void tst_LibraryDialogs::recycleConfirmation_data()
{
    QTest::addColumn<int>("answer"); // a button, or 0 for the Esc key
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("escape") << 0;
    QTest::newRow("enter takes the default") << -1;
}

// Every declining answer makes RecycleFile return false and leaves the file in place. The box
// shows the exact text RecycleQuestion builds for that path.
void tst_LibraryDialogs::recycleConfirmation()
{
    QFETCH(int, answer);
    DesktopMessages::Install();
    const QString sFile = m_dir.filePath(QStringLiteral("keep me.kst"));
    TestSupport::WriteBytes(sFile, "x");
    const auto done = WhenShown<QMessageBox>([&sFile, answer](QMessageBox* pBox) {
        QCOMPARE(pBox->windowTitle(), QStringLiteral("Kestro"));
        QCOMPARE(pBox->textFormat(), Qt::PlainText);
        QCOMPARE(pBox->text(), modUtilities::RecycleQuestion(sFile));
        QCOMPARE(pBox->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(pBox->defaultButton(), pBox->button(QMessageBox::No));
        if (answer > 0)
            pBox->button(QMessageBox::StandardButton(answer))->click();
        else
            QTest::keyClick(pBox, answer == 0 ? Qt::Key_Escape : Qt::Key_Return);
    });
    // Declined: the file stays where it is.
    QVERIFY(!modUtilities::RecycleFile(sFile));
    QVERIFY(*done);
    QVERIFY(QFileInfo::exists(sFile));
}

void tst_LibraryDialogs::recycleConfirmedWithYes()
{
    // Asked directly: a "Yes" through RecycleFile would move a file into the user's real trash.
    const auto done = WhenShown<QMessageBox>([](QMessageBox* pBox) { pBox->button(QMessageBox::Yes)->click(); });
    // The question alone is asked here; the path is never written, so no file is involved.
    QVERIFY(DesktopMessages::ConfirmRecycle(m_dir.filePath(QStringLiteral("any.kst"))));
    QVERIFY(*done);
}

namespace {

// The library over a fresh data folder, its dialogs owned by a window.
struct LibraryRig
{
    // Builds, in this order, a data folder under its own temporary directory, a library over the
    // update cycle, and dialogs parented to the owner. SetParts then hands the dialogs to the
    // library, with null first and third parts. Members are destroyed in reverse order: dialogs,
    // then library, owner, cycle, and home last.
    LibraryRig()
    {
        // Points the process-wide data folder at this rig's own directory, away from the one set
        // in initTestCase.
        DataFolder::SetDataFolder(home.filePath(QStringLiteral("data")));
        library = std::make_unique<PluginLibrary>(cycle);
        dialogs = std::make_unique<LibraryDialogs>(owner.get());
        library->SetParts(LibraryParts{nullptr, dialogs.get(), nullptr});
    }

    QTemporaryDir home;
    UpdateCycle cycle;
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<LibraryDialogs> dialogs;
};

} // namespace

// Three duplicate requests for one active plugin open a single dialog, titled from the plugin,
// with the copy box locked. Renaming the copy to "Evening" and activating writes "shop
// (Evening).kst" next to the source. The source stays on disk, and the dialog is closed and
// forgotten.
void tst_LibraryDialogs::duplicateThroughTheLibrary()
{
    LibraryRig rig;
    QVERIFY(rig.library->CreateDirectoryStructure());
    const QString sSource = PluginLibrary::ActiveFolder() + QStringLiteral("/shop.kst");
    QVERIFY(TestSupport::WritePlugin(sSource, QStringLiteral("Shop"), QStringLiteral("Price")));

    // "D&uplicate" on the active plugin, then twice more while its dialog is open.
    for (int i = 0; i < 3; ++i)
        rig.library->OpenActivatePluginDialog(sSource, true, true);
    QCOMPARE(OpenDialogs<frmActivatePlugin>().size(), 1);
    frmActivatePlugin* pDialog = OpenDialogs<frmActivatePlugin>().first();
    QCOMPARE(pDialog->windowTitle(), QStringLiteral("Shop - Price"));
    QVERIFY(!TestSupport::Child<QCheckBox>(pDialog, "chkCreateAsCopy")->isEnabled());
    auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
    // The dialog proposes "Copy 1" as the copy name before the user edits it.
    QCOMPARE(pCopyName->text(), QStringLiteral("Copy 1"));
    pCopyName->setText(QStringLiteral("Evening"));
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdActivate"), Qt::LeftButton);

    const QString sCopy = PluginLibrary::ActiveFolder() + QStringLiteral("/shop (Evening).kst");
    QVERIFY(QFileInfo::exists(sSource));
    QCOMPARE(TestSupport::CopyNameOnDisk(sCopy), QStringLiteral("Evening"));
    // The cycle then holds one plugin, and its title carries the new copy name.
    QCOMPARE(rig.cycle.ActivePlugins().Count(), 1);
    QCOMPARE(rig.cycle.ActivePlugins().At(0)->GetTitle(), QStringLiteral("Shop - Price (Evening)"));
    QVERIFY(OpenDialogs<frmActivatePlugin>().isEmpty());
    QVERIFY(!rig.dialogs->RaiseActivateDialog(sSource));
}

// The source file is deleted before activation, so the library reports a failure in a message box.
// While that box is showing, the owner window is destroyed, taking the activate dialog with it.
// Afterwards nothing is active and no dialog is registered.
void tst_LibraryDialogs::ownerGoneWhileTheLibrarySaysActivationFailed()
{
    DesktopMessages::Install();
    LibraryRig rig;
    QVERIFY(rig.library->CreateDirectoryStructure());
    const QString sSource = PluginLibrary::NotActiveFolder() + QStringLiteral("/shop.kst");
    QVERIFY(TestSupport::WritePlugin(sSource, QStringLiteral("Shop"), QStringLiteral("Price")));
    rig.library->OpenActivatePluginDialog(sSource, false, false);
    QPointer<frmActivatePlugin> pDialog = OpenDialogs<frmActivatePlugin>().value(0);
    QVERIFY(pDialog);

    // The file goes before "&Activate now"; while the failure is told, the main window goes.
    QVERIFY(QFile::remove(sSource));
    QString sShown;
    const auto done = WhenShown<QMessageBox>([&](QMessageBox* pBox) {
        sShown = pBox->text();
        rig.owner.reset();
        pBox->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdActivate"), Qt::LeftButton);
    QVERIFY(*done);
    QVERIFY(sShown.startsWith(QStringLiteral("Unable to import plugin:")));
    QVERIFY(!pDialog);
    QCOMPARE(rig.cycle.ActivePlugins().Count(), 0);
    QVERIFY(!rig.dialogs->RaiseActivateDialog(sSource));
}

namespace {

// Plugin files outside the library, named a.kst, b.kst, ...; the first sticky.
QStringList writeImports(const QString& sFolder, int iCount)
{
    // Names come from 'a' + i, so a count beyond 26 runs past the letters. Each plugin's title
    // becomes "Shop - <letter>", as the table checks for c.
    QStringList files;
    for (int i = 0; i < iCount; ++i) {
        const QString sName = QString(QLatin1Char(char('a' + i)));
        const QString sFile = sFolder + QLatin1Char('/') + sName + QStringLiteral(".kst");
        const std::shared_ptr<clsPlugin> plugin = TestSupport::WritePlugin(sFile, QStringLiteral("Shop"), sName);
        // Only the first plugin is marked sticky and saved again, so the batch dialog starts with
        // a mixed sticky state. A path is listed even if writing failed, so the failure shows
        // later as a missing row.
        if (plugin && i == 0) {
            plugin->SetSticky(true);
            plugin->SavePlugin();
        }
        files.append(sFile);
    }
    return files;
}

// "<file>|sticky|<copy name>" for every plugin file of the folder, read afresh.
QStringList activeFiles()
{
    // Files are read in name order. An unreadable one makes the result a single "unreadable
    // <name>" entry, so the comparison fails naming that file.
    QStringList result;
    const QDir folder(PluginLibrary::ActiveFolder());
    for (const QString& sName : folder.entryList(QDir::Files, QDir::Name)) {
        clsPlugin plugin;
        if (!plugin.LoadPluginFromFile(folder.filePath(sName)))
            return {QStringLiteral("unreadable ") + sName};
        // For example, "a (Evening).kst|sticky|Evening" or "c.kst|sticky|" for a sticky plugin
        // with no copy name.
        result.append(sName + (plugin.bSticky ? QStringLiteral("|sticky|") : QStringLiteral("||")) +
                      plugin.GetCopyName());
    }
    return result;
}

} // namespace

// The same choices end in either activation or Cancel.
void tst_LibraryDialogs::manyFilesOpenOneDialog_data()
{
    QTest::addColumn<bool>("bActivate");
    QTest::newRow("activate now") << true;
    QTest::newRow("cancel") << false;
}

// Six paths with one given twice open one table dialog of five rows and no single dialogs. Its
// choices for all and per row decide each file's sticky flag, copy name and whether it is
// activated. Cancel activates nothing, and the source files are left in place either way.
void tst_LibraryDialogs::manyFilesOpenOneDialog()
{
    QFETCH(bool, bActivate);
    LibraryRig rig;
    QVERIFY(rig.library->CreateDirectoryStructure());
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QStringList files = writeImports(outside.path(), 5);
    // The duplicate must not add a sixth row.
    files.append(files.first()); // given twice, offered once

    rig.library->OpenActivatePluginDialogs(files);

    QVERIFY(OpenDialogs<frmActivatePlugin>().isEmpty());
    QCOMPARE(OpenDialogs<frmActivatePlugins>().size(), 1);
    QPointer<frmActivatePlugins> pDialog = OpenDialogs<frmActivatePlugins>().first();
    QCOMPARE(pDialog->parentWidget(), rig.owner.get());
    auto* pTable = TestSupport::Child<QTableView>(pDialog, "tblPlugins");
    QAbstractItemModel* pModel = pTable->model();
    QCOMPARE(pModel->rowCount(), 5);
    QCOMPARE(pModel->index(2, ActivateChoices::ColTitle).data().toString(), QStringLiteral("Shop - c"));
    // The first plugin asks for sticky alerts, the others do not.
    auto* pSticky = TestSupport::Child<QCheckBox>(pDialog, "chkStickyUpdates");
    // Only a is sticky, so the box for all shows the mixed state.
    QCOMPARE(pSticky->checkState(), Qt::PartiallyChecked);
    // A file asked for again while the dialog is open brings it forward.
    QVERIFY(rig.dialogs->RaiseActivateDialog(files.at(3)));
    // The same list again while the table is open brings no second dialog.
    rig.library->OpenActivatePluginDialogs(files);
    QCOMPARE(OpenDialogs<frmActivatePlugins>().size(), 1);

    // Sticky for all, then not for b; copies named "Evening" for all, then no copy for c; e left out.
    pSticky->click();
    // One click from the mixed state makes every row sticky.
    QCOMPARE(pSticky->checkState(), Qt::Checked);
    QVERIFY(pModel->setData(pModel->index(1, ActivateChoices::ColSticky), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(pSticky->checkState(), Qt::PartiallyChecked);
    auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
    // Selecting all first makes the typed text replace the proposed name.
    pCopyName->selectAll();
    QTest::keyClicks(pCopyName, QStringLiteral("Evening"));
    TestSupport::Child<QCheckBox>(pDialog, "chkCreateAsCopy")->click();
    QVERIFY(pModel->setData(pModel->index(2, ActivateChoices::ColCopy), Qt::Unchecked, Qt::CheckStateRole));
    // Row 4 is e, left out of activation. Together with the rows above, the expected result is: a
    // sticky with copy, b not sticky with copy, c sticky without copy, d sticky with copy.
    QVERIFY(pModel->setData(pModel->index(4, ActivateChoices::ColActivate), Qt::Unchecked, Qt::CheckStateRole));

    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, bActivate ? "cmdActivate" : "cmdCancel"),
                      Qt::LeftButton);

    QTRY_VERIFY(!pDialog);
    if (bActivate) {
        QCOMPARE(
            activeFiles(),
            (QStringList{QStringLiteral("a (Evening).kst|sticky|Evening"), QStringLiteral("b (Evening).kst||Evening"),
                         QStringLiteral("c.kst|sticky|"), QStringLiteral("d (Evening).kst|sticky|Evening")}));
        // Four rows were left in, so four plugins are active.
        QCOMPARE(rig.cycle.ActivePlugins().Count(), 4);
    } else {
        QCOMPARE(activeFiles(), QStringList{});
        QCOMPARE(rig.cycle.ActivePlugins().Count(), 0);
    }
    // The imported files stay where they were.
    for (const QString& sFile : std::as_const(files))
        QVERIFY(QFileInfo::exists(sFile));
    // Once the dialog has closed, its files no longer raise anything.
    QVERIFY(!rig.dialogs->RaiseActivateDialog(files.at(3)));
}

// Out of many files, a few: every row left out at once, then the chosen ones ticked.
void tst_LibraryDialogs::aFewOutOfManyFiles()
{
    // The box for all starts ticked. Unticking it clears every row and disables the activate
    // button, and ticking one row makes the box partial again.
    LibraryRig rig;
    QVERIFY(rig.library->CreateDirectoryStructure());
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    rig.library->OpenActivatePluginDialogs(writeImports(outside.path(), 5));
    QCOMPARE(OpenDialogs<frmActivatePlugins>().size(), 1);
    QPointer<frmActivatePlugins> pDialog = OpenDialogs<frmActivatePlugins>().first();
    QAbstractItemModel* pModel = TestSupport::Child<QTableView>(pDialog, "tblPlugins")->model();
    auto* pAll = TestSupport::Child<QCheckBox>(pDialog, "chkActivateAll");
    auto* pActivate = TestSupport::Child<QPushButton>(pDialog, "cmdActivate");
    QCOMPARE(pAll->checkState(), Qt::Checked);

    pAll->click();
    QCOMPARE(pAll->checkState(), Qt::Unchecked);
    QVERIFY(!pActivate->isEnabled());
    QVERIFY(pModel->setData(pModel->index(3, ActivateChoices::ColActivate), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(pAll->checkState(), Qt::PartiallyChecked);
    QVERIFY(pActivate->isEnabled());
    // A partly ticked box ticks every row, as the other boxes for all do.
    pAll->click();
    QCOMPARE(pAll->checkState(), Qt::Checked);
    pAll->click();
    // Only b is ticked now, and b is not sticky and gets no copy.
    QVERIFY(pModel->setData(pModel->index(1, ActivateChoices::ColActivate), Qt::Checked, Qt::CheckStateRole));

    QTest::mouseClick(pActivate, Qt::LeftButton);
    QTRY_VERIFY(!pDialog);
    QCOMPARE(activeFiles(), (QStringList{QStringLiteral("b.kst||")}));
}

// A thousand requests fill a single table model. The dialog stays under a hundred child widgets,
// its count label shows the totals, and the last file still raises the dialog.
void tst_LibraryDialogs::aThousandFilesAreOneTable()
{
    // A view on the choices, not controls for every file.
    LibraryDialogs dialogs(nullptr);
    QList<ActivateDialogRequest> requests;
    for (int i = 0; i < 1000; ++i)
        requests.append(
            {m_dir.filePath(QStringLiteral("p%1.kst").arg(i)), true, false, false, QStringLiteral("T"), QString()});
    // An empty handler is enough, since nothing is clicked.
    dialogs.OpenActivateDialogs(requests, {});
    QCOMPARE(OpenDialogs<frmActivatePlugins>().size(), 1);
    frmActivatePlugins* pDialog = OpenDialogs<frmActivatePlugins>().first();
    QCOMPARE(TestSupport::Child<QTableView>(pDialog, "tblPlugins")->model()->rowCount(), 1000);
    // The message prints the actual widget count if the check fails.
    QVERIFY2(pDialog->findChildren<QWidget*>().size() < 100,
             qPrintable(QString::number(pDialog->findChildren<QWidget*>().size())));
    QCOMPARE(TestSupport::Child<QLabel>(pDialog, "lblCount")->text(),
             QStringLiteral("1000 of 1000 plugins to activate"));
    QVERIFY(dialogs.RaiseActivateDialog(requests.at(999).sFilename));
}

void tst_LibraryDialogs::aWaitWhileActivatingMany_data()
{
    QTest::addColumn<QString>("sEvent");
    QTest::newRow("library ends") << QStringLiteral("library ends");
    QTest::newRow("program exits") << QStringLiteral("program exits");
    QTest::newRow("main window closes") << QStringLiteral("main window closes");
    QTest::newRow("user cancels") << QStringLiteral("user cancels");
}

// The four cases differ only in what the zero-delay timer does while activation pauses between
// files.
void tst_LibraryDialogs::aWaitWhileActivatingMany()
{
    // The dialog closes on "&Activate now"; the library activates with progress, letting events run
    // between two files. One of them ends the library, the program or the main window, or cancels:
    // the rest are not activated, and the progress is gone.
    QFETCH(QString, sEvent);
    auto rig = std::make_unique<LibraryRig>();
    QVERIFY(rig->library->CreateDirectoryStructure());
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    rig->library->OpenActivatePluginDialogs(writeImports(outside.path(), 4));
    QPointer<frmActivatePlugins> pDialog = OpenDialogs<frmActivatePlugins>().value(0);
    QVERIFY(pDialog);
    bool bRan = false;
    // A zero-delay timer fires only once the event loop runs, here inside the activation after the
    // click. Using the owner as context drops the timer if the owner is destroyed first.
    QTimer::singleShot(0, rig->owner.get(), [&] {
        bRan = true;
        if (sEvent == QStringLiteral("library ends"))
            rig->library.reset();
        else if (sEvent == QStringLiteral("program exits"))
            ProgramState::SetExiting(true);
        else if (sEvent == QStringLiteral("main window closes"))
            rig->owner.reset();
        else if (auto* pProgress = rig->owner->findChild<QProgressDialog*>(QStringLiteral("dlgProgress")))
            pProgress->cancel();
    });

    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdActivate"), Qt::LeftButton);

    // Proves the event happened during the click, not after it.
    QVERIFY(bRan);
    // Only a.kst is active: the event came in the first pause after one file, and each of the four
    // cases stopped the rest.
    QCOMPARE(activeFiles(), QStringList{QStringLiteral("a.kst|sticky|")});
    QTRY_VERIFY(!pDialog);
    // In the "main window closes" row the owner is gone, with any progress dialog it held.
    if (rig->owner)
        QVERIFY(!rig->owner->findChild<QProgressDialog*>());
}

void tst_LibraryDialogs::aWaitWhileReadingMany_data()
{
    QTest::addColumn<QString>("sEvent");
    QTest::newRow("library ends") << QStringLiteral("library ends");
    QTest::newRow("program exits") << QStringLiteral("program exits");
    QTest::newRow("main window closes") << QStringLiteral("main window closes");
    QTest::newRow("user cancels") << QStringLiteral("user cancels");
}

// The same four events, fired from a timer while the library reads the files with progress before
// any dialog appears. None of them may lead to a dialog, a left-over progress window or an active
// plugin.
void tst_LibraryDialogs::aWaitWhileReadingMany()
{
    // Reading lets events run between files; one of them ends the library, the program, the main
    // window, or cancels the progress. Nothing is opened afterwards and the progress is gone.
    QFETCH(QString, sEvent);
    auto rig = std::make_unique<LibraryRig>();
    QVERIFY(rig->library->CreateDirectoryStructure());
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QStringList files = writeImports(outside.path(), 4);
    bool bRan = false;
    QTimer::singleShot(0, rig->owner.get(), [&] {
        bRan = true;
        if (sEvent == QStringLiteral("library ends"))
            rig->library.reset();
        else if (sEvent == QStringLiteral("program exits"))
            ProgramState::SetExiting(true);
        else if (sEvent == QStringLiteral("main window closes"))
            rig->owner.reset();
        else if (auto* pProgress = rig->owner->findChild<QProgressDialog*>(QStringLiteral("dlgProgress")))
            pProgress->cancel();
    });
    // Taken before the call; in the "library ends" row the object it points to is destroyed while
    // the call below is still running.
    PluginLibrary* pLibrary = rig->library.get();

    pLibrary->OpenActivatePluginDialogs(files);

    QVERIFY(bRan);
    QVERIFY(OpenDialogs<frmActivatePlugins>().isEmpty());
    QVERIFY(OpenDialogs<frmActivatePlugin>().isEmpty());
    if (rig->owner)
        QVERIFY(!rig->owner->findChild<QProgressDialog*>());
    QCOMPARE(rig->cycle.ActivePlugins().Count(), 0);
}

void tst_LibraryDialogs::aHandOverWhileReadingMany_data()
{
    QTest::addColumn<QString>("sWait"); // where the later start's files come in
    QTest::newRow("during the progress") << QStringLiteral("progress");
    QTest::newRow("during the message") << QStringLiteral("message");
}

// The same list is handed over again from inside the first call. In one row it comes from a timer
// during the reading progress; in the other it comes from the message handler while refusals are
// told. Each of the four real files must be offered by exactly one open dialog, single or table.
void tst_LibraryDialogs::aHandOverWhileReadingMany()
{
    // A later start hands the same files over while the first list is still read (or its refusals
    // are told): each file is still offered in one dialog only, or it can be activated twice.
    QFETCH(QString, sWait);
    LibraryRig rig;
    QVERIFY(rig.library->CreateDirectoryStructure());
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QStringList files = writeImports(outside.path(), 4);
    // This path is never written, so reading the list always produces a refusal message.
    files.append(outside.filePath(QStringLiteral("missing.kst"))); // makes a message
    bool bHandedOver = false;
    // The guard lets the hand-over run once. The nested call lists the missing file too and would
    // reach the message handler again, repeating without end.
    const auto handOver = [&] {
        if (bHandedOver)
            return;
        bHandedOver = true;
        rig.library->OpenActivatePluginDialogs(files);
    };
    if (sWait == QStringLiteral("progress"))
        QTimer::singleShot(0, rig.owner.get(), handOver);
    else
        modUtilities::SetInfoMessageHandler([&](const QString&) { handOver(); });

    rig.library->OpenActivatePluginDialogs(files);

    QVERIFY(bHandedOver);
    // The first four entries are the real files; the missing one is not counted.
    for (const QString& sFile : files.mid(0, 4)) {
        int iOffers = 0;
        for (frmActivatePlugins* pDialog : OpenDialogs<frmActivatePlugins>())
            iOffers += pDialog->Contains(sFile) ? 1 : 0;
        for (frmActivatePlugin* pDialog : OpenDialogs<frmActivatePlugin>())
            iOffers += pDialog->GetFilename() == sFile ? 1 : 0;
        QCOMPARE(iOffers, 1);
    }
}

KESTRO_WIDGETS_TEST_MAIN(tst_LibraryDialogs)
#include "tst_LibraryDialogs.moc"
