/*
 * Drives HeadlessQuestionDialog through Ok and Cancel against the recording owners from
 * TestSupport, and checks which owner calls it makes, in order, along with the dialog's cancelled,
 * visible and do-not-ask state afterwards. Each dialog is set up in the same order: questions,
 * owner, Initialize, Show, then the checkbox and the save confirmation. Other tests cover answer
 * lookup by a one-based index, an owner that deletes the dialog from its own callback, and
 * PluginHost's default factory making headless popups and dialogs.
 */
#include "HeadlessForms.h"

#include "PluginHost.h"
#include "QuestionDialogOwners.h"
#include "TestSupport.h"

#include <QtTest>

using TestSupport::DestroyingOwner;
using TestSupport::RecordingOwner;

class tst_HeadlessForms : public QObject
{
    Q_OBJECT

private slots:
    void buttonsDriveTheOwner_data();
    void buttonsDriveTheOwner();
    void answers();
    void cancelGoesOnAfterAFailingStep();
    void ownerMayDestroyTheDialogFromItsCallback_data();
    void ownerMayDestroyTheDialogFromItsCallback();
    void defaultFactoryMakesHeadlessForms();
};

void tst_HeadlessForms::buttonsDriveTheOwner_data()
{
    // Each row gives the do-not-ask flag before showing, the checkbox state when the button is
    // pressed, the answer to the save confirmation, whether the form is an edit, and which button
    // is pressed; then the owner calls expected in order, and the dialog's cancelled and visible
    // state afterwards.
    QTest::addColumn<bool>("bInitialDoNotAsk");
    QTest::addColumn<bool>("bTicked"); // "Do not ask me again" when the button is pressed
    QTest::addColumn<bool>("bConfirmSave");
    QTest::addColumn<bool>("bIsEdit");
    QTest::addColumn<bool>("bOk");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<bool>("bCancelled");
    QTest::addColumn<bool>("bVisible");

    const QString sOff = QStringLiteral("SetInputFormActive(false)");
    QTest::newRow("Ok, nothing changed") << false << false << true << false << true
                                         << QStringList{sOff, QStringLiteral("OnInputFormOk")} << false << false;
    QTest::newRow("Ok, ticked and saved")
        << false << true << true << false << true
        << QStringList{QStringLiteral("SaveInput"), QStringLiteral("SaveDoNotAskAgain(true)"), sOff,
                       QStringLiteral("OnInputFormOk")}
        << false << false;
    // Already ticked and left ticked: the input is saved, but SaveDoNotAskAgain is not called
    // because the flag did not change.
    QTest::newRow("Ok, ticked from the start, unchanged")
        << true << true << true << false << true
        << QStringList{QStringLiteral("SaveInput"), sOff, QStringLiteral("OnInputFormOk")} << false << false;
    // Unticking records false without saving the input.
    QTest::newRow("Ok, unticked") << true << false << true << false << true
                                  << QStringList{QStringLiteral("SaveDoNotAskAgain(false)"), sOff,
                                                 QStringLiteral("OnInputFormOk")}
                                  << false << false;
    // Declining the save confirmation leaves the owner with no calls and keeps the dialog showing.
    QTest::newRow("Ok, ticked, No to saving: shown again")
        << false << true << false << false << true << QStringList{} << false << true;
    // Cancel on a new form asks for the next update and a reset before it reports the cancel, and
    // this is the only row that leaves GetCancelled true.
    QTest::newRow("Cancel") << false << false << true << false << false
                            << QStringList{QStringLiteral("SetNextUpdate"), QStringLiteral("Reset"),
                                           QStringLiteral("OnInputFormCancel"), sOff}
                            << true << false;
    // While editing, Cancel skips SetNextUpdate and Reset and is not marked as cancelled.
    QTest::newRow("Cancel while editing") << false << true << true << true << false
                                          << QStringList{QStringLiteral("OnInputFormCancel"), sOff} << false << false;
}

void tst_HeadlessForms::buttonsDriveTheOwner()
{
    QFETCH(bool, bInitialDoNotAsk);
    QFETCH(bool, bTicked);
    QFETCH(bool, bConfirmSave);
    QFETCH(bool, bIsEdit);
    QFETCH(bool, bOk);
    QFETCH(QStringList, expectedCalls);
    QFETCH(bool, bCancelled);
    QFETCH(bool, bVisible);

    RecordingOwner owner;
    HeadlessQuestionDialog dialog;
    dialog.SetDoNotAskAgain(bInitialDoNotAsk);
    // Save starts enabled only while do-not-ask is off.
    QCOMPARE(dialog.IsSaveEnabled(), !bInitialDoNotAsk);
    dialog.AddQuestion(QStringLiteral("User name"), QStringLiteral("ann"), false);
    dialog.SetOwner(&owner);
    dialog.Initialize(bIsEdit);
    dialog.Show();
    dialog.SetDoNotAskMeAgainChecked(bTicked);
    dialog.SetSaveConfirmation(bConfirmSave);

    if (bOk)
        dialog.Ok();
    else
        dialog.Cancel();
    QCOMPARE(owner.calls, expectedCalls);
    QCOMPARE(dialog.GetCancelled(), bCancelled);
    QCOMPARE(dialog.IsVisible(), bVisible);
    // The dialog's own flag keeps its initial value in every row; a change reaches the owner only
    // through SaveDoNotAskAgain.
    QCOMPARE(dialog.GetDoNotAskAgain(), bInitialDoNotAsk);
    // Cleared before OnInputFormOk (a run started from there must find no dialog open), after
    // OnInputFormCancel.
    if (!expectedCalls.isEmpty())
        QCOMPARE(owner.bActiveAtCallback, !bOk);
}

