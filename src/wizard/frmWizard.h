#pragma once

// The plugin wizard: six steps (introduction, title, logo, URL, alerts, finish) that compose a new
// plugin without any XML. It keeps the definition in memory and, on Finish, writes the armoured
// plugin file into the library's not-active folder under a free name, loads it into the library and
// offers to activate it. There is one wizard at a time (ShowWizard); it is modeless and deletes
// itself when closed, dropping everything it held. Cancel, Escape and the close box first ask the
// author whether to discard what was entered, and Finish asks before it saves a plugin that can never
// show anything (WizardDraftChecks); both questions go through modUtilities::Confirm.

#include "PluginStore.h"
#include "WizardDraftChecks.h"
#include "WizardInterfaces.h"
#include "clsWizardAlert.h"
#include "clsWizardLogoOptions.h"
#include "clsWizardURLOptions.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct LoadedPlugin;
struct PluginDefinition;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class frmWizardAdvancedLogo;

class frmWizard final : public QDialog, public IWizardAlertOwner, public IWizardPreviewSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmWizard)

public:
    static constexpr int kStepCount = 6;
    static constexpr int kVendorMaxLength = 25;
    static constexpr int kDescriptionMaxLength = 75;

    // The units of the checking interval, in the order of the unit list.
    enum class IntervalUnit { Minutes = 0, Hours = 1, Days = 2 };

    // What opens the alert window for a new alert (oEditAlert null) or for an alert of the list, which
    // it changes in place. The program sets it at start; until then New and Edit only say so.
    using AlertWindowOpenerFunction = std::function<void(IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert>)>;
    static AlertWindowOpenerFunction& AlertWindowOpener();

    // Publishing: the page that posts the plugin to the web site's publish page when the browser
    // loads it. Every text in it is HTML-escaped; the fields are vendor, description and plugin.
    static QString PublishAddress();
    static QString PublishPageText(const QString& sVendor, const QString& sDescription, const QString& sPlugin,
                                   const QString& sAddress);
    // Opens the written page (a local file) in the browser; false when none opened. Tests replace it.
    using PageOpenerFunction = std::function<bool(const QString& sPagePath)>;
    static PageOpenerFunction& PublishPageOpener();
    // How long the page stays for the browser to read it before it is removed; it goes at the
    // program's end in any case.
    static std::chrono::milliseconds& PublishPageLifetime();

    // Brings the open wizard to the front, or opens a new, empty one. The wizard saves into the
    // store; it closes when the store goes away.
    static frmWizard* ShowWizard(IPluginStore& store, QWidget* pParent = nullptr);
    // The wizard now open, or null.
    static frmWizard* OpenWizard();

    // The checking interval in whole seconds: the number the text begins with times the unit's
    // seconds, at least one unit (so 0 minutes, and a text without a number, are 60). Empty when
    // the interval is longer than a plugin may wait.
    static std::optional<qint64> IntervalSeconds(const QString& sInterval, IntervalUnit unit);
    // The monitored URL as the URL box leaves it: ":\\" becomes "://", and "http://" goes in front of
    // a text without "://". A box holding only blanks is left as it is.
    static QString CompleteURL(const QString& sURL);
    // A list row's text: the alert's description, else "No desc.: " and its preview value.
    static QString AlertRowText(const clsWizardAlert& alert);
    // The plugin title: vendor, " - ", description.
    static QString PluginTitle(const QString& sVendor, const QString& sDescription);

    frmWizard(IPluginStore& store, QWidget* pParent = nullptr);
    ~frmWizard() override;

    // The alert definitions, in list order; row i of cboAlerts stands for Alerts[i].
    QList<std::shared_ptr<clsWizardAlert>> Alerts;
    // Null until the request options or the logo options were first opened. Their windows share them.
    std::shared_ptr<clsWizardURLOptions> URLOptions;
    std::shared_ptr<clsWizardLogoOptions> LogoOptions;

    // IWizardAlertOwner
    QWidget* OwnerWindow() override { return this; }
    IWizardPreviewSource& PreviewSource() override { return *this; }
    // Appends the alert and its row, and selects it; a null alert is ignored.
    void AddAlert(std::shared_ptr<clsWizardAlert> oAlert) override;
    // Writes every row's text again from its alert.
    void DoneEditAlert() override;

    // IWizardPreviewSource: the fields as they stand.
    QObject* LifetimeObject() override { return this; }
    QString GetVendor() const override;
    QString GetDescription() const override;
    QString GetURLText() const override;
    QString GetLogoURL() const override;
    bool IsStickyChecked() const override;
    QList<std::shared_ptr<clsWizardAlert>> GetAlerts() const override { return Alerts; }
    std::shared_ptr<clsWizardURLOptions> GetURLOptions() const override { return URLOptions; }

    // The request parameters of the URL options; empty without them.
    QList<clsHTTPParameter> GetHTTPParameters() const;

    int CurrentStep() const { return m_iStep; }
    // Back and Next, as their buttons do: Next on the last step saves the plugin.
    void Back();
    void Next();
    // Preview: shows the plugin's popup as it stands, after asking its questions. The button is
    // disabled until that preview has ended.
    void Preview();
    // Finish: checks the definition, asks whether to save a plugin that can never show anything,
    // writes the plugin file, loads it into the library, opens the activate dialog and publishes when
    // asked, and closes the wizard. Gives the path written, or empty when the save stopped before
    // writing (the wizard then stays open; a plugin not saved anyway is shown where it lacks).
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
    void buildWindow();
    QWidget* buildIntroductionStep();
    QWidget* buildTitleStep();
    QWidget* buildLogoStep();
    QWidget* buildURLStep();
    QWidget* buildAlertsStep();
    QWidget* buildFinishedStep();

    void showStep(int iStep);
    void closeAuxiliaryWindows();
    void updateTitlePreview();
    void updateAlertDetails();
    void openAlertWindow(std::shared_ptr<clsWizardAlert> oAlert);
    void editAlert();
    void deleteAlert();
    void duplicateAlert();
    // The interval as written, or empty after telling the author what is wrong with it.
    std::optional<qint64> checkedInterval();
    // The links: the request options (step 4), the logo options (step 3), and loading an existing
    // plugin (step 1, once per wizard: a file that is no plugin closes this wizard for a fresh one).
    void OpenURLOptions();
    void OpenLogoOptions();
    void LoadExistingPlugin();
    // Every field, record and alert from the loaded plugin; the link then names the file.
    void FillFrom(const LoadedPlugin& loaded, const QString& sPath);
    // Posts the plugin to the web site through a page opened in the browser; false when that failed.
    bool publish(PluginDefinition definition);
    // A message the author must read; false when the wizard or the program went away meanwhile.
    bool tell(const QString& sMessage);
    // What the wizard holds, for the questions it asks before closing and saving.
    WizardDraftChecks::Draft draft() const;
    // Closes the wizard without asking whether to discard what it holds.
    void closeWithoutAsking();

    // The store, while its lifetime object lives.
    IPluginStore* store() const { return m_storeLifetime ? m_store : nullptr; }
    IPluginStore* m_store;
    QPointer<QObject> m_storeLifetime;
    QPointer<frmWizardAdvancedLogo> m_logoOptionsWindow;
    int m_iStep = 1;
    bool m_bLoaded = false; // a plugin was loaded into this wizard
    bool m_bCloseWithoutAsking = false;

    QList<QWidget*> m_steps;
    QLabel* m_lblStep = nullptr;
    QLabel* m_lblStepTitle = nullptr;
    QProgressBar* m_prgProgress = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdPreview = nullptr;
    QPushButton* m_cmdBack = nullptr;
    QPushButton* m_cmdNext = nullptr;
    QLineEdit* m_txtVendor = nullptr;
    QLineEdit* m_txtDescription = nullptr;
    QLabel* m_picLoadPlugin = nullptr;
    QLabel* m_lnkLoadPlugin = nullptr;
    QLabel* m_lnkLogoOptions = nullptr;
    QLabel* m_lnkURLOptions = nullptr;
    QLabel* m_lblTitleCaption = nullptr;
    QLabel* m_lblOutTitle = nullptr;
    QLineEdit* m_txtLogoURL = nullptr;
    QLineEdit* m_txtURL = nullptr;
    QLineEdit* m_txtInterval = nullptr;
    QComboBox* m_cboInterval = nullptr;
    QWidget* m_fraAlertDetails = nullptr;
    QLabel* m_lblAlertCount = nullptr;
    QComboBox* m_cboAlerts = nullptr;
    QPushButton* m_cmdEdit = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QPushButton* m_cmdDuplicate = nullptr;
    QCheckBox* m_chkActivateNow = nullptr;
    QCheckBox* m_chkSticky = nullptr;
    QCheckBox* m_chkPublish = nullptr;
};
