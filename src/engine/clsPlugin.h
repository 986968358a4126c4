#pragma once

// The live form of one plugin: its loaded document, identity and title, schedule, expiry and
// version checks, questions and answers, the URLs built from them, and one run (Update, in
// clsPluginRun.cpp).

#include "PageFetchAhead.h"
#include "QuestionDialog.h"
#include "clsPluginQuestion.h"
#include "modHttp.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <optional>

class PageSearch;
class PopupContent;

// What a run gives back: a filled popup, an unshown question dialog (still owned by the plugin
// until it destroys it), or nothing.
struct UpdateResult
{
    std::unique_ptr<PopupContent> popup;
    IQuestionDialog* pQuestionDialog = nullptr;
    bool bLogoChanged = false; // the popup came (also) because the plugin's picture changed

    bool IsEmpty() const { return !popup && !pQuestionDialog; }
};

class clsPlugin final : public IQuestionDialogOwner
{
public:
    clsPlugin();
    ~clsPlugin() override;
    clsPlugin(const clsPlugin&) = delete;
    clsPlugin& operator=(const clsPlugin&) = delete;

    qint16 iPluginID = 0;          // unique among the loaded plugins, 1 to 32767
    bool bSticky = false;          // the plugin's alerts come as sticky popups
    bool bInputFormActive = false; // a question dialog of this plugin is open
    bool bExiting = false;         // the program is closing: no more runs

    // Whether the plugin may write its file. Loading itself never writes.
    enum class FileAccess {
        ReadWrite, // the plugin stores its answers, its flags and what its runs saw in the file
        ReadOnly,  // the file is only looked at (one brought in from outside, kestro-check --no-save):
                   // nothing is ever written to it, and a save asked for fails
    };
    bool LoadPluginFromFile(const QString& sFilename, FileAccess access = FileAccess::ReadWrite);
    // The step for the caller that owns the file, right after loading it (the library's load of its
    // folders): a plugin loaded from plain XML has its file rewritten armoured. Nothing is written
    // for an armoured file, a plugin loaded read only, or one that has written its file since. True
    // when the file was rewritten.
    bool ArmourPlainFile();

    void Reset() override;
    void SetNextUpdate() override;
    QString GetURL() const;
    QString GetOrLaunchGoURL(bool bLaunchInBrowserWhenAvailable);
    void OnInputFormCancel() override;
    void OnInputFormOk() override;
    void SaveInput() override;
    void SaveDoNotAskAgain(bool bDoNotAskAgain) override;
    void SetInputFormActive(bool bActive) override { bInputFormActive = bActive; }
    void Edit();
    bool HasQuestions() const { return m_bHasQuestions; }
    UpdateResult Update(bool bForcedUpdate, bool bStickyPopup);
    // Gives the copy a new name, in the file first: a name the file cannot take (a failed write, a
    // file that is no longer a plugin) changes nothing, and false is given.
    bool RenameCopy(const QString& sNewCopyName);
    QString GetCopyName() const;
    void SetSticky(bool bS);
    bool SavePlugin();
    QString GetTitle() const { return m_sTitle; }
    QString GetFilename() const { return m_sFilename; }
    bool IsCurrentlyUpdating() const { return m_bUpdating; }
    bool IsExpired() const;
    QDateTime GetExpiryDate() const; // invalid when not expired
    bool IsVersionCompatible() const;
    int GetLowestVersionNumber() const;

    // For the update cycle, kestro-check and tests.
    bool IsValid() const { return m_bValid; }
    QDateTime GetNextUpdate() const { return m_dtNextUpdate; }
    const pugi::xml_document& Document() const { return m_document; }
    const QList<clsPluginQuestion>& Questions() const { return m_questions; }
    QString GetRequestURL() const { return m_sRequestURL; }
    // The request URL as a log line may show it: without user info and without the parameters
    // that the document marks as passwords.
    QString GetShownRequestURL() const { return m_sShownRequestURL; }
    QString GetPostBody() const { return m_sPostBody; }
    // The plugin's question dialog while it has one (from a run, Edit or GetOrLaunchGoURL).
    IQuestionDialog* QuestionDialog() const { return m_pQuestionDialog; }

    // Fetching ahead: the update cycle and kestro-check start the fetches of every plugin they will
    // run at once, then run the plugins one after another; each run takes the page fetched for it.
    //
    // StartPageFetch starts fetching what a run made now would fetch (its page, and the logo when
    // the plugin watches it), when that run would fetch without asking questions first: the plugin
    // is due (or forced), its questions are handled or it has none to ask, and it has an address.
    // A fetch already held goes on; onFetched then takes the place of its listener. onFetched is
    // told from the event loop when the fetch ends, or soon after it is dropped unfinished; it must
    // not assume the plugin still exists. True when the plugin holds a fetch afterwards.
    //
    // The next run takes the fetch (waiting for it when it is still running) when it asks for the
    // same page; a run that asks for another page (the answers changed meanwhile) or that stops
    // for questions drops it and goes on as without.
    bool StartPageFetch(bool bForcedUpdate, std::function<void()> onFetched);
    // The address StartPageFetch fetches (or the fetch held fetches); empty when it would fetch
    // nothing ahead.
    QString PageFetchAddress(bool bForcedUpdate) const;
    // The memory the fetch held keeps of what came (0 while it runs, or without one).
    qint64 PageFetchBytes() const;
    bool HoldsPageFetch() const { return m_pFetchAhead != nullptr; }
    bool IsPageFetchRunning() const;
    void DropPageFetch();

