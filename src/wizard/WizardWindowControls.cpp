/*
 * Builds the wizard dialog's widgets: a band across the top with the step number, title and
 * progress bar; six step pages in one vertical layout; and a row of buttons below a line.
 * buildWindow must run first, because it stores the dialog in m_pWindow, and every step builder
 * parents its page to it. The builders are called in step order through a table of member
 * pointers, and each stores the controls the rest of the wizard reads in members. The links, the
 * load picture and the URL box get the dialog as their event filter, so the dialog receives their
 * events. All six pages are added to the layout, and none is hidden here.
 */
#include "WizardWindowControls.h"

#include "WizardControls.h"
#include "WizardDraftChecks.h"
#include "WizardInterfaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace {

QLabel* wrappedLabel(const QString& sText, QWidget* pParent)
{
    // The text passes through LabelText and is shown as plain text, so characters such as "<" are
    // not read as markup.
    auto* pLabel = new QLabel(LabelText(sText), pParent);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setWordWrap(true);
    return pLabel;
}

// A link the author clicks: bold and underlined, with a pointing hand. The wizard watches its clicks.
QLabel* linkLabel(const QString& sText, const char* pName, QWidget* pParent)
{
    auto* pLabel = new QLabel(sText, pParent);
    // The object name comes from a Latin-1 literal. The dialog's event filter tells the links
    // apart by it.
    pLabel->setObjectName(QLatin1StringView(pName));
    pLabel->setTextFormat(Qt::PlainText);
    QFont font = pLabel->font();
    font.setBold(true);
    font.setUnderline(true);
    pLabel->setFont(font);
    pLabel->setCursor(Qt::PointingHandCursor);
    // Maximum width keeps the clickable area to the text instead of the whole row.
    pLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Reached with Tab too, and followed with Space.
    pLabel->setFocusPolicy(Qt::StrongFocus);
    // The transparent border takes the same room as the dotted focus border, so the link does not
    // move when it gains focus.
    pLabel->setStyleSheet(QStringLiteral("QLabel { border: 1px solid transparent; } "
                                         "QLabel:focus { border: 1px dotted palette(text); }"));
    return pLabel;
}

} // namespace

QString WizardWindowControls::CountText(qsizetype iCount)
{
    // CountText(3) gives "You are currently monitoring 3 pieces of information."
    return QStringLiteral("You are currently monitoring ") + QString::number(iCount) +
           QStringLiteral(" pieces of information.");
}

