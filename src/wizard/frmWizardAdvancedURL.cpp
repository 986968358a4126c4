/*
 * Runs the URL advanced options window, a single-instance modeless editor of a shared
 * clsWizardURLOptions record whose controls are split into four sections picked from a combo box.
 * Display repairs the parameters' identifiers, copies the record into the controls and shows the
 * window. Commit copies the controls back on each section change and on Ok, and closing drops the
 * record. HTTP parameters are matched by identifier, and combo row i is always list entry i; the
 * list is either the record's own or a window-held list until a Commit hands it over. TestURL_2
 * probes the page and sets the authentication box from the status code, and the expiry time is
 * kept in m_lFinalUpdate and shown through frmCalendar.
 */
#include "frmWizardAdvancedURL.h"

#include "ProgramState.h"
#include "WindowPlacement.h"
#include "WizardControls.h"
#include "WizardInterfaces.h"
#include "clsWizardURLOptions.h"
#include "frmWizardAdvancedURLParameter.h"
#include "modDebug.h"
#include "modHttp.h"
#include "modUtilities.h"
#include "modXPTheme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QVBoxLayout>

namespace {

// The function-local QPointer holds the open window and turns null by itself when that window is
// destroyed.
QPointer<frmWizardAdvancedURL>& instance()
{
    static QPointer<frmWizardAdvancedURL> s_pInstance;
    return s_pInstance;
}

// Identifiers run from 1 to 32767; 0 marks a parameter without one, or means NewParameterID found
// none free.
constexpr int kMinParameterID = 1;
constexpr int kMaxParameterID = 32767;
// Random draws before the free identifiers are searched in order.
constexpr int kRandomIDTries = 64;

bool IsValidParameterID(int iID)
{
    return iID >= kMinParameterID && iID <= kMaxParameterID;
}

// The locale's long time form without its time-zone field: the time shown is standard time in
// every season, so the zone the locale would name is not the one it is in.
QString LongTimeFormatWithoutZone(const QLocale& locale)
{
    // Text in single quotes is literal and kept, quotes included; a 't' outside quotes is the zone
    // field and is dropped, so "HH:mm:ss t" gives "HH:mm:ss " and, trimmed, "HH:mm:ss".
    const QString sFormat = locale.timeFormat(QLocale::LongFormat);
    QString sResult;
    bool bQuoted = false;
    for (const QChar c : sFormat) {
        if (c == u'\'')
            bQuoted = !bQuoted;
        else if (!bQuoted && c == u't')
            continue;
        sResult += c;
    }
    return sResult.trimmed();
}

} // namespace

