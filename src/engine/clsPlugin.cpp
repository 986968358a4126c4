/*
 * Keeps a plugin's XML document in memory as its live state, and builds from it the plugin's
 * title, identifier, schedule, expiry and version checks, questions and request URLs. Loading
 * draws a free identifier, composes the title and notes whether any question will be asked.
 * PrepareQuestions builds the dialog; ApplyAnswers, reached directly or through OnInputFormOk,
 * writes the answers into the in-memory document and rebuilds the request, shown and go URLs from
 * it. Disk writes go through ChangeFile, which reloads the file, applies one change and saves, or
 * through SaveFile, which writes a whole document. After PrepareQuestions and the logo wait inside
 * it, m_lifetime shows whether the plugin was deleted meanwhile.
 */
#include "clsPlugin.h"

#include "PageFetchAhead.h"
#include "PluginAttributes.h"
#include "PluginDocument.h"
#include "PluginHost.h"
#include "PluginQuestions.h"
#include "PluginValues.h"
#include "PopupContent.h"
#include "ProgramState.h"
#include "modDebug.h"
#include "modShowImage.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace modXMLUtilities;
namespace Paths = PluginDocument;

namespace {

// Identifiers held by loaded plugin objects; a new one is drawn until it is free.
QSet<qint16>& heldPluginIDs()
{
    static QSet<qint16> held;
    return held;
}

// Draws random identifiers until one is not held, then marks it held. Once 32767 identifiers are
// held, the loop stops after a single draw and returns that identifier although it is already
// held, so the loop cannot spin forever.
qint16 drawPluginID()
{
    // One generator for the whole run, seeded once.
    static QRandomGenerator generator(QRandomGenerator::global()->generate());
    QSet<qint16>& held = heldPluginIDs();
    qint16 iID = 0;
    do {
        // The upper bound is exclusive, so this gives 1 to 32767 and never 0. Zero is what the
        // destructor and LoadPluginFromFile read as holding no identifier.
        iID = static_cast<qint16>(generator.bounded(1, 32768));
    } while (held.contains(iID) && held.size() < 32767);
    held.insert(iID);
    return iID;
}

pugi::xml_node pluginNode(const pugi::xml_document& document)
{
    return SelectXMLNode(document, Paths::sPluginPath);
}

bool isGetParameter(const pugi::xml_node& parameter)
{
    // The comparison is made in lower case, so "GET" and "Get" both count. Every other type,
    // including a missing attribute, makes the parameter a POST one.
    return PluginAttributes::Text(parameter, "type").toLower() == QLatin1StringView("get");
}

} // namespace

clsPlugin::clsPlugin() = default;

clsPlugin::~clsPlugin()
{
    m_pFetchAhead.reset();
    DestroyQuestionDialog();
    // An identifier of 0 was never drawn, because the plugin was never loaded or its load failed,
    // so nothing goes back to the set.
    if (iPluginID != 0)
        heldPluginIDs().remove(iPluginID);
}

bool clsPlugin::LoadPluginFromFile(const QString& sFilename, FileAccess access)
{
    m_sFilename = sFilename;
    m_access = access;
    m_bValid = false;
    // LoadXMLFromFile reports through this pointer the form the file actually had. m_bPlainFile is
    // set even when the load then fails.
    modXMLUtilities::FileForm form = modXMLUtilities::FileForm::Armoured;
    const bool bLoaded = LoadXMLFromFile(m_document, sFilename, &form);
    m_bPlainFile = form == modXMLUtilities::FileForm::Plain;
    // On failure m_bValid stays false, and the title, logo and identifier keep whatever they held
    // before.
    if (!bLoaded || !PluginDocument::IsValidPlugin(m_document))
        return false;

    m_bValid = true;
    m_sLogoURL = GetXMLValue(m_document, Paths::sLogoPath, QStringLiteral("src"));
    m_sLogoFilename =
        modUtilities::CleanFileName(GetXMLValue(m_document, Paths::sLogoPath, QStringLiteral("filename")));
    ComposeTitle();
    // A reload gives back the old identifier before drawing a new one, so a plugin never holds
    // two.
    if (iPluginID != 0)
        heldPluginIDs().remove(iPluginID);
    iPluginID = drawPluginID();
    // Without a sticky node, bSticky keeps its current value, which is false on a fresh object.
    if (CountXMLNodes(m_document, Paths::sStickyPath) > 0)
        bSticky = GetXMLBoolean(m_document, Paths::sStickyPath);

    // Any ask flag on the user name, the password, the URL or any parameter means a question will
    // be asked.
    m_bHasQuestions = GetXMLBoolean(m_document, Paths::sUsernamePath, QStringLiteral("ask")) ||
                      GetXMLBoolean(m_document, Paths::sPasswordPath, QStringLiteral("ask")) ||
                      GetXMLBoolean(m_document, Paths::sURLPath, QStringLiteral("ask"));
    for (const pugi::xml_node& parameter : SelectXMLNodes(m_document, Paths::sParameterPath))
        m_bHasQuestions = m_bHasQuestions || PluginAttributes::Flag(parameter, "ask");
    // A contains or change rule with an ask attribute counts, whatever its value.
    for (const pugi::xml_node& data : SelectXMLNodes(m_document, Paths::sDataPath)) {
        for (const pugi::xml_node& rule : data.children()) {
            const QLatin1StringView sName(rule.name());
            if ((sName == QLatin1StringView("alertContains") || sName == QLatin1StringView("alertChange")) &&
                rule.attribute("ask"))
                m_bHasQuestions = true;
        }
    }
    return true;
}