    // The major version of the program that plugins are checked against.
    static constexpr int iProgramMajorVersion = KESTRO_VERSION_MAJOR;

private:
    bool IsDue(bool bForcedUpdate) const;
    // What StartPageFetch would fetch; none when a run made now would not fetch before questions.
    std::optional<PageFetchAhead::Request> FetchAheadRequest(bool bForcedUpdate) const;
    IQuestionDialog* PrepareQuestions(bool bEdit);
    void ApplyAnswers();
    // The request built from the document as it is: what ApplyAnswers sets.
    struct Request
    {
        QString sRequestURL;
        QString sShownRequestURL;
        QString sGoURL;
        QString sPostBody;
        modHttp::Credentials credentials;
    };
    Request ComposeRequest() const;
    QString BuildRequestURL(const QString& sBase, const QString& sQuery) const;
    void ComposeTitle();
    void DestroyQuestionDialog();
    void WriteAnswers(pugi::xml_document& document) const;
    QString ImagesFolder() const;
    QString KeptLogoPath() const; // the logo's file in the images folder, when it is kept there

    // The plugin file loaded afresh; false when it no longer loads as a plugin (it may have been
    // replaced or damaged meanwhile), which is never written over.
    bool LoadFileAfresh(pugi::xml_document& fresh) const;
    // Load afresh, change, save: nothing is saved when the fresh load fails.
    bool ChangeFile(const std::function<void(pugi::xml_document&)>& change) const;
    // Saves the document to the plugin's file (SaveXML); refused for a plugin loaded read only.
    bool SaveFile(const pugi::xml_node& document, QString* psError = nullptr) const;

    // Where the logo comes from: its kept file in the images folder, else its address, kept under
    // the plugin's file name for it when it has one.
    struct LogoSource
    {
        QString sLoadFrom;
        QString sSaveAs;
    };
    LogoSource ChooseLogo() const;
    // Loads the logo into the popup (waits for the download); the CRC-32 text when asked.
    QString SetLogoOf(PopupContent& popup, bool bReturnCRC32) const;

    // The run's steps (clsPluginRun.cpp). Each tells how the run goes on.
    enum class RunStep {
        Next,    // on to the next step
        Finish,  // straight to the finish with what the run has
        Abandon, // the program is ending: nothing of the run is shown, saved or scheduled
        Gone,    // the plugin was deleted while the step waited: nothing of it may be touched
    };
    struct Run;
    struct ItemRules;
    // After a wait: whether the plugin is still there and the program goes on. Static, and reads only
    // the run until it knows the plugin is alive: no call is made on a plugin that is gone.
    static RunStep AfterWait(const Run& run);
    RunStep AskQuestions(Run& run);
    RunStep FetchPage(Run& run);
    RunStep RunPicture(Run& run);
    RunStep RunDataItems(Run& run);
    RunStep RunDataItem(Run& run, PageSearch& search, pugi::xml_node dataNode, size_t j);
    void ApplyScheduleRules(Run& run, const pugi::xml_node& dataNode, const QString& sValue);
    // The alert rules in order; true when the item is reported (a change rule was met).
    bool ApplyAlertRules(Run& run, const pugi::xml_node& dataNode, const ItemRules& rules, const QString& sValue,
                         const QString& sPrevious, qint16 iPosition);
    void SaveRunChanges(Run& run);
    RunStep FillPopup(Run& run);
    UpdateResult EndRun(Run& run, RunStep step);

    pugi::xml_document m_document;
    QString m_sFilename;
    FileAccess m_access = FileAccess::ReadWrite;
    // The file held plain XML when it was loaded, and the plugin has not written it since.
    mutable bool m_bPlainFile = false;
    bool m_bValid = false;
    QString m_sTitle;
    QString m_sLogoURL;
    QString m_sLogoFilename;
    bool m_bHasQuestions = false;
    QList<clsPluginQuestion> m_questions;
    IQuestionDialog* m_pQuestionDialog = nullptr;
    bool m_bQuestionsHandled = false;
    bool m_bHasRun = false;
    bool m_bUpdating = false;
    bool m_bLaunchWhenAvailable = false;
    bool m_bForcedRunPending = false;
    QString m_sRequestURL;
    QString m_sShownRequestURL;
    QString m_sGoURL;
    QString m_sPostBody;
    modHttp::Credentials m_credentials;            // sent with the request, never shown
    QDateTime m_dtNextUpdate;                      // local wall-clock time; invalid = due at once
    std::unique_ptr<PageFetchAhead> m_pFetchAhead; // what the next run fetched ahead
    // Lets a run find out, after it yielded to the event loop, whether the object is still there.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