// A step of Cancel that fails does not keep the others from running, as with the window.
void tst_HeadlessForms::cancelGoesOnAfterAFailingStep()
{
    RecordingOwner owner;
    owner.bFailSetNextUpdate = true;
    HeadlessQuestionDialog dialog;
    dialog.AddQuestion(QStringLiteral("User name"), QStringLiteral("ann"), false);
    dialog.SetOwner(&owner);
    dialog.Initialize();
    dialog.Show();
    dialog.Cancel();
    QCOMPARE(owner.calls,
             (QStringList{QStringLiteral("SetNextUpdate"), QStringLiteral("Reset"), QStringLiteral("OnInputFormCancel"),
                          QStringLiteral("SetInputFormActive(false)")}));
    QVERIFY(dialog.GetCancelled());
    QVERIFY(!dialog.IsVisible());
}

void tst_HeadlessForms::answers()
{
    HeadlessQuestionDialog dialog;
    dialog.AddQuestion(QStringLiteral("User name"), QStringLiteral("ann"), false);
    dialog.AddQuestion(QStringLiteral("Password"), QStringLiteral("secret"), true);
    dialog.SetAnswer(2, QStringLiteral("other"));
    // Answers are indexed from 1, so with two questions index 3 is out of range and SetAnswer
    // ignores it, while GetAnswer gives an empty string for both 0 and 3.
    dialog.SetAnswer(3, QStringLiteral("ignored"));
    QCOMPARE(dialog.GetAnswer(1), QStringLiteral("ann"));
    QCOMPARE(dialog.GetAnswer(2), QStringLiteral("other"));
    QCOMPARE(dialog.GetAnswer(0), QString());
    QCOMPARE(dialog.GetAnswer(3), QString());
    QVERIFY(dialog.Questions().at(1).bIsPassword);
}

void tst_HeadlessForms::ownerMayDestroyTheDialogFromItsCallback_data()
{
    QTest::addColumn<bool>("bOk");
    QTest::newRow("Ok") << true;
    QTest::newRow("Cancel") << false;
}

// Run under a memory checker, this shows the dialog touching itself after its owner deleted it.
void tst_HeadlessForms::ownerMayDestroyTheDialogFromItsCallback()
{
    QFETCH(bool, bOk);
    DestroyingOwner owner;
    // Made with new because DestroyingOwner deletes it from the Ok or Cancel callback; the test
    // checks that owner.pDialog was cleared and never deletes the dialog itself.
    auto* pDialog = new HeadlessQuestionDialog;
    owner.pDialog = pDialog;
    pDialog->AddQuestion(QStringLiteral("Word"), QStringLiteral("rain"), false);
    pDialog->SetOwner(&owner);
    pDialog->Initialize();
    if (bOk)
        pDialog->Ok();
    else
        pDialog->Cancel();
    QVERIFY(!owner.pDialog);
    // Whichever button is pressed, the owner must still have received the first answer and the
    // deactivation.
    QCOMPARE(owner.sAnswer, QStringLiteral("rain"));
    QVERIFY(!owner.bInputFormActive);
}

void tst_HeadlessForms::defaultFactoryMakesHeadlessForms()
{
    // With no factory set, FormFactory must return the default one, which this test expects to
    // make headless forms.
    PluginHost::SetFormFactory(nullptr);
    for (const bool bSticky : {false, true}) {
        const std::unique_ptr<PopupContent> popup = PluginHost::FormFactory().CreatePopup(bSticky);
        QVERIFY(dynamic_cast<HeadlessPopup*>(popup.get()));
        QCOMPARE(popup->IsSticky(), bSticky);
    }
    IQuestionDialog* pDialog = PluginHost::FormFactory().CreateQuestionDialog();
    QVERIFY(dynamic_cast<HeadlessQuestionDialog*>(pDialog));
    // CreateQuestionDialog hands back a raw pointer, which is released here through Destroy.
    pDialog->Destroy();
}

KESTRO_TEST_MAIN(tst_HeadlessForms)
#include "tst_HeadlessForms.moc"
