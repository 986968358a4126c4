#pragma once

// The window that defines one data item of a plugin by example: it downloads the watched page, shows
// its HTML as plain text, and walks the author through five steps: select the value, select the text
// just before it, select the text just after it, describe the item and choose when it alerts, and
// (when asked for) the advanced options. The markers and their appearance numbers come from the
// selections (WizardSelection). The finished record goes to the wizard (AddAlert), or, when an alert
// of the wizard's list was edited in place, the wizard is told (DoneEditAlert).
//
// Above the page box the window says what became of the download: that it is on its way, or why no
// page or not the page asked for came (PageDownloadReport), with a button to download again. A double
// click in a page box selects the whole run of text between blanks and tags (WizardSelection::RunAt).
//
// The window is modeless and exists once; it deletes itself when closed. Every place that waits for
// the page checks afterwards that the window is still there.

#include "WizardSelection.h"

#include "AlertWindowControls.h"
#include "WizardInterfaces.h"
#include "modHttp.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class IWizardAlertOwner;
class clsWizardAlert;

class frmWizardAdvancedAlerts final : public QWidget, public IPageDownloadTarget, private AlertWindowControls
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmWizardAdvancedAlerts)

public:
    static inline const QString sAddCaption = QStringLiteral("Add Alert");
    static inline const QString sEditCaption = QStringLiteral("Edit Alert");
    // Shown in the page box while the page downloads (three leading blanks, then CR LF).
    static inline const QString sPleaseWait = QStringLiteral("   Please wait while your web page is downloaded...\r\n");

    // Opens the window for a new alert (oEditAlert empty) or on an alert of the wizard's list, which
    // is then changed in place. Any window already open is closed first. The window stands 315 twips
    // right of and below the wizard window's top-left corner and shows step 1.
    static frmWizardAdvancedAlerts* Display(IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert> oEditAlert);
    // The open window, or nullptr.
    static frmWizardAdvancedAlerts* Instance();

    ~frmWizardAdvancedAlerts() override;

    // IPageDownloadTarget. The preview driver asks the plugin's questions, then hands over the
    // request. DownloadDocument_2 fetches the page (a POST of sPOST when it is not empty, else a
    // GET) with the credentials, puts the text that came (none when the fetch fails) into the page
    // box, says what happened when it was not the page asked for, and enables Cancel, Find and Next
    // again.
    QObject* LifetimeObject() override { return this; }
    void DownloadDocument_2(const QString& sURL, const QString& sPOST,
                            const modHttp::Credentials& credentials) override;
    // The download was given up: the page box is emptied, that is said, and Cancel, Find and Next
    // are enabled again.
    void DownloadDocument_Cancel() override;

    // The current step, 1 to 5.
    int CurrentStep() const { return m_iStep; }
    bool IsEditing() const { return m_bEditing; }
    // The record being defined.
    std::shared_ptr<clsWizardAlert> Alert() const { return m_alert; }

    // The design size, measured when the window was made, and the current maximum (0: none).
    int lMinWidth = 0;
    int lMinHeight = 0;
    int lMaxWidth = 0;
    int lMaxHeight = 0;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    frmWizardAdvancedAlerts(IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert> alert, bool bEditing);

    void ConnectControls();

    void ShowStep(int n);
    void UpdateNextCaption();
    void ApplySizeLimits();
    // Empties the page box, shows that the page is on its way and starts the download.
    void BeginDownload();
    void StartDownload();
    // Shows what became of the download above the page box; an empty text hides it.
    void ShowDownloadStatus(const QString& sMessage, bool bDownloading);
    // After a double click at that point of page box iIndex: selects the run of text there; false
    // when there is none, so the box does as it always does.
    bool SelectRunAt(int iIndex, QPoint point);
    void SetPageText(int iIndex, const QString& sText);
    WizardSelection::Selection BoxSelection(int iIndex) const;
    void Select(int iIndex, WizardSelection::Selection selection);
    void PutBackStep(int n);
    void PutBackValueSelection();
    void FillWordList();

    void Next();
    // Whether the block selected on step 2 or 3 can be found again by its appearance number.
    bool SelectedMarkerIsFindable() const;
    void Back();
    void Finish();
    void OpenFind();
    void OnAlertContainsToggled(bool bChecked);
    void OnAskUserToggled(bool bChecked);
    void AddWord();
    void RemoveWord();

    IWizardAlertOwner* m_pOwner = nullptr;
    QPointer<QWidget> m_pOwnerWindow;
    bool m_bOwnerWindowGiven = false;
    std::shared_ptr<clsWizardAlert> m_alert;
    bool m_bEditing = false;
    int m_iStep = 0;
    std::array<QString, 5> m_instructions;
    std::array<QString, 3> m_pageTexts; // what each page box holds, line breaks as LF
};
