#pragma once

// The question dialog: asks the user the details a plugin needs before it can run, as a grid of
// labels with an edit box over each answer, and reports Ok, Cancel, "Save..." and "Do not ask me
// again" to its owner. It is not modal. Ok and Cancel only hide it, so that the owner can still
// read the answers; the owner ends it with Destroy.
//
// Lifetime: the owner is not a QObject, so the dialog cannot watch it. An owner must call Destroy
// before it dies (the plugin object does so in its destructor); Destroy forgets the owner, so no
// callback reaches it afterwards. An owner may destroy the dialog from any callback; it must not
// delete itself from OnInputFormCancel, which is followed by SetInputFormActive(false).

#include "QuestionDialog.h"
#include "QuestionDialogLayout.h"
#include "QuestionDialogProtocol.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;

class frmInput final : public QDialog, public IQuestionDialog, private QuestionDialogProtocol
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmInput)

public:
    explicit frmInput(QWidget* parent = nullptr);
    ~frmInput() override;

    void SetTitle(const QString& sTitle) override;
    // The status bar shows the address without its user info.
    void SetURL(const QString& sURL) override;
    void SetDoNotAskAgain(bool bNewValue) override;
    void SetLogo(const QString& sLoadFilename, const QString& sSaveFilename = {}) override;
    void AddQuestion(const QString& sName, const QString& sValue, bool bIsPassword) override;
    void SetOwner(IQuestionDialogOwner* pOwner) override { m_pOwner = pOwner; }
    void Initialize(bool bIsEdit = false, bool bReadOnly = false) override;
    // Shows the dialog, not modal, centred on the screen and in front. A dialog that was not
    // initialised is initialised first, not for editing and not read-only.
    void Show() override;
    void ZOrder() override;
    QString GetAnswer(int iNumber) const override;
    bool GetDoNotAskAgain() const override { return m_bInitialDoNotAskAgain; }
    bool GetCancelled() const override { return m_bCancelled; }
    // Forgets the owner, closes the window for good and deletes it once control is back in the
    // event loop.
    void Destroy() override;

    // The save confirmation: a Yes/No question, true for Yes. The default asks with a message box;
    // tests install their own answer. Returns the handler that was installed before; an empty
    // handler restores the default.
    using ConfirmHandler = std::function<bool(const QString& sTitle, const QString& sText)>;
    static ConfirmHandler SetConfirmHandler(ConfirmHandler handler);

    const QImage& Logo() const { return m_logo; }
    // The layout Initialize applied last.
    const QuestionDialogGeometry& LayoutGeometry() const { return m_geometry; }

public slots:
    // Enter and Esc: the dialog's Ok and Cancel.
    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Question
    {
        QString sName;
        QString sValue;
        bool bIsPassword = false;
        QLineEdit* pEdit = nullptr;
    };

    void OnDoNotAskToggled(bool bChecked);

    // The dialog's side of the Ok/Cancel protocol.
    IQuestionDialogOwner* ProtocolOwner() const override { return m_pOwner; }
    bool IsDoNotAskTicked() const override;
    bool InitialDoNotAskAgain() const override { return m_bInitialDoNotAskAgain; }
    bool OpenedForEditing() const override { return m_bIsEdit; }
    bool IsBeingDestroyed() const override { return m_bDestroying; }
    void HideDialog() override { hide(); }
    void ShowDialogAgain() override;
    void MarkCancelled() override { m_bCancelled = true; }
    bool AskToSave() override;
    void LayOut();
    void UpdateStatusText();

    QLabel* m_picLogo = nullptr;
    QLabel* m_lblInstructions = nullptr;
    QTableWidget* m_flxInput = nullptr;
    QCheckBox* m_chkDoNotAskMeAgain = nullptr;
    QPushButton* m_cmdRemember = nullptr;
    QPushButton* m_cmdOk = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QStatusBar* m_statBar = nullptr;
    QLabel* m_statusPanel = nullptr;

    QString m_sTitle;
    QString m_sURL;
    QImage m_logo;
    QList<Question> m_questions;
    QuestionDialogGeometry m_geometry;
    IQuestionDialogOwner* m_pOwner = nullptr;
    bool m_bInitialDoNotAskAgain = false;
    bool m_bIsEdit = false;
    bool m_bReadOnly = false;
    bool m_bInitialized = false;
    bool m_bCancelled = false;
    bool m_bDestroying = false;
    bool m_bActivatedOnce = false;
};
