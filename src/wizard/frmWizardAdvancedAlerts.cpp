/*
 * A five-step window in which the author builds one alert of a plugin: step 1 picks the value on
 * the downloaded page, steps 2 and 3 pick the blocks of text before and after it, step 4 takes a
 * description and alert conditions, and step 5 the advanced options. Display keeps a single window
 * open, replacing any earlier one, and the window deletes itself when closed. The page comes
 * through a clsPluginPreview driver that asks the plugin's questions and then calls
 * DownloadDocument_2 or DownloadDocument_Cancel. Finish writes every box into the clsWizardAlert
 * and hands it to the owner, with AddAlert for a new alert or DoneEditAlert for one changed in
 * place. When editing, PutBackStep restores the stored values each time a step is shown.
 */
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

using WizardSelection::Selection;

namespace {

// The open window, or null; being a QPointer, it turns null by itself once that window is deleted.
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

// Twips are turned into pixels by dividing by the twips per pixel, clamped to at least 1 so it
// never divides by zero; at 15 twips per pixel the design width of 9600 becomes 640 pixels.
int ToPixels(int iTwips)
{
    return iTwips / std::max(1, modKestro::TwipsPerPixel());
}

// A numeric box's text replaced by its leading number written back as a number.
void NormaliseNumber(QLineEdit* pBox)
{
    // eventFilter calls this when one of the three number boxes loses focus, so the box shows the
    // number that Finish will read through NumberOf.
    pBox->setText(PluginValues::DecimalText(modXMLUtilities::LeadingNumber(pBox->text())));
}

int NumberOf(const QLineEdit* pBox)
{
    // The box's leading number, rounded to an int; Finish reads the change minimum and both
    // appearance numbers this way.
    return PluginValues::RoundToInt(modXMLUtilities::LeadingNumber(pBox->text()));
}

// The record's members set by the advanced options, in the list's order.
std::array<bool*, 8> AdvancedMembers(clsWizardAlert& alert)
{
    // The order must match rows 0 to 7 of lstAdvanced, because PutBackStep and Finish both pair
    // member i with row i.
    return {&alert.bDataStartIncluded, &alert.bDataEndIncluded, &alert.bStripHTML,     &alert.bTrimWhitespace,
            &alert.bAlwaysItem,        &alert.bAlert,           &alert.bAlertInterval, &alert.bAlertNextUpdate};
}

QString WordRowText(const clsWizardAlertContainsWord& word)
{
    // AddWord stores the entered text as the question when the author is to be asked, else as the
    // word, so the row shows whichever of the two was filled.
    return !word.sQuestion.isEmpty() ? word.sQuestion : word.sWord;
}

void FocusAtEnd(QLineEdit* pBox)
{
    // The cursor is put after the last character, so typing adds to what the box already holds.
    pBox->setFocus();
    pBox->setCursorPosition(int(pBox->text().size()));
}

} // namespace

frmWizardAdvancedAlerts* frmWizardAdvancedAlerts::Display(IWizardAlertOwner& owner,
                                                          std::shared_ptr<clsWizardAlert> oEditAlert)
{
    // An open window is hidden at once, and its deletion is deferred to the event loop by
    // deleteLater; the instance is cleared before the new window takes its place.
    if (QPointer<frmWizardAdvancedAlerts> pOld = instance()) {
        pOld->hide();
        pOld->deleteLater();
        instance() = nullptr;
    }
    // Editing is decided before a null alert is replaced, so a new alert starts as an empty record
    // that reaches the owner only on Finish.
    const bool bEditing = oEditAlert != nullptr;
    if (!oEditAlert)
        oEditAlert = std::make_shared<clsWizardAlert>();
    auto* pWindow = new frmWizardAdvancedAlerts(owner, std::move(oEditAlert), bEditing);
    instance() = pWindow;

    // For an alert described as "Price", the caption reads the edit caption followed by "
    // (Price)".
    pWindow->setWindowTitle(bEditing ? sEditCaption + QLatin1StringView(" (") + pWindow->m_alert->sDescription + u')'
                                     : sAddCaption);
    // The window is offset from the owner window's top-left corner; when there is no owner window
    // it keeps its default placement.
    if (QWidget* pOwnerWindow = owner.OwnerWindow()) {
        const int iOffset = ToPixels(kOffsetTwips);
        WindowPlacement::placeWindow(pWindow, pOwnerWindow->frameGeometry().topLeft() + QPoint(iOffset, iOffset),
                                     pOwnerWindow);
    }
    pWindow->show();
    // The step is shown after show(), because step 1 starts the download, and BeginDownload defers
    // the fetch until the window is on screen.
    pWindow->ShowStep(1);
    return pWindow;
}

