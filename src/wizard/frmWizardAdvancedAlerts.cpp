#include "frmWizardAdvancedAlerts.h"

#include "PageDownloadReport.h"
#include "PictureBand.h"
#include "PluginValues.h"
#include "ProgramState.h"
#include "WindowPlacement.h"
#include "WizardControls.h"
#include "WizardInterfaces.h"
#include "clsPluginPreview.h"
#include "clsWizardAlert.h"
#include "frmFind.h"
#include "modKestro.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"
#include "modXPTheme.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using WizardControls::Button;
using WizardControls::CheckBox;
using WizardControls::LineEdit;
using WizardControls::PlainLabel;

using WizardSelection::Selection;

namespace {

QPointer<frmWizardAdvancedAlerts>& instance()
{
    static QPointer<frmWizardAdvancedAlerts> s_pInstance;
    return s_pInstance;
}

// The window's size as designed, in twips.
constexpr int kDesignWidthTwips = 9600;
constexpr int kDesignHeightTwips = 6900;
// How far the window stands right of and below the wizard window's top-left corner.
constexpr int kOffsetTwips = 315;

// Said when the block selected before or after the value lies under an earlier appearance of the
// same text, so that no appearance number finds it again.
constexpr QLatin1StringView sMarkerNotFindable(
    "The text you selected overlaps an earlier appearance of the same text, so your plugin could not "
    "find it again. Please select a longer or a different block of text.");

int ToPixels(int iTwips)
{
    return iTwips / std::max(1, modKestro::TwipsPerPixel());
}

// A numeric box's text replaced by its leading number written back as a number.
void NormaliseNumber(QLineEdit* pBox)
{
    pBox->setText(PluginValues::DecimalText(modXMLUtilities::LeadingNumber(pBox->text())));
}

int NumberOf(const QLineEdit* pBox)
{
    return PluginValues::RoundToInt(modXMLUtilities::LeadingNumber(pBox->text()));
}

struct AdvancedOption
{
    const char* pText;
    bool bChecked;
};

constexpr std::array<AdvancedOption, 8> kAdvancedOptions{{
    {"Reattach text appearing before the monitored text prior to displaying alert", false},
    {"Reattach text appearing after the monitored text prior to displaying alert", false},
    {"Remove any HTML that appears within the monitored text prior to displaying alert", true},
    {"Remove any \"whitespace\" that appears before or after the monitored text prior to displaying alert", true},
    {"Always include this item in an alert window if any of the other alert criteria are met", true},
    {"Display an alert every time the web page is checked for updates even if nothing has changed", false},
    {"Monitored text specifies a new interval time (in seconds)", false},
    {"Monitored text specifies the next update time (in seconds since 12:00 AM 01/01/1970 GMT)", false},
}};

// The record's members set by the advanced options, in the list's order.
std::array<bool*, 8> AdvancedMembers(clsWizardAlert& alert)
{
    return {&alert.bDataStartIncluded, &alert.bDataEndIncluded, &alert.bStripHTML,     &alert.bTrimWhitespace,
            &alert.bAlwaysItem,        &alert.bAlert,           &alert.bAlertInterval, &alert.bAlertNextUpdate};
}

QString WordRowText(const clsWizardAlertContainsWord& word)
{
    return !word.sQuestion.isEmpty() ? word.sQuestion : word.sWord;
}

void FocusAtEnd(QLineEdit* pBox)
{
    pBox->setFocus();
    pBox->setCursorPosition(int(pBox->text().size()));
}

} // namespace

frmWizardAdvancedAlerts* frmWizardAdvancedAlerts::Display(IWizardAlertOwner& owner,
                                                          std::shared_ptr<clsWizardAlert> oEditAlert)
{
    if (QPointer<frmWizardAdvancedAlerts> pOld = instance()) {
        pOld->hide();
        pOld->deleteLater();
        instance() = nullptr;
    }
    const bool bEditing = oEditAlert != nullptr;
    if (!oEditAlert)
        oEditAlert = std::make_shared<clsWizardAlert>();
    auto* pWindow = new frmWizardAdvancedAlerts(owner, std::move(oEditAlert), bEditing);
    instance() = pWindow;

    pWindow->setWindowTitle(bEditing ? sEditCaption + QLatin1StringView(" (") + pWindow->m_alert->sDescription + u')'
                                     : sAddCaption);
    if (QWidget* pOwnerWindow = owner.OwnerWindow()) {
        const int iOffset = ToPixels(kOffsetTwips);
        WindowPlacement::placeWindow(pWindow, pOwnerWindow->frameGeometry().topLeft() + QPoint(iOffset, iOffset),
                                     pOwnerWindow);
    }
    pWindow->show();
    pWindow->ShowStep(1);
    return pWindow;
}

