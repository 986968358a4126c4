#include "QuestionDialogProtocol.h"

namespace {

// Runs one step of Cancel; a step that fails does not keep the others from running.
template <typename Step>
void ignoringFailure(Step step)
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

const QString& QuestionDialogProtocol::SaveConfirmationText()
{
    static const QString sText = QStringLiteral(
        "Save this information to disk?\r\n\r\nAny information entered so far will be saved\r\ndirectly to the plugin "
        "file.\r\n\r\nIt is recommended that you do not save any\r\nprivate data (such as a password) to this file.");
    return sText;
}

bool QuestionDialogProtocol::ConfirmSave()
{
    const std::weak_ptr<int> alive = m_lifetime;
    const bool bYes = AskToSave();
    if (!bYes || alive.expired() || IsBeingDestroyed())
        return false;
    if (IQuestionDialogOwner* pOwner = ProtocolOwner())
        pOwner->SaveInput();
    return true;
}

void QuestionDialogProtocol::PressOk()
{
    HideDialog();
    const std::weak_ptr<int> alive = m_lifetime;
    if (IsDoNotAskTicked() && !ConfirmSave()) {
        if (!alive.expired() && !IsBeingDestroyed())
            ShowDialogAgain();
        return;
    }
    if (alive.expired())
        return;
    IQuestionDialogOwner* pOwner = ProtocolOwner();
    if (!pOwner)
        return;
    const bool bTicked = IsDoNotAskTicked();
    if (bTicked != InitialDoNotAskAgain())
        pOwner->SaveDoNotAskAgain(bTicked);
    pOwner->SetInputFormActive(false);
    // The owner may destroy the dialog from here on: only the owner is used.
    pOwner->OnInputFormOk();
}

void QuestionDialogProtocol::PressCancel()
{
    HideDialog();
    const std::weak_ptr<int> alive = m_lifetime;
    IQuestionDialogOwner* pOwner = ProtocolOwner();
    if (!OpenedForEditing()) {
        if (pOwner) {
            ignoringFailure([pOwner] { pOwner->SetNextUpdate(); });
            ignoringFailure([pOwner] { pOwner->Reset(); });
        }
        if (!alive.expired())
            MarkCancelled();
    }
    if (!pOwner)
        return;
    // The owner may destroy the dialog from here on: only the owner is used.
    ignoringFailure([pOwner] { pOwner->OnInputFormCancel(); });
    ignoringFailure([pOwner] { pOwner->SetInputFormActive(false); });
}
