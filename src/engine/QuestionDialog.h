#pragma once

// The question dialog as the plugin object sees it, and what the dialog calls back on its owner.
// The dialog window lives in a higher layer; the engine also has a headless one (HeadlessForms.h).

#include <QString>

class IQuestionDialogOwner
{
public:
    virtual ~IQuestionDialogOwner() = default;

    virtual void SaveInput() = 0;
    virtual void SaveDoNotAskAgain(bool bDoNotAskAgain) = 0;
    virtual void SetInputFormActive(bool bActive) = 0; // the owner's bInputFormActive
    virtual void OnInputFormOk() = 0;
    virtual void OnInputFormCancel() = 0;
    virtual void SetNextUpdate() = 0;
    virtual void Reset() = 0;
};

class IQuestionDialog
{
public:
    virtual ~IQuestionDialog() = default;

    virtual void SetTitle(const QString& sTitle) = 0;
    virtual void SetURL(const QString& sURL) = 0;
    virtual void SetDoNotAskAgain(bool bNewValue) = 0;
    virtual void SetLogo(const QString& sLoadFilename, const QString& sSaveFilename = {}) = 0;
    virtual void AddQuestion(const QString& sName, const QString& sValue, bool bIsPassword) = 0;
    virtual void SetOwner(IQuestionDialogOwner* pOwner) = 0;
    virtual void Initialize(bool bIsEdit = false, bool bReadOnly = false) = 0;
    // Shows the dialog, not modal, in front of the other windows.
    virtual void Show() = 0;
    virtual void ZOrder() = 0;
    // The answer to question iNumber, counted from 1.
    virtual QString GetAnswer(int iNumber) const = 0;
    virtual bool GetDoNotAskAgain() const = 0;
    virtual bool GetCancelled() const = 0;
    // Ends the dialog for good; the object is deleted (by its window system) after this call.
    virtual void Destroy() = 0;
};
