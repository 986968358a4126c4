#include "frmInput.h"

#include "AlertStyle.h"
#include "QuestionDialogOwners.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <stdexcept>

using TestSupport::DestroyingOwner;
using TestSupport::RecordingOwner;

namespace {

const QString sTitle = QStringLiteral("Example - Weather");

// Keeps the rule that an owner destroys its dialog before it dies.
class DyingOwner final : public IQuestionDialogOwner
{
public:
    DyingOwner(IQuestionDialog* pDialogToEnd, QStringList& log) : pDialog(pDialogToEnd), calls(log) {}
    ~DyingOwner() override { pDialog->Destroy(); }

    void SaveInput() override { calls << QStringLiteral("SaveInput"); }
    void SaveDoNotAskAgain(bool) override { calls << QStringLiteral("SaveDoNotAskAgain"); }
    void SetInputFormActive(bool) override { calls << QStringLiteral("SetInputFormActive"); }
    void OnInputFormOk() override { calls << QStringLiteral("OnInputFormOk"); }
    void OnInputFormCancel() override { calls << QStringLiteral("OnInputFormCancel"); }
    void SetNextUpdate() override { calls << QStringLiteral("SetNextUpdate"); }
    void Reset() override { calls << QStringLiteral("Reset"); }

    IQuestionDialog* pDialog;
    QStringList& calls;
};

// A dialog as a plugin sets it up: a user name and a password.
std::unique_ptr<frmInput> MakeDialog(IQuestionDialogOwner* pOwner, bool bDoNotAskAgain = false)
{
    auto pDialog = std::make_unique<frmInput>();
    pDialog->SetTitle(sTitle);
    pDialog->SetURL(QStringLiteral("http://example.com/weather"));
    pDialog->SetDoNotAskAgain(bDoNotAskAgain);
    pDialog->AddQuestion(QStringLiteral("User name"), QStringLiteral("ann"), false);
    pDialog->AddQuestion(QStringLiteral("Password"), QStringLiteral("secret"), true);
    pDialog->SetOwner(pOwner);
    return pDialog;
}

template <typename T>
T* Child(const QWidget* pDialog, const char* pName)
{
    return pDialog->findChild<T*>(QLatin1StringView(pName));
}

void DeleteDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

enum Press { OkButton, EnterKey, CancelButton, EscKey };

} // namespace

class tst_frmInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void questionsAndAnswers();
    void pluginTextsArePlainText();
    void buttonsDriveTheOwner_data();
    void buttonsDriveTheOwner();
    void cancelGoesOnAfterAFailingStep();
    void saveButtonAsksFirst_data();
    void saveButtonAsksFirst();
    void checkBoxAndReadOnly_data();
    void checkBoxAndReadOnly();
    void noQuestions();
    void firstActivationFocusesTheFirstAnswer();
    void statusBarShowsTheAddress();
    void logoMovesTheInstructionsDown_data();
    void logoMovesTheInstructionsDown();
    void closeAnswersAsCancelAndOnlyHides();
    void ownerMayDestroyTheDialogFromItsCallback_data();
    void ownerMayDestroyTheDialogFromItsCallback();
    void ownerGoneWhileTheSaveQuestionIsOpen();

private:
    frmInput::ConfirmHandler m_previousHandler;
    QList<QPair<QString, QString>> m_confirmations; // title, text
    bool m_bConfirmYes = true;
};

void tst_frmInput::init()
{
    m_confirmations.clear();
    m_bConfirmYes = true;
    m_previousHandler = frmInput::SetConfirmHandler([this](const QString& sAskTitle, const QString& sText) {
        m_confirmations.append({sAskTitle, sText});
        return m_bConfirmYes;
    });
}

void tst_frmInput::cleanup()
{
    frmInput::SetConfirmHandler(m_previousHandler);
}