frmWizardAdvancedAlerts* frmWizardAdvancedAlerts::Instance()
{
    return instance();
}

frmWizardAdvancedAlerts::frmWizardAdvancedAlerts(IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert> alert,
                                                 bool bEditing)
    : QWidget(owner.OwnerWindow(), Qt::Window), m_pOwner(&owner), m_pOwnerWindow(owner.OwnerWindow()),
      m_bOwnerWindowGiven(owner.OwnerWindow() != nullptr), m_alert(std::move(alert)), m_bEditing(bEditing)
{
    setObjectName(QStringLiteral("frmWizardAdvancedAlerts"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_instructions = {
        QStringLiteral("1. Select the current value of the text you would like to monitor using your mouse and "
                       "then click the &Next button:"),
        QStringLiteral("2. Select a unique block of text appearing directly before the text you are monitoring:"),
        QStringLiteral("3. Select a unique block of text appearing directly after the text you are monitoring:"),
        QStringLiteral("4. Please enter a brief description of this text and specify the conditions under which an "
                       "alert should be displayed:"),
        QStringLiteral("5. The following advanced options provide you with greater control over the behaviour and "
                       "functionality of your plugin:"),
    };
    BuildControls();
    modXPTheme::ApplyVisualTheme(this);

    // The design size is the smallest the window may become.
    const QSize design = QSize(ToPixels(kDesignWidthTwips), ToPixels(kDesignHeightTwips)).expandedTo(minimumSizeHint());
    resize(design);
    lMinWidth = design.width();
    lMinHeight = design.height();
    ApplySizeLimits();
}

frmWizardAdvancedAlerts::~frmWizardAdvancedAlerts() = default;

void frmWizardAdvancedAlerts::BuildControls()
{
    // The step's instruction stands in a band across the top; the steps and the buttons sit below
    // it with the usual margins, a line between them.
    auto* pWindow = new QVBoxLayout(this);
    pWindow->setContentsMargins(0, 0, 0, 0);
    pWindow->setSpacing(0);
    auto* pBand = new PictureBand(MainWindowPictures::Picture::Header, this);
    pBand->setObjectName(QStringLiteral("picHeader"));
    auto* pBandLayout = new QVBoxLayout(pBand);
    pBandLayout->setContentsMargins(12, 10, 12, 12);
    lblTitle = PlainLabel(QString(), pBand, "lblTitle");
    lblTitle->setWordWrap(true);
    pBandLayout->addWidget(lblTitle);
    pWindow->addWidget(pBand);
    auto* pLayout = new QVBoxLayout;
    pLayout->setContentsMargins(11, 11, 11, 11);
    pLayout->setSpacing(WizardControls::ControlSpacing(this));
    pWindow->addLayout(pLayout, 1);

    picAlertStep[0] = BuildPageStep(0, QStringLiteral("1"), QString());
    picAlertStep[1] = BuildPageStep(1, QStringLiteral("New email: <b>"),
                                    QStringLiteral("* Only the text preceding the monitored text is displayed above"));
    picAlertStep[2] = BuildPageStep(2, QStringLiteral("</b>"),
                                    QStringLiteral("* Only the text trailing the monitored text is displayed above"));
    picAlertStep[3] = BuildDescriptionStep();
    picAlertStep[4] = BuildAdvancedStep();
    for (int i = 0; i < 5; ++i) {
        picAlertStep[size_t(i)]->setObjectName(QStringLiteral("picAlertStep%1").arg(i));
        pLayout->addWidget(picAlertStep[size_t(i)], 1);
        picAlertStep[size_t(i)]->hide();
    }

    auto* pButtons = new QHBoxLayout();
    cmdCancel = Button("cmdCancel", QStringLiteral("&Cancel"), this);
    cmdFind = Button("cmdFind", QStringLiteral("&Find"), this);
    cmdBack = Button("cmdBack", QStringLiteral("< &Back"), this);
    cmdNext = Button("cmdNext", QStringLiteral("&Next >"), this);
    pButtons->addWidget(cmdCancel);
    pButtons->addWidget(cmdFind);
    pButtons->addStretch(1);
    pButtons->addWidget(cmdBack);
    pButtons->addWidget(cmdNext);
    auto* pLine = new QFrame(this);
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Sunken);
    pLayout->addWidget(pLine);
    pLayout->addLayout(pButtons);

    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdFind, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::OpenFind);
    connect(cmdBack, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::Back);
    connect(cmdNext, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::Next);
}

