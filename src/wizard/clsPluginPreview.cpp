#include "clsPluginPreview.h"

#include "PluginHost.h"
#include "PluginQuestions.h"
#include "PluginWriter.h"
#include "PopupContent.h"
#include "ProgramState.h"
#include "clsWizardAlert.h"
#include "clsWizardURLOptions.h"
#include "modFormatText.h"
#include "modXMLUtilities.h"

#include <QLocale>
#include <QWidget>

#include <exception>
#include <limits>

namespace {

bool isGetParameter(const clsHTTPParameter& parameter)
{
    return parameter.iType == 0;
}

QString formPair(const clsHTTPParameter& parameter)
{
    return modHttp::FormEncode(parameter.sName) + QLatin1Char('=') + modHttp::FormEncode(parameter.sPreviewValue);
}

// The parameter an answer of that type belongs to, or null when the list has changed so that there
// is none of that kind at the position any more.
clsHTTPParameter* answeredParameter(clsWizardURLOptions* pURLOptions, const clsPluginQuestion& question)
{
    if (!pURLOptions || question.URLParameterSequence < 0 ||
        question.URLParameterSequence >= pURLOptions->cHTTPParameters.size())
        return nullptr;
    clsHTTPParameter& parameter = pURLOptions->cHTTPParameters[question.URLParameterSequence];
    const bool bGetAnswer = question.QuestionType == clsPluginQuestion::GetParameter;
    return isGetParameter(parameter) == bGetAnswer ? &parameter : nullptr;
}

} // namespace

QList<clsPluginQuestion> clsPluginPreview::QuestionList(const clsWizardURLOptions* pURLOptions,
                                                        const QList<std::shared_ptr<clsWizardAlert>>& alerts,
                                                        const QString& sURLText)
{
    // The plugin as it would be written, asked as its run asks it.
    PluginDefinition definition;
    definition.sURL = sURLText.trimmed();
    if (pURLOptions)
        definition.URLOptions = *pURLOptions;
    for (const std::shared_ptr<clsWizardAlert>& alert : alerts) {
        if (alert)
            definition.Alerts.append(*alert);
    }
    pugi::xml_document document;
    if (!modXMLUtilities::LoadXMLText(document, WritePluginText(definition)))
        return {};
    QList<clsPluginQuestion> questions = PluginQuestions::FromDocument(document);
    // The preview proposes its address too, never with credentials in it.
    for (clsPluginQuestion& question : questions) {
        if (question.QuestionType == clsPluginQuestion::URL)
            question.Answer = modHttp::RemoveUserInfo(question.Answer);
    }
    return questions;
}