// The fetcher is held by reference and must outlive the window.
frmWizardAdvancedURL::frmWizardAdvancedURL(IPageFetcher& fetcher, QWidget* pParent)
    : QWidget(pParent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_fetcher(fetcher)
{
    setObjectName(QStringLiteral("frmWizardAdvancedURL"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("URL Advanced Options"));
    BuildControls(this);
    ConnectControls();
    // Wide enough for the sections' explanations to read as a few lines.
    setMinimumWidth(440);
    resize(460, 380);
    modXPTheme::ApplyVisualTheme(this);
}

frmWizardAdvancedURL::~frmWizardAdvancedURL() = default;

frmWizardAdvancedURL* frmWizardAdvancedURL::Instance()
{
    return instance();
}

void frmWizardAdvancedURL::ConnectControls()
{
    // ShowSection commits the controls before it switches panels.
    connect(cboSection, &QComboBox::currentIndexChanged, this, &frmWizardAdvancedURL::ShowSection);
    connect(cmdOk, &QPushButton::clicked, this, &frmWizardAdvancedURL::Ok);
    // Cancel closes without a Commit; anything already committed by a section switch stays in the
    // record.
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdTestURL, &QPushButton::clicked, this, &frmWizardAdvancedURL::testURLRequested);
    connect(chkUseAuthentication, &QCheckBox::toggled, this, &frmWizardAdvancedURL::UpdateAuthenticationFields);
    connect(chkAskUsername, &QCheckBox::toggled, this, [this](bool bChecked) {
        UpdateAuthenticationFields();
        // m_bShown is false while Display fills the controls, so ticking boxes there moves no
        // focus.
        if (bChecked && m_bShown)
            FocusAtEnd(txtUsernameQuestion);
    });
    connect(chkAskPassword, &QCheckBox::toggled, this, [this](bool bChecked) {
        UpdateAuthenticationFields();
        if (bChecked && m_bShown)
            FocusAtEnd(txtPasswordQuestion);
    });
    connect(cmdNew, &QPushButton::clicked, this, &frmWizardAdvancedURL::NewParameter);
    connect(cmdEdit, &QPushButton::clicked, this, &frmWizardAdvancedURL::EditParameter);
    connect(cmdDelete, &QPushButton::clicked, this, &frmWizardAdvancedURL::DeleteParameter);
    connect(chkAlertTimeout, &QCheckBox::toggled, this, [this](bool bChecked) {
        UpdateMiscellaneousStates();
        if (bChecked && m_bShown)
            FocusAtEnd(txtAlertTimeout);
    });
    connect(chkFinalUpdate, &QCheckBox::toggled, this, [this](bool bChecked) {
        UpdateMiscellaneousStates();
        if (bChecked && m_bShown)
            cmdChange->setFocus();
    });
    connect(chkAskUserURL, &QCheckBox::toggled, this, [this](bool bChecked) {
        UpdateMiscellaneousStates();
        if (bChecked && m_bShown)
            FocusAtEnd(txtAskUserURL);
    });
    connect(cmdChange, &QPushButton::clicked, this, &frmWizardAdvancedURL::ChangeExpiry);
    // These run before any record is given; ShowSection's Commit returns at once because
    // m_URLOptions is null.
    UpdateAuthenticationFields();
    UpdateParameterCount();
    UpdateMiscellaneousStates();
    ShowSection(cboSection->currentIndex());
}

void frmWizardAdvancedURL::Display(std::shared_ptr<clsWizardURLOptions> URLOptions)
{
    // A null record leaves the window as it was, not shown.
    if (!URLOptions)
        return;
    // Any other open window is closed first, so only one instance is open.
    if (QPointer<frmWizardAdvancedURL> pOther = instance(); pOther && pOther != this)
        pOther->close();
    instance() = this;
    // A parameter window left from an earlier record would edit the wrong list.
    if (m_pParameterWindow)
        m_pParameterWindow->close();

    m_bShown = false;
    m_bClosed = false;
    // While m_bFilling is true Commit writes nothing, so half-filled controls never reach the
    // record.
    m_bFilling = true;
    m_URLOptions = std::move(URLOptions);
    clsWizardURLOptions& options = *m_URLOptions;

    // Edits find a parameter by its identifier, so no two of the list may share one.
    QSet<int> held;
    // Invalid or repeated identifiers are zeroed; for [5, 5, 0, 40000] only the first 5 is kept
    // and the other three become 0.
    for (clsHTTPParameter& parameter : options.cHTTPParameters) {
        if (!IsValidParameterID(parameter.iParameterID) || held.contains(parameter.iParameterID)) {
            parameter.iParameterID = 0;
            continue;
        }
        held.insert(parameter.iParameterID);
    }
    // A record with parameters is edited in place; an empty one gets a window-held list until the
    // first Commit.
    m_bSharesRecordList = !options.cHTTPParameters.isEmpty();
    m_ownParameters.clear();
    m_bOwnListMade = false;
    for (clsHTTPParameter& parameter : options.cHTTPParameters) {
        // NewParameterID reads the record's list here, so each new identifier avoids those already
        // held.
        if (parameter.iParameterID == 0)
            parameter.iParameterID = NewParameterID();
    }

    chkUseAuthentication->setChecked(options.bAuthenticationEnabled);
    txtDefaultUsername->setText(options.sAuthenticationDefaultUsername);
    txtDefaultPassword->setText(options.sAuthenticationDefaultPassword);
    chkAskUsername->setChecked(options.bAuthenticationAskUsername);
    chkAskPassword->setChecked(options.bAuthenticationAskPassword);
    txtUsernameQuestion->setText(options.sAuthenticationAskUsernameQuestion);
    txtPasswordQuestion->setText(options.sAuthenticationAskPasswordQuestion);
    txtClickURL->setText(options.sClickURL);
    chkAlertTimeout->setChecked(options.bMiscellaneousAlertTimeout);
    txtAlertTimeout->setText(options.sMiscellaneousAlertTimeoutText);
    chkFinalUpdate->setChecked(options.bMiscellaneousFinalUpdate);
    chkAskUserURL->setChecked(options.bMiscellaneousAskUserURL);
    txtAskUserURL->setText(options.sMiscellaneousAskUserURLQuestion);
    cboParameters->clear();
    // A copy is walked; bAlreadyExists true adds only a combo row for each entry, with no second
    // copy in the list.
    const QList<clsHTTPParameter> listed = ParameterList();
    for (const clsHTTPParameter& parameter : listed)
        AddParameter(parameter, true);
    m_lFinalUpdate = options.lMiscellaneousFinalUpdate;
    m_bFilling = false;

    show();
    // Where the window manager puts it; too large for the screen, it is made smaller.
    WindowPlacement::keepOnScreen(this, parentWidget());
    raise();
    activateWindow();
    // Updated after show() so the visibility of each field follows the filled check boxes.
    UpdateParameterCount();
    UpdateAuthenticationFields();
    UpdateMiscellaneousStates();
    RefreshExpiryText();
    cboSection->setFocus();
    m_bShown = true;
}

void frmWizardAdvancedURL::ShowSection(int iSection)
{
    // Committing first means the record holds what was on screen before the other section appears.
    Commit();
    picAuthentication->setVisible(iSection == Authentication);
    picHTTPParameters->setVisible(iSection == HTTPParameters);
    picClickURL->setVisible(iSection == ClickURL);
    picMiscellaneous->setVisible(iSection == Miscellaneous);
}

QList<clsHTTPParameter>& frmWizardAdvancedURL::ParameterList()
{
    // The record's list is used only while sharing is on and a record is held; otherwise the
    // window's own list is.
    if (m_bSharesRecordList && m_URLOptions)
        return m_URLOptions->cHTTPParameters;
    return m_ownParameters;
}

const QList<clsHTTPParameter>& frmWizardAdvancedURL::Parameters() const
{
    if (m_bSharesRecordList && m_URLOptions)
        return m_URLOptions->cHTTPParameters;
    return m_ownParameters;
}

void frmWizardAdvancedURL::Commit()
{
    if (!m_URLOptions || m_bFilling)
        return;
    clsWizardURLOptions& options = *m_URLOptions;
    options.bAuthenticationEnabled = chkUseAuthentication->isChecked();
    options.bAuthenticationAskPassword = chkAskPassword->isChecked();
    options.bAuthenticationAskUsername = chkAskUsername->isChecked();
    options.bMiscellaneousAlertTimeout = chkAlertTimeout->isChecked();
    options.bMiscellaneousAskUserURL = chkAskUserURL->isChecked();
    options.bMiscellaneousFinalUpdate = chkFinalUpdate->isChecked();

    // The record takes the window's list; once the window has made one, the two are the same list.
    if (!m_bSharesRecordList) {
        // The record receives a copy of the window's list; once the window has added a parameter
        // it then switches to the record's list, and later edits go there directly.
        options.cHTTPParameters = m_ownParameters;
        if (m_bOwnListMade) {
            m_bSharesRecordList = true;
            m_ownParameters.clear();
        }
    }

    options.sAuthenticationAskPasswordQuestion = txtPasswordQuestion->text();
    options.sAuthenticationAskUsernameQuestion = txtUsernameQuestion->text();
    options.sAuthenticationDefaultPassword = txtDefaultPassword->text();
    options.sAuthenticationDefaultUsername = txtDefaultUsername->text();
    options.sMiscellaneousAlertTimeoutText = txtAlertTimeout->text();
    options.sMiscellaneousAskUserURLQuestion = txtAskUserURL->text();
    options.sClickURL = txtClickURL->text();
    options.lMiscellaneousFinalUpdate = m_lFinalUpdate;
}

void frmWizardAdvancedURL::Ok()
{
    Commit();
    close();
}

void frmWizardAdvancedURL::TestURL_2(const QString& sURL, const QString& sPOST)
{
    // m_bProbing blocks a second probe while one is waiting; nothing starts while the program is
    // exiting.
    if (m_bProbing || ProgramState::IsExiting())
        return;
    m_bProbing = true;
    cmdTestURL->setEnabled(false);

    const QPointer<frmWizardAdvancedURL> pSelf(this);
    // ProbePage returns an empty optional when no result is given, which ends the test below.
    const std::optional<modHttp::DownloadResult> probed = m_fetcher.ProbePage(sURL, sPOST);
    // Closed (or gone), or the program ending, while the answer was on its way.
    if (!pSelf || m_bClosed || !probed || ProgramState::IsExiting())
        return;
    m_bProbing = false;
    const modHttp::DownloadResult& result = *probed;

    if (result.bTimedOut || result.bFailed || result.iStatusCode == 0) {
        // No status came back: the check box keeps its state.
        modUtilities::ShowInfoMessage(sUnableToDetermine);
    } else {
        // Status 401 is HTTP's "Unauthorized", so it ticks the box; any other status, for example
        // 200 or 404, clears it.
        const bool bRequired = result.iStatusCode == 401;
        chkUseAuthentication->setChecked(bRequired); // shows or hides the fields
        modUtilities::ShowInfoMessage(bRequired ? sRequiresAuthentication : sDoesNotRequireAuthentication);
    }
    if (pSelf && !m_bClosed) // the message may have waited for the user
        cmdTestURL->setEnabled(true);
}

void frmWizardAdvancedURL::UpdateAuthenticationFields()
{
    // Authentication fields are shown or hidden, while the miscellaneous ones below are enabled or
    // disabled.
    picAuthenticationFields->setVisible(chkUseAuthentication->isChecked());
    lblUsernameQuestion->setVisible(chkAskUsername->isChecked());
    txtUsernameQuestion->setVisible(chkAskUsername->isChecked());
    lblPasswordQuestion->setVisible(chkAskPassword->isChecked());
    txtPasswordQuestion->setVisible(chkAskPassword->isChecked());
}

void frmWizardAdvancedURL::UpdateMiscellaneousStates()
{
    lblAlertTimeout->setEnabled(chkAlertTimeout->isChecked());
    txtAlertTimeout->setEnabled(chkAlertTimeout->isChecked());
    lblFinalUpdate->setEnabled(chkFinalUpdate->isChecked());
    cmdChange->setEnabled(chkFinalUpdate->isChecked());
    lblAskUserURL->setEnabled(chkAskUserURL->isChecked());
    txtAskUserURL->setEnabled(chkAskUserURL->isChecked());
}

// --- Parameters ----------------------------------------------------------------------------------

void frmWizardAdvancedURL::AddParameter(const clsHTTPParameter& Parameter, bool bAlreadyExists)
{
    modDebug::WriteDebugLog(QLatin1StringView("Adding parameter: ") + Parameter.sName);
    // A parameter added while not sharing marks the window's list as made, so the next Commit
    // switches to the record's list.
    if (!m_bSharesRecordList)
        m_bOwnListMade = true;
    if (!bAlreadyExists) {
        clsHTTPParameter added = Parameter;
        // A parameter without a valid identifier, or with one already held, gets a fresh one.
        if (!IsValidParameterID(added.iParameterID) || FindParameter(added.iParameterID))
            added.iParameterID = NewParameterID();
        ParameterList().append(added);
    }
    // The new row is appended like the new list entry, keeping row i and entry i matched.
    cboParameters->addItem(Parameter.sName);
    cboParameters->setCurrentIndex(cboParameters->count() - 1);
    UpdateParameterCount();
    modDebug::WriteDebugLog(QLatin1StringView("Adding ") + Parameter.sName);
    if (m_bShown)
        cmdNew->setFocus();
}

void frmWizardAdvancedURL::UpdateParameter(const clsHTTPParameter& Parameter)
{
    // Only the combo row's text changes here, at the row whose index matches the identifier's
    // place in the list.
    const QList<clsHTTPParameter>& parameters = ParameterList();
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        if (parameters[i].iParameterID == Parameter.iParameterID) {
            if (i < cboParameters->count())
                cboParameters->setItemText(int(i), Parameter.sName);
            return;
        }
    }
}

