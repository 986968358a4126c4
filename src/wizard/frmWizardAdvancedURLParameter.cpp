/*
 * Builds the small parameter editor and hands its result back to the request options window. The
 * constructor lays out type, name, value, "Ask user" and description controls, with the
 * description pair shown only while "Ask user" is checked. Display resets every control, then
 * fills them from the given parameter or, for a new one, takes a free identifier from the owner.
 * Ok copies the controls into m_parameter and then into the owner: it writes an edit into the
 * listed parameter found by identifier, or appends a new one, and closes, which deletes the
 * window. The owner is held through a QPointer, so a deleted owner reads as null and Ok then
 * changes nothing outside the window.
 */
#include "frmWizardAdvancedURLParameter.h"

#include "WindowPlacement.h"
#include "WizardControls.h"
#include "frmWizardAdvancedURL.h"
#include "modXPTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WizardControls::Button;
using WizardControls::LineEdit;
using WizardControls::PlainLabel;

namespace {

// The positions of the type list, which are the values of iType.
constexpr int kTypeGet = 0;
constexpr int kTypePost = 1;

} // namespace

frmWizardAdvancedURLParameter::frmWizardAdvancedURLParameter(frmWizardAdvancedURL* frmOwner)
    : QWidget(frmOwner, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_pOwner(frmOwner)
{
    setObjectName(QStringLiteral("frmWizardAdvancedURLParameter"));
    // Both Ok and Cancel end in close(), so every use of the window ends by deleting it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(sCaption);

    auto* pLayout = new QVBoxLayout(this);
    auto* pFields = new QGridLayout();
    cboType = new QComboBox(this);
    cboType->setObjectName(QStringLiteral("cboType"));
    cboType->addItems({QStringLiteral("HTTP GET"), QStringLiteral("HTTP POST")});
    txtName = LineEdit("txtName", this);
    txtValue = LineEdit("txtValue", this);
    chkAsk = new QCheckBox(QStringLiteral("Ask user"), this);
    chkAsk->setObjectName(QStringLiteral("chkAsk"));
    lblDescription = PlainLabel(QStringLiteral("Description:"), this, "lblDescription");
    txtDescription = LineEdit("txtDescription", this);
    pFields->addWidget(PlainLabel(QStringLiteral("Parameter type:"), this, "lblType"), 0, 0);
    pFields->addWidget(cboType, 0, 1);
    pFields->addWidget(PlainLabel(QStringLiteral("Parameter name:"), this, "lblName"), 1, 0);
    pFields->addWidget(txtName, 1, 1);
    pFields->addWidget(PlainLabel(QStringLiteral("Default value:"), this, "lblValue"), 2, 0);
    pFields->addWidget(txtValue, 2, 1);
    pFields->addWidget(chkAsk, 3, 0, 1, 2);
    pFields->addWidget(lblDescription, 4, 0);
    pFields->addWidget(txtDescription, 4, 1);
    pFields->setColumnStretch(1, 1);
    pLayout->addLayout(pFields);
    pLayout->addStretch(1);

    auto* pButtons = new QHBoxLayout();
    pButtons->addStretch(1);
    cmdOk = Button("cmdOk", QStringLiteral("&Ok"), this);
    cmdCancel = Button("cmdCancel", QStringLiteral("&Cancel"), this);
    pButtons->addWidget(cmdOk);
    pButtons->addWidget(cmdCancel);
    pLayout->addLayout(pButtons);

    lblDescription->hide();
    txtDescription->hide();
    // The toggle keeps the description pair in step with the box, including when Display calls
    // setChecked; the hide above covers the unchecked start, which emits no toggle.
    connect(chkAsk, &QCheckBox::toggled, this, [this](bool bChecked) {
        lblDescription->setVisible(bChecked);
        txtDescription->setVisible(bChecked);
    });
    connect(cmdOk, &QPushButton::clicked, this, &frmWizardAdvancedURLParameter::Ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    setMinimumWidth(360);
    modXPTheme::ApplyVisualTheme(this);
}

frmWizardAdvancedURLParameter::~frmWizardAdvancedURLParameter() = default;

void frmWizardAdvancedURLParameter::Display(frmWizardAdvancedURL* frmOwner, const clsHTTPParameter* pParameter)
{
    m_pOwner = frmOwner;
    // The controls are cleared first, so values from an earlier Display never show on the next
    // parameter.
    cboType->setCurrentIndex(kTypeGet);
    txtName->clear();
    txtValue->clear();
    chkAsk->setChecked(false);
    txtDescription->clear();

    m_bEditing = pParameter != nullptr;
    if (pParameter) {
        m_parameter = *pParameter;
        // A type outside the list reads as a GET, as a run sends it.
        cboType->setCurrentIndex(pParameter->iType == kTypePost ? kTypePost : kTypeGet);
        txtName->setText(pParameter->sName);
        txtValue->setText(pParameter->sValue);
        chkAsk->setChecked(pParameter->bAsk);
        // An unasked parameter leaves the description box empty, so Ok saves an empty
        // sDescription; for example, bAsk false with sDescription "x" is saved as "".
        if (pParameter->bAsk)
            txtDescription->setText(pParameter->sDescription);
    } else {
        m_parameter = clsHTTPParameter();
        // With no owner the identifier is 0; otherwise it is a number from 1 to 32767 that the
        // owner's list does not yet hold.
        m_parameter.iParameterID = m_pOwner ? m_pOwner->NewParameterID() : 0;
    }

    show();
    // Where the window manager puts it; too large for the screen, it is made smaller.
    WindowPlacement::keepOnScreen(this, parentWidget());
    raise();
    activateWindow();
    txtName->setFocus();
}

void frmWizardAdvancedURLParameter::Ok()
{
    hide();
    m_parameter.bAsk = chkAsk->isChecked();
    // The combo's position is the type: 0 for GET, 1 for POST.
    m_parameter.iType = cboType->currentIndex();
    m_parameter.sDescription = txtDescription->text();
    m_parameter.sName = txtName->text();
    m_parameter.sValue = txtValue->text();

    if (m_pOwner) {
        // An edit changes the listed parameter itself, found by its identifier; one deleted from the
        // list meanwhile is gone, and the edit with it.
        clsHTTPParameter* pListed = m_bEditing ? m_pOwner->FindParameter(m_parameter.iParameterID) : nullptr;
        if (pListed) {
            pListed->bAsk = m_parameter.bAsk;
            pListed->iType = m_parameter.iType;
            pListed->sDescription = m_parameter.sDescription;
            pListed->sName = m_parameter.sName;
            pListed->sValue = m_parameter.sValue;
        }
        // A name of only blanks adds nothing; an edit is still written into the list above, but
        // its row keeps its old text.
        if (!m_parameter.sName.trimmed().isEmpty()) {
            if (pListed)
                m_pOwner->UpdateParameter(m_parameter);
            else if (!m_bEditing)
                m_pOwner->AddParameter(m_parameter, false);
        }
    }
    close();
}

void frmWizardAdvancedURLParameter::keyPressEvent(QKeyEvent* pEvent)
{
    // Enter runs Ok and Escape cancels; any other key goes to the base class.
    if (!WizardControls::HandleOkCancelKeys(this, pEvent, [this] { Ok(); }))
        QWidget::keyPressEvent(pEvent);
}