void tst_frmInput::questionsAndAnswers()
{
    QStringList calls;
    RecordingOwner owner(calls);
    const auto pDialog = MakeDialog(&owner);
    pDialog->Initialize();

    auto* pName = Child<QLineEdit>(pDialog.get(), "txtInput1");
    auto* pPassword = Child<QLineEdit>(pDialog.get(), "txtInput2");
    QVERIFY(pName && pPassword);
    QCOMPARE(pName->echoMode(), QLineEdit::Normal);
    QCOMPARE(pPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(pPassword->displayText(), QStringLiteral("******"));
    QVERIFY(!pName->isHidden() && !pPassword->isHidden());

    QCOMPARE(pDialog->GetAnswer(1), QStringLiteral("ann"));
    QCOMPARE(pDialog->GetAnswer(2), QStringLiteral("secret"));
    QCOMPARE(pDialog->GetAnswer(0), QString());
    QCOMPARE(pDialog->GetAnswer(3), QString());
    pName->clear();
    QTest::keyClicks(pName, QStringLiteral("bob"));
    QCOMPARE(pDialog->GetAnswer(1), QStringLiteral("bob"));

    // The grid under the boxes: labels, and the proposed answer except under the masked box.
    auto* pGrid = Child<QTableWidget>(pDialog.get(), "flxInput");
    QVERIFY(pGrid);
    QCOMPARE(pGrid->rowCount(), 2);
    QCOMPARE(pGrid->item(0, 0)->text(), QStringLiteral("User name:"));
    QCOMPARE(pGrid->item(0, 1)->text(), QStringLiteral("ann"));
    QCOMPARE(pGrid->item(1, 0)->text(), QStringLiteral("Password:"));
    QCOMPARE(pGrid->item(1, 1)->text(), QString());
    QVERIFY(calls.isEmpty());
}

void tst_frmInput::pluginTextsArePlainText()
{
    frmInput dialog;
    dialog.SetTitle(QStringLiteral("A & B [*] <b>C</b>"));
    dialog.SetURL(QStringLiteral("http://example.com/?a=<b>x</b>&b=1"));
    dialog.AddQuestion(QStringLiteral("<b>Name</b>"), QStringLiteral("&amp;"), false);
    dialog.Initialize();
    dialog.winId();

    // Qt reads "[*]" in a window title as its modified-marker unless told otherwise.
    QCOMPARE(dialog.windowHandle()->title(), QStringLiteral("A & B [*] <b>C</b>"));
    auto* pGrid = Child<QTableWidget>(&dialog, "flxInput");
    QCOMPARE(pGrid->item(0, 0)->text(), QStringLiteral("<b>Name</b>:"));
    QCOMPARE(dialog.GetAnswer(1), QStringLiteral("&amp;"));
    auto* pPanel = Child<QLabel>(&dialog, "statBarPanel1");
    QCOMPARE(pPanel->textFormat(), Qt::PlainText);
    QCOMPARE(pPanel->text(), QStringLiteral("http://example.com/?a=<b>x</b>&b=1"));
}

void tst_frmInput::buttonsDriveTheOwner_data()
{
    QTest::addColumn<bool>("bInitialDoNotAsk");
    QTest::addColumn<bool>("bTicked"); // "Do not ask me again" when the button is pressed
    QTest::addColumn<bool>("bConfirmSave");
    QTest::addColumn<bool>("bIsEdit");
    QTest::addColumn<int>("press");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<int>("confirmations");
    QTest::addColumn<bool>("bCancelled");
    QTest::addColumn<bool>("bVisible");

    const QString sOff = QStringLiteral("SetInputFormActive(false)");
    const QString sOk = QStringLiteral("OnInputFormOk");
    const QStringList okCalls{sOff, sOk};
    const QStringList cancelCalls{QStringLiteral("SetNextUpdate"), QStringLiteral("Reset"),
                                  QStringLiteral("OnInputFormCancel"), sOff};
    const QStringList editCancelCalls{QStringLiteral("OnInputFormCancel"), sOff};

    QTest::newRow("Ok, nothing changed") << false << false << true << false << int(OkButton) << okCalls << 0 << false
                                         << false;
    QTest::newRow("Enter is Ok") << false << false << true << false << int(EnterKey) << okCalls << 0 << false << false;
    QTest::newRow("Ok, ticked and saved")
        << false << true << true << false << int(OkButton)
        << QStringList{QStringLiteral("SaveInput"), QStringLiteral("SaveDoNotAskAgain(true)"), sOff, sOk} << 1 << false
        << false;
    QTest::newRow("Ok, ticked from the start, unchanged")
        << true << true << true << false << int(OkButton) << QStringList{QStringLiteral("SaveInput"), sOff, sOk} << 1
        << false << false;
    QTest::newRow("Ok, unticked") << true << false << true << false << int(OkButton)
                                  << QStringList{QStringLiteral("SaveDoNotAskAgain(false)"), sOff, sOk} << 0 << false
                                  << false;
    QTest::newRow("Ok, ticked, No to saving: shown again")
        << false << true << false << false << int(OkButton) << QStringList{} << 1 << false << true;
    QTest::newRow("Cancel") << false << false << true << false << int(CancelButton) << cancelCalls << 0 << true
                            << false;
    QTest::newRow("Esc is Cancel") << false << false << true << false << int(EscKey) << cancelCalls << 0 << true
                                   << false;
    QTest::newRow("Cancel, ticked: nothing saved")
        << false << true << true << false << int(CancelButton) << cancelCalls << 0 << true << false;
    QTest::newRow("Cancel while editing")
        << false << false << true << true << int(CancelButton) << editCancelCalls << 0 << false << false;
    QTest::newRow("Esc while editing") << true << true << true << true << int(EscKey) << editCancelCalls << 0 << false
                                       << false;
}

void tst_frmInput::buttonsDriveTheOwner()
{
    QFETCH(bool, bInitialDoNotAsk);
    QFETCH(bool, bTicked);
    QFETCH(bool, bConfirmSave);
    QFETCH(bool, bIsEdit);
    QFETCH(int, press);
    QFETCH(QStringList, expectedCalls);
    QFETCH(int, confirmations);
    QFETCH(bool, bCancelled);
    QFETCH(bool, bVisible);

    QStringList calls;
    RecordingOwner owner(calls);
    const auto pDialog = MakeDialog(&owner, bInitialDoNotAsk);
    pDialog->Initialize(bIsEdit);
    pDialog->Show();
    QVERIFY(pDialog->isVisible());

    auto* pCheck = Child<QCheckBox>(pDialog.get(), "chkDoNotAskMeAgain");
    auto* pSave = Child<QPushButton>(pDialog.get(), "cmdRemember");
    QCOMPARE(pCheck->isChecked(), bInitialDoNotAsk);
    if (bTicked != bInitialDoNotAsk)
        pCheck->click();
    QCOMPARE(pSave->isEnabled(), !bTicked);
    m_bConfirmYes = bConfirmSave;

    switch (press) {
    case OkButton:
        Child<QPushButton>(pDialog.get(), "cmdOk")->click();
        break;
    case EnterKey:
        QTest::keyClick(pDialog.get(), Qt::Key_Return);
        break;
    case CancelButton:
        Child<QPushButton>(pDialog.get(), "cmdCancel")->click();
        break;
    case EscKey:
        QTest::keyClick(pDialog.get(), Qt::Key_Escape);
        break;
    }

    QCOMPARE(calls, expectedCalls);
    QCOMPARE(m_confirmations.size(), confirmations);
    QCOMPARE(pDialog->GetCancelled(), bCancelled);
    QCOMPARE(pDialog->isVisible(), bVisible);
    QCOMPARE(pDialog->GetDoNotAskAgain(), bInitialDoNotAsk);
    // Cleared before OnInputFormOk (a run started from there must find no dialog open), after
    // OnInputFormCancel.
    if (!expectedCalls.isEmpty())
        QCOMPARE(owner.bActiveAtCallback, press == CancelButton || press == EscKey);
    // Hidden, not gone: the owner still reads the answers.
    QCOMPARE(pDialog->GetAnswer(1), QStringLiteral("ann"));
}

void tst_frmInput::cancelGoesOnAfterAFailingStep()
{
    QStringList calls;
    RecordingOwner owner(calls);
    owner.bFailSetNextUpdate = true;
    const auto pDialog = MakeDialog(&owner);
    pDialog->Initialize();
    pDialog->Show();
    Child<QPushButton>(pDialog.get(), "cmdCancel")->click();
    QCOMPARE(calls, (QStringList{QStringLiteral("SetNextUpdate"), QStringLiteral("Reset"),
                                 QStringLiteral("OnInputFormCancel"), QStringLiteral("SetInputFormActive(false)")}));
    QVERIFY(pDialog->GetCancelled());
    QVERIFY(!pDialog->isVisible());
}

void tst_frmInput::saveButtonAsksFirst_data()
{
    QTest::addColumn<bool>("bYes");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::newRow("Yes") << true << QStringList{QStringLiteral("SaveInput")};
    QTest::newRow("No") << false << QStringList{};
}

void tst_frmInput::saveButtonAsksFirst()
{
    QFETCH(bool, bYes);
    QFETCH(QStringList, expectedCalls);
    QStringList calls;
    RecordingOwner owner(calls);
    const auto pDialog = MakeDialog(&owner);
    pDialog->Initialize();
    pDialog->Show();
    m_bConfirmYes = bYes;

    Child<QPushButton>(pDialog.get(), "cmdRemember")->click();
    QCOMPARE(calls, expectedCalls);
    QCOMPARE(m_confirmations.size(), 1);
    QCOMPARE(m_confirmations.first().first, sTitle);
    QCOMPARE(m_confirmations.first().second,
             QStringLiteral("Save this information to disk?\r\n\r\nAny information entered so far will be saved\r\n"
                            "directly to the plugin file.\r\n\r\nIt is recommended that you do not save any\r\n"
                            "private data (such as a password) to this file."));
    // Saving is not an answer: the dialog stays open.
    QVERIFY(pDialog->isVisible());
    QVERIFY(owner.bInputFormActive);
}

void tst_frmInput::checkBoxAndReadOnly_data()
{
    QTest::addColumn<bool>("bInitialDoNotAsk");
    QTest::addColumn<bool>("bReadOnly");
    QTest::newRow("not ticked") << false << false;
    QTest::newRow("ticked") << true << false;
    QTest::newRow("read-only") << false << true;
    QTest::newRow("read-only, ticked") << true << true;
}

void tst_frmInput::checkBoxAndReadOnly()
{
    QFETCH(bool, bInitialDoNotAsk);
    QFETCH(bool, bReadOnly);
    const auto pDialog = MakeDialog(nullptr, bInitialDoNotAsk);
    pDialog->Initialize(false, bReadOnly);
    auto* pCheck = Child<QCheckBox>(pDialog.get(), "chkDoNotAskMeAgain");
    auto* pSave = Child<QPushButton>(pDialog.get(), "cmdRemember");

    QCOMPARE(pCheck->isEnabled(), !bReadOnly);
    QCOMPARE(pSave->isEnabled(), !bReadOnly && !bInitialDoNotAsk);
    // Every change of the box, then back.
    for (const bool bChecked : {!bInitialDoNotAsk, bInitialDoNotAsk}) {
        pCheck->setChecked(bChecked);
        QCOMPARE(pSave->isEnabled(), !bReadOnly && !bChecked);
    }
}

void tst_frmInput::noQuestions()
{
    QStringList calls;
    RecordingOwner owner(calls);
    frmInput dialog;
    dialog.SetTitle(sTitle);
    dialog.SetOwner(&owner);
    dialog.Initialize();
    dialog.Show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    auto* pGrid = Child<QTableWidget>(&dialog, "flxInput");
    QCOMPARE(pGrid->rowCount(), 0);
    QCOMPARE(pGrid->height(), 0);
    QCOMPARE(dialog.LayoutGeometry().lGridHeight, 0);
    QVERIFY(!Child<QLineEdit>(&dialog, "txtInput1"));
    for (const char* pName : {"lblInstructions", "chkDoNotAskMeAgain", "cmdRemember", "cmdOk", "cmdCancel"})
        QVERIFY2(Child<QWidget>(&dialog, pName)->isVisible(), pName);
    QCOMPARE(Child<QLabel>(&dialog, "lblInstructions")->text(), QStringLiteral("Please enter the following details:"));
    QCOMPARE(dialog.GetAnswer(1), QString());

    Child<QPushButton>(&dialog, "cmdOk")->click();
    QCOMPARE(calls, (QStringList{QStringLiteral("SetInputFormActive(false)"), QStringLiteral("OnInputFormOk")}));
}

void tst_frmInput::firstActivationFocusesTheFirstAnswer()
{
    const auto pDialog = MakeDialog(nullptr);
    pDialog->Initialize();
    pDialog->Show();
    QVERIFY(QTest::qWaitForWindowActive(pDialog.get()));

    auto* pName = Child<QLineEdit>(pDialog.get(), "txtInput1");
    auto* pPassword = Child<QLineEdit>(pDialog.get(), "txtInput2");
    QCOMPARE(QApplication::focusWidget(), pName);
    QCOMPARE(pName->selectedText(), QStringLiteral("ann"));

    // Any box that gets the focus selects its whole text, however the focus came.
    pPassword->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), pPassword);
    QCOMPARE(pPassword->selectionLength(), 6);

    // Later activations leave the focus where it is.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(pDialog.get(), &activate);
    QCOMPARE(QApplication::focusWidget(), pPassword);
}

