#pragma once

// The wizard's driver for the three things that need the plugin being composed to act like a real
// plugin before it is saved: a preview popup (the wizard's Preview button), the page download of the
// alert window, and the authentication probe of the URL options window. Each first asks the author
// the questions the plugin would ask its user, in the question dialog with the driver as its owner;
// the answers feed the request. The driver reads and writes no plugin document: it works on the
// wizard's records, and the only thing it writes there is each parameter's sPreviewValue.
//
// One driver per action: make it with new, connect Ended, call one of DoPreview, DoDownloadHTML and
// DoTestURL, and touch it no more. It deletes itself once the action has ended: at once when there
// are no questions, else when its dialog has been answered or cancelled. Ended comes exactly once,
// whatever the outcome: done, cancelled, failed, or the wizard, the target window or the program gone
// in the meantime (then nothing else happens). A preview popup is never counted as an alert shown,
// recorded in the history or saved anywhere; it lives on by itself.

#include "QuestionDialog.h"
#include "WizardInterfaces.h"
#include "clsPluginQuestion.h"
#include "modHttp.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class PopupContent;
class clsWizardAlert;
struct clsWizardURLOptions;

class clsPluginPreview final : public QObject, public IQuestionDialogOwner
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(clsPluginPreview)

public:
    enum class Action { None, Preview, Download, Test };

    // The questions the plugin would ask, as its run asks them of the plugin as written
    // (PluginQuestions): the user name and password when authentication asks for them, the URL, the
    // asked words of every contains rule, then the asked parameters (GET type 2, POST type 3, with
    // their position among all parameters). The URL question proposes sURLText without its user info.
    static QList<clsPluginQuestion> QuestionList(const clsWizardURLOptions* pURLOptions,
                                                 const QList<std::shared_ptr<clsWizardAlert>>& alerts,
                                                 const QString& sURLText);

    // Where a download or a probe goes.
    struct RequestTarget
    {
        QString sURL; // never with user info
        modHttp::Credentials credentials;
    };
    // The request URL: the URL box (or the answer to the URL question) with the GET parameters
    // appended, form-encoded. Sets every GET parameter's sPreviewValue to its value or its answer.
    // A download sends the authentication's user name and password (defaults, or the answers); a
    // test sends none. answers[n - 1] answers questions[n - 1]; questions without an answer keep
    // their defaults.
    static RequestTarget RequestURL(Action action, const QString& sURLText, clsWizardURLOptions* pURLOptions,
                                    const QList<clsPluginQuestion>& questions, const QStringList& answers);
    // The POST body: the POST parameters as name=value pairs joined with "&", form-encoded. Sets
    // every POST parameter's sPreviewValue. Empty: the request is a GET.
    static QString PostBody(clsWizardURLOptions* pURLOptions, const QList<clsPluginQuestion>& questions,
                            const QStringList& answers);
    // The preview's title and rows: the title when the vendor or the description is set; a row
    // for each alert that has an alert rule (always, change, change minimum, contains), its value
    // the stored preview value cleaned as a run cleans it, its position the alert's number in the
    // list counted from 1.
    static void FillPreviewPopup(PopupContent& popup, const QString& sVendor, const QString& sDescription,
                                 const QList<std::shared_ptr<clsWizardAlert>>& alerts);

    // The driver reads the source only while its lifetime object is there.
    explicit clsPluginPreview(IWizardPreviewSource& source);
    ~clsPluginPreview() override;

    // Start the action. Only the first call of a driver does anything.
    void DoPreview();
    void DoDownloadHTML(IPageDownloadTarget& target);
    void DoTestURL(IAuthenticationProbeTarget& target);

    Action CurrentAction() const { return m_action; }

    // Set while the driver's question dialog is open; cleared by the dialog when it closes.
    bool bInputFormActive = false;

    // The question dialog's owner. Answers are never saved and there is no schedule: SaveInput,
    // SaveDoNotAskAgain, SetNextUpdate and Reset do nothing.
    void SaveInput() override {}
    void SaveDoNotAskAgain(bool) override {}
    void SetInputFormActive(bool bActive) override { bInputFormActive = bActive; }
    void OnInputFormOk() override;
    void OnInputFormCancel() override;
    void SetNextUpdate() override {}
    void Reset() override {}

signals:
    // The action is over, whatever its outcome; the driver deletes itself after this.
    void Ended();

private:
    void Start(Action action);
    // Makes, fills and shows the question dialog.
    void AskQuestions();
    void RunAction(const QStringList& answers);
    void ShowPreview();
    void Download(const QStringList& answers);
    void Test(const QStringList& answers);
    void DestroyDialog();
    // Tells the alert window that its download will not come (when it is still there).
    void CancelDownload();
    void End();

    void OnSourceGone();
    void OnTargetGone();
    void OnDialogGone();
    // The action needs a target window (download, test) and it is gone.
    bool IsTargetMissing() const;

    bool IsSourceAlive() const { return !m_sourceObject.isNull(); }

    IWizardPreviewSource& m_source;
    QPointer<QObject> m_sourceObject;
    IPageDownloadTarget* m_pDownloadTarget = nullptr;
    IAuthenticationProbeTarget* m_pProbeTarget = nullptr;
    QPointer<QObject> m_targetObject;

    Action m_action = Action::None;
    QList<clsPluginQuestion> m_questions;
    IQuestionDialog* m_pDialog = nullptr;
    QMetaObject::Connection m_dialogWatch;
    bool m_bEnded = false;
};
