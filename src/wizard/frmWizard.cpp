/*
 * Drives a plugin draft through six steps in a non-modal window, with at most one wizard open at a
 * time through a static guarded pointer. Each box writes into the PluginDraft as it changes, so
 * the draft always holds what the window shows. Next and Back move between steps and close the
 * option windows first; Finish runs SavePlugin, which checks the draft, stores it and closes the
 * window. Preview and the URL test each make a self-deleting clsPluginPreview driver and disable
 * their button until it ends. Every message box lets events run, so each caller checks afterwards
 * that the window and the program are still there.
 */
#include "frmWizard.h"

#include "FittedText.h"
#include "ProgramState.h"
#include "WizardPluginLoader.h"
#include "clsPluginPreview.h"
#include "frmWizardAdvancedLogo.h"
#include "frmWizardAdvancedURL.h"
#include "modUtilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// Line separator for the message that lists the parts a save drops.
constexpr QLatin1StringView sCrLf("\r\n");
// Told after loading a plugin that holds parts a save from the wizard does not write again.
constexpr QLatin1StringView sDroppedOnSave("When you save this plugin from the wizard, these parts of it are not "
                                           "kept:");

// Indexed by step minus one: showStep reads at(m_iStep - 1), so the order must match the step
// widgets and kStepCount.
const QStringList& stepTitles()
{
    static const QStringList titles{QStringLiteral("Introduction"), QStringLiteral("Title"),
                                    QStringLiteral("Logo"),         QStringLiteral("URL"),
                                    QStringLiteral("Alerts"),       QStringLiteral("Finished")};
    return titles;
}

// The one open wizard; the guarded pointer turns null once the window is deleted (it deletes
// itself on close), so the next ShowWizard builds a new one.
QPointer<frmWizard>& openWizard()
{
    static QPointer<frmWizard> pWizard;
    return pWizard;
}

// Whitespace counts as empty, so a vendor of "  " still hides the title preview.
bool onlyBlanks(const QString& sText)
{
    return sText.trimmed().isEmpty();
}

} // namespace

// Empty by default; openAlertWindow checks it before each call and tells the author when nothing
// is set.
frmWizard::AlertWindowOpenerFunction& frmWizard::AlertWindowOpener()
{
    static AlertWindowOpenerFunction opener;
    return opener;
}

frmWizard* frmWizard::OpenWizard()
{
    return openWizard().data();
}

// Only the first call builds and shows a window, so pParent matters only then; later calls restore
// the open wizard from minimized and bring it to the front.
frmWizard* frmWizard::ShowWizard(IPluginStore& store, QWidget* pParent)
{
    QPointer<frmWizard>& pWizard = openWizard();
    if (!pWizard) {
        pWizard = new frmWizard(store, pParent);
        pWizard->show();
    }
    pWizard->showNormal();
    pWizard->raise();
    pWizard->activateWindow();
    return pWizard;
}

// The alerts list's row text: the description, or the preview value after a prefix when there is
// none.
QString frmWizard::AlertRowText(const clsWizardAlert& alert)
{
    if (!alert.sDescription.isEmpty())
        return alert.sDescription;
    return QStringLiteral("No desc.: ") + alert.CurrentValueForPreviewOnly();
}

