#pragma once

// What the question dialog's buttons do to its owner, written once for every dialog (the window and
// the headless one): Ok, Cancel and the save confirmation, in the order the owner relies on.
//
// A dialog derives from this class, gives it its state through the virtual functions, and calls
// PressOk, PressCancel and ConfirmSave from its buttons. The owner may destroy the dialog from
// OnInputFormOk and OnInputFormCancel, and the save question may wait while anything happens: after
// each of these the protocol touches the dialog only when it is still there, and the caller must not
// touch it after PressOk or PressCancel.

#include "QuestionDialog.h"

#include <QString>

#include <memory>

class QuestionDialogProtocol
{
public:
    QuestionDialogProtocol(const QuestionDialogProtocol&) = delete;
    QuestionDialogProtocol& operator=(const QuestionDialogProtocol&) = delete;

    // "Save this information to disk?...", the text of the save confirmation.
    static const QString& SaveConfirmationText();

protected:
    QuestionDialogProtocol() = default;
    virtual ~QuestionDialogProtocol() = default;

    // Ok: hides the dialog. With "Do not ask me again" ticked the answers must be saved first: a No
    // shows the dialog again, and nothing is saved or reported. Then the changed do-not-ask choice is
    // stored, the owner's open-dialog flag cleared (a run started from OnInputFormOk must find it
    // clear) and OnInputFormOk called.
    void PressOk();
    // Cancel: hides the dialog; unless it was opened for editing, the owner schedules its next run and
    // forgets the run that asked, and the dialog is marked cancelled; then OnInputFormCancel, and the
    // owner's flag cleared. A step that fails does not keep the others from running.
    void PressCancel();
    // "Save...": asks; on Yes the owner saves the answers. False for No, and when the dialog was
    // destroyed while the question was open.
    bool ConfirmSave();

    // The dialog's side.
    virtual IQuestionDialogOwner* ProtocolOwner() const = 0;
    virtual bool IsDoNotAskTicked() const = 0;
    virtual bool InitialDoNotAskAgain() const = 0;
    virtual bool OpenedForEditing() const = 0;
    virtual bool IsBeingDestroyed() const = 0; // Destroy was called; the object may live a little longer
    virtual void HideDialog() = 0;
    virtual void ShowDialogAgain() = 0;
    virtual void MarkCancelled() = 0;
    // Asks the save question; true for Yes. May wait for the user.
    virtual bool AskToSave() = 0;

private:
    // Ends with the dialog object: tells the protocol, after a call that may destroy the dialog,
    // whether it is still there.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