frmWizardAdvancedAlerts* frmWizardAdvancedAlerts::Instance()
{
    return instance();
}

// m_bOwnerWindowGiven records whether any owner window existed, so Finish can tell an owner window
// that has since gone from one never given.
frmWizardAdvancedAlerts::frmWizardAdvancedAlerts(IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert> alert,
                                                 bool bEditing)
    : QWidget(owner.OwnerWindow(), Qt::Window), m_pOwner(&owner), m_pOwnerWindow(owner.OwnerWindow()),
      m_bOwnerWindowGiven(owner.OwnerWindow() != nullptr), m_alert(std::move(alert)), m_bEditing(bEditing)
{
    setObjectName(QStringLiteral("frmWizardAdvancedAlerts"));
    // Cancel, Escape and Finish all end in close(), which therefore deletes the window and nulls
    // the instance.
    setAttribute(Qt::WA_DeleteOnClose);
    // Entry n - 1 is the instruction for step n; ShowStep indexes these five entries that way.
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
    BuildControls(this);
    ConnectControls();
    modXPTheme::ApplyVisualTheme(this);

    // The design size is the smallest the window may become.
    const QSize design = QSize(ToPixels(kDesignWidthTwips), ToPixels(kDesignHeightTwips)).expandedTo(minimumSizeHint());
    // The size is kept in lMinWidth and lMinHeight, which steps 4 and 5 also use as their fixed
    // size.
    resize(design);
    lMinWidth = design.width();
    lMinHeight = design.height();
    ApplySizeLimits();
}

frmWizardAdvancedAlerts::~frmWizardAdvancedAlerts() = default;

void frmWizardAdvancedAlerts::ConnectControls()
{
    // Cancel closes, and so deletes, the window without writing anything into the alert.
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdFind, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::OpenFind);
    connect(cmdBack, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::Back);
    connect(cmdNext, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::Next);
    connect(cmdRetry, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::BeginDownload);
    // Whether the advanced options are to be shown decides whether step 4's button reads Finish or
    // Next.
    connect(chkDisplayAdvanced, &QCheckBox::toggled, this, &frmWizardAdvancedAlerts::UpdateNextCaption);
    connect(chkAlertContains, &QCheckBox::toggled, this, &frmWizardAdvancedAlerts::OnAlertContainsToggled);
    connect(chkAskUserAlertContains, &QCheckBox::toggled, this, &frmWizardAdvancedAlerts::OnAskUserToggled);
    connect(cmdAddAlertContains, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::AddWord);
    connect(cmdRemoveAlertContains, &QPushButton::clicked, this, &frmWizardAdvancedAlerts::RemoveWord);
}