QWidget* frmWizardAdvancedAlerts::BuildPageStep(int iIndex, const QString& sSelect, const QString& sNote)
{
    auto* pPanel = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);

    if (iIndex == 0) {
        // What became of the download, above the page it brought.
        picDownloadStatus = new QWidget(pPanel);
        picDownloadStatus->setObjectName(QStringLiteral("picDownloadStatus"));
        auto* pStatus = new QHBoxLayout(picDownloadStatus);
        pStatus->setContentsMargins(0, 0, 0, 0);
        prgDownload = new QProgressBar(picDownloadStatus);
        prgDownload->setObjectName(QStringLiteral("prgDownload"));
        prgDownload->setRange(0, 0); // busy: how much is left is not known
        prgDownload->setTextVisible(false);
        prgDownload->setMaximumWidth(120);
        lblDownloadStatus = WizardControls::WrappedLabel(QString(), picDownloadStatus, "lblDownloadStatus");
        cmdRetry = Button("cmdRetry", QStringLiteral("&Retry"), picDownloadStatus);
        pStatus->addWidget(prgDownload);
        pStatus->addWidget(lblDownloadStatus, 1);
        pStatus->addWidget(cmdRetry);
        picDownloadStatus->hide();
        pLayout->addWidget(picDownloadStatus);
        connect(cmdRetry, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::BeginDownload);
    }

    auto* pBox = new QPlainTextEdit(pPanel);
    pBox->setObjectName(QStringLiteral("txtHTML%1").arg(iIndex));
    pBox->setReadOnly(true);
    pBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    pBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pBox->installEventFilter(this);
    pBox->viewport()->installEventFilter(this); // the box's mouse events go to its viewport
    txtHTML[size_t(iIndex)] = pBox;
    pLayout->addWidget(pBox, 1);

    if (!sNote.isEmpty()) {
        QLabel* pNote = PlainLabel(sNote, pPanel, iIndex == 1 ? "lblNoteBefore" : "lblNoteAfter");
        pNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pLayout->addWidget(pNote);
    }

    auto* pExample = new QWidget(pPanel);
    pExample->setObjectName(QStringLiteral("picExample%1").arg(iIndex));
    auto* pGrid = new QGridLayout(pExample);
    pGrid->setContentsMargins(0, 0, 0, 0);
    pGrid->addWidget(PlainLabel(QStringLiteral("Example:"), pExample), 0, 0, 1, 2);
    pGrid->addWidget(PlainLabel(QStringLiteral("If your HTML document is:"), pExample), 1, 0);
    pGrid->addWidget(PlainLabel(QStringLiteral("<html><body>New email: <b>1</b></body></html>"), pExample), 1, 1);
    pGrid->addWidget(PlainLabel(QStringLiteral("You would probably select:"), pExample), 2, 0);
    pGrid->addWidget(PlainLabel(sSelect, pExample), 2, 1);
    pGrid->setColumnStretch(1, 1);
    pLayout->addWidget(pExample);
    return pPanel;
}

