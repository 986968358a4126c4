/*
 * Windowless popup and question dialog. The popup hands its go URL to the browser opener. The
 * dialog stores what it is given and answers with the user's answer, or else the proposed value.
 * Its buttons act through the shared protocol's PressOk, PressCancel and ConfirmSave, and Destroy
 * frees it.
 */
#include "HeadlessForms.h"

#include "modHttp.h"
#include "modShowImage.h"

void HeadlessPopup::goURL()
{
    modHttp::OpenInBrowser(GetGoURL());
}

void HeadlessQuestionDialog::SetDoNotAskAgain(bool bNewValue)
{
    // The initial value and the check box start equal, so the protocol sees no change until a test
    // ticks or clears the box.
    m_bInitialDoNotAskAgain = bNewValue;
    m_bDoNotAskChecked = bNewValue;
}

void HeadlessQuestionDialog::SetLogo(const QString& sLoadFilename, const QString& sSaveFilename)
{
    // This copy expires once the object is deleted, since ShowLogo may wait for a download.
    const std::weak_ptr<int> alive = m_lifetime;
    LogoPicture logo;
    modShowImage::ShowLogo(logo, sLoadFilename, sSaveFilename, false);
    if (!alive.expired())
        m_logo = logo;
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
    // Questions count from 1. With two questions, 0 and 3 give an empty string, and 2 gives its
    // set answer or else the second proposed value.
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

void HeadlessQuestionDialog::Remember()
{
    // When Save is disabled, pressing it does nothing, as with a greyed-out button.
    if (IsSaveEnabled())
        ConfirmSave();
}

void HeadlessQuestionDialog::Ok()
{
    PressOk();
}

void HeadlessQuestionDialog::Cancel()
{
    PressCancel();
}

std::unique_ptr<PopupContent> HeadlessFormFactory::CreatePopup(bool bSticky)
{
    return std::make_unique<HeadlessPopup>(bSticky);
}

IQuestionDialog* HeadlessFormFactory::CreateQuestionDialog()
{
    return new HeadlessQuestionDialog;
}
