#pragma once

// Owners of a question dialog for the tests of the dialogs (headless and windowed): one writes down
// every call in order, one destroys the dialog from its callback as a plugin does. Header only:
// the tests that use it link the engine, which declares the dialog's interfaces.

#include "QuestionDialog.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace TestSupport {

inline QString Flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// An owner that writes down every call the dialog makes, with its own open-dialog flag.
class RecordingOwner final : public IQuestionDialogOwner
{
public:
    RecordingOwner() : calls(m_ownCalls) {}
    explicit RecordingOwner(QStringList& log) : calls(log) {}

    void SaveInput() override { calls << QStringLiteral("SaveInput"); }
    void SaveDoNotAskAgain(bool bDoNotAskAgain) override
    {
        calls << QStringLiteral("SaveDoNotAskAgain(%1)").arg(Flag(bDoNotAskAgain));
    }
    void SetInputFormActive(bool bActive) override
    {
        bInputFormActive = bActive;
        calls << QStringLiteral("SetInputFormActive(%1)").arg(Flag(bActive));
    }
    void OnInputFormOk() override
    {
        bActiveAtCallback = bInputFormActive;
        calls << QStringLiteral("OnInputFormOk");
    }
    void OnInputFormCancel() override
    {
        bActiveAtCallback = bInputFormActive;
        calls << QStringLiteral("OnInputFormCancel");
    }
    void SetNextUpdate() override
    {
        calls << QStringLiteral("SetNextUpdate");
        if (bFailSetNextUpdate)
            throw std::runtime_error("no schedule");
    }
    void Reset() override { calls << QStringLiteral("Reset"); }

private:
    QStringList m_ownCalls; // the log when none is given

public:
    QStringList& calls;
    bool bInputFormActive = true;
    bool bActiveAtCallback = false;
    bool bFailSetNextUpdate = false; // SetNextUpdate fails, to show that the rest goes on
};

// Reads the first answer and destroys the dialog from its callback, as a plugin does once it has
// read the answers.
class DestroyingOwner final : public IQuestionDialogOwner
{
public:
    void SaveInput() override {}
    void SaveDoNotAskAgain(bool) override {}
    void SetInputFormActive(bool bActive) override { bInputFormActive = bActive; }
    void OnInputFormOk() override { DestroyDialog(); }
    void OnInputFormCancel() override { DestroyDialog(); }
    void SetNextUpdate() override {}
    void Reset() override {}

    void DestroyDialog()
    {
        sAnswer = pDialog->GetAnswer(1);
        pDialog->Destroy();
        pDialog = nullptr;
    }

    IQuestionDialog* pDialog = nullptr;
    QString sAnswer;
    bool bInputFormActive = true;
};

} // namespace TestSupport