void clsPlugin::ComposeTitle()
{
    // With a vendor "Shop", a description "Prices" and a copy name "Second", the title becomes
    // "Shop - Prices (Second)". Without a copy name it is "Shop - Prices".
    m_sTitle = GetXMLValue(m_document, Paths::sVendorPath) + QLatin1StringView(" - ") +
               GetXMLValue(m_document, Paths::sDescriptionPath);
    const QString sCopyName = GetCopyName();
    if (!sCopyName.isEmpty())
        m_sTitle += QLatin1StringView(" (") + sCopyName + QLatin1Char(')');
}

void clsPlugin::Reset()
{
    // Clearing both flags makes the next run, or the next call to GetOrLaunchGoURL, ask the
    // questions again.
    m_bQuestionsHandled = false;
    m_bHasRun = false;
}

void clsPlugin::SetNextUpdate()
{
    // The interval is read from the document each time, so a changed interval takes effect at the
    // next scheduling.
    m_dtNextUpdate =
        PluginHost::Now().addSecs(PluginValues::IntervalSeconds(GetXMLNumber(m_document, Paths::sIntervalPath)));
}

QString clsPlugin::GetURL() const
{
    return GetXMLValue(m_document, Paths::sURLPath, QStringLiteral("address"));
}

QString clsPlugin::GetCopyName() const
{
    return GetXMLValue(m_document, Paths::sCopyNamePath);
}

bool clsPlugin::IsDue(bool bForcedUpdate) const
{
    // These checks block even a forced run: an invalid plugin, a closing program, an open dialog
    // or a run already underway.
    if (!m_bValid || bExiting || bInputFormActive || m_bUpdating)
        return false;
    // An invalid time means SetNextUpdate was never called, so the plugin is due at once.
    return bForcedUpdate || !m_dtNextUpdate.isValid() ||
           PluginValues::WallClock(m_dtNextUpdate) <= PluginValues::WallClock(PluginHost::Now());
}

bool clsPlugin::IsExpired() const
{
    return GetExpiryDate().isValid();
}

QDateTime clsPlugin::GetExpiryDate() const
{
    // A plugin without a finalUpdate node never expires.
    if (!m_bValid || CountXMLNodes(m_document, Paths::sFinalUpdatePath) == 0)
        return {};
    const double dFinal = GetXMLNumber(m_document, Paths::sFinalUpdatePath);
    const QDateTime dtFinal = modUtilities::UnixTimeToDate(PluginValues::UnixTimeSeconds(dFinal));
    // The date counts as expired only when the WallClock value of now exceeds that of the final
    // date by at least 1.
    if (PluginValues::WallClock(PluginHost::Now()) - PluginValues::WallClock(dtFinal) >= 1)
        return dtFinal;
    return {};
}