clsPluginPreview::RequestTarget clsPluginPreview::RequestURL(Action action, const QString& sURLText,
                                                             clsWizardURLOptions* pURLOptions,
                                                             const QList<clsPluginQuestion>& questions,
                                                             const QStringList& answers)
{
    // A probe finds out whether the page asks for credentials, so it never sends any.
    const bool bDownload = action == Action::Download;
    RequestTarget target;
    if (pURLOptions) {
        if (bDownload && pURLOptions->bAuthenticationEnabled)
            target.credentials = {pURLOptions->sAuthenticationDefaultUsername,
                                  pURLOptions->sAuthenticationDefaultPassword};
        for (clsHTTPParameter& parameter : pURLOptions->cHTTPParameters) {
            if (isGetParameter(parameter))
                parameter.sPreviewValue = parameter.sValue;
        }
    }

    QString sURL = sURLText.trimmed();
    for (int n = 0; n < questions.size() && n < answers.size(); ++n) {
        const clsPluginQuestion& question = questions[n];
        const QString& sAnswer = answers[n];
        switch (question.QuestionType) {
        case clsPluginQuestion::UserName:
            if (bDownload)
                target.credentials.sUserName = sAnswer;
            break;
        case clsPluginQuestion::Password:
            if (bDownload)
                target.credentials.sPassword = sAnswer;
            break;
        case clsPluginQuestion::URL:
            sURL = sAnswer.trimmed();
            break;
        case clsPluginQuestion::GetParameter:
            if (clsHTTPParameter* pParameter = answeredParameter(pURLOptions, question))
                pParameter->sPreviewValue = sAnswer;
            break;
        default:
            break;
        }
    }

    // Credentials travel with the request, never inside the address.
    sURL = modHttp::RemoveUserInfo(sURL);
    if (pURLOptions) {
        for (const clsHTTPParameter& parameter : std::as_const(pURLOptions->cHTTPParameters)) {
            if (!isGetParameter(parameter))
                continue;
            sURL += (sURL.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + formPair(parameter);
        }
    }
    target.sURL = sURL;
    return target;
}

QString clsPluginPreview::PostBody(clsWizardURLOptions* pURLOptions, const QList<clsPluginQuestion>& questions,
                                   const QStringList& answers)
{
    if (!pURLOptions)
        return {};
    for (clsHTTPParameter& parameter : pURLOptions->cHTTPParameters) {
        if (!isGetParameter(parameter))
            parameter.sPreviewValue = parameter.sValue;
    }
    for (int n = 0; n < questions.size() && n < answers.size(); ++n) {
        if (questions[n].QuestionType != clsPluginQuestion::PostParameter)
            continue;
        if (clsHTTPParameter* pParameter = answeredParameter(pURLOptions, questions[n]))
            pParameter->sPreviewValue = answers[n];
    }
    QString sBody;
    for (const clsHTTPParameter& parameter : std::as_const(pURLOptions->cHTTPParameters)) {
        if (isGetParameter(parameter))
            continue;
        if (!sBody.isEmpty())
            sBody += QLatin1Char('&');
        sBody += formPair(parameter);
    }
    return sBody;
}

void clsPluginPreview::FillPreviewPopup(PopupContent& popup, const QString& sVendor, const QString& sDescription,
                                        const QList<std::shared_ptr<clsWizardAlert>>& alerts)
{
    if (!sVendor.isEmpty() || !sDescription.isEmpty())
        popup.SetTitle(sVendor + QStringLiteral(" - ") + sDescription);
    // Every alert takes a number, shown or not; rows past the largest position share it.
    qint16 iPosition = 0;
    for (const std::shared_ptr<clsWizardAlert>& alert : alerts) {
        if (iPosition < std::numeric_limits<qint16>::max())
            ++iPosition;
        if (!alert)
            continue;
        if (!alert->bAlert && !alert->bAlertChange && !alert->bAlertChangeMinimum && !alert->bAlertContains)
            continue;
        popup.AddItem(
            alert->sDescription,
            modFormatText::FormatValue(alert->CurrentValueForPreviewOnly(), alert->bStripHTML, alert->bTrimWhitespace),
            iPosition);
    }
}

clsPluginPreview::clsPluginPreview(IWizardPreviewSource& source) : m_source(source)
{
    m_sourceObject = source.LifetimeObject();
    if (m_sourceObject)
        connect(m_sourceObject, &QObject::destroyed, this, &clsPluginPreview::OnSourceGone);
}

clsPluginPreview::~clsPluginPreview()
{
    DestroyDialog();
    if (!m_bEnded) {
        m_bEnded = true;
        emit Ended();
    }
}

void clsPluginPreview::DoPreview()
{
    Start(Action::Preview);
}

void clsPluginPreview::DoDownloadHTML(IPageDownloadTarget& target)
{
    if (m_action != Action::None)
        return;
    m_pDownloadTarget = &target;
    m_targetObject = target.LifetimeObject();
    Start(Action::Download);
}

void clsPluginPreview::DoTestURL(IAuthenticationProbeTarget& target)
{
    if (m_action != Action::None)
        return;
    m_pProbeTarget = &target;
    m_targetObject = target.LifetimeObject();
    Start(Action::Test);
}

bool clsPluginPreview::IsTargetMissing() const
{
    return m_action != Action::Preview && m_targetObject.isNull();
}

void clsPluginPreview::Start(Action action)
{
    if (m_action != Action::None)
        return;
    m_action = action;
    if (ProgramState::IsExiting() || !IsSourceAlive() || IsTargetMissing()) {
        CancelDownload();
        End();
        return;
    }
    if (m_targetObject)
        connect(m_targetObject, &QObject::destroyed, this, &clsPluginPreview::OnTargetGone);

    m_questions = QuestionList(m_source.GetURLOptions().get(), m_source.GetAlerts(), m_source.GetURLText());
    if (m_questions.isEmpty())
        RunAction({});
    else
        AskQuestions();
}

void clsPluginPreview::AskQuestions()
{
    IQuestionDialog* pDialog = PluginHost::FormFactory().CreateQuestionDialog();
    if (!pDialog) {
        CancelDownload();
        End();
        return;
    }
    // Held from here on: should the wizard, the target or the program go while the dialog waits for
    // its logo or for the author, the dialog goes with the driver.
    m_pDialog = pDialog;
    bInputFormActive = true;
    // A dialog that is a window may be destroyed by someone else: the exit procedure does so.
    if (auto* pDialogObject = dynamic_cast<QObject*>(pDialog))
        m_dialogWatch = connect(pDialogObject, &QObject::destroyed, this, &clsPluginPreview::OnDialogGone);

    pDialog->SetTitle(m_source.GetVendor() + QStringLiteral(" - ") + m_source.GetDescription());
    pDialog->SetURL(modHttp::RemoveUserInfo(m_source.GetURLText()));
    const QString sLogoURL = m_source.GetLogoURL().trimmed();
    if (!sLogoURL.isEmpty()) {
        // Loading the logo waits for its download.
        const QPointer<clsPluginPreview> self(this);
        pDialog->SetLogo(sLogoURL, QString());
        if (!self || m_bEnded || m_pDialog != pDialog)
            return;
        if (ProgramState::IsExiting() || !IsSourceAlive() || IsTargetMissing()) {
            CancelDownload();
            End();
            return;
        }
    }
    for (const clsPluginQuestion& question : std::as_const(m_questions))
        pDialog->AddQuestion(question.Question, question.Answer, question.IsPassword);
    pDialog->SetOwner(this);
    // Read-only: a preview has no plugin file to save the answers or "Do not ask me again" into.
    pDialog->Initialize(false, true);
    pDialog->Show();
    pDialog->ZOrder();
}

void clsPluginPreview::OnInputFormOk()
{
    if (m_bEnded || !m_pDialog)
        return;
    QStringList answers;
    answers.reserve(m_questions.size());
    for (int n = 1; n <= m_questions.size(); ++n)
        answers.append(m_pDialog->GetAnswer(n));
    DestroyDialog();
    if (ProgramState::IsExiting()) {
        End();
        return;
    }
    if (!IsSourceAlive() || IsTargetMissing()) {
        CancelDownload();
        End();
        return;
    }
    RunAction(answers);
}

void clsPluginPreview::OnInputFormCancel()
{
    // The dialog still clears the driver's flag after this call: the driver is deleted later.
    if (m_bEnded)
        return;
    DestroyDialog();
    CancelDownload();
    End();
}

void clsPluginPreview::RunAction(const QStringList& answers)
{
    // A download and a probe wait for the page; the preview for its logo.
    const QPointer<clsPluginPreview> self(this);
    switch (m_action) {
    case Action::Preview:
        try {
            ShowPreview();
        } catch (const std::exception&) {
            // A preview that cannot be built ends quietly; the wizard hears that it ended.
        }
        break;
    case Action::Download:
        Download(answers);
        break;
    case Action::Test:
        Test(answers);
        break;
    case Action::None:
        break;
    }
    if (self)
        End();
}

void clsPluginPreview::ShowPreview()
{
    std::unique_ptr<PopupContent> popup = PluginHost::FormFactory().CreatePopup(m_source.IsStickyChecked());
    if (!popup)
        return;
    FillPreviewPopup(*popup, m_source.GetVendor(), m_source.GetDescription(), m_source.GetAlerts());
    const QString sLogoURL = m_source.GetLogoURL().trimmed();
    if (!sLogoURL.isEmpty()) {
        // Waits for the download: a wizard closed meanwhile previews nothing.
        const QPointer<clsPluginPreview> self(this);
        popup->SetLogo(sLogoURL);
        if (!self || m_bEnded || ProgramState::IsExiting() || !IsSourceAlive())
            return;
    }
    popup->SetLastUpdate(QLocale::system().toString(PluginHost::Now(), QLocale::ShortFormat));
    popup->TimeMultiplier = 1;
    popup->DoNotCountAsDisplayedAlert = true;
    // Shown straight away, not through the update cycle: no history, no count. A window owns itself
    // once it is shown.
    PopupContent* pPopup = popup.get();
    if (dynamic_cast<QWidget*>(pPopup))
        (void)popup.release();
    pPopup->animate();
}

void clsPluginPreview::Download(const QStringList& answers)
{
    const std::shared_ptr<clsWizardURLOptions> options = m_source.GetURLOptions();
    const RequestTarget target =
        RequestURL(Action::Download, m_source.GetURLText(), options.get(), m_questions, answers);
    const QString sPostBody = PostBody(options.get(), m_questions, answers);
    m_pDownloadTarget->DownloadDocument_2(target.sURL, sPostBody, target.credentials);
}

void clsPluginPreview::Test(const QStringList& answers)
{
    const std::shared_ptr<clsWizardURLOptions> options = m_source.GetURLOptions();
    const RequestTarget target = RequestURL(Action::Test, m_source.GetURLText(), options.get(), m_questions, answers);
    const QString sPostBody = PostBody(options.get(), m_questions, answers);
    m_pProbeTarget->TestURL_2(target.sURL, sPostBody);
}

void clsPluginPreview::DestroyDialog()
{
    if (!m_pDialog)
        return;
    QObject::disconnect(m_dialogWatch);
    IQuestionDialog* pDialog = m_pDialog;
    m_pDialog = nullptr;
    bInputFormActive = false;
    pDialog->Destroy();
}

void clsPluginPreview::CancelDownload()
{
    if (m_action == Action::Download && m_pDownloadTarget && m_targetObject && !ProgramState::IsExiting())
        m_pDownloadTarget->DownloadDocument_Cancel();
}

void clsPluginPreview::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    DestroyDialog();
    emit Ended();
    deleteLater();
}

void clsPluginPreview::OnSourceGone()
{
    // While the action runs, it looks for itself after each wait.
    if (m_bEnded || !m_pDialog)
        return;
    CancelDownload();
    End();
}

void clsPluginPreview::OnTargetGone()
{
    if (m_bEnded || !m_pDialog)
        return;
    End();
}

void clsPluginPreview::OnDialogGone()
{
    // Destroyed by someone else (the exit procedure destroys every question dialog left open): it
    // forgot its owner, so no answer will come.
    if (m_bEnded || !m_pDialog)
        return;
    m_pDialog = nullptr;
    bInputFormActive = false;
    CancelDownload();
    End();
}