void tst_frmInput::statusBarShowsTheAddress()
{
    frmInput dialog;
    dialog.SetTitle(sTitle);
    dialog.SetURL(QStringLiteral("http://ann:secret@example.com/") + QString(400, QLatin1Char('a')));
    dialog.AddQuestion(QStringLiteral("User name"), QStringLiteral("ann"), false);
    dialog.Initialize();

    auto* pStatusBar = Child<QStatusBar>(&dialog, "statBar");
    auto* pPanel = Child<QLabel>(&dialog, "statBarPanel1");
    QVERIFY(pStatusBar && pPanel && pPanel->parent() == pStatusBar);
    const QString sShown = pPanel->text();
    // Cut from the right to fit the window; no credentials in a status bar.
    QVERIFY2(sShown.startsWith(QStringLiteral("http://example.com/aaa")), qPrintable(sShown));
    QVERIFY(sShown.endsWith(QStringLiteral("a...")));
    QVERIFY(!sShown.contains(QStringLiteral("secret")));
    QVERIFY(AlertStyle::TextWidth(AlertStyle::StatusFont(), sShown) + 120 <= dialog.LayoutGeometry().lWindowWidth);

    dialog.SetURL(QStringLiteral("http://example.com/"));
    QCOMPARE(pPanel->text(), QStringLiteral("http://example.com/"));
}