clsHTTPParameter* frmWizardAdvancedURL::FindParameter(int iParameterID)
{
    // The pointer points into the list and is valid only until the list changes.
    for (clsHTTPParameter& parameter : ParameterList()) {
        if (parameter.iParameterID == iParameterID)
            return &parameter;
    }
    return nullptr;
}

int frmWizardAdvancedURL::NewParameterID() const
{
    QSet<int> held;
    for (const clsHTTPParameter& parameter : Parameters())
        held.insert(parameter.iParameterID);
    for (int i = 0; i < kRandomIDTries; ++i) {
        // bounded's upper bound is exclusive, so draws fall in 1..32767; after 64 held draws the
        // loop below scans in order.
        const int iID = int(QRandomGenerator::global()->bounded(kMinParameterID, kMaxParameterID + 1));
        if (!held.contains(iID))
            return iID;
    }
    for (int iID = kMinParameterID; iID <= kMaxParameterID; ++iID) {
        if (!held.contains(iID))
            return iID;
    }
    // 0 is the only value outside the valid range this returns.
    return 0; // every identifier is taken
}

void frmWizardAdvancedURL::UpdateParameterCount()
{
    const int iCount = cboParameters->count();
    lblParameterCount->setText(QLatin1StringView("You currently have ") + QString::number(iCount) +
                               QLatin1StringView(" HTTP parameter(s)"));
    // The list panel is hidden while there are no rows.
    picParameterList->setVisible(iCount > 0);
}

