#pragma once

// Windowless forms for the engine: what kestro-check and the tests use in place of the popup windows
// and the question dialog. They keep what they are given and drive their owner the way the windows
// do, so a plugin run behaves the same with or without a screen.

#include "PluginHost.h"
#include "PopupContent.h"
#include "QuestionDialog.h"
#include "QuestionDialogProtocol.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

// A popup that is never drawn. animate() only records that it was asked to show itself.
class HeadlessPopup final : public PopupContent
{
public:
    explicit HeadlessPopup(bool bSticky) : m_bSticky(bSticky) {}

    bool IsSticky() const override { return m_bSticky; }
    void animate() override { ++m_iAnimateCount; }
    // Opens the go URL in the browser (an empty one opens nothing).
    void goURL() override;

    bool WasShown() const { return m_iAnimateCount > 0; }
    int AnimateCount() const { return m_iAnimateCount; }

private:
    bool m_bSticky = false;
    int m_iAnimateCount = 0;
};

struct HeadlessQuestion
{
    QString sName;
    QString sValue; // the proposed answer
    bool bIsPassword = false;
};

// A question dialog without a window. Tests answer through SetAnswer and the check box, and press
// the buttons with Ok, Cancel and Remember, which follow the same protocol as the window.
class HeadlessQuestionDialog final : public IQuestionDialog, private QuestionDialogProtocol
{
public:
    HeadlessQuestionDialog() = default;
    HeadlessQuestionDialog(const HeadlessQuestionDialog&) = delete;
    HeadlessQuestionDialog& operator=(const HeadlessQuestionDialog&) = delete;

    void SetTitle(const QString& sTitle) override { m_sTitle = sTitle; }
    void SetURL(const QString& sURL) override { m_sURL = sURL; }
    void SetDoNotAskAgain(bool bNewValue) override;
    // Loading an address waits for the download; a dialog destroyed meanwhile is not touched.
    void SetLogo(const QString& sLoadFilename, const QString& sSaveFilename = {}) override;
    void AddQuestion(const QString& sName, const QString& sValue, bool bIsPassword) override;
    void SetOwner(IQuestionDialogOwner* pOwner) override { m_pOwner = pOwner; }
    void Initialize(bool bIsEdit = false, bool bReadOnly = false) override;
    void Show() override;
    void ZOrder() override {}
    QString GetAnswer(int iNumber) const override;
    bool GetDoNotAskAgain() const override { return m_bInitialDoNotAskAgain; }
    bool GetCancelled() const override { return m_bCancelled; }
    // Deletes this object: the owner drops its pointer right after the call, as it does with the
    // window, whose system deletes it once it is closed.
    void Destroy() override;

    // What the dialog was given.
    QString Title() const { return m_sTitle; }
    QString URL() const { return m_sURL; }
    const LogoPicture& Logo() const { return m_logo; }
    const QList<HeadlessQuestion>& Questions() const { return m_questions; }
    IQuestionDialogOwner* Owner() const { return m_pOwner; }
    bool IsEdit() const { return m_bIsEdit; }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsInitialized() const { return m_bInitialized; }
    bool IsVisible() const { return m_bVisible; }
    int ShowCount() const { return m_iShowCount; }

    // The user's side. An answer set here replaces the proposed one (questions count from 1).
    void SetAnswer(int iNumber, const QString& sText);
    // Ticks or clears "Do not ask me again".
    void SetDoNotAskMeAgainChecked(bool bChecked) { m_bDoNotAskChecked = bChecked; }
    bool IsDoNotAskMeAgainChecked() const { return m_bDoNotAskChecked; }
    // "Save..." is enabled unless the dialog is read-only or "Do not ask me again" is ticked.
    bool IsSaveEnabled() const { return !m_bReadOnly && !m_bDoNotAskChecked; }
    // The answer to "Save this information to disk?" (Yes unless told otherwise).
    void SetSaveConfirmation(bool bYes) { m_bConfirmSave = bYes; }

    // The buttons. Ok and Cancel may end in the owner destroying this dialog: do not use the object
    // after them unless the owner keeps it.
    void Ok();
    void Cancel();
    // "Save...": asks for confirmation and, on Yes, has the owner save the answers.
    void Remember();

private:
    IQuestionDialogOwner* ProtocolOwner() const override { return m_pOwner; }
    bool IsDoNotAskTicked() const override { return m_bDoNotAskChecked; }
    bool InitialDoNotAskAgain() const override { return m_bInitialDoNotAskAgain; }
    bool OpenedForEditing() const override { return m_bIsEdit; }
    bool IsBeingDestroyed() const override { return false; } // Destroy deletes at once
    void HideDialog() override { m_bVisible = false; }
    void ShowDialogAgain() override { Show(); }
    void MarkCancelled() override { m_bCancelled = true; }
    bool AskToSave() override { return m_bConfirmSave; }

    QString m_sTitle;
    QString m_sURL;
    LogoPicture m_logo;
    QList<HeadlessQuestion> m_questions;
    QMap<int, QString> m_answers; // answers set by the user, by question number
    IQuestionDialogOwner* m_pOwner = nullptr;
    bool m_bInitialDoNotAskAgain = false;
    bool m_bDoNotAskChecked = false;
    bool m_bConfirmSave = true;
    bool m_bIsEdit = false;
    bool m_bReadOnly = false;
    bool m_bInitialized = false;
    bool m_bCancelled = false;
    bool m_bVisible = false;
    int m_iShowCount = 0;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0); // ends with the object
};

class HeadlessFormFactory final : public IFormFactory
{
public:
    std::unique_ptr<PopupContent> CreatePopup(bool bSticky) override;
    IQuestionDialog* CreateQuestionDialog() override;
};