QWidget* frmWizardAdvancedAlerts::BuildDescriptionStep()
{
    auto* pPanel = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);

    auto* pDescription = new QHBoxLayout();
    pDescription->addWidget(PlainLabel(QStringLiteral("Description:"), pPanel, "lblDescription"));
    txtDescription = LineEdit("txtDescription", pPanel);
    pDescription->addWidget(txtDescription, 1);
    pLayout->addLayout(pDescription);

    pLayout->addWidget(PlainLabel(QStringLiteral("Display an alert:"), pPanel, "lblDisplayAlert"));
    chkAlertChange = CheckBox("chkAlertChange", QStringLiteral("Every time the monitored text changes"), pPanel);
    chkAlertChange->setChecked(true);
    pLayout->addWidget(chkAlertChange);
    auto* pChangeValue = new QHBoxLayout();
    chkAlertChangeValue =
        CheckBox("chkAlertChangeValue",
                 QStringLiteral("Every time the numerical value of the monitored text changes by at least:"), pPanel);
    txtAlertChangeValue = LineEdit("txtAlertChangeValue", pPanel, QStringLiteral("10"));
    txtAlertChangeValue->setEnabled(false);
    txtAlertChangeValue->installEventFilter(this);
    pChangeValue->addWidget(chkAlertChangeValue);
    pChangeValue->addWidget(txtAlertChangeValue);
    pChangeValue->addStretch(1);
    pLayout->addLayout(pChangeValue);
    connect(chkAlertChangeValue, &QCheckBox::toggled, txtAlertChangeValue, &QWidget::setEnabled);

    picMultOcc = new QWidget(pPanel);
    picMultOcc->setObjectName(QStringLiteral("picMultOcc"));
    auto* pMult = new QGridLayout(picMultOcc);
    pMult->setContentsMargins(0, 0, 0, 0);
    pMult->addWidget(PlainLabel(QStringLiteral("The HTML document contains multiple occurences of your preceding "
                                               "and/or trailing text:"),
                                picMultOcc, "lblMultOcc0"),
                     0, 0, 1, 3);
    txtMultOccBefore = LineEdit("txtMultOccBefore", picMultOcc, QStringLiteral("1"));
    txtMultOccAfter = LineEdit("txtMultOccAfter", picMultOcc, QStringLiteral("1"));
    txtMultOccBefore->installEventFilter(this);
    txtMultOccAfter->installEventFilter(this);
    pMult->addWidget(PlainLabel(QStringLiteral("Always look for occurrence"), picMultOcc, "lblMultOcc1"), 1, 0);
    pMult->addWidget(txtMultOccBefore, 1, 1);
    pMult->addWidget(
        PlainLabel(QStringLiteral("of the text appearing before the monitored text"), picMultOcc, "lblMultOcc2"), 1, 2);
    pMult->addWidget(PlainLabel(QStringLiteral("Always look for occurrence"), picMultOcc, "lblMultOcc3"), 2, 0);
    pMult->addWidget(txtMultOccAfter, 2, 1);
    pMult->addWidget(
        PlainLabel(QStringLiteral("of the text appearing after the monitored text"), picMultOcc, "lblMultOcc4"), 2, 2);
    pMult->setColumnStretch(2, 1);
    picMultOcc->hide();
    pLayout->addWidget(picMultOcc);

    pLayout->addStretch(1);
    chkDisplayAdvanced = CheckBox("chkDisplayAdvanced", QStringLiteral("Display &advanced options screen"), pPanel);
    pLayout->addWidget(chkDisplayAdvanced);
    connect(chkDisplayAdvanced, &QCheckBox::toggled, this, &frmWizardAdvancedAlerts::UpdateNextCaption);
    return pPanel;
}

QWidget* frmWizardAdvancedAlerts::BuildAdvancedStep()
{
    auto* pPanel = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);

    lstAdvanced = new QListWidget(pPanel);
    lstAdvanced->setObjectName(QStringLiteral("lstAdvanced"));
    for (const AdvancedOption& option : kAdvancedOptions) {
        auto* pItem = new QListWidgetItem(QString::fromLatin1(option.pText), lstAdvanced);
        pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        pItem->setCheckState(option.bChecked ? Qt::Checked : Qt::Unchecked);
    }
    lstAdvanced->setCurrentRow(-1);
    lstAdvanced->clearSelection();
    pLayout->addWidget(lstAdvanced, 1);

    auto* pDisplay = new QHBoxLayout();
    chkAlertDisplay =
        CheckBox("chkAlertDisplay",
                 QStringLiteral("Instead of monitored text, display the following if alert condition(s) met:"), pPanel);
    txtAlertDisplay = LineEdit("txtAlertDisplay", pPanel, QStringLiteral("Updated!"));
    txtAlertDisplay->setEnabled(false);
    pDisplay->addWidget(chkAlertDisplay);
    pDisplay->addWidget(txtAlertDisplay, 1);
    pLayout->addLayout(pDisplay);
    connect(chkAlertDisplay, &QCheckBox::toggled, txtAlertDisplay, &QWidget::setEnabled);

    chkAlertContains =
        CheckBox("chkAlertContains",
                 QStringLiteral("Display an alert if the monitored text contains any of the following words:"), pPanel);
    pLayout->addWidget(chkAlertContains);

    auto* pWords = new QHBoxLayout();
    auto* pList = new QVBoxLayout();
    lstAlertContains = new QListWidget(pPanel);
    lstAlertContains->setObjectName(QStringLiteral("lstAlertContains"));
    lstAlertContains->setEnabled(false);
    pList->addWidget(lstAlertContains, 1);
    auto* pListButtons = new QHBoxLayout();
    cmdRemoveAlertContains = Button("cmdRemoveAlertContains", QStringLiteral("&Remove"), pPanel);
    cmdAddAlertContains = Button("cmdAddAlertContains", QStringLiteral("&Add"), pPanel);
    cmdRemoveAlertContains->setEnabled(false);
    cmdAddAlertContains->setEnabled(false);
    pListButtons->addWidget(cmdRemoveAlertContains);
    pListButtons->addWidget(cmdAddAlertContains);
    pList->addLayout(pListButtons);
    pWords->addLayout(pList, 1);

    picAddWord = new QWidget(pPanel);
    picAddWord->setObjectName(QStringLiteral("picAddWord"));
    auto* pAdd = new QGridLayout(picAddWord);
    pAdd->setContentsMargins(0, 0, 0, 0);
    pAdd->addWidget(
        PlainLabel(LabelText(QStringLiteral("Enter the following details, and then click the &Add button:")),
                   picAddWord, "lblAddWord"),
        0, 0, 1, 2);
    lblWordAlertContains = PlainLabel(QStringLiteral("Word to find:"), picAddWord, "lblWordAlertContains");
    txtWordAlertContains = LineEdit("txtWordAlertContains", picAddWord);
    pAdd->addWidget(lblWordAlertContains, 1, 0);
    pAdd->addWidget(txtWordAlertContains, 1, 1);
    pAdd->addWidget(PlainLabel(QStringLiteral("Display if found:"), picAddWord, "lblDisplayAlertContains"), 2, 0);
    txtDisplayAlertContains = LineEdit("txtDisplayAlertContains", picAddWord, QStringLiteral("Word found!"));
    pAdd->addWidget(txtDisplayAlertContains, 2, 1);
    chkAskUserAlertContains =
        CheckBox("chkAskUserAlertContains", QStringLiteral("Ask user to specify this word"), picAddWord);
    pAdd->addWidget(chkAskUserAlertContains, 3, 0, 1, 2);
    picAddWord->hide();
    pWords->addWidget(picAddWord, 1);
    pLayout->addLayout(pWords, 1);

    connect(chkAlertContains, &QCheckBox::toggled, this, &frmWizardAdvancedAlerts::OnAlertContainsToggled);
    connect(chkAskUserAlertContains, &QCheckBox::toggled, this, &frmWizardAdvancedAlerts::OnAskUserToggled);
    connect(cmdAddAlertContains, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::AddWord);
    connect(cmdRemoveAlertContains, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::RemoveWord);
    return pPanel;
}