void frmWizardAdvancedURL::OpenParameterWindow(const clsHTTPParameter* pParameter)
{
    // Made once and reused; as a child of this window it goes when this window is destroyed.
    if (!m_pParameterWindow)
        m_pParameterWindow = new frmWizardAdvancedURLParameter(this);
    m_pParameterWindow->Display(this, pParameter);
}

void frmWizardAdvancedURL::NewParameter()
{
    OpenParameterWindow(nullptr);
}

void frmWizardAdvancedURL::EditParameter()
{
    const int iRow = cboParameters->currentIndex();
    const QList<clsHTTPParameter>& parameters = ParameterList();
    if (iRow < 0 || iRow >= parameters.size())
        return;
    // A copy is handed over, so the parameter window holds no pointer into a list that later edits
    // may change.
    const clsHTTPParameter parameter = parameters[iRow];
    OpenParameterWindow(&parameter);
}

void frmWizardAdvancedURL::DeleteParameter()
{
    const int iRow = cboParameters->currentIndex();
    if (iRow < 0)
        return;
    QList<clsHTTPParameter>& parameters = ParameterList();
    // The list entry is removed only when the row and the list agree in length.
    if (iRow < parameters.size())
        parameters.removeAt(iRow);
    cboParameters->removeItem(iRow);
    UpdateParameterCount();
    // After a delete the first remaining row is selected.
    if (cboParameters->count() > 0)
        cboParameters->setCurrentIndex(0);
}