// buildWindow must run before connectControls and bindFields, because both connect to the controls
// it creates.
frmWizard::frmWizard(IPluginStore& store, QWidget* pParent)
    : QDialog(pParent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      m_draft(new PluginDraft(store, this))
{
    setObjectName(QStringLiteral("frmWizard"));
    setWindowTitle(QStringLiteral("Plugin Wizard"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    buildWindow(this);
    connectControls();
    bindFields();

    // The store is the library's; the wizard does not outlive it.
    connect(store.LifetimeObject(), &QObject::destroyed, this, [this] { closeWithoutAsking(); });

    // The range runs from 1 to kStepCount, so the step number itself is the bar's value.
    m_prgProgress->setMinimum(1);
    m_prgProgress->setMaximum(kStepCount);
    showStep(1);
    updateTitlePreview();
    updateAlertDetails();
}

frmWizard::~frmWizard() = default;

void frmWizard::connectControls()
{
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cmdPreview, &QPushButton::clicked, this, &frmWizard::Preview);
    connect(m_cmdBack, &QPushButton::clicked, this, &frmWizard::Back);
    connect(m_cmdNext, &QPushButton::clicked, this, &frmWizard::Next);
    connect(m_txtVendor, &QLineEdit::textChanged, this, &frmWizard::updateTitlePreview);
    connect(m_txtDescription, &QLineEdit::textChanged, this, &frmWizard::updateTitlePreview);
    connect(m_cmdNew, &QPushButton::clicked, this, [this] { openAlertWindow(nullptr); });
    connect(m_cmdEdit, &QPushButton::clicked, this, &frmWizard::editAlert);
    connect(m_cmdDelete, &QPushButton::clicked, this, &frmWizard::deleteAlert);
    connect(m_cmdDuplicate, &QPushButton::clicked, this, &frmWizard::duplicateAlert);
}

// Ended is connected before DoPreview because a draft without questions ends inside that call; the
// button stays disabled until then, so a second click is ignored.
void frmWizard::Preview()
{
    if (!m_cmdPreview->isEnabled())
        return;
    m_cmdPreview->setEnabled(false);
    auto* pDriver = new clsPluginPreview(*m_draft);
    connect(pDriver, &clsPluginPreview::Ended, this, [this] { m_cmdPreview->setEnabled(true); });
    pDriver->DoPreview();
}

// Appends to the draft and to the list together, which keeps row i of the list showing alert i of
// the draft; a null alert is ignored.
void frmWizard::AddAlert(std::shared_ptr<clsWizardAlert> oAlert)
{
    if (!oAlert)
        return;
    m_draft->Alerts.append(oAlert);
    m_cboAlerts->addItem(AlertRowText(*oAlert));
    m_cboAlerts->setCurrentIndex(m_cboAlerts->count() - 1);
    updateAlertDetails();
}

// Bounded by both counts, so a list and a draft of different lengths never index past either.
void frmWizard::DoneEditAlert()
{
    const QList<std::shared_ptr<clsWizardAlert>>& alerts = m_draft->Alerts;
    for (int i = 0; i < m_cboAlerts->count() && i < alerts.size(); ++i)
        m_cboAlerts->setItemText(i, AlertRowText(*alerts[i]));
}

void frmWizard::Back()
{
    closeAuxiliaryWindows();
    if (m_iStep > 1)
        showStep(m_iStep - 1);
}

// On the last step this button reads Finish and saves; leaving step 4 completes the URL and
// refuses to go on while the interval cannot be read.
void frmWizard::Next()
{
    closeAuxiliaryWindows();
    if (m_iStep == kStepCount) {
        SavePlugin();
        return;
    }
    if (m_iStep == 4) {
        m_txtURL->setText(PluginDraft::CompleteURL(m_txtURL->text()));
        if (!checkedInterval())
            return;
    }
    showStep(m_iStep + 1);
}

// Out-of-range steps are clamped, so showStep(7) shows step 6 and showStep(0) shows step 1.
void frmWizard::showStep(int iStep)
{
    m_iStep = std::clamp(iStep, 1, kStepCount);
    m_lblStep->setText(QStringLiteral("Step ") + QString::number(m_iStep) + QLatin1Char(':'));
    m_lblStepTitle->setText(stepTitles().at(m_iStep - 1));
    m_prgProgress->setValue(m_iStep);
    m_cmdBack->setEnabled(m_iStep != 1);
    m_cmdNext->setText(m_iStep == kStepCount ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
    for (int i = 0; i < m_steps.size(); ++i)
        m_steps[i]->setVisible(i + 1 == m_iStep);
    if (m_iStep == 1)
        m_cmdNext->setFocus();
    else if (m_iStep == 2)
        m_txtVendor->setFocus();
    else if (m_iStep == 3)
        m_txtLogoURL->setFocus();
    else if (m_iStep == 4)
        m_txtURL->setFocus();
    // Recut here because the title label has a width only once its step is visible.
    if (m_iStep == 2)
        updateTitlePreview();
}

// Matches windows by class name: any visible top-level whose name contains "WizardAdvanced", plus
// frmFind and frmCalendar; the wizard itself is skipped.
void frmWizard::closeAuxiliaryWindows()
{
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        if (pWindow == this || !pWindow->isVisible())
            continue;
        const QLatin1StringView sType(pWindow->metaObject()->className());
        if (sType.contains(QLatin1StringView("WizardAdvanced")) || sType == QLatin1StringView("frmFind") ||
            sType == QLatin1StringView("frmCalendar"))
            pWindow->close();
    }
}

void frmWizard::updateTitlePreview()
{
    const bool bShown = !onlyBlanks(m_txtVendor->text()) || !onlyBlanks(m_txtDescription->text());
    m_lblTitleCaption->setVisible(bShown);
    m_lblOutTitle->setVisible(bShown);

    // The full title is kept when the width is 0; otherwise ShortenToFit cuts it, measuring each
    // candidate with the label's font.
    QString sTitle = PluginDraft::PluginTitle(m_txtVendor->text(), m_txtDescription->text());
    // Until the label has been laid out it has no width to cut to.
    if (const int iRoom = m_lblOutTitle->contentsRect().width(); iRoom > 0) {
        const QFontMetrics metrics(m_lblOutTitle->font());
        sTitle =
            ShortenToFit(sTitle, iRoom, [&metrics](const QString& sText) { return metrics.horizontalAdvance(sText); });
    }
    m_lblOutTitle->setText(sTitle);
}

// The details frame and the Edit, Delete and Duplicate buttons follow whether the draft holds any
// alert.
void frmWizard::updateAlertDetails()
{
    const bool bAny = !m_draft->Alerts.isEmpty();
    m_fraAlertDetails->setVisible(bAny);
    m_cmdEdit->setEnabled(bAny);
    m_cmdDelete->setEnabled(bAny);
    m_cmdDuplicate->setEnabled(bAny);
    m_lblAlertCount->setText(CountText(m_draft->Alerts.size()));
}

// The opener receives the wizard and the alert, which is null for a new one.
void frmWizard::openAlertWindow(std::shared_ptr<clsWizardAlert> oAlert)
{
    const AlertWindowOpenerFunction& opener = AlertWindowOpener();
    if (!opener) {
        tell(QStringLiteral("The alert window is not available."));
        return;
    }
    opener(*this, std::move(oAlert));
}

void frmWizard::editAlert()
{
    const int iRow = m_cboAlerts->currentIndex();
    if (iRow >= 0 && iRow < m_draft->Alerts.size())
        openAlertWindow(m_draft->Alerts[iRow]);
}

// Removes the same row from the draft and from the list, then selects the last remaining row.
void frmWizard::deleteAlert()
{
    const int iRow = m_cboAlerts->currentIndex();
    if (iRow < 0 || iRow >= m_draft->Alerts.size())
        return;
    m_draft->Alerts.removeAt(iRow);
    m_cboAlerts->removeItem(iRow);
    if (m_cboAlerts->count() > 0)
        m_cboAlerts->setCurrentIndex(m_cboAlerts->count() - 1);
    updateAlertDetails();
}

// The clone gets its own shared pointer, so editing the copy leaves the original untouched;
// AddAlert appends it at the end.
void frmWizard::duplicateAlert()
{
    const int iRow = m_cboAlerts->currentIndex();
    if (iRow >= 0 && iRow < m_draft->Alerts.size())
        AddAlert(std::make_shared<clsWizardAlert>(m_draft->Alerts[iRow]->Clone()));
}

// Returns true for any lack, even when the window went away during the message, so the caller
// stops; it moves to the step and the box only when tell reports the window still there. An
// interval lack goes to step 4 with its text selected; a vendor or description lack goes to step
// 2.
bool frmWizard::toldLack(PluginDraft::Lack lack)
{
    if (lack == PluginDraft::Lack::Nothing)
        return false;
    if (tell(PluginDraft::LackMessage(lack))) {
        const bool bInterval = lack == PluginDraft::Lack::Interval;
        showStep(bInterval ? 4 : 2);
        QLineEdit* pBox = bInterval                           ? m_txtInterval
                          : lack == PluginDraft::Lack::Vendor ? m_txtVendor
                                                              : m_txtDescription;
        pBox->setFocus();
        if (bInterval)
            pBox->selectAll();
    }
    return true;
}

// True when the interval reads; otherwise the author is told and the result is false.
bool frmWizard::checkedInterval()
{
    const bool bReads = PluginDraft::IntervalSeconds(m_draft->sInterval, m_draft->intervalUnit).has_value();
    return bReads || !toldLack(PluginDraft::Lack::Interval);
}

// The message box runs events, so the window may be deleted or the program may start exiting
// meanwhile; false then tells callers to touch no member.
bool frmWizard::tell(const QString& sMessage)
{
    QPointer<frmWizard> pSelf(this);
    modUtilities::ShowInfoMessage(sMessage);
    return pSelf && !ProgramState::IsExiting();
}

// Returns the saved plugin's path, or an empty string whenever the save is refused or abandoned.
QString frmWizard::SavePlugin()
{
    // The draft is checked before a file name is taken, so a refused save leaves nothing behind. The
    // URL box is completed once the title is there, before the interval is read.
    const PluginDraft::Lack lack = m_draft->Check();
    // Only a missing vendor or description is reported here; any other lack waits for the second
    // Check, after the URL box has been completed.
    if ((lack == PluginDraft::Lack::Vendor || lack == PluginDraft::Lack::Description) && toldLack(lack))
        return {};
    m_txtURL->setText(PluginDraft::CompleteURL(m_txtURL->text()));
    if (toldLack(m_draft->Check()))
        return {};
    const WizardDraftChecks::Draft current = m_draft->Summary();
    if (const QString sQuestion = WizardDraftChecks::NothingToShowQuestion(current); !sQuestion.isEmpty()) {
        const QPointer<frmWizard> pSelf(this);
        const bool bSave = modUtilities::Confirm(sQuestion);
        // The window may be gone, closed or the program exiting once the question returns; each of
        // these abandons the save.
        if (!pSelf || ProgramState::IsExiting() || !isVisible())
            return {};
        if (!bSave) {
            // Where the plugin lacks, for the author to mend.
            showStep(WizardDraftChecks::LacksURL(current) ? 4 : 5);
            return {};
        }
    }
    // No store means the library behind the wizard is gone, so the window closes.
    if (!m_draft->Store()) {
        closeWithoutAsking();
        return {};
    }
    // Finish may let the window go; the window closes only if it is still there and a path came
    // back.
    const QPointer<frmWizard> pSelf(this);
    const QString sPath = m_draft->Finish(m_chkActivateNow->isChecked(), m_chkPublish->isChecked());
    if (pSelf && !sPath.isEmpty())
        closeWithoutAsking();
    return sPath;
}

void frmWizard::OpenURLOptions()
{
    // Both connections use pWindow as their context, so once the options window goes, neither its
    // test request nor the re-enabling runs any more.
    auto* pWindow = new frmWizardAdvancedURL(*m_draft, this);
    connect(pWindow, &frmWizardAdvancedURL::testURLRequested, pWindow, [this, pWindow] {
        // "&Test URL" waits for this test, its questions included, before it starts another.
        QPushButton* pTest = pWindow->findChild<QPushButton*>(QStringLiteral("cmdTestURL"));
        if (pTest)
            pTest->setEnabled(false);
        auto* pDriver = new clsPluginPreview(*m_draft);
        connect(pDriver, &clsPluginPreview::Ended, pWindow, [pTest] {
            if (pTest)
                pTest->setEnabled(true);
        });
        pDriver->DoTestURL(*pWindow);
    });
    pWindow->Display(m_draft->OpenURLOptions());
}

// The logo options are proposed from the logo box only when the draft holds none yet; later
// openings keep the author's changes.
void frmWizard::OpenLogoOptions()
{
    if (!m_draft->LogoOptions)
        m_draft->LogoOptions = std::make_shared<clsWizardLogoOptions>(ProposedLogoOptions(m_txtLogoURL->text()));
    // One at a time: a second click brings the open one back.
    if (m_logoOptionsWindow) {
        m_logoOptionsWindow->raise();
        m_logoOptionsWindow->activateWindow();
        return;
    }
    m_logoOptionsWindow = new frmWizardAdvancedLogo(this);
    m_logoOptionsWindow->Display(m_draft->LogoOptions);
}

// A plugin loads at most once into a draft; the check is repeated after the file dialog, which
// lets events run.
void frmWizard::LoadExistingPlugin()
{
    IPluginStore* pStore = m_draft->Store();
    if (m_draft->bLoaded || !pStore)
        return;
    QPointer<frmWizard> pSelf(this);
    const QString sPath = pStore->ChoosePluginFile(QString(sLoadPluginTitle), this);
    if (!pSelf || ProgramState::IsExiting() || sPath.isEmpty() || m_draft->bLoaded)
        return;

    // A missing result means the file is not a plugin; otherwise it lists the parts a later save
    // will not keep, possibly none.
    const std::optional<QStringList> dropped = m_draft->Load(sPath);
    if (!dropped) {
        // The program's information box: the product name as its title, the text as plain text.
        if (!tell(NotAPluginMessage(sPath)))
            return;
        // A fresh wizard in place of this one.
        pStore = m_draft->Store();
        // Read before closing so the new wizard gets the same parent.
        QWidget* pParent = parentWidget();
        closeWithoutAsking();
        // This one is on its way out: the next ShowWizard makes a new one.
        if (openWizard() == this)
            openWizard().clear();
        if (pStore)
            ShowWizard(*pStore, pParent);
        return;
    }
    FillFrom(sPath);
    if (!dropped->isEmpty())
        tell(sDroppedOnSave + sCrLf + sCrLf + dropped->join(sCrLf));
}

// Each setText below fires bindFields and writes back into the draft, which is why the values are
// copied out first and alerts are added again through AddAlert to rebuild the list.
void frmWizard::FillFrom(const QString& sPath)
{
    closeAuxiliaryWindows();
    // The boxes write into the draft as they change, so the draft's fields are taken out first.
    const QList<std::shared_ptr<clsWizardAlert>> alerts = std::exchange(m_draft->Alerts, {});
    const PluginDraft::IntervalUnit unit = m_draft->intervalUnit;
    const bool bSticky = m_draft->bSticky;
    const QStringList texts{m_draft->sVendor, m_draft->sDescription, m_draft->sURL, m_draft->sLogoURL,
                            m_draft->sInterval};
    m_cboAlerts->clear();
    m_txtVendor->setText(texts[0]);
    m_txtDescription->setText(texts[1]);
    m_txtURL->setText(texts[2]);
    m_txtLogoURL->setText(texts[3]);
    m_txtInterval->setText(texts[4]);
    // The stored unit is clamped to the combo's rows, so an out-of-range value selects the first
    // or the last unit.
    m_cboInterval->setCurrentIndex(std::clamp(int(unit), 0, m_cboInterval->count() - 1));
    for (const std::shared_ptr<clsWizardAlert>& oAlert : alerts)
        AddAlert(oAlert);
    updateAlertDetails();
    m_chkSticky->setChecked(bSticky);

    // The load link becomes a plain caption: picture hidden, no bold or underline, arrow cursor,
    // no focus.
    m_picLoadPlugin->hide();
    QFont font = m_lnkLoadPlugin->font();
    font.setBold(false);
    font.setUnderline(false);
    m_lnkLoadPlugin->setFont(font);
    m_lnkLoadPlugin->setCursor(Qt::ArrowCursor);
    m_lnkLoadPlugin->setFocusPolicy(Qt::NoFocus);
    // A plain-text label shows "&" as it is; the caption doubles it for a label that reads mnemonics.
    m_lnkLoadPlugin->setText(LabelText(LoadedPluginCaption(sPath)));
}

// Each line edit writes its field through a member pointer on every change; a cleared combo
// reports -1, which is stored as unit 0.
void frmWizard::bindFields()
{
    const auto bind = [this](QLineEdit* pBox, QString PluginDraft::*pField) {
        connect(pBox, &QLineEdit::textChanged, this,
                [this, pField](const QString& sText) { m_draft->*pField = sText; });
    };
    bind(m_txtVendor, &PluginDraft::sVendor);
    bind(m_txtDescription, &PluginDraft::sDescription);
    bind(m_txtURL, &PluginDraft::sURL);
    bind(m_txtLogoURL, &PluginDraft::sLogoURL);
    bind(m_txtInterval, &PluginDraft::sInterval);
    connect(m_cboInterval, &QComboBox::currentIndexChanged, this,
            [this](int iRow) { m_draft->intervalUnit = PluginDraft::IntervalUnit(std::max(0, iRow)); });
    connect(m_chkSticky, &QCheckBox::toggled, this, [this](bool bOn) { m_draft->bSticky = bOn; });
}

// The flag lets reject close without the discard question.
void frmWizard::closeWithoutAsking()
{
    m_bCloseWithoutAsking = true;
    close();
}

// Asks only when the draft holds work; if the author keeps it but the program is exiting, the
// window closes anyway.
void frmWizard::reject()
{
    if (!m_bCloseWithoutAsking && !ProgramState::IsExiting() && WizardDraftChecks::HoldsWork(m_draft->Summary())) {
        const QPointer<frmWizard> pSelf(this);
        const bool bDiscard = modUtilities::Confirm(WizardDraftChecks::sDiscardQuestion);
        // Gone, or closed by someone else (the program's exit), while the question waited.
        if (!pSelf || !isVisible())
            return;
        if (!bDiscard && !ProgramState::IsExiting())
            return;
    }
    QDialog::reject();
}

// The option windows close whatever the result.
void frmWizard::done(int iResult)
{
    closeAuxiliaryWindows();
    QDialog::done(iResult);
}

void frmWizard::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    updateTitlePreview();
}

// A left-button release or Space on a link opens its window and is consumed by returning true.
bool frmWizard::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const bool bClicked =
        pEvent->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton;
    const bool bSpace = pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Space;
    if (bClicked || bSpace) {
        if (pWatched == m_lnkURLOptions) {
            OpenURLOptions();
            return true;
        }
        if (pWatched == m_lnkLogoOptions) {
            OpenLogoOptions();
            return true;
        }
        if (pWatched == m_lnkLoadPlugin || pWatched == m_picLoadPlugin) {
            LoadExistingPlugin();
            return true;
        }
    }
    // On focus-in, a zero-delay timer moves the caret after the line edit has placed it; focus-out
    // completes the URL, setting the text only when it changed.
    if (pWatched == m_txtURL) {
        if (pEvent->type() == QEvent::FocusIn) {
            // After the line edit has placed its caret: at the end, nothing selected.
            QTimer::singleShot(0, m_txtURL, [pURL = m_txtURL] { pURL->end(false); });
        } else if (pEvent->type() == QEvent::FocusOut) {
            const QString sComplete = PluginDraft::CompleteURL(m_txtURL->text());
            if (sComplete != m_txtURL->text())
                m_txtURL->setText(sComplete);
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}