int clsPlugin::GetLowestVersionNumber() const
{
    if (!m_bValid)
        return 0;
    // Zero stands for "none found yet", so a version number of 0 in the document gets replaced by
    // the next one. Versions 5, 3, 7 give 3; versions 0, 4 give 4.
    int iLowest = 0;
    const int iVersions = CountXMLNodes(m_document, Paths::sVersionPath);
    for (int i = 0; i < iVersions; ++i) {
        const int iVersion = PluginValues::RoundToInt(GetXMLNumber(m_document, Paths::sVersionPath, {}, i));
        if (iLowest == 0 || iLowest > iVersion)
            iLowest = iVersion;
    }
    return iLowest;
}

bool clsPlugin::IsVersionCompatible() const
{
    if (!m_bValid)
        return false;
    // A plugin that names no version runs with any program version.
    if (CountXMLNodes(m_document, Paths::sVersionPath) == 0)
        return true;
    return iProgramMajorVersion >= GetLowestVersionNumber();
}

QString clsPlugin::ImagesFolder() const
{
    return modShowImage::ImagesFolder();
}

QString clsPlugin::KeptLogoPath() const
{
    if (m_sLogoFilename.isEmpty())
        return {};
    const QString sPath = ImagesFolder() + m_sLogoFilename;
    // A logo counts as kept only when its file exists in the images folder right now.
    return QFileInfo::exists(sPath) ? sPath : QString();
}

clsPlugin::LogoSource clsPlugin::ChooseLogo() const
{
    const QString sKept = KeptLogoPath();
    // The kept file wins, and the empty save name keeps it from being saved over itself.
    if (!sKept.isEmpty())
        return {sKept, {}};
    return {m_sLogoURL, m_sLogoFilename};
}

QString clsPlugin::SetLogoOf(PopupContent& popup, bool bReturnCRC32) const
{
    const LogoSource logo = ChooseLogo();
    return popup.SetLogo(logo.sLoadFrom, logo.sSaveAs, bReturnCRC32);
}

bool clsPlugin::ArmourPlainFile()
{
    if (!m_bValid || !m_bPlainFile || m_access == FileAccess::ReadOnly)
        return false;
    // A successful rewrite clears the flag, so a second call writes nothing.
    m_bPlainFile = !modXMLUtilities::ArmourPlainFile(m_document, m_sFilename);
    return !m_bPlainFile;
}

bool clsPlugin::SaveFile(const pugi::xml_node& document, QString* psError) const
{
    // A read-only plugin refuses every save, logs why, and hands the same reason back through
    // psError.
    if (m_access == FileAccess::ReadOnly) {
        const QString sReason = QStringLiteral("not written, files are kept as they are");
        modDebug::WriteDebugLog(QLatin1StringView("SaveXML: ") + m_sFilename + QLatin1StringView(": ") + sReason);
        if (psError)
            *psError = sReason;
        return false;
    }
    const bool bSaved = SaveXML(document, m_sFilename, psError);
    // After any successful save, ArmourPlainFile writes nothing more. A failed save leaves the
    // flag as it was.
    m_bPlainFile = m_bPlainFile && !bSaved;
    return bSaved;
}

bool clsPlugin::LoadFileAfresh(pugi::xml_document& fresh) const
{
    return LoadXMLFromFile(fresh, m_sFilename) && PluginDocument::IsValidPlugin(fresh);
}

bool clsPlugin::ChangeFile(const std::function<void(pugi::xml_document&)>& change) const
{
    pugi::xml_document fresh;
    // The change is never applied when the fresh load fails, so a file that no longer loads as a
    // plugin is not written over.
    if (!LoadFileAfresh(fresh))
        return false;
    change(fresh);
    return SaveFile(fresh);
}

