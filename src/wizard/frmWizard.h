#pragma once

// The plugin wizard: six steps (introduction, title, logo, URL, alerts, finish) that compose a new
// plugin without any XML. It is a view of a plugin draft (PluginDraft), which holds the definition
// and, on Finish, writes the plugin under a free name through the plugin store, which takes it into
// the library; the wizard then offers to activate it. There is one wizard at a time (ShowWizard); it is modeless and
// deletes itself when closed, dropping everything it held. Cancel, Escape and the close box first ask the author
// whether to discard what was entered, and Finish asks before it saves a plugin that can never show anything
// (WizardDraftChecks); both questions go through modUtilities::Confirm.

#include "PluginDraft.h"
#include "PluginStore.h"
#include "WizardInterfaces.h"
#include "WizardWindowControls.h"
#include "clsWizardAlert.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class frmWizardAdvancedLogo;

class frmWizard final : public QDialog, public IWizardAlertOwner, private WizardWindowControls
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmWizard)

public:
    using WizardWindowControls::kDescriptionMaxLength;
    using WizardWindowControls::kStepCount;
    using WizardWindowControls::kVendorMaxLength;

    // What opens the alert window for a new alert (oEditAlert null) or for an alert of the list, which
    // it changes in place. The program sets it at start; until then New and Edit only say so.
    using AlertWindowOpenerFunction = std::function<void(IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert>)>;
    static AlertWindowOpenerFunction& AlertWindowOpener();

    // Brings the open wizard to the front, or opens a new, empty one. The wizard saves into the
    // store; it closes when the store goes away.
    static frmWizard* ShowWizard(IPluginStore& store, QWidget* pParent = nullptr);
    // The wizard now open, or null.
    static frmWizard* OpenWizard();

    // A list row's text: the alert's description, else "No desc.: " and its preview value.
    static QString AlertRowText(const clsWizardAlert& alert);

    frmWizard(IPluginStore& store, QWidget* pParent = nullptr);
    ~frmWizard() override;

    // The plugin the wizard shows; row i of cboAlerts stands for Draft().Alerts[i].
    PluginDraft& Draft() { return *m_draft; }

    // IWizardAlertOwner
    QWidget* OwnerWindow() override { return this; }
    IWizardPreviewSource& PreviewSource() override { return *m_draft; }
    IPageFetcher& PageFetcher() override { return *m_draft; }
    // Appends the alert and its row, and selects it; a null alert is ignored.
    void AddAlert(std::shared_ptr<clsWizardAlert> oAlert) override;
    // Writes every row's text again from its alert.
    void DoneEditAlert() override;

    int CurrentStep() const { return m_iStep; }
    // Back and Next, as their buttons do: Next on the last step saves the plugin.
    void Back();
    void Next();
    // Preview: shows the plugin's popup as it stands, after asking its questions. The button is
    // disabled until that preview has ended.
    void Preview();
    // Finish: checks the draft, asks whether to save a plugin that can never show anything, saves it
    // into the store, offers to activate it and publishes it when asked, and closes the wizard. Gives the path written,
    // or empty when the save stopped before writing (the wizard then stays open; a plugin not saved anyway is shown
    // where it lacks).
    QString SavePlugin();

    // Cancel, Escape and the close box: when the wizard holds anything entered, the author is asked
    // first whether to discard it; the wizard stays open on "No". The wizard closing itself (after a
    // save, with the library gone, for a fresh wizard, at the program's exit) asks nothing.
    void reject() override;
    // Cancel, Escape, the close box and a save all end here: the auxiliary windows close too.
    void done(int iResult) override;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void connectControls();

    void showStep(int iStep);
    void closeAuxiliaryWindows();
    void updateTitlePreview();
    void updateAlertDetails();
    void openAlertWindow(std::shared_ptr<clsWizardAlert> oAlert);
    void editAlert();
    void deleteAlert();
    void duplicateAlert();
    // Whether the interval reads; else the author is told what is wrong with it.
    bool checkedInterval();
    // Tells the author what the draft lacks and shows the step to mend it in; false when it lacks
    // nothing.
    bool toldLack(PluginDraft::Lack lack);
    // Binds the fields' boxes to the draft.
    void bindFields();
    // The links: the request options (step 4), the logo options (step 3), and loading an existing
    // plugin (step 1, once per wizard: a file that is no plugin closes this wizard for a fresh one).
    void OpenURLOptions();
    void OpenLogoOptions();
    void LoadExistingPlugin();
    // Every field and alert from the draft just loaded; the link then names the file.
    void FillFrom(const QString& sPath);
    // A message the author must read; false when the wizard or the program went away meanwhile.
    bool tell(const QString& sMessage);
    // Closes the wizard without asking whether to discard what it holds.
    void closeWithoutAsking();

    PluginDraft* m_draft = nullptr;
    QPointer<frmWizardAdvancedLogo> m_logoOptionsWindow;
    int m_iStep = 1;
    bool m_bCloseWithoutAsking = false;
};