void WizardWindowControls::buildWindow(QDialog* pForm)
{
    // Stored before anything else, since the band, the steps and the buttons are all parented to
    // the dialog through m_pWindow.
    m_pWindow = pForm;
    // A band across the top holds the step's title and the progress; the steps and the buttons sit
    // below it with the usual margins, a line between them.
    QWidget* pBand = nullptr;
    // The body's vertical layout comes back as the result and the band widget through pBand; the
    // header row is laid out on the band.
    QVBoxLayout* pMain = WizardControls::BandAndBody(m_pWindow, &pBand);
    auto* pHeader = new QHBoxLayout(pBand);
    pHeader->setContentsMargins(12, 10, 12, 12);

    m_lblStep = new QLabel(m_pWindow);
    m_lblStep->setObjectName(QStringLiteral("lblStep"));
    m_lblStepTitle = new QLabel(m_pWindow);
    m_lblStepTitle->setObjectName(QStringLiteral("lblStepTitle"));
    QFont titleFont = m_lblStepTitle->font();
    titleFont.setBold(true);
    // Both the step number and the step title take the same bold font.
    m_lblStep->setFont(titleFont);
    m_lblStepTitle->setFont(titleFont);
    auto* pCompleted = new QLabel(QStringLiteral("Completed"), m_pWindow);
    pCompleted->setObjectName(QStringLiteral("lblCompleted"));
    m_prgProgress = new QProgressBar(m_pWindow);
    m_prgProgress->setObjectName(QStringLiteral("prgProgress"));
    // The bar shows no percentage text and is capped at 120 pixels wide, so it stays small beside
    // "Completed".
    m_prgProgress->setTextVisible(false);
    m_prgProgress->setMaximumWidth(120);
    pHeader->addWidget(m_lblStep);
    // Stretch 1 lets the title take the spare width, pushing "Completed" and the bar to the right.
    pHeader->addWidget(m_lblStepTitle, 1);
    pHeader->addWidget(pCompleted);
    pHeader->addWidget(m_prgProgress);

    // The array holds kStepCount entries, so the list must name exactly one builder per step, in
    // step order.
    const std::array<QWidget* (WizardWindowControls::*)(), kStepCount> builders{
        &WizardWindowControls::buildIntroductionStep, &WizardWindowControls::buildTitleStep,
        &WizardWindowControls::buildLogoStep,         &WizardWindowControls::buildURLStep,
        &WizardWindowControls::buildAlertsStep,       &WizardWindowControls::buildFinishedStep};
    for (int i = 0; i < kStepCount; ++i) {
        QWidget* pStep = (this->*builders[size_t(i)])();
        // Names run from fraStep1 to fraStep6, 1-based, while m_steps is 0-based.
        pStep->setObjectName(QStringLiteral("fraStep") + QString::number(i + 1));
        // Each page gets stretch 1, so any page shown fills the room between the band and the
        // line.
        pMain->addWidget(pStep, 1);
        m_steps.append(pStep);
    }

    auto* pButtons = new QHBoxLayout;
    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), m_pWindow);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdPreview = new QPushButton(QStringLiteral("&Preview"), m_pWindow);
    m_cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
    m_cmdBack = new QPushButton(QStringLiteral("< &Back"), m_pWindow);
    m_cmdBack->setObjectName(QStringLiteral("cmdBack"));
    m_cmdNext = new QPushButton(QStringLiteral("&Next >"), m_pWindow);
    m_cmdNext->setObjectName(QStringLiteral("cmdNext"));
    // Next is the default button, so Enter advances the wizard.
    m_cmdNext->setDefault(true);
    // Turning autoDefault off keeps these three buttons from becoming the Enter target when they
    // take focus.
    for (QPushButton* pButton : {m_cmdCancel, m_cmdPreview, m_cmdBack})
        pButton->setAutoDefault(false);
    pButtons->addWidget(m_cmdCancel);
    pButtons->addWidget(m_cmdPreview);
    // The stretch keeps Cancel and Preview on the left and Back and Next on the right.
    pButtons->addStretch(1);
    pButtons->addWidget(m_cmdBack);
    pButtons->addWidget(m_cmdNext);
    auto* pLine = new QFrame(m_pWindow);
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Sunken);
    pMain->addWidget(pLine);
    pMain->addLayout(pButtons);

    // This is only the starting size; the layouts govern resizing.
    m_pWindow->resize(560, 360);
}

QWidget* WizardWindowControls::buildIntroductionStep()
{
    auto* pStep = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pStep);
    pLayout->addWidget(wrappedLabel(
        QStringLiteral("Welcome to the Plugin Wizard.  Using this tool, and a little knowledge of HTML, you should "
                       "be able to create your own Kestro plugin in just a few minutes."),
        pStep));
    pLayout->addWidget(wrappedLabel(QStringLiteral("You can test your plugin at any time by clicking the &Preview "
                                                   "button.  Go ahead, try it now!"),
                                    pStep));
    auto* pLink = new QHBoxLayout;
    auto* pPicture = new QLabel(pStep);
    pPicture->setObjectName(QStringLiteral("picLoadPlugin"));
    // The icon comes from the current style at 16 by 16 pixels.
    pPicture->setPixmap(m_pWindow->style()->standardIcon(QStyle::SP_DialogOpenButton).pixmap(16, 16));
    pPicture->setCursor(Qt::PointingHandCursor);
    // The picture is a plain label with no focus policy, so it can only be clicked. Its clicks
    // reach the dialog's filter, as the link's do.
    pPicture->installEventFilter(m_pWindow);
    m_picLoadPlugin = pPicture;
    pLink->addWidget(pPicture);
    m_lnkLoadPlugin = linkLabel(QStringLiteral("Load existing plugin"), "lnkLoadPlugin", pStep);
    m_lnkLoadPlugin->installEventFilter(m_pWindow);
    pLink->addWidget(m_lnkLoadPlugin);
    pLink->addStretch(1);
    pLayout->addLayout(pLink);
    pLayout->addStretch(1);
    return pStep;
}