IQuestionDialog* clsPlugin::PrepareQuestions(bool bEdit)
{
    // Clearing first means a return for do-not-ask-again leaves WriteAnswers with no questions to
    // write.
    m_questions.clear();
    // Edit passes true here, so it asks even when the user chose not to be asked again.
    if (GetXMLBoolean(m_document, Paths::sDoNotAskAgainPath) && !bEdit)
        return nullptr;

    m_questions = PluginQuestions::FromDocument(m_document);
    if (m_questions.isEmpty())
        return nullptr;

    // Any earlier dialog of this plugin is destroyed before a new one is made.
    DestroyQuestionDialog();
    IQuestionDialog* pDialog = PluginHost::FormFactory().CreateQuestionDialog();
    // Held and marked open from here on: should the plugin go while the dialog waits for its logo,
    // the dialog goes with it, and no run starts meanwhile.
    m_pQuestionDialog = pDialog;
    bInputFormActive = true;
    pDialog->SetTitle(m_sTitle);
    pDialog->SetURL(modHttp::RemoveUserInfo(GetURL()));
    pDialog->SetDoNotAskAgain(GetXMLBoolean(m_document, Paths::sDoNotAskAgainPath));
    // The weak pointer is taken before SetLogo, because SetLogo can wait for a download while the
    // plugin is deleted.
    const std::weak_ptr<int> alive = m_lifetime;
    const LogoSource logo = ChooseLogo();
    pDialog->SetLogo(logo.sLoadFrom, logo.sSaveAs);
    // Once the plugin is gone, no member is touched, not even to clear the dialog.
    if (alive.expired())
        return nullptr;
    if (m_pQuestionDialog != pDialog) // another dialog took its place meanwhile
        return nullptr;
    // On exit, the dialog is destroyed and the open flag is cleared, so nothing stays blocked.
    if (bExiting || ProgramState::IsExiting()) {
        DestroyQuestionDialog();
        bInputFormActive = false;
        return nullptr;
    }
    // Questions are added in list order; WriteAnswers reads answer n+1 for question n, so the two
    // orders must match.
    for (const clsPluginQuestion& question : std::as_const(m_questions))
        pDialog->AddQuestion(question.Question, question.Answer, question.IsPassword);
    pDialog->SetOwner(this);
    return pDialog;
}

void clsPlugin::DestroyQuestionDialog()
{
    if (!m_pQuestionDialog)
        return;
    // The member is cleared before Destroy, so any call into this plugin made during Destroy finds
    // no dialog.
    IQuestionDialog* pDialog = m_pQuestionDialog;
    m_pQuestionDialog = nullptr;
    pDialog->Destroy();
}

// Writes the dialog's answers into a document: the in-memory one (ApplyAnswers), or a fresh copy of
// the file (SaveInput). An answer whose attribute is missing creates it.
void clsPlugin::WriteAnswers(pugi::xml_document& document) const
{
    if (!m_pQuestionDialog)
        return;
    // A cancelled dialog writes empty text into every place a question points to.
    const bool bCancelled = m_pQuestionDialog->GetCancelled();
    // The nodes come from the target document, so the sequence numbers index that document and not
    // the in-memory one.
    const std::vector<pugi::xml_node> dataItems = SelectXMLNodes(document, Paths::sDataPath);
    const std::vector<pugi::xml_node> parameters = SelectXMLNodes(document, Paths::sParameterPath);
    for (int n = 0; n < m_questions.size(); ++n) {
        const clsPluginQuestion& question = m_questions[n];
        const QString sAnswer = bCancelled ? QString() : m_pQuestionDialog->GetAnswer(n + 1);
        switch (question.QuestionType) {
        case clsPluginQuestion::UserName:
            if (pugi::xml_node node = SelectXMLNode(document, Paths::sUsernamePath))
                SetNodeText(node, sAnswer);
            break;
        case clsPluginQuestion::Password:
            if (pugi::xml_node node = SelectXMLNode(document, Paths::sPasswordPath))
                SetNodeText(node, sAnswer);
            break;
        case clsPluginQuestion::URL:
            if (pugi::xml_node node = SelectXMLNode(document, Paths::sURLPath))
                SetNodeAttribute(node, QStringLiteral("address"), sAnswer);
            break;
        case clsPluginQuestion::GetParameter:
        case clsPluginQuestion::PostParameter: {
            // An out-of-range sequence is ignored. A negative one also fails this test, because
            // the cast turns it into a huge value.
            if (static_cast<size_t>(question.URLParameterSequence) < parameters.size())
                SetNodeText(parameters[static_cast<size_t>(question.URLParameterSequence)], sAnswer);
            break;
        }
        case clsPluginQuestion::ContainsWord:
        case clsPluginQuestion::ChangeMinimum: {
            if (static_cast<size_t>(question.DataItemSequence) >= dataItems.size())
                break;
            const bool bContains = question.QuestionType == clsPluginQuestion::ContainsWord;
            // The count covers only rules of the same kind. In an item holding alertContains,
            // alertChange, alertContains, contains rule 1 is the third child.
            int iRule = 0;
            for (pugi::xml_node rule : dataItems[static_cast<size_t>(question.DataItemSequence)].children(
                     bContains ? "alertContains" : "alertChange")) {
                if (iRule++ != question.AlertItemSequence)
                    continue;
                if (bContains)
                    SetNodeText(rule, sAnswer);
                else
                    SetNodeAttribute(rule, QStringLiteral("min"), PluginValues::DecimalText(LeadingNumber(sAnswer)));
                break;
            }
            break;
        }
        default:
            break;
        }
    }
}