void tst_frmInput::logoMovesTheInstructionsDown_data()
{
    QTest::addColumn<bool>("bLogoFileExists");
    QTest::newRow("logo") << true;
    QTest::newRow("missing logo") << false;
}

void tst_frmInput::logoMovesTheInstructionsDown()
{
    QFETCH(bool, bLogoFileExists);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sLogo = folder.filePath(QStringLiteral("logo.png"));
    if (bLogoFileExists) {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(sLogo));
    }

    frmInput dialog;
    dialog.SetLogo(sLogo);
    dialog.AddQuestion(QStringLiteral("Word"), QStringLiteral("rain"), false);
    dialog.Initialize();
    QCOMPARE(dialog.Logo().size(), bLogoFileExists ? QSize(40, 20) : QSize(0, 0));
    QCOMPARE(Child<QLabel>(&dialog, "picLogo")->isHidden(), !bLogoFileExists);
    // Instructions top = 2 x logo top + logo height; without a logo the dialog has none.
    QCOMPARE(dialog.LayoutGeometry().lInstructionsTop, 240 + (bLogoFileExists ? AlertStyle::ToTwips(20) : 0));
}

void tst_frmInput::closeAnswersAsCancelAndOnlyHides()
{
    QStringList calls;
    RecordingOwner owner(calls);
    QPointer<frmInput> pDialog = MakeDialog(&owner).release();
    pDialog->Initialize();
    pDialog->Show();

    // A close from outside (the dialog has no close box; a window manager may close it anyway)
    // answers as Cancel, so the owner is not left waiting; the dialog is only hidden.
    QVERIFY(!pDialog->close());
    DeleteDeferred();
    QVERIFY(pDialog);
    QVERIFY(!pDialog->isVisible());
    QCOMPARE(pDialog->GetAnswer(2), QStringLiteral("secret"));
    QCOMPARE(calls, (QStringList{QStringLiteral("SetNextUpdate"), QStringLiteral("Reset"),
                                 QStringLiteral("OnInputFormCancel"), QStringLiteral("SetInputFormActive(false)")}));
    calls.clear();
    // Hidden already, a close changes nothing more.
    QVERIFY(!pDialog->close());
    QVERIFY(calls.isEmpty());

    // Destroy forgets the owner: nothing reaches it while the window waits for deletion.
    pDialog->Show();
    pDialog->Destroy();
    QVERIFY(!pDialog->isVisible());
    pDialog->reject();
    QVERIFY(calls.isEmpty());
    DeleteDeferred();
    QVERIFY(!pDialog);
}