void frmWizardAdvancedAlerts::ShowStep(int n)
{
    n = std::clamp(n, 1, 5);
    m_iStep = n;
    cmdBack->setEnabled(n > 1);
    cmdFind->setEnabled(n < 4);
    for (QWidget* pPanel : picAlertStep)
        pPanel->hide();
    picAlertStep[size_t(n - 1)]->show();
    lblTitle->setText(LabelText(m_instructions[size_t(n - 1)]));
    UpdateNextCaption();

    switch (n) {
    case 1:
        lMaxWidth = 0;
        lMaxHeight = 0;
        ApplySizeLimits();
        if (m_pageTexts[0].isEmpty())
            BeginDownload();
        txtHTML[0]->setFocus();
        break;
    case 2: {
        lMaxWidth = 0;
        lMaxHeight = 0;
        ApplySizeLimits();
        SetPageText(1, WizardSelection::TextBefore(m_pageTexts[0], BoxSelection(0)));
        txtHTML[1]->moveCursor(QTextCursor::End);
        txtHTML[1]->setFocus();
        break;
    }
    case 3: {
        lMaxWidth = 0;
        lMaxHeight = 0;
        ApplySizeLimits();
        SetPageText(2, WizardSelection::TextAfter(m_pageTexts[0], BoxSelection(0)));
        txtHTML[2]->moveCursor(QTextCursor::Start);
        txtHTML[2]->setFocus();
        break;
    }
    default: {
        lMaxWidth = lMinWidth;
        lMaxHeight = lMinHeight;
        ApplySizeLimits();
        resize(lMinWidth, lMinHeight);
        if (n == 4) {
            txtDescription->setFocus();
            const QString sValue = WizardSelection::SelectedText(m_pageTexts[0], BoxSelection(0));
            const int lBefore = WizardSelection::StartOccurrence(m_pageTexts[1], BoxSelection(1));
            const int lAfter = WizardSelection::EndOccurrence(sValue, m_pageTexts[2], BoxSelection(2));
            txtMultOccBefore->setText(QString::number(lBefore));
            txtMultOccAfter->setText(QString::number(lAfter));
            picMultOcc->setVisible(lBefore > 1 || lAfter > 1);
        }
        break;
    }
    }

    if (m_bEditing)
        PutBackStep(n);
}