void clsPlugin::ApplyAnswers()
{
    // The answers are read before the dialog is destroyed, and the request is composed only after
    // they are in the document.
    WriteAnswers(m_document);
    DestroyQuestionDialog();
    Request request = ComposeRequest();
    m_sPostBody = std::move(request.sPostBody);
    m_credentials = std::move(request.credentials);
    m_sRequestURL = std::move(request.sRequestURL);
    m_sShownRequestURL = std::move(request.sShownRequestURL);
    m_sGoURL = std::move(request.sGoURL);
}

clsPlugin::Request clsPlugin::ComposeRequest() const
{
    // The shown query leaves out the parameters the document marks as passwords.
    QStringList getPairs, shownGetPairs, postPairs;
    // Each parameter becomes a form-encoded name=value pair; a parameter whose type is not get
    // goes into the POST body.
    for (const pugi::xml_node& parameter : SelectXMLNodes(m_document, Paths::sParameterPath)) {
        const QString sPair = modHttp::FormEncode(PluginAttributes::Text(parameter, "name")) + QLatin1Char('=') +
                              modHttp::FormEncode(NodeText(parameter));
        if (!isGetParameter(parameter)) {
            postPairs.append(sPair);
            continue;
        }
        getPairs.append(sPair);
        if (!PluginAttributes::Flag(parameter, "password"))
            shownGetPairs.append(sPair);
    }
    const QString sQuery = getPairs.join(QLatin1Char('&'));
    Request request;
    request.sPostBody = postPairs.join(QLatin1Char('&'));

    // The user name and password travel with the request, never inside a URL that is kept or shown.
    request.credentials = {GetXMLValue(m_document, Paths::sUsernamePath),
                           GetXMLValue(m_document, Paths::sPasswordPath)};
    request.sRequestURL = BuildRequestURL(GetURL(), sQuery);
    // The shown URL is trimmed and stripped of user info; the request URL keeps the address as
    // written.
    request.sShownRequestURL =
        BuildRequestURL(modHttp::RemoveUserInfo(GetURL().trimmed()), shownGetPairs.join(QLatin1Char('&')));
    const QString sClickURL = GetXMLValue(m_document, Paths::sClickURLPath, QStringLiteral("address"));
    // The click URL gets the full query, password parameters included, with user info removed.
    // Without a click URL, the request URL is used unchanged.
    request.sGoURL =
        sClickURL.isEmpty() ? request.sRequestURL : modHttp::RemoveUserInfo(BuildRequestURL(sClickURL, sQuery));
    return request;
}

