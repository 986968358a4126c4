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

using WizardControls::Button;
using WizardControls::CheckBox;
using WizardControls::LineEdit;
using WizardControls::PlainLabel;
using WizardControls::WrappedLabel;

namespace {

QPointer<frmWizardAdvancedURL>& instance()
{
    static QPointer<frmWizardAdvancedURL> s_pInstance;
    return s_pInstance;
}

constexpr int kMinParameterID = 1;
constexpr int kMaxParameterID = 32767;
// Random draws before the free identifiers are searched in order.
constexpr int kRandomIDTries = 64;

QWidget* Panel(const char* pName, QWidget* pParent)
{
    auto* pPanel = new QWidget(pParent);
    pPanel->setObjectName(QLatin1StringView(pName));
    return pPanel;
}

bool IsValidParameterID(int iID)
{
    return iID >= kMinParameterID && iID <= kMaxParameterID;
}

// The locale's long time form without its time-zone field: the time shown is standard time in
// every season, so the zone the locale would name is not the one it is in.
QString LongTimeFormatWithoutZone(const QLocale& locale)
{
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

frmWizardAdvancedURL::frmWizardAdvancedURL(IPageFetcher& fetcher, QWidget* pParent)
    : QWidget(pParent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_fetcher(fetcher)
{
    setObjectName(QStringLiteral("frmWizardAdvancedURL"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("URL Advanced Options"));
    BuildControls();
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

void frmWizardAdvancedURL::BuildControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(WrappedLabel(QStringLiteral("Select from the following available advanced options for URLs:"),
                                    this, "lblHeading"));

    cboSection = new QComboBox(this);
    cboSection->setObjectName(QStringLiteral("cboSection"));
    cboSection->addItems({QStringLiteral("Authentication"), QStringLiteral("HTTP Parameters"),
                          QStringLiteral("Click URL"), QStringLiteral("Miscellaneous")});
    pLayout->addWidget(cboSection);

    picAuthentication = BuildAuthentication();
    picHTTPParameters = BuildHTTPParameters();
    picClickURL = BuildClickURL();
    picMiscellaneous = BuildMiscellaneous();
    for (QWidget* pPanel : {picAuthentication, picHTTPParameters, picClickURL, picMiscellaneous}) {
        pLayout->addWidget(pPanel, 1);
        pPanel->hide();
    }

    auto* pButtons = new QHBoxLayout();
    pButtons->addStretch(1);
    cmdOk = Button("cmdOk", QStringLiteral("&Ok"), this);
    cmdCancel = Button("cmdCancel", QStringLiteral("&Cancel"), this);
    pButtons->addWidget(cmdOk);
    pButtons->addWidget(cmdCancel);
    pLayout->addLayout(pButtons);

    connect(cboSection, &QComboBox::currentIndexChanged, this, &frmWizardAdvancedURL::ShowSection);
    connect(cmdOk, &QPushButton::clicked, this, &frmWizardAdvancedURL::Ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    ShowSection(cboSection->currentIndex());
}

QWidget* frmWizardAdvancedURL::BuildAuthentication()
{
    QWidget* pPanel = Panel("picAuthentication", this);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(WrappedLabel(
        LabelText(QStringLiteral("Some URLs require authentication in order to access private web pages.  If you are "
                                 "not sure whether or not your URL requires this, click the &Test URL button below:")),
        pPanel, "lblAuthentication"));
    cmdTestURL = Button("cmdTestURL", QStringLiteral("&Test URL"), pPanel);
    auto* pTest = new QHBoxLayout();
    pTest->addWidget(cmdTestURL);
    pTest->addStretch(1);
    pLayout->addLayout(pTest);
    chkUseAuthentication = CheckBox("chkUseAuthentication", QStringLiteral("Use authentication"), pPanel);
    pLayout->addWidget(chkUseAuthentication);

    picAuthenticationFields = Panel("picAuthenticationFields", pPanel);
    auto* pFields = new QGridLayout(picAuthenticationFields);
    pFields->setContentsMargins(0, 0, 0, 0);
    txtDefaultUsername = LineEdit("txtDefaultUsername", picAuthenticationFields);
    txtDefaultPassword = LineEdit("txtDefaultPassword", picAuthenticationFields);
    txtDefaultPassword->setEchoMode(QLineEdit::Password);
    pFields->addWidget(PlainLabel(QStringLiteral("Default username:"), picAuthenticationFields, "lblDefaultUsername"),
                       0, 0);
    pFields->addWidget(txtDefaultUsername, 0, 1);
    pFields->addWidget(PlainLabel(QStringLiteral("Default password:"), picAuthenticationFields, "lblDefaultPassword"),
                       1, 0);
    pFields->addWidget(txtDefaultPassword, 1, 1);
    pFields->addWidget(PlainLabel(QStringLiteral("Ask user for:"), picAuthenticationFields, "lblAskUserFor"), 2, 0);
    chkAskUsername = CheckBox("chkAskUsername", QStringLiteral("Username"), picAuthenticationFields);
    chkAskPassword = CheckBox("chkAskPassword", QStringLiteral("Password"), picAuthenticationFields);
    auto* pAsk = new QHBoxLayout();
    pAsk->addWidget(chkAskUsername);
    pAsk->addWidget(chkAskPassword);
    pAsk->addStretch(1);
    pFields->addLayout(pAsk, 2, 1);
    lblUsernameQuestion =
        PlainLabel(QStringLiteral("Username question:"), picAuthenticationFields, "lblUsernameQuestion");
    txtUsernameQuestion = LineEdit("txtUsernameQuestion", picAuthenticationFields);
    pFields->addWidget(lblUsernameQuestion, 3, 0);
    pFields->addWidget(txtUsernameQuestion, 3, 1);
    lblPasswordQuestion =
        PlainLabel(QStringLiteral("Password question:"), picAuthenticationFields, "lblPasswordQuestion");
    txtPasswordQuestion = LineEdit("txtPasswordQuestion", picAuthenticationFields);
    pFields->addWidget(lblPasswordQuestion, 4, 0);
    pFields->addWidget(txtPasswordQuestion, 4, 1);
    pLayout->addWidget(picAuthenticationFields);
    pLayout->addStretch(1);
    UpdateAuthenticationFields();

    connect(cmdTestURL, &QPushButton::clicked, this, &frmWizardAdvancedURL::testURLRequested);
    connect(chkUseAuthentication, &QCheckBox::toggled, this, &frmWizardAdvancedURL::UpdateAuthenticationFields);
    connect(chkAskUsername, &QCheckBox::toggled, this, [this](bool bChecked) {
        UpdateAuthenticationFields();
        if (bChecked && m_bShown)
            FocusAtEnd(txtUsernameQuestion);
    });
    connect(chkAskPassword, &QCheckBox::toggled, this, [this](bool bChecked) {
        UpdateAuthenticationFields();
        if (bChecked && m_bShown)
            FocusAtEnd(txtPasswordQuestion);
    });
    return pPanel;
}

QWidget* frmWizardAdvancedURL::BuildHTTPParameters()
{
    QWidget* pPanel = Panel("picHTTPParameters", this);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(WrappedLabel(
        QStringLiteral("Many web sites use HTTP GET and HTTP POST parameters to communicate with the web server.  "
                       "These can be found in HTML forms (<FORM>...</FORM>).  You can add as many parameters as you "
                       "would like using this screen."),
        pPanel, "lblHTTPParameters"));
    cmdNew = Button("cmdNew", QStringLiteral("&New"), pPanel);
    auto* pNew = new QHBoxLayout();
    pNew->addWidget(cmdNew);
    pNew->addStretch(1);
    pLayout->addLayout(pNew);

    picParameterList = Panel("picParameterList", pPanel);
    auto* pList = new QVBoxLayout(picParameterList);
    pList->setContentsMargins(0, 0, 0, 0);
    lblParameterCount = PlainLabel(QString(), picParameterList, "lblParameterCount");
    pList->addWidget(lblParameterCount);
    auto* pRow = new QHBoxLayout();
    cboParameters = new QComboBox(picParameterList);
    cboParameters->setObjectName(QStringLiteral("cboParameters"));
    cmdEdit = Button("cmdEdit", QStringLiteral("&Edit"), picParameterList);
    cmdDelete = Button("cmdDelete", QStringLiteral("&Delete"), picParameterList);
    pRow->addWidget(cboParameters, 1);
    pRow->addWidget(cmdEdit);
    pRow->addWidget(cmdDelete);
    pList->addLayout(pRow);
    pLayout->addWidget(picParameterList);
    pLayout->addStretch(1);
    UpdateParameterCount();

    connect(cmdNew, &QPushButton::clicked, this, &frmWizardAdvancedURL::NewParameter);
    connect(cmdEdit, &QPushButton::clicked, this, &frmWizardAdvancedURL::EditParameter);
    connect(cmdDelete, &QPushButton::clicked, this, &frmWizardAdvancedURL::DeleteParameter);
    return pPanel;
}

QWidget* frmWizardAdvancedURL::BuildClickURL()
{
    QWidget* pPanel = Panel("picClickURL", this);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(WrappedLabel(
        QStringLiteral("If you would like a different URL to be displayed when an alert is clicked, you can enter it "
                       "below. The same authentication and HTTP GET parameter information will be sent to this URL "
                       "as is sent to the URL you are monitoring.  HTTP POST parameters will not be included."),
        pPanel, "lblClickURL"));
    pLayout->addWidget(WrappedLabel(QStringLiteral("Enter the URL that will be displayed when an alert is clicked:"),
                                    pPanel, "lblClickURLPrompt"));
    txtClickURL = LineEdit("txtClickURL", pPanel);
    pLayout->addWidget(txtClickURL);
    pLayout->addStretch(1);
    return pPanel;
}

QWidget* frmWizardAdvancedURL::BuildMiscellaneous()
{
    QWidget* pPanel = Panel("picMiscellaneous", this);
    auto* pLayout = new QGridLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setColumnMinimumWidth(0, 16);

    chkAlertTimeout =
        CheckBox("chkAlertTimeout", QStringLiteral("Alert me if the web site can not be reached"), pPanel);
    lblAlertTimeout = PlainLabel(QStringLiteral("Error text:"), pPanel, "lblAlertTimeout");
    txtAlertTimeout = LineEdit("txtAlertTimeout", pPanel);
    pLayout->addWidget(chkAlertTimeout, 0, 0, 1, 3);
    pLayout->addWidget(lblAlertTimeout, 1, 1);
    pLayout->addWidget(txtAlertTimeout, 1, 2);

    chkFinalUpdate =
        CheckBox("chkFinalUpdate", QStringLiteral("This plugin should expire at the following time:"), pPanel);
    lblFinalUpdate = PlainLabel(QString(), pPanel, "lblFinalUpdate");
    cmdChange = Button("cmdChange", QStringLiteral("&Change"), pPanel);
    auto* pExpiry = new QHBoxLayout();
    pExpiry->addWidget(lblFinalUpdate, 1);
    pExpiry->addWidget(cmdChange);
    pLayout->addWidget(chkFinalUpdate, 2, 0, 1, 3);
    pLayout->addLayout(pExpiry, 3, 1, 1, 2);

    chkAskUserURL =
        CheckBox("chkAskUserURL", QStringLiteral("Ask the user to specify the URL to be monitored"), pPanel);
    lblAskUserURL = PlainLabel(QStringLiteral("URL question:"), pPanel, "lblAskUserURL");
    txtAskUserURL = LineEdit("txtAskUserURL", pPanel);
    pLayout->addWidget(chkAskUserURL, 4, 0, 1, 3);
    pLayout->addWidget(lblAskUserURL, 5, 1);
    pLayout->addWidget(txtAskUserURL, 5, 2);
    pLayout->setRowStretch(6, 1);
    pLayout->setColumnStretch(2, 1);
    UpdateMiscellaneousStates();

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
    return pPanel;
}

void frmWizardAdvancedURL::Display(std::shared_ptr<clsWizardURLOptions> URLOptions)
{
    if (!URLOptions)
        return;
    if (QPointer<frmWizardAdvancedURL> pOther = instance(); pOther && pOther != this)
        pOther->close();
    instance() = this;
    if (m_pParameterWindow)
        m_pParameterWindow->close();

    m_bShown = false;
    m_bClosed = false;
    m_bFilling = true;
    m_URLOptions = std::move(URLOptions);
    clsWizardURLOptions& options = *m_URLOptions;

    // Edits find a parameter by its identifier, so no two of the list may share one.
    QSet<int> held;
    for (clsHTTPParameter& parameter : options.cHTTPParameters) {
        if (!IsValidParameterID(parameter.iParameterID) || held.contains(parameter.iParameterID)) {
            parameter.iParameterID = 0;
            continue;
        }
        held.insert(parameter.iParameterID);
    }
    m_bSharesRecordList = !options.cHTTPParameters.isEmpty();
    m_ownParameters.clear();
    m_bOwnListMade = false;
    for (clsHTTPParameter& parameter : options.cHTTPParameters) {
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
    UpdateParameterCount();
    UpdateAuthenticationFields();
    UpdateMiscellaneousStates();
    RefreshExpiryText();
    cboSection->setFocus();
    m_bShown = true;
}

void frmWizardAdvancedURL::ShowSection(int iSection)
{
    Commit();
    picAuthentication->setVisible(iSection == Authentication);
    picHTTPParameters->setVisible(iSection == HTTPParameters);
    picClickURL->setVisible(iSection == ClickURL);
    picMiscellaneous->setVisible(iSection == Miscellaneous);
}

QList<clsHTTPParameter>& frmWizardAdvancedURL::ParameterList()
{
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
    if (m_bProbing || ProgramState::IsExiting())
        return;
    m_bProbing = true;
    cmdTestURL->setEnabled(false);

    const QPointer<frmWizardAdvancedURL> pSelf(this);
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
        const bool bRequired = result.iStatusCode == 401;
        chkUseAuthentication->setChecked(bRequired); // shows or hides the fields
        modUtilities::ShowInfoMessage(bRequired ? sRequiresAuthentication : sDoesNotRequireAuthentication);
    }
    if (pSelf && !m_bClosed) // the message may have waited for the user
        cmdTestURL->setEnabled(true);
}

void frmWizardAdvancedURL::UpdateAuthenticationFields()
{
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
    if (!m_bSharesRecordList)
        m_bOwnListMade = true;
    if (!bAlreadyExists) {
        clsHTTPParameter added = Parameter;
        if (!IsValidParameterID(added.iParameterID) || FindParameter(added.iParameterID))
            added.iParameterID = NewParameterID();
        ParameterList().append(added);
    }
    cboParameters->addItem(Parameter.sName);
    cboParameters->setCurrentIndex(cboParameters->count() - 1);
    UpdateParameterCount();
    modDebug::WriteDebugLog(QLatin1StringView("Adding ") + Parameter.sName);
    if (m_bShown)
        cmdNew->setFocus();
}

void frmWizardAdvancedURL::UpdateParameter(const clsHTTPParameter& Parameter)
{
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
        const int iID = int(QRandomGenerator::global()->bounded(kMinParameterID, kMaxParameterID + 1));
        if (!held.contains(iID))
            return iID;
    }
    for (int iID = kMinParameterID; iID <= kMaxParameterID; ++iID) {
        if (!held.contains(iID))
            return iID;
    }
    return 0; // every identifier is taken
}

void frmWizardAdvancedURL::UpdateParameterCount()
{
    const int iCount = cboParameters->count();
    lblParameterCount->setText(QLatin1StringView("You currently have ") + QString::number(iCount) +
                               QLatin1StringView(" HTTP parameter(s)"));
    picParameterList->setVisible(iCount > 0);
}

void frmWizardAdvancedURL::OpenParameterWindow(const clsHTTPParameter* pParameter)
{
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
    const clsHTTPParameter parameter = parameters[iRow];
    OpenParameterWindow(&parameter);
}

void frmWizardAdvancedURL::DeleteParameter()
{
    const int iRow = cboParameters->currentIndex();
    if (iRow < 0)
        return;
    QList<clsHTTPParameter>& parameters = ParameterList();
    if (iRow < parameters.size())
        parameters.removeAt(iRow);
    cboParameters->removeItem(iRow);
    UpdateParameterCount();
    if (cboParameters->count() > 0)
        cboParameters->setCurrentIndex(0);
}

// --- Expiry --------------------------------------------------------------------------------------

QString frmWizardAdvancedURL::ExpiryText(qint64 lTimestamp)
{
    const QDateTime dtLocal = modUtilities::UnixTimeToDate(lTimestamp);
    if (!dtLocal.isValid())
        return QString();
    const QLocale locale = QLocale::system();
    return locale.toString(dtLocal.date(), QLocale::LongFormat) + QLatin1StringView(" at ") +
           locale.toString(dtLocal.time(), LongTimeFormatWithoutZone(locale));
}

void frmWizardAdvancedURL::RefreshExpiryText()
{
    lblFinalUpdate->setText(ExpiryText(m_lFinalUpdate));
    frmCalendar::Instance()->SetTimestamp(m_lFinalUpdate);
}

void frmWizardAdvancedURL::ChangeExpiry()
{
    RefreshExpiryText();
    frmCalendar::Instance()->Display(this);
}

void frmWizardAdvancedURL::SetTimestamp(qint64 lTimestamp)
{
    m_lFinalUpdate = lTimestamp;
    RefreshExpiryText();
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
    if (!WizardControls::HandleOkCancelKeys(this, pEvent, [this] { Ok(); }))
        QWidget::keyPressEvent(pEvent);
}

void frmWizardAdvancedURL::closeEvent(QCloseEvent* pEvent)
{
    if (m_pParameterWindow)
        m_pParameterWindow->close();
    m_URLOptions.reset();
    m_bSharesRecordList = false;
    m_bShown = false;
    m_bClosed = true;
    if (instance() == this)
        instance() = nullptr;
    QWidget::closeEvent(pEvent);
}