QWidget* WizardWindowControls::buildTitleStep()
{
    auto* pStep = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pStep);
    pLayout->addWidget(wrappedLabel(QStringLiteral("Please enter the following details about your new plugin.  These "
                                                   "will be used to create the title of your plugin."),
                                    pStep));
    pLayout->addWidget(wrappedLabel(QStringLiteral("Enter the name of your organization or website:"), pStep));
    m_txtVendor = new QLineEdit(pStep);
    m_txtVendor->setObjectName(QStringLiteral("txtVendor"));
    // Input is limited to kVendorMaxLength characters.
    m_txtVendor->setMaxLength(kVendorMaxLength);
    pLayout->addWidget(m_txtVendor);
    pLayout->addWidget(
        wrappedLabel(QStringLiteral("Enter a short description of the plugin you are creating:"), pStep));
    m_txtDescription = new QLineEdit(pStep);
    m_txtDescription->setObjectName(QStringLiteral("txtDescription"));
    // Input is limited to kDescriptionMaxLength characters.
    m_txtDescription->setMaxLength(kDescriptionMaxLength);
    pLayout->addWidget(m_txtDescription);
    m_lblTitleCaption = new QLabel(QStringLiteral("Title of your plugin:"), pStep);
    m_lblTitleCaption->setObjectName(QStringLiteral("lblTitleCaption"));
    pLayout->addWidget(m_lblTitleCaption);
    m_lblOutTitle = new QLabel(pStep);
    m_lblOutTitle->setObjectName(QStringLiteral("lblOutTitle"));
    m_lblOutTitle->setTextFormat(Qt::PlainText);
    // Ignored horizontal size lets a long title be cut instead of widening the window.
    m_lblOutTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont font = m_lblOutTitle->font();
    font.setBold(true);
    m_lblOutTitle->setFont(font);
    pLayout->addWidget(m_lblOutTitle);
    pLayout->addStretch(1);

    return pStep;
}

QWidget* WizardWindowControls::buildLogoStep()
{
    auto* pStep = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pStep);
    pLayout->addWidget(wrappedLabel(QStringLiteral("Next, enter the URL of your logo image.  This image will be "
                                                   "displayed in the top left corner of any alerts displayed."),
                                    pStep));
    pLayout->addWidget(wrappedLabel(QStringLiteral("Enter the URL of an image to use as the plugin logo:"), pStep));
    m_txtLogoURL = new QLineEdit(pStep);
    m_txtLogoURL->setObjectName(QStringLiteral("txtLogoURL"));
    pLayout->addWidget(m_txtLogoURL);
    m_lnkLogoOptions = linkLabel(QStringLiteral("Advanced options"), "lnkLogoOptions", pStep);
    m_lnkLogoOptions->installEventFilter(m_pWindow);
    pLayout->addWidget(m_lnkLogoOptions);
    pLayout->addStretch(1);
    return pStep;
}

QWidget* WizardWindowControls::buildURLStep()
{
    auto* pStep = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pStep);
    pLayout->addWidget(wrappedLabel(QStringLiteral("Enter the URL you would like to monitor.  This should be the "
                                                   "address of the web site containing the information your plugin "
                                                   "will display."),
                                    pStep));
    pLayout->addWidget(wrappedLabel(QStringLiteral("Enter the URL of the web page you would like to monitor:"), pStep));
    m_txtURL = new QLineEdit(pStep);
    m_txtURL->setObjectName(QStringLiteral("txtURL"));
    // The dialog filters the URL box's events as it does the links'.
    m_txtURL->installEventFilter(m_pWindow);
    pLayout->addWidget(m_txtURL);
    pLayout->addWidget(wrappedLabel(QStringLiteral("How often would you like to check this URL for updates?"), pStep));
    auto* pInterval = new QHBoxLayout;
    pInterval->addWidget(new QLabel(QStringLiteral("Every"), pStep));
    // The box starts with the proposed interval from WizardDraftChecks.
    m_txtInterval = new QLineEdit(WizardDraftChecks::sProposedInterval, pStep);
    m_txtInterval->setObjectName(QStringLiteral("txtInterval"));
    m_txtInterval->setAlignment(Qt::AlignRight);
    m_txtInterval->setMaximumWidth(80);
    pInterval->addWidget(m_txtInterval);
    m_cboInterval = new QComboBox(pStep);
    m_cboInterval->setObjectName(QStringLiteral("cboInterval"));
    // The unit order matches IntervalDisplay::iUnit: 0 minutes, 1 hours, 2 days.
    m_cboInterval->addItems({QStringLiteral("minutes"), QStringLiteral("hours"), QStringLiteral("days")});
    // The proposed unit is an index into this list.
    m_cboInterval->setCurrentIndex(WizardDraftChecks::kProposedIntervalUnit);
    pInterval->addWidget(m_cboInterval);
    pInterval->addStretch(1);
    pLayout->addLayout(pInterval);
    m_lnkURLOptions = linkLabel(QStringLiteral("Advanced options"), "lnkURLOptions", pStep);
    m_lnkURLOptions->installEventFilter(m_pWindow);
    pLayout->addWidget(m_lnkURLOptions);
    pLayout->addStretch(1);
    return pStep;
}