void tst_frmInput::ownerMayDestroyTheDialogFromItsCallback_data()
{
    QTest::addColumn<bool>("bOk");
    QTest::newRow("Ok") << true;
    QTest::newRow("Cancel") << false;
}

void tst_frmInput::ownerMayDestroyTheDialogFromItsCallback()
{
    QFETCH(bool, bOk);
    DestroyingOwner owner;
    QPointer<frmInput> pDialog = MakeDialog(&owner).release();
    owner.pDialog = pDialog;
    pDialog->Initialize();
    pDialog->Show();
    Child<QPushButton>(pDialog, bOk ? "cmdOk" : "cmdCancel")->click();
    QVERIFY(!owner.pDialog);
    QCOMPARE(owner.sAnswer, QStringLiteral("ann"));
    QVERIFY(!owner.bInputFormActive);
    DeleteDeferred();
    QVERIFY(!pDialog);
}

// The owner dies while the save question is open (a timer of the main window removes the
// plugin): the dialog is deleted under the question and must not touch itself or the owner
// afterwards. Run under a memory checker, this shows a use after free.
void tst_frmInput::ownerGoneWhileTheSaveQuestionIsOpen()
{
    QStringList calls;
    QPointer<frmInput> pDialog = MakeDialog(nullptr).release();
    auto* pOwner = new DyingOwner(pDialog, calls);
    pDialog->SetOwner(pOwner);
    pDialog->Initialize();
    pDialog->Show();
    Child<QCheckBox>(pDialog, "chkDoNotAskMeAgain")->click();

    bool bGoneUnderTheQuestion = false;
    frmInput::SetConfirmHandler([&](const QString&, const QString&) {
        delete pOwner;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        bGoneUnderTheQuestion = pDialog.isNull();
        return true;
    });
    Child<QPushButton>(pDialog, "cmdOk")->click();
    QVERIFY(bGoneUnderTheQuestion);
    QVERIFY(calls.isEmpty());
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmInput)
#include "tst_frmInput.moc"