// --- Expiry --------------------------------------------------------------------------------------

QString frmWizardAdvancedURL::ExpiryText(qint64 lTimestamp)
{
    // An invalid time gives an empty label.
    const QDateTime dtLocal = modUtilities::UnixTimeToDate(lTimestamp);
    if (!dtLocal.isValid())
        return QString();
    const QLocale locale = QLocale::system();
    // The long date, " at ", then the long time without a zone field.
    return locale.toString(dtLocal.date(), QLocale::LongFormat) + QLatin1StringView(" at ") +
           locale.toString(dtLocal.time(), LongTimeFormatWithoutZone(locale));
}

void frmWizardAdvancedURL::RefreshExpiryText()
{
    lblFinalUpdate->setText(ExpiryText(m_lFinalUpdate));
    // The calendar is given the same time the label shows.
    frmCalendar::Instance()->SetTimestamp(m_lFinalUpdate);
}

void frmWizardAdvancedURL::ChangeExpiry()
{
    RefreshExpiryText();
    // The label is refreshed before the calendar opens on this window.
    frmCalendar::Instance()->Display(this);
}

void frmWizardAdvancedURL::SetTimestamp(qint64 lTimestamp)
{
    m_lFinalUpdate = lTimestamp;
    RefreshExpiryText();
    // Ticking the box enables Change through its toggled signal.
    chkFinalUpdate->setChecked(true);
}

// --- Keys, focus and closing ---------------------------------------------------------------------

void frmWizardAdvancedURL::FocusAtEnd(QLineEdit* pBox)
{
    pBox->setFocus();
    pBox->setCursorPosition(int(pBox->text().size()));
}

void frmWizardAdvancedURL::keyPressEvent(QKeyEvent* pEvent)
{
    // When the helper does not take the key, the widget handles it as usual; Ok is what it runs
    // for the Ok key.
    if (!WizardControls::HandleOkCancelKeys(this, pEvent, [this] { Ok(); }))
        QWidget::keyPressEvent(pEvent);
}

void frmWizardAdvancedURL::closeEvent(QCloseEvent* pEvent)
{
    if (m_pParameterWindow)
        m_pParameterWindow->close();
    // With the record dropped, later Commit calls do nothing, and m_bClosed tells a waiting
    // TestURL_2 to stop.
    m_URLOptions.reset();
    m_bSharesRecordList = false;
    m_bShown = false;
    m_bClosed = true;
    // The instance pointer is cleared only when it still names this window.
    if (instance() == this)
        instance() = nullptr;
    QWidget::closeEvent(pEvent);
}