QWidget* WizardWindowControls::buildAlertsStep()
{
    auto* pStep = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pStep);
    pLayout->addWidget(wrappedLabel(QStringLiteral("Now for the fun part.  You can add as many alert criteria as you "
                                                   "would like using this screen.  To start, click the &New button:"),
                                    pStep));
    auto* pNewRow = new QHBoxLayout;
    m_cmdNew = new QPushButton(QStringLiteral("Ne&w"), pStep);
    m_cmdNew->setObjectName(QStringLiteral("cmdNew"));
    m_cmdNew->setAutoDefault(false);
    pNewRow->addWidget(m_cmdNew);
    pNewRow->addStretch(1);
    pLayout->addLayout(pNewRow);

    // The count, the alert list and the edit buttons are parented to this frame rather than to the
    // page.
    m_fraAlertDetails = new QWidget(pStep);
    m_fraAlertDetails->setObjectName(QStringLiteral("fraAlertDetails"));
    auto* pDetails = new QVBoxLayout(m_fraAlertDetails);
    pDetails->setContentsMargins(0, 0, 0, 0);
    // The count starts at zero.
    m_lblAlertCount = new QLabel(CountText(0), m_fraAlertDetails);
    m_lblAlertCount->setObjectName(QStringLiteral("lblAlertCount"));
    m_lblAlertCount->setTextFormat(Qt::PlainText);
    pDetails->addWidget(m_lblAlertCount);
    m_cboAlerts = new QComboBox(m_fraAlertDetails);
    m_cboAlerts->setObjectName(QStringLiteral("cboAlerts"));
    // This policy keeps long alert names from widening the combo box and the window.
    m_cboAlerts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pDetails->addWidget(m_cboAlerts);
    auto* pRow = new QHBoxLayout;
    m_cmdEdit = new QPushButton(QStringLiteral("&Edit"), m_fraAlertDetails);
    m_cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    m_cmdDelete = new QPushButton(QStringLiteral("&Delete"), m_fraAlertDetails);
    m_cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    m_cmdDuplicate = new QPushButton(QStringLiteral("D&uplicate"), m_fraAlertDetails);
    m_cmdDuplicate->setObjectName(QStringLiteral("cmdDuplicate"));
    for (QPushButton* pButton : {m_cmdEdit, m_cmdDelete, m_cmdDuplicate}) {
        pButton->setAutoDefault(false);
        // Edit, Delete and Duplicate start disabled.
        pButton->setEnabled(false);
        pRow->addWidget(pButton);
    }
    pRow->addStretch(1);
    pDetails->addLayout(pRow);
    pLayout->addWidget(m_fraAlertDetails);
    pLayout->addStretch(1);

    return pStep;
}

QWidget* WizardWindowControls::buildFinishedStep()
{
    auto* pStep = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pStep);
    pLayout->addWidget(wrappedLabel(QStringLiteral("Congratulations!  You have finished creating your Kestro plugin.  "
                                                   "Click the &Finish button when you are ready to save your work."),
                                    pStep));
    m_chkActivateNow = new QCheckBox(QStringLiteral("&Activate this plugin now"), pStep);
    m_chkActivateNow->setObjectName(QStringLiteral("chkActivateNow"));
    // Activation starts checked, while sticky and publish start unchecked.
    m_chkActivateNow->setChecked(true);
    m_chkSticky = new QCheckBox(QStringLiteral("By default, alerts should appear \"sticky\""), pStep);
    m_chkSticky->setObjectName(QStringLiteral("chkSticky"));
    m_chkPublish = new QCheckBox(QStringLiteral("Publish this plugin on the Kestro web site!"), pStep);
    m_chkPublish->setObjectName(QStringLiteral("chkPublish"));
    pLayout->addWidget(m_chkActivateNow);
    pLayout->addWidget(m_chkSticky);
    pLayout->addWidget(m_chkPublish);
    pLayout->addStretch(1);
    return pStep;
}