void frmWizardAdvancedAlerts::ShowStep(int n)
{
    // The step is clamped to 1..5, so Back on step 1 and Next on step 5 stay in range for
    // picAlertStep and m_instructions.
    n = std::clamp(n, 1, 5);
    m_iStep = n;
    cmdBack->setEnabled(n > 1);
    // Only steps 1 to 3 have a page box to search in.
    cmdFind->setEnabled(n < 4);
    for (QWidget* pPanel : picAlertStep)
        pPanel->hide();
    picAlertStep[size_t(n - 1)]->show();
    lblTitle->setText(LabelText(m_instructions[size_t(n - 1)]));
    UpdateNextCaption();

    switch (n) {
    case 1:
        // On steps 1 to 3 the window can grow without limit, since a maximum of 0 means none in
        // ApplySizeLimits.
        lMaxWidth = 0;
        lMaxHeight = 0;
        ApplySizeLimits();
        // The page is fetched only while step 1's text is empty, so coming back to step 1 keeps
        // the page already shown; Retry fetches it again.
        if (m_pageTexts[0].isEmpty())
            BeginDownload();
        txtHTML[0]->setFocus();
        break;
    case 2: {
        lMaxWidth = 0;
        lMaxHeight = 0;
        ApplySizeLimits();
        // Step 2's box holds the page text before the value selected on step 1, with the cursor at
        // its end next to the value; step 3 below holds the text after it, with the cursor at its
        // start.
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
        // Steps 4 and 5 are fixed at the design size, their maximum being set equal to their
        // minimum.
        lMaxWidth = lMinWidth;
        lMaxHeight = lMinHeight;
        ApplySizeLimits();
        resize(lMinWidth, lMinHeight);
        if (n == 4) {
            txtDescription->setFocus();
            // The appearance numbers are worked out from the three selections and put in boxes
            // that the author may change and Finish reads back; the panel is shown only when
            // either number is above 1.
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

    // When editing, the stored values go in after each step's own setup, so they replace what the
    // setup just put in, including on a return through Back.
    if (m_bEditing)
        PutBackStep(n);
}

void frmWizardAdvancedAlerts::UpdateNextCaption()
{
    // The caption must be exactly "&Finish" on steps that finish, because Next compares the
    // button's text with it.
    const bool bFinish = m_iStep == 5 || (m_iStep == 4 && !chkDisplayAdvanced->isChecked());
    cmdNext->setText(bFinish ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
}

void frmWizardAdvancedAlerts::ApplySizeLimits()
{
    // A negative minimum counts as 0, and a maximum of 0 or less means no limit.
    setMinimumSize(std::max(0, lMinWidth), std::max(0, lMinHeight));
    setMaximumSize(lMaxWidth > 0 ? lMaxWidth : QWIDGETSIZE_MAX, lMaxHeight > 0 ? lMaxHeight : QWIDGETSIZE_MAX);
}

void frmWizardAdvancedAlerts::BeginDownload()
{
    // The page box shows the wait text during the fetch, and Cancel, Find and Next stay disabled
    // until DownloadDocument_2 or DownloadDocument_Cancel enables them again.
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
    // The status panel is hidden whenever there is no message.
    picDownloadStatus->setVisible(!sMessage.isEmpty());
}

void frmWizardAdvancedAlerts::StartDownload()
{
    // No download is started once the program is exiting.
    if (ProgramState::IsExiting())
        return;
    // The driver asks the plugin's questions first, then calls DownloadDocument_2 (or _Cancel).
    auto* pDriver = new clsPluginPreview(m_pOwner->PreviewSource());
    // The driver is given this window as the one it calls back when the questions are done.
    pDriver->DoDownloadHTML(*this);
}

void frmWizardAdvancedAlerts::DownloadDocument_2(const QString& sURL, const QString& sPOST,
                                                 const modHttp::Credentials& credentials)
{
    if (ProgramState::IsExiting())
        return;
    // DownloadPage waits for the page, and during that wait the window may be deleted, so the
    // guarded pointer is checked before any member is touched again.
    const QPointer<frmWizardAdvancedAlerts> pSelf(this);
    const std::optional<modHttp::DownloadResult> downloaded =
        m_pOwner->PageFetcher().DownloadPage(sURL, sPOST, credentials);
    // Closed, the wizard gone, or the program ending, while the page was on its way.
    if (!pSelf || !downloaded || ProgramState::IsExiting())
        return;
    const modHttp::DownloadResult& result = *downloaded;
    // The report decides both whether the page is shown and which message appears in the status
    // panel.
    const PageDownloadReport::Report report = PageDownloadReport::Describe(sURL, result);
    // The author selects in the text a run searches: the page without its CDATA marks.
    SetPageText(0, report.bShowPage ? WizardSelection::ToBoxText(modXMLUtilities::RemoveCDATAMarkers(result.sPage))
                                    : QString());
    ShowDownloadStatus(report.sMessage, false);
    cmdCancel->setEnabled(true);
    cmdFind->setEnabled(m_iStep < 4);
    cmdNext->setEnabled(true);
    // The selection PutBackStep made for step 1 ran before the page arrived, so it is made again
    // on the fetched text.
    if (m_bEditing && m_iStep == 1)
        PutBackValueSelection();
}

void frmWizardAdvancedAlerts::DownloadDocument_Cancel()
{
    // After cancelled questions the box is left empty and the status shows Retry, because
    // ShowDownloadStatus with false shows cmdRetry.
    SetPageText(0, QString());
    ShowDownloadStatus(PageDownloadReport::sQuestionsCancelled, false);
    cmdCancel->setEnabled(true);
    cmdFind->setEnabled(m_iStep < 4);
    cmdNext->setEnabled(true);
}

void frmWizardAdvancedAlerts::SetPageText(int iIndex, const QString& sText)
{
    // m_pageTexts keeps the exact text given to each box; the selections and appearance numbers
    // are reckoned against it.
    m_pageTexts[size_t(iIndex)] = sText;
    txtHTML[size_t(iIndex)]->setPlainText(sText);
}

Selection frmWizardAdvancedAlerts::BoxSelection(int iIndex) const
{
    const QTextCursor cursor = txtHTML[size_t(iIndex)]->textCursor();
    // A selection is a start and a length; with nothing selected the length is 0.
    return Selection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void frmWizardAdvancedAlerts::Select(int iIndex, Selection selection)
{
    QPlainTextEdit* pBox = txtHTML[size_t(iIndex)];
    const qsizetype iLast = m_pageTexts[size_t(iIndex)].size();
    // A selection that falls outside the text, such as one stored for a longer page, is ignored
    // and the box keeps its own.
    if (selection.iStart < 0 || selection.iLength < 0 || selection.End() > iLast)
        return;
    QTextCursor cursor = pBox->textCursor();
    cursor.setPosition(int(selection.iStart));
    cursor.setPosition(int(selection.End()), QTextCursor::KeepAnchor);
    pBox->setTextCursor(cursor);
}

bool frmWizardAdvancedAlerts::SelectRunAt(int iIndex, QPoint point)
{
    // On a double-click, the run under the pointer is selected; false when there is no run, so the
    // box's own double-click handling goes on.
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
        // The advanced option rows are checked from the record's members, in the same order that
        // Finish reads them back.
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
        // The stored block before the value is selected at its stored appearance in step 2's text;
        // when it is not found, the box is left as it is.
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
    // The value is found again from the stored blocks around it and their appearance numbers; when
    // it cannot be found, nothing is selected.
    if (auto selection =
            WizardSelection::StoredValueSelection(m_pageTexts[0], alert.sDataStartHTML, alert.lDataStartOccurrence,
                                                  alert.sDataEndHTML, alert.lDataEndOccurrence))
        Select(0, *selection);
}

void frmWizardAdvancedAlerts::FillWordList()
{
    // The list is rebuilt from the record, so row i stands for cAlertContainsWords[i], which
    // RemoveWord relies on.
    lstAlertContains->clear();
    for (const clsWizardAlertContainsWord& word : m_alert->cAlertContainsWords)
        lstAlertContains->addItem(WordRowText(word));
    // Remove is enabled only while the feature is checked and the list has a row.
    cmdRemoveAlertContains->setEnabled(chkAlertContains->isChecked() && lstAlertContains->count() > 0);
}

void frmWizardAdvancedAlerts::Next()
{
    if (cmdNext->text() == QLatin1StringView("&Finish")) {
        Finish();
        return;
    }
    // Steps 2 and 3 do not advance while the selected block cannot be found again; pSelf is
    // checked because the window may go away while the message is shown.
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
    // On step 2 the block before is checked within the text before; otherwise the block after is
    // checked against the selected value.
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
    // The blocks before and after come from the selections on steps 2 and 3, turned back from box
    // text into page text.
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
    // sDisplay is written only when the display text is on; otherwise it keeps its old value, and
    // the preview shows the value selected on step 1.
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
    // Closing deletes the window, and its instance goes null.
    close();
}

void frmWizardAdvancedAlerts::OpenFind()
{
    // The guard also stops Ctrl+F on steps 4 and 5, and while Find is disabled during a download.
    if (m_iStep < 1 || m_iStep > 3 || !cmdFind->isEnabled())
        return;
    frmFind::Instance()->Display(txtHTML[size_t(m_iStep - 1)]);
}

void frmWizardAdvancedAlerts::OnAlertContainsToggled(bool bChecked)
{
    // The word panel, the list and Add follow the checkbox; Remove also needs a row to remove.
    picAddWord->setVisible(bChecked);
    lstAlertContains->setEnabled(bChecked);
    cmdAddAlertContains->setEnabled(bChecked);
    cmdRemoveAlertContains->setEnabled(bChecked && lstAlertContains->count() > 0);
    if (bChecked)
        FocusAtEnd(txtWordAlertContains);
}

void frmWizardAdvancedAlerts::OnAskUserToggled(bool bChecked)
{
    // The label matches the field that AddWord will fill: the question when the author is to be
    // asked, else the word.
    lblWordAlertContains->setText(bChecked ? QStringLiteral("Question to ask:") : QStringLiteral("Word to find:"));
    FocusAtEnd(txtWordAlertContains);
}

void frmWizardAdvancedAlerts::AddWord()
{
    // Text that is blank or only whitespace adds nothing, but the box is still cleared; the
    // display text goes back to "Word found!" for the next word.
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
    // Only a current row that is also selected is removed; record and list lose the same row, and
    // the size check stops removeAt from going past the record's end.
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
    // Ctrl+F opens Find for the current step's page box.
    if (pEvent->key() == Qt::Key_F && (pEvent->modifiers() & Qt::ControlModifier)) {
        OpenFind();
        return;
    }
    if (pEvent->key() == Qt::Key_Escape) {
        // Escape first closes Find when it is visible, and only otherwise closes, and so deletes,
        // this window without saving.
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
    // Ctrl+F typed in a page box opens Find and is consumed there, so the box does not handle the
    // key itself.
    if (pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() == Qt::Key_F && (pKey->modifiers() & Qt::ControlModifier) &&
            std::find(txtHTML.begin(), txtHTML.end(), pWatched) != txtHTML.end()) {
            OpenFind();
            return true;
        }
    } else if (pEvent->type() == QEvent::MouseButtonDblClick) {
        // A left double-click on a page box's viewport selects the run under the pointer; any
        // other double-click passes on.
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        for (int i = 0; i < int(txtHTML.size()); ++i) {
            if (pWatched == txtHTML[size_t(i)]->viewport() && pMouse->button() == Qt::LeftButton &&
                SelectRunAt(i, pMouse->position().toPoint()))
                return true;
        }
    } else if (pEvent->type() == QEvent::FocusOut) {
        // Leaving any of the three number boxes rewrites its text as its leading number.
        if (pWatched == txtAlertChangeValue || pWatched == txtMultOccBefore || pWatched == txtMultOccAfter)
            NormaliseNumber(static_cast<QLineEdit*>(pWatched));
    }
    return QWidget::eventFilter(pWatched, pEvent);
}
