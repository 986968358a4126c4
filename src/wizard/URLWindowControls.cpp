/*
 * Builds the widgets of the request options window in code: a heading, a section list, four
 * section panels stacked in one vertical layout, and an Ok and Cancel row. BuildControls records
 * the form first, because each Build helper parents its panel to it. It then builds the panels in
 * the order of the section list's items and hides all four. Each helper fills the protected
 * pointers the window class reads later and names each widget after its field through the
 * WizardControls factories. Nothing is connected here.
 */
#include "URLWindowControls.h"

#include "WizardControls.h"
#include "WizardInterfaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WizardControls::Button;
using WizardControls::CheckBox;
using WizardControls::LineEdit;
using WizardControls::PlainLabel;
using WizardControls::WrappedLabel;

namespace {

// A bare container whose object name is copied from pName as Latin-1, so pName must be a Latin-1
// literal.
QWidget* Panel(const char* pName, QWidget* pParent)
{
    auto* pPanel = new QWidget(pParent);
    pPanel->setObjectName(QLatin1StringView(pName));
    return pPanel;
}

} // namespace

void URLWindowControls::BuildControls(QWidget* pForm)
{
    // Must be set before the Build helpers run: each one parents its panel to m_pWindow, and would
    // otherwise pass a null parent.
    m_pWindow = pForm;
    auto* pLayout = new QVBoxLayout(m_pWindow);
    pLayout->addWidget(WrappedLabel(QStringLiteral("Select from the following available advanced options for URLs:"),
                                    m_pWindow, "lblHeading"));

    cboSection = new QComboBox(m_pWindow);
    cboSection->setObjectName(QStringLiteral("cboSection"));
    // The items are in the same order as the panels built below, so item i corresponds to the i-th
    // panel created.
    cboSection->addItems({QStringLiteral("Authentication"), QStringLiteral("HTTP Parameters"),
                          QStringLiteral("Click URL"), QStringLiteral("Miscellaneous")});
    pLayout->addWidget(cboSection);

    picAuthentication = BuildAuthentication();
    picHTTPParameters = BuildHTTPParameters();
    picClickURL = BuildClickURL();
    picMiscellaneous = BuildMiscellaneous();
    // Every panel gets stretch 1, so whichever panel is visible takes the spare height. All four
    // start hidden, and none is shown here.
    for (QWidget* pPanel : {picAuthentication, picHTTPParameters, picClickURL, picMiscellaneous}) {
        pLayout->addWidget(pPanel, 1);
        pPanel->hide();
    }

    auto* pButtons = new QHBoxLayout();
    pButtons->addStretch(1);
    // Made through Button, so autoDefault is off and Enter does not press Ok or Cancel unless that
    // button has the focus.
    cmdOk = Button("cmdOk", QStringLiteral("&Ok"), m_pWindow);
    cmdCancel = Button("cmdCancel", QStringLiteral("&Cancel"), m_pWindow);
    pButtons->addWidget(cmdOk);
    pButtons->addWidget(cmdCancel);
    pLayout->addLayout(pButtons);
}

QWidget* URLWindowControls::BuildAuthentication()
{
    QWidget* pPanel = Panel("picAuthentication", m_pWindow);
    auto* pLayout = new QVBoxLayout(pPanel);
    // Zero margins on each panel's own layout, so its contents line up with the heading and
    // section list; only the window's layout adds margins.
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

    // The username, password and question fields sit in their own panel, reachable as
    // picAuthenticationFields, so they can be handled as one widget.
    picAuthenticationFields = Panel("picAuthenticationFields", pPanel);
    auto* pFields = new QGridLayout(picAuthenticationFields);
    pFields->setContentsMargins(0, 0, 0, 0);
    txtDefaultUsername = LineEdit("txtDefaultUsername", picAuthenticationFields);
    txtDefaultPassword = LineEdit("txtDefaultPassword", picAuthenticationFields);
    // The default password shows as mask characters while typed.
    txtDefaultPassword->setEchoMode(QLineEdit::Password);
    // The grid puts captions in column 0 and their controls in column 1, in rows 0 to 4.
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
    // Trailing stretch keeps the controls at the top when the panel is taller than its contents,
    // since the panel itself takes the spare height.
    pLayout->addStretch(1);
    return pPanel;
}

QWidget* URLWindowControls::BuildHTTPParameters()
{
    QWidget* pPanel = Panel("picHTTPParameters", m_pWindow);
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

    // The count label and the parameter row share a separate panel, so they are reachable as
    // picParameterList apart from the New button.
    picParameterList = Panel("picParameterList", pPanel);
    auto* pList = new QVBoxLayout(picParameterList);
    pList->setContentsMargins(0, 0, 0, 0);
    // Starts with no text; nothing here fills in the count.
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
    return pPanel;
}

QWidget* URLWindowControls::BuildClickURL()
{
    QWidget* pPanel = Panel("picClickURL", m_pWindow);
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

QWidget* URLWindowControls::BuildMiscellaneous()
{
    QWidget* pPanel = Panel("picMiscellaneous", m_pWindow);
    auto* pLayout = new QGridLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);
    // Column 0 is at least 16 pixels wide and holds only the check boxes, which span all three
    // columns. Each dependent label and control sits in columns 1 and 2, so it appears indented
    // under its check box.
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
    // Starts with no text; the expiry time is not written here.
    lblFinalUpdate = PlainLabel(QString(), pPanel, "lblFinalUpdate");
    cmdChange = Button("cmdChange", QStringLiteral("&Change"), pPanel);
    auto* pExpiry = new QHBoxLayout();
    pExpiry->addWidget(lblFinalUpdate, 1);
    pExpiry->addWidget(cmdChange);
    pLayout->addWidget(chkFinalUpdate, 2, 0, 1, 3);
    // The expiry label and Change button span columns 1 to 2, so they are indented like the other
    // dependent rows, with the label taking the spare width.
    pLayout->addLayout(pExpiry, 3, 1, 1, 2);

    chkAskUserURL =
        CheckBox("chkAskUserURL", QStringLiteral("Ask the user to specify the URL to be monitored"), pPanel);
    lblAskUserURL = PlainLabel(QStringLiteral("URL question:"), pPanel, "lblAskUserURL");
    txtAskUserURL = LineEdit("txtAskUserURL", pPanel);
    pLayout->addWidget(chkAskUserURL, 4, 0, 1, 3);
    pLayout->addWidget(lblAskUserURL, 5, 1);
    pLayout->addWidget(txtAskUserURL, 5, 2);
    // Row 6 is empty and takes all spare height, keeping rows 0 to 5 at the top.
    pLayout->setRowStretch(6, 1);
    // Only column 2 stretches, so the text boxes take the width while the captions in column 1
    // stay at their natural size.
    pLayout->setColumnStretch(2, 1);
    return pPanel;
}