QString clsPlugin::BuildRequestURL(const QString& sBase, const QString& sQuery) const
{
    // While exiting, all three URLs composed from this come out empty.
    if (bExiting)
        return {};
    QString sURL = sBase;
    const QString sTrimmedQuery = sQuery.trimmed();
    if (!sTrimmedQuery.isEmpty())
        sURL += (sURL.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + sTrimmedQuery;
    return sURL;
}

QString clsPlugin::GetOrLaunchGoURL(bool bLaunchInBrowserWhenAvailable)
{
    // While a dialog is open, this returns empty and launches nothing.
    if (bInputFormActive)
        return {};
    // On the first call before any handling, questions may be asked. With a dialog shown, the
    // result is empty and the launch waits for OnInputFormOk through m_bLaunchWhenAvailable.
    if (m_sGoURL.isEmpty() && !m_bQuestionsHandled) {
        QString sResult;
        const std::weak_ptr<int> alive = m_lifetime;
        IQuestionDialog* pDialog = PrepareQuestions(false);
        if (alive.expired() || bExiting || ProgramState::IsExiting())
            return {};
        if (pDialog) {
            m_bLaunchWhenAvailable = bLaunchInBrowserWhenAvailable;
            pDialog->Initialize(false, false);
            pDialog->Show();
            pDialog->ZOrder();
        } else {
            ApplyAnswers();
            if (bLaunchInBrowserWhenAvailable)
                modHttp::OpenInBrowser(m_sGoURL);
            sResult = m_sGoURL;
        }
        m_bQuestionsHandled = true;
        return sResult;
    }
    // Later calls build the go URL from the current answers without asking.
    if (m_sGoURL.isEmpty())
        ApplyAnswers();
    if (bLaunchInBrowserWhenAvailable)
        modHttp::OpenInBrowser(m_sGoURL);
    return m_sGoURL;
}

// Cancelling leaves the document, the URLs and the pending flags as they are.
void clsPlugin::OnInputFormCancel() {}

void clsPlugin::OnInputFormOk()
{
    ApplyAnswers();
    // Both flags are cleared before acting. A launch takes precedence, and in that case the
    // pending forced run is dropped.
    const bool bLaunch = std::exchange(m_bLaunchWhenAvailable, false);
    const bool bRunAgain = std::exchange(m_bForcedRunPending, false);
    if (bLaunch) {
        modHttp::OpenInBrowser(m_sGoURL);
    } else if (bRunAgain) {
        // The run may end with this plugin deleted: nothing of it is touched after the call.
        if (IMainWindowHost* pMainWindow = PluginHost::MainWindow())
            pMainWindow->Update(true, iPluginID);
    }
}

void clsPlugin::Edit()
{
    const std::weak_ptr<int> alive = m_lifetime;
    IQuestionDialog* pDialog = PrepareQuestions(true);
    // The mark below is set only while the plugin and the program are both still there.
    if (alive.expired() || bExiting || ProgramState::IsExiting())
        return;
    if (pDialog) {
        pDialog->Initialize(true, false);
        pDialog->Show();
        pDialog->ZOrder();
    }
    m_bQuestionsHandled = true;
}

void clsPlugin::SaveInput()
{
    // Saving happens only while this plugin's dialog is open.
    if (!m_pQuestionDialog || !bInputFormActive)
        return;
    modDebug::WriteDebugLog(QStringLiteral("Saving input"));
    // Only the answers go into the file: it is loaded afresh, so nothing of the runs reaches it.
    ChangeFile([this](pugi::xml_document& fresh) { WriteAnswers(fresh); });
}

void clsPlugin::SaveDoNotAskAgain(bool bDoNotAskAgain)
{
    if (!m_pQuestionDialog || !bInputFormActive)
        return;
    // These are capitalised, while SetSticky writes lowercase "true" and "false".
    const QString sValue = bDoNotAskAgain ? QStringLiteral("True") : QStringLiteral("False");
    ChangeFile([&sValue](pugi::xml_document& fresh) {
        SetNodeText(GetOrCreateChild(pluginNode(fresh), QStringLiteral("doNotAskAgain")), sValue);
    });
    // The in-memory document changes even when the file write fails or is refused, so the choice
    // holds for this session.
    SetNodeText(GetOrCreateChild(pluginNode(m_document), QStringLiteral("doNotAskAgain")), sValue);
}

bool clsPlugin::RenameCopy(const QString& sNewCopyName)
{
    // The file changes first; memory and the title change only when that write succeeds.
    const bool bStored = ChangeFile([&sNewCopyName](pugi::xml_document& fresh) {
        SetNodeText(GetOrCreateChild(pluginNode(fresh), QStringLiteral("copyName")), sNewCopyName);
    });
    if (!bStored)
        return false;
    SetNodeText(GetOrCreateChild(pluginNode(m_document), QStringLiteral("copyName")), sNewCopyName);
    // The title is rebuilt so it shows the new copy name before the main window refreshes its
    // titles.
    ComposeTitle();
    if (IMainWindowHost* pMainWindow = PluginHost::MainWindow())
        pMainWindow->UpdateActiveBranchTitles();
    return true;
}

void clsPlugin::SetSticky(bool bS)
{
    // Only memory changes, even without a plugin node; nothing reaches the file until SavePlugin.
    bSticky = bS;
    if (pugi::xml_node plugin = pluginNode(m_document))
        SetNodeText(GetOrCreateChild(plugin, QStringLiteral("sticky")),
                    bS ? QStringLiteral("true") : QStringLiteral("false"));
}

bool clsPlugin::SavePlugin()
{
    // The whole in-memory document is written, including what runs changed, unlike the single
    // change that ChangeFile writes.
    return SaveFile(m_document);
}
