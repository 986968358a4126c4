#include "HeadlessForms.h"

#include "modHttp.h"
#include "modShowImage.h"

void HeadlessPopup::goURL()
{
    modHttp::OpenInBrowser(GetGoURL());
}

void HeadlessQuestionDialog::SetDoNotAskAgain(bool bNewValue)
{
    m_bInitialDoNotAskAgain = bNewValue;
    m_bDoNotAskChecked = bNewValue;
}

void HeadlessQuestionDialog::SetLogo(const QString& sLoadFilename, const QString& sSaveFilename)
{
    modShowImage::ShowLogo(m_logo, sLoadFilename, sSaveFilename, false);
}

void HeadlessQuestionDialog::AddQuestion(const QString& sName, const QString& sValue, bool bIsPassword)
{
    m_questions.append(HeadlessQuestion{sName, sValue, bIsPassword});
}

void HeadlessQuestionDialog::Initialize(bool bIsEdit, bool bReadOnly)
{
    m_bIsEdit = bIsEdit;
    m_bReadOnly = bReadOnly;
    m_bInitialized = true;
}

void HeadlessQuestionDialog::Show()
{
    m_bVisible = true;
    ++m_iShowCount;
}

QString HeadlessQuestionDialog::GetAnswer(int iNumber) const
{
    if (iNumber < 1 || iNumber > m_questions.size())
        return {};
    const auto answer = m_answers.constFind(iNumber);
    return answer != m_answers.constEnd() ? *answer : m_questions.at(iNumber - 1).sValue;
}

void HeadlessQuestionDialog::SetAnswer(int iNumber, const QString& sText)
{
    if (iNumber >= 1 && iNumber <= m_questions.size())
        m_answers.insert(iNumber, sText);
}

void HeadlessQuestionDialog::Destroy()
{
    delete this;
}

bool HeadlessQuestionDialog::ConfirmSave()
{
    if (!m_bConfirmSave)
        return false;
    if (m_pOwner)
        m_pOwner->SaveInput();
    return true;
}

void HeadlessQuestionDialog::Remember()
{
    if (IsSaveEnabled())
        ConfirmSave();
}

void HeadlessQuestionDialog::Ok()
{
    m_bVisible = false;
    // Keeping "Do not ask me again" needs the answers saved; a No brings the dialog back and
    // nothing is saved or reported.
    if (m_bDoNotAskChecked && !ConfirmSave()) {
        Show();
        return;
    }
    IQuestionDialogOwner* pOwner = m_pOwner;
    if (!pOwner)
        return;
    if (m_bDoNotAskChecked != m_bInitialDoNotAskAgain)
        pOwner->SaveDoNotAskAgain(m_bDoNotAskChecked);
    // Cleared first: a run started from OnInputFormOk must find no dialog open.
    pOwner->SetInputFormActive(false);
    // The owner may destroy this dialog from here on.
    pOwner->OnInputFormOk();
}

void HeadlessQuestionDialog::Cancel()
{
    m_bVisible = false;
    IQuestionDialogOwner* pOwner = m_pOwner;
    if (!m_bIsEdit) {
        if (pOwner) {
            pOwner->SetNextUpdate();
            pOwner->Reset();
        }
        m_bCancelled = true;
    }
    if (!pOwner)
        return;
    // The owner may destroy this dialog from here on.
    pOwner->OnInputFormCancel();
    pOwner->SetInputFormActive(false);
}

std::unique_ptr<PopupContent> HeadlessFormFactory::CreatePopup(bool bSticky)
{
    return std::make_unique<HeadlessPopup>(bSticky);
}

IQuestionDialog* HeadlessFormFactory::CreateQuestionDialog()
{
    return new HeadlessQuestionDialog;
}