void frmWizardAdvancedAlerts::UpdateNextCaption()
{
    const bool bFinish = m_iStep == 5 || (m_iStep == 4 && !chkDisplayAdvanced->isChecked());
    cmdNext->setText(bFinish ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
}

void frmWizardAdvancedAlerts::ApplySizeLimits()
{
    setMinimumSize(std::max(0, lMinWidth), std::max(0, lMinHeight));
    setMaximumSize(lMaxWidth > 0 ? lMaxWidth : QWIDGETSIZE_MAX, lMaxHeight > 0 ? lMaxHeight : QWIDGETSIZE_MAX);
}

void frmWizardAdvancedAlerts::BeginDownload()
{
    SetPageText(0, WizardSelection::ToBoxText(sPleaseWait));
    ShowDownloadStatus(PageDownloadReport::sDownloading, true);
    cmdCancel->setEnabled(false);
    cmdFind->setEnabled(false);
    cmdNext->setEnabled(false);
    // The fetch waits in an event loop of its own; it starts once the window is on screen.
    QTimer::singleShot(0, this, &frmWizardAdvancedAlerts::StartDownload);
}

void frmWizardAdvancedAlerts::ShowDownloadStatus(const QString& sMessage, bool bDownloading)
{
    lblDownloadStatus->setText(sMessage);
    prgDownload->setVisible(bDownloading);
    cmdRetry->setVisible(!bDownloading);
    picDownloadStatus->setVisible(!sMessage.isEmpty());
}

void frmWizardAdvancedAlerts::StartDownload()
{
    if (ProgramState::IsExiting())
        return;
    // The driver asks the plugin's questions first, then calls DownloadDocument_2 (or _Cancel).
    auto* pDriver = new clsPluginPreview(m_pOwner->PreviewSource());
    pDriver->DoDownloadHTML(*this);
}

void frmWizardAdvancedAlerts::DownloadDocument_2(const QString& sURL, const QString& sPOST,
                                                 const modHttp::Credentials& credentials)
{
    if (ProgramState::IsExiting())
        return;
    const QPointer<frmWizardAdvancedAlerts> pSelf(this);
    const std::optional<modHttp::DownloadResult> downloaded =
        m_pOwner->PageFetcher().DownloadPage(sURL, sPOST, credentials);
    // Closed, the wizard gone, or the program ending, while the page was on its way.
    if (!pSelf || !downloaded || ProgramState::IsExiting())
        return;
    const modHttp::DownloadResult& result = *downloaded;
    const PageDownloadReport::Report report = PageDownloadReport::Describe(sURL, result);
    // The author selects in the text a run searches: the page without its CDATA marks.
    SetPageText(0, report.bShowPage ? WizardSelection::ToBoxText(modXMLUtilities::RemoveCDATAMarkers(result.sPage))
                                    : QString());
    ShowDownloadStatus(report.sMessage, false);
    cmdCancel->setEnabled(true);
    cmdFind->setEnabled(m_iStep < 4);
    cmdNext->setEnabled(true);
    if (m_bEditing && m_iStep == 1)
        PutBackValueSelection();
}

void frmWizardAdvancedAlerts::DownloadDocument_Cancel()
{
    SetPageText(0, QString());
    ShowDownloadStatus(PageDownloadReport::sQuestionsCancelled, false);
    cmdCancel->setEnabled(true);
    cmdFind->setEnabled(m_iStep < 4);
    cmdNext->setEnabled(true);
}

void frmWizardAdvancedAlerts::SetPageText(int iIndex, const QString& sText)
{
    m_pageTexts[size_t(iIndex)] = sText;
    txtHTML[size_t(iIndex)]->setPlainText(sText);
}

Selection frmWizardAdvancedAlerts::BoxSelection(int iIndex) const
{
    const QTextCursor cursor = txtHTML[size_t(iIndex)]->textCursor();
    return Selection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void frmWizardAdvancedAlerts::Select(int iIndex, Selection selection)
{
    QPlainTextEdit* pBox = txtHTML[size_t(iIndex)];
    const qsizetype iLast = m_pageTexts[size_t(iIndex)].size();
    if (selection.iStart < 0 || selection.iLength < 0 || selection.End() > iLast)
        return;
    QTextCursor cursor = pBox->textCursor();
    cursor.setPosition(int(selection.iStart));
    cursor.setPosition(int(selection.End()), QTextCursor::KeepAnchor);
    pBox->setTextCursor(cursor);
}

bool frmWizardAdvancedAlerts::SelectRunAt(int iIndex, QPoint point)
{
    const QTextCursor cursor = txtHTML[size_t(iIndex)]->cursorForPosition(point);
    const Selection run = WizardSelection::RunAt(m_pageTexts[size_t(iIndex)], cursor.position());
    if (run.iLength == 0)
        return false;
    Select(iIndex, run);
    return true;
}

void frmWizardAdvancedAlerts::PutBackStep(int n)
{
    const clsWizardAlert& alert = *m_alert;
    switch (n) {
    case 1: {
        PutBackValueSelection();
        const std::array<bool*, 8> members = AdvancedMembers(*m_alert);
        for (int i = 0; i < 8; ++i)
            lstAdvanced->item(i)->setCheckState(*members[size_t(i)] ? Qt::Checked : Qt::Unchecked);
        chkAlertDisplay->setChecked(alert.bDisplay);
        txtAlertDisplay->setText(alert.sDisplay);
        chkAlertContains->setChecked(alert.bAlertContains);
        FillWordList();
        break;
    }
    case 2:
        if (auto selection =
                WizardSelection::OccurrenceSelection(m_pageTexts[1], alert.sDataStartHTML, alert.lDataStartOccurrence))
            Select(1, *selection);
        break;
    case 3:
        if (auto selection =
                WizardSelection::OccurrenceSelection(m_pageTexts[2], alert.sDataEndHTML, alert.lDataEndOccurrence))
            Select(2, *selection);
        break;
    case 4:
        txtDescription->setText(alert.sDescription);
        chkAlertChange->setChecked(alert.bAlertChange);
        chkAlertChangeValue->setChecked(alert.bAlertChangeMinimum);
        txtAlertChangeValue->setText(QString::number(alert.lAlertChangeMinimum));
        txtMultOccBefore->setText(QString::number(alert.lDataStartOccurrence));
        txtMultOccAfter->setText(QString::number(alert.lDataEndOccurrence));
        // A kept number above 1 is shown, whatever the selections now give.
        if (alert.lDataStartOccurrence > 1 || alert.lDataEndOccurrence > 1)
            picMultOcc->show();
        break;
    default:
        break;
    }
}

void frmWizardAdvancedAlerts::PutBackValueSelection()
{
    const clsWizardAlert& alert = *m_alert;
    if (auto selection =
            WizardSelection::StoredValueSelection(m_pageTexts[0], alert.sDataStartHTML, alert.lDataStartOccurrence,
                                                  alert.sDataEndHTML, alert.lDataEndOccurrence))
        Select(0, *selection);
}

void frmWizardAdvancedAlerts::FillWordList()
{
    lstAlertContains->clear();
    for (const clsWizardAlertContainsWord& word : m_alert->cAlertContainsWords)
        lstAlertContains->addItem(WordRowText(word));
    cmdRemoveAlertContains->setEnabled(chkAlertContains->isChecked() && lstAlertContains->count() > 0);
}

void frmWizardAdvancedAlerts::Next()
{
    if (cmdNext->text() == QLatin1StringView("&Finish")) {
        Finish();
        return;
    }
    if ((m_iStep == 2 || m_iStep == 3) && !SelectedMarkerIsFindable()) {
        QPointer<frmWizardAdvancedAlerts> pSelf(this);
        modUtilities::ShowInfoMessage(sMarkerNotFindable);
        if (pSelf && !ProgramState::IsExiting())
            txtHTML[size_t(m_iStep - 1)]->setFocus();
        return;
    }
    ShowStep(m_iStep + 1);
}

bool frmWizardAdvancedAlerts::SelectedMarkerIsFindable() const
{
    if (m_iStep == 2)
        return WizardSelection::StartOccurrence(m_pageTexts[1], BoxSelection(1)) != WizardSelection::kNotFindable;
    const QString sValue = WizardSelection::SelectedText(m_pageTexts[0], BoxSelection(0));
    return WizardSelection::EndOccurrence(sValue, m_pageTexts[2], BoxSelection(2)) != WizardSelection::kNotFindable;
}

void frmWizardAdvancedAlerts::Back()
{
    ShowStep(m_iStep - 1);
}

void frmWizardAdvancedAlerts::Finish()
{
    clsWizardAlert& alert = *m_alert;
    alert.sDataStartHTML = WizardSelection::ToPageText(WizardSelection::SelectedText(m_pageTexts[1], BoxSelection(1)));
    alert.sDataEndHTML = WizardSelection::ToPageText(WizardSelection::SelectedText(m_pageTexts[2], BoxSelection(2)));
    alert.sDescription = txtDescription->text();
    alert.bAlertChange = chkAlertChange->isChecked();
    alert.bAlertChangeMinimum = chkAlertChangeValue->isChecked();
    alert.lAlertChangeMinimum = NumberOf(txtAlertChangeValue);
    alert.lDataStartOccurrence = NumberOf(txtMultOccBefore);
    alert.lDataEndOccurrence = NumberOf(txtMultOccAfter);
    const std::array<bool*, 8> members = AdvancedMembers(alert);
    for (int i = 0; i < 8; ++i)
        *members[size_t(i)] = lstAdvanced->item(i)->checkState() == Qt::Checked;
    alert.bDisplay = chkAlertDisplay->isChecked();
    QString sPreview;
    if (alert.bDisplay) {
        alert.sDisplay = txtAlertDisplay->text();
        sPreview = alert.sDisplay;
    } else {
        sPreview = WizardSelection::ToPageText(WizardSelection::SelectedText(m_pageTexts[0], BoxSelection(0)));
    }
    alert.SetCurrentValueForPreviewOnly(sPreview);
    alert.bAlertContains = chkAlertContains->isChecked();

    // The wizard closes this window when it goes; a wizard window that is gone means the wizard is.
    if (m_pOwnerWindow || !m_bOwnerWindowGiven) {
        if (m_bEditing)
            m_pOwner->DoneEditAlert();
        else
            m_pOwner->AddAlert(m_alert);
    }
    close();
}

void frmWizardAdvancedAlerts::OpenFind()
{
    if (m_iStep < 1 || m_iStep > 3 || !cmdFind->isEnabled())
        return;
    frmFind::Instance()->Display(txtHTML[size_t(m_iStep - 1)]);
}

void frmWizardAdvancedAlerts::OnAlertContainsToggled(bool bChecked)
{
    picAddWord->setVisible(bChecked);
    lstAlertContains->setEnabled(bChecked);
    cmdAddAlertContains->setEnabled(bChecked);
    cmdRemoveAlertContains->setEnabled(bChecked && lstAlertContains->count() > 0);
    if (bChecked)
        FocusAtEnd(txtWordAlertContains);
}

void frmWizardAdvancedAlerts::OnAskUserToggled(bool bChecked)
{
    lblWordAlertContains->setText(bChecked ? QStringLiteral("Question to ask:") : QStringLiteral("Word to find:"));
    FocusAtEnd(txtWordAlertContains);
}

void frmWizardAdvancedAlerts::AddWord()
{
    const QString sText = txtWordAlertContains->text();
    if (!sText.trimmed().isEmpty()) {
        clsWizardAlertContainsWord word;
        word.bAsk = chkAskUserAlertContains->isChecked();
        word.sDisplay = txtDisplayAlertContains->text();
        (word.bAsk ? word.sQuestion : word.sWord) = sText;
        m_alert->cAlertContainsWords.append(word);
        lstAlertContains->addItem(sText);
        lstAlertContains->setCurrentRow(lstAlertContains->count() - 1);
        txtDisplayAlertContains->setText(QStringLiteral("Word found!"));
        cmdRemoveAlertContains->setEnabled(true);
    }
    txtWordAlertContains->clear();
    txtWordAlertContains->setFocus();
}

void frmWizardAdvancedAlerts::RemoveWord()
{
    const int iRow = lstAlertContains->currentRow();
    QListWidgetItem* pCurrent = lstAlertContains->currentItem();
    if (iRow >= 0 && pCurrent && pCurrent->isSelected()) {
        if (iRow < m_alert->cAlertContainsWords.size())
            m_alert->cAlertContainsWords.removeAt(iRow);
        delete lstAlertContains->takeItem(iRow);
    }
    if (lstAlertContains->count() > 0) {
        lstAlertContains->setFocus();
        lstAlertContains->setCurrentRow(0);
    } else {
        txtWordAlertContains->setFocus();
    }
}

void frmWizardAdvancedAlerts::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_F && (pEvent->modifiers() & Qt::ControlModifier)) {
        OpenFind();
        return;
    }
    if (pEvent->key() == Qt::Key_Escape) {
        frmFind* pFind = frmFind::Instance();
        if (pFind->isVisible())
            pFind->close();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

bool frmWizardAdvancedAlerts::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() == Qt::Key_F && (pKey->modifiers() & Qt::ControlModifier) &&
            std::find(txtHTML.begin(), txtHTML.end(), pWatched) != txtHTML.end()) {
            OpenFind();
            return true;
        }
    } else if (pEvent->type() == QEvent::MouseButtonDblClick) {
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        for (int i = 0; i < int(txtHTML.size()); ++i) {
            if (pWatched == txtHTML[size_t(i)]->viewport() && pMouse->button() == Qt::LeftButton &&
                SelectRunAt(i, pMouse->position().toPoint()))
                return true;
        }
    } else if (pEvent->type() == QEvent::FocusOut) {
        if (pWatched == txtAlertChangeValue || pWatched == txtMultOccBefore || pWatched == txtMultOccAfter)
            NormaliseNumber(static_cast<QLineEdit*>(pWatched));
    }
    return QWidget::eventFilter(pWatched, pEvent);
}
