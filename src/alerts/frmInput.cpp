/*
 * Builds and drives the plugin's question dialog: a white, non-modal window with a logo,
 * instructions, a grid of labels and values, a check box, Save/Ok/Cancel buttons and a status bar
 * that shows the address. The owner adds questions with AddQuestion, then calls Initialize (Show
 * calls it when needed), which lays the window out and shows an edit box over each answer cell.
 * LayOut hands twip measurements to layoutQuestionDialog and turns the geometry it returns into
 * pixels. The buttons, Enter and Esc go to the inherited PressOk, PressCancel and ConfirmSave.
 * Closing only hides the window until Destroy sets m_bDestroying.
 */
#include "frmInput.h"

#include "AlertStyle.h"
#include "LogoImage.h"
#include "WindowPlacement.h"
#include "modHttp.h"
#include "modXPTheme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace {

// A window title shown as written: Qt would otherwise take "[*]" for its modified-marker.
QString LiteralWindowTitle(QString sTitle)
{
    // Qt shows "[*][*]" as a literal "[*]", so "Alert [*] 1" becomes "Alert [*][*] 1" and appears
    // exactly as it was written.
    return sTitle.replace(QLatin1StringView("[*]"), QLatin1StringView("[*][*]"));
}

// Returns true only for Yes; Esc or closing the box gives No and so false. "\r\n" becomes "\n",
// and plain text keeps markup-like text as written.
bool AskWithMessageBox(const QString& sTitle, const QString& sText)
{
    // No parent: the dialog may be destroyed while the question is open.
    QMessageBox box(QMessageBox::Question, LiteralWindowTitle(sTitle),
                    QString(sText).replace(QLatin1StringView("\r\n"), QLatin1StringView("\n")),
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    // With Yes as the default button, Enter answers Yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

frmInput::ConfirmHandler& ConfirmHandlerSlot()
{
    // A function-local static, so every dialog shares one handler, created on first use. When it
    // is empty, AskToSave falls back to the message box.
    static frmInput::ConfirmHandler handler;
    return handler;
}

// An answer box: selects its whole text whenever it gets the focus.
class AnswerEdit final : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // The base runs first so the focus is taken normally; selecting everything afterwards
        // means typing replaces the old answer.
        QLineEdit::focusInEvent(event);
        selectAll();
    }
};

// All of these values are twips; ToPixelRect converts each one with AlertStyle::ToPixels.
constexpr int kLogoLeft = 120;
constexpr int kLogoTop = 120;
constexpr int kInstructionsLeft = 120;
constexpr int kInstructionsWidth = 3015;
constexpr int kInstructionsHeight = 255;
constexpr int kGridLeft = 120;
constexpr int kMinRowHeight = 390;
constexpr int kCheckBoxLeft = 150;
constexpr int kCheckBoxWidth = 2175;
constexpr int kCheckBoxHeight = 255;
constexpr int kButtonWidth = 855;
constexpr int kButtonHeight = 375;
constexpr int kSaveLeft = 120;
constexpr int kStatusBarHeight = 300;

QRect ToPixelRect(int lLeft, int lTop, int lWidth, int lHeight)
{
    return {AlertStyle::ToPixels(lLeft), AlertStyle::ToPixels(lTop), AlertStyle::ToPixels(lWidth),
            AlertStyle::ToPixels(lHeight)};
}

} // namespace

frmInput::ConfirmHandler frmInput::SetConfirmHandler(ConfirmHandler handler)
{
    // std::exchange stores the new handler and returns the previous one, so a test can put it back
    // afterwards.
    return std::exchange(ConfirmHandlerSlot(), std::move(handler));
}

// CustomizeWindowHint with only WindowTitleHint gives a title bar without a close button.
frmInput::frmInput(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Title"));
    setModal(false);
    setFont(AlertStyle::WindowFont(false));
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, Qt::white);
    setPalette(windowPalette);
    setAutoFillBackground(true);

    m_picLogo = new QLabel(this);
    m_picLogo->setObjectName(QStringLiteral("picLogo"));
    // A placeholder size; LayOut replaces it with the real logo size, or hides the label when
    // there is no logo.
    m_picLogo->setGeometry(ToPixelRect(kLogoLeft, kLogoTop, 1215, 495));

    m_lblInstructions = new QLabel(QStringLiteral("Please enter the following details:"), this);
    m_lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    m_lblInstructions->setTextFormat(Qt::PlainText);

    // Starts with no rows and two columns (label, value); AddQuestion adds one row per question.
    m_flxInput = new QTableWidget(0, 2, this);
    m_flxInput->setObjectName(QStringLiteral("flxInput"));
    m_flxInput->horizontalHeader()->hide();
    m_flxInput->verticalHeader()->hide();
    m_flxInput->setShowGrid(false);
    m_flxInput->setFrameShape(QFrame::NoFrame);
    // The grid is display only: no selection, no editing and no focus. Typing happens in the
    // AnswerEdit boxes placed over its cells.
    m_flxInput->setSelectionMode(QAbstractItemView::NoSelection);
    m_flxInput->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_flxInput->setFocusPolicy(Qt::NoFocus);
    m_flxInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_flxInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_flxInput->setWordWrap(false);
    m_flxInput->verticalHeader()->setMinimumSectionSize(1);
    m_flxInput->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets the fixed height kMinRowHeight (390 twips).
    m_flxInput->verticalHeader()->setDefaultSectionSize(AlertStyle::ToPixels(kMinRowHeight));

    m_chkDoNotAskMeAgain = new QCheckBox(QStringLiteral("Do &not ask me again"), this);
    m_chkDoNotAskMeAgain->setObjectName(QStringLiteral("chkDoNotAskMeAgain"));

    m_cmdRemember = new QPushButton(QStringLiteral("&Save..."), this);
    m_cmdRemember->setObjectName(QStringLiteral("cmdRemember"));
    m_cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    m_cmdOk->setObjectName(QStringLiteral("cmdOk"));
    m_cmdOk->setDefault(true);
    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    m_statBar = new QStatusBar(this);
    m_statBar->setObjectName(QStringLiteral("statBar"));
    m_statBar->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(m_statBar);
    m_statusPanel->setObjectName(QStringLiteral("statBarPanel1"));
    m_statusPanel->setTextFormat(Qt::PlainText);
    m_statusPanel->setFont(AlertStyle::StatusFont());
    m_statBar->addWidget(m_statusPanel, 1);

    connect(m_cmdOk, &QPushButton::clicked, this, [this] { PressOk(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { PressCancel(); });
    connect(m_cmdRemember, &QPushButton::clicked, this, [this] { ConfirmSave(); });
    // Ticking the box disables Save, and unticking it enables Save again (see OnDoNotAskToggled).
    connect(m_chkDoNotAskMeAgain, &QCheckBox::toggled, this, &frmInput::OnDoNotAskToggled);

    modXPTheme::ApplyVisualTheme(this);
    // A first layout with no questions and no logo gives the dialog a size before Initialize lays
    // it out again.
    LayOut();
}

frmInput::~frmInput() = default;

void frmInput::SetTitle(const QString& sTitle)
{
    m_sTitle = sTitle;
    setWindowTitle(LiteralWindowTitle(sTitle));
}

void frmInput::SetURL(const QString& sURL)
{
    m_sURL = modHttp::RemoveUserInfo(sURL);
    UpdateStatusText();
}

void frmInput::SetDoNotAskAgain(bool bNewValue)
{
    m_bInitialDoNotAskAgain = bNewValue;
    m_chkDoNotAskMeAgain->setChecked(bNewValue);
    // setChecked emits toggled only on a change, so the handler is called directly to keep Save's
    // state right even when the value stays the same.
    OnDoNotAskToggled(bNewValue);
}

void frmInput::SetLogo(const QString& sLoadFilename, const QString& sSaveFilename)
{
    // Loading an address waits for the download with the event loop running; the dialog may be
    // destroyed meanwhile.
    QPointer<frmInput> self(this);
    QImage logo;
    LogoImage::ShowLogo(logo, sLoadFilename, sSaveFilename, false);
    // The QPointer becomes null if the dialog was deleted during ShowLogo; in that case no member
    // is touched.
    if (!self)
        return;
    // m_logo sizes the logo area only at the next LayOut, which Initialize runs.
    m_logo = logo;
    m_picLogo->setPixmap(QPixmap::fromImage(m_logo));
}

void frmInput::AddQuestion(const QString& sName, const QString& sValue, bool bIsPassword)
{
    // New rows go at the end: the third question goes in row 2 and its edit is named txtInput3.
    const int iRow = m_flxInput->rowCount();
    m_flxInput->setRowCount(iRow + 1);
    // Plugin texts are plain text; a masked answer leaves its cell empty.
    auto* pLabel = new QTableWidgetItem(sName + QLatin1Char(':'));
    // A password's cell stays empty so the secret never shows under its masking edit box.
    auto* pValue = new QTableWidgetItem(bIsPassword ? QString() : sValue);
    for (QTableWidgetItem* pItem : {pLabel, pValue})
        pItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_flxInput->setItem(iRow, 0, pLabel);
    m_flxInput->setItem(iRow, 1, pValue);

    // The edit box holds the real value and is what GetAnswer reads. It stays hidden until
    // Initialize places and shows it.
    auto* pEdit = new AnswerEdit(sValue, this);
    pEdit->setObjectName(QStringLiteral("txtInput%1").arg(iRow + 1));
    pEdit->setFrame(false);
    QPalette editPalette = pEdit->palette();
    editPalette.setColor(QPalette::Base, AlertStyle::kEditColour);
    pEdit->setPalette(editPalette);
    if (bIsPassword) {
        pEdit->setEchoMode(QLineEdit::Password);
        // "*" for each character typed, whatever the style would draw.
        pEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    pEdit->hide();
    // A question's index in m_questions is its number minus one.
    m_questions.append(Question{sName, sValue, bIsPassword, pEdit});
}

void frmInput::Initialize(bool bIsEdit, bool bReadOnly)
{
    // Read-only is only ever switched on here; a later call with false does not clear it.
    if (bReadOnly) {
        m_bReadOnly = true;
        m_cmdRemember->setEnabled(false);
        m_chkDoNotAskMeAgain->setEnabled(false);
    }
    m_bIsEdit = bIsEdit;
    m_bInitialized = true;
    // The layout runs before the edits are shown, so they appear at their final places.
    LayOut();

    for (const Question& question : std::as_const(m_questions)) {
        // Each edit is reset to its question's value with the cursor at the end, so a second
        // Initialize discards anything already typed.
        question.pEdit->setText(question.sValue);
        question.pEdit->setCursorPosition(static_cast<int>(question.sValue.size()));
        question.pEdit->show();
        question.pEdit->raise();
    }

    // Tab goes through the answers first, then the check box and the buttons.
    QWidget* pPrevious = nullptr;
    for (const Question& question : std::as_const(m_questions)) {
        if (pPrevious)
            setTabOrder(pPrevious, question.pEdit);
        pPrevious = question.pEdit;
    }
    // The chain continues from the last answer box; with no questions it starts at the check box.
    for (QWidget* pNext : {static_cast<QWidget*>(m_chkDoNotAskMeAgain), static_cast<QWidget*>(m_cmdRemember),
                           static_cast<QWidget*>(m_cmdOk), static_cast<QWidget*>(m_cmdCancel)}) {
        if (pPrevious)
            setTabOrder(pPrevious, pNext);
        pPrevious = pNext;
    }
}

void frmInput::LayOut()
{
    const QFont font = AlertStyle::WindowFont(false);

    QuestionDialogMeasure measure;
    measure.lLogoLeft = kLogoLeft;
    measure.lLogoTop = kLogoTop;
    if (!m_logo.isNull()) {
        measure.lLogoWidth = AlertStyle::ToTwips(m_logo.width());
        measure.lLogoHeight = AlertStyle::ToTwips(m_logo.height());
    }
    measure.lInstructionsLeft = kInstructionsLeft;
    // The instructions are at least 3015 twips wide, and wider if the text needs it.
    measure.lInstructionsWidth = std::max(kInstructionsWidth, AlertStyle::TextWidth(font, m_lblInstructions->text()));
    measure.lInstructionsHeight = std::max(kInstructionsHeight, AlertStyle::TextHeight(font));
    measure.lGridLeft = kGridLeft;
    measure.lMinRowHeight = kMinRowHeight;
    for (const Question& question : std::as_const(m_questions))
        measure.labelWidths.append(AlertStyle::TextWidth(font, question.sName + QLatin1Char(':')));
    measure.lCaptionWidth = AlertStyle::TextWidth(font, m_sTitle);
    measure.lCheckBoxHeight = kCheckBoxHeight;
    measure.lSaveLeft = kSaveLeft;
    measure.lOkWidth = measure.lCancelWidth = kButtonWidth;
    measure.lOkHeight = measure.lCancelHeight = kButtonHeight;
    measure.lStatusBarHeight = kStatusBarHeight;
    measure.lScreenWidth = AlertStyle::ScreenWidth();
    measure.lScreenHeight = AlertStyle::ScreenHeight();

    // Stored because UpdateStatusText, Show and LayoutGeometry read this geometry later.
    m_geometry = layoutQuestionDialog(measure);
    const QuestionDialogGeometry& g = m_geometry;

    m_picLogo->setVisible(!m_logo.isNull());
    m_picLogo->setGeometry(ToPixelRect(kLogoLeft, kLogoTop, measure.lLogoWidth, measure.lLogoHeight));
    m_lblInstructions->setGeometry(
        ToPixelRect(kInstructionsLeft, g.lInstructionsTop, measure.lInstructionsWidth, measure.lInstructionsHeight));
    m_flxInput->setGeometry(ToPixelRect(kGridLeft, g.lGridTop, g.lGridWidth, g.lGridHeight));
    m_flxInput->setColumnWidth(0, AlertStyle::ToPixels(g.lLabelColumnWidth));
    m_flxInput->setColumnWidth(1, AlertStyle::ToPixels(g.lAnswerColumnWidth));

    // The check box is at least 2175 twips wide, or the width its text asks for.
    const int lCheckBoxWidth = std::max(kCheckBoxWidth, AlertStyle::ToTwips(m_chkDoNotAskMeAgain->sizeHint().width()));
    m_chkDoNotAskMeAgain->setGeometry(ToPixelRect(kCheckBoxLeft, g.lCheckBoxTop, lCheckBoxWidth, kCheckBoxHeight));
    m_cmdRemember->setGeometry(ToPixelRect(g.lSaveLeft, g.lSaveTop, kButtonWidth, kButtonHeight));
    m_cmdOk->setGeometry(ToPixelRect(g.lOkLeft, g.lOkTop, kButtonWidth, kButtonHeight));
    m_cmdCancel->setGeometry(ToPixelRect(g.lCancelLeft, g.lCancelTop, kButtonWidth, kButtonHeight));
    m_statBar->setGeometry(ToPixelRect(0, g.lStatusBarTop, g.lClientWidth, kStatusBarHeight));

    // The loop is bounded by both counts, so extra questions keep their old geometry and extra
    // geometries are ignored.
    for (int i = 0; i < m_questions.size() && i < g.edits.size(); ++i) {
        const QuestionEditGeometry& edit = g.edits.at(i);
        m_questions.at(i).pEdit->setGeometry(ToPixelRect(edit.lLeft, edit.lTop, edit.lWidth, edit.lHeight));
    }

    // A fixed size: the user cannot resize the dialog.
    setFixedSize(AlertStyle::ToPixels(g.lClientWidth), AlertStyle::ToPixels(g.lClientHeight));
    // The address is fitted again, because the window width may have changed.
    UpdateStatusText();
}

void frmInput::UpdateStatusText()
{
    const QFont statusFont = AlertStyle::StatusFont();
    // fitStatusText gets the window width in twips and a function that measures text in the status
    // font; it decides how the address is shortened.
    m_statusPanel->setText(fitStatusText(m_sURL, m_geometry.lWindowWidth, [&statusFont](const QString& sText) {
        return AlertStyle::TextWidth(statusFont, sText);
    }));
}

void frmInput::Show()
{
    if (!m_bInitialized)
        Initialize();
    // Without a primary screen the origin stays (0,0).
    QPoint origin;
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
        origin = pScreen->geometry().topLeft();
    WindowPlacement::placeWindow(
        this,
        origin + QPoint(AlertStyle::ToPixels(m_geometry.lWindowLeft), AlertStyle::ToPixels(m_geometry.lWindowTop)),
        parentWidget());
    show();
    raise();
    activateWindow();
}

void frmInput::ZOrder()
{
    raise();
    activateWindow();
}

QString frmInput::GetAnswer(int iNumber) const
{
    // Numbers start at 1: 0 or count+1 gives an empty string. A valid number returns the live text
    // of its edit box.
    if (iNumber < 1 || iNumber > m_questions.size())
        return {};
    return m_questions.at(iNumber - 1).pEdit->text();
}

void frmInput::Destroy()
{
    // The guard makes a second call do nothing. m_bDestroying is set before close() so closeEvent
    // accepts the close, and the owner is cleared first so nothing that follows reaches it.
    if (m_bDestroying)
        return;
    m_bDestroying = true;
    m_pOwner = nullptr;
    close();
    // Deletion waits for the event loop, so callers still on the stack can finish.
    deleteLater();
}

void frmInput::accept()
{
    // Enter goes to the same handler as the Ok button, and Esc (reject) to Cancel's, instead of
    // QDialog simply closing.
    PressOk();
}

void frmInput::reject()
{
    PressCancel();
}

bool frmInput::event(QEvent* event)
{
    // Only the first activation puts the focus on the first answer; later activations leave the
    // focus where it was.
    if (event->type() == QEvent::WindowActivate && !m_bActivatedOnce) {
        m_bActivatedOnce = true;
        if (!m_questions.isEmpty())
            m_questions.first().pEdit->setFocus(Qt::ActiveWindowFocusReason);
    }
    return QDialog::event(event);
}

void frmInput::closeEvent(QCloseEvent* event)
{
    // Until Destroy, closing only hides the dialog: the owner still reads its answers.
    if (m_bDestroying) {
        event->accept();
        return;
    }
    // Ignoring the event keeps Qt from closing the window.
    event->ignore();
    // The dialog has no close box, but a window manager may close it anyway (Alt+F4): that answers
    // as Cancel does, so the owner does not wait for an answer that never comes.
    if (isVisible())
        PressCancel();
    else
        hide();
}

void frmInput::OnDoNotAskToggled(bool bChecked)
{
    // Save is enabled only while the box is unticked and the dialog is not read-only.
    m_cmdRemember->setEnabled(!bChecked && !m_bReadOnly);
}

bool frmInput::IsDoNotAskTicked() const
{
    return m_chkDoNotAskMeAgain->isChecked();
}

bool frmInput::AskToSave()
{
    const ConfirmHandler& handler = ConfirmHandlerSlot();
    // An installed handler takes precedence over the message box; both receive the same title and
    // text.
    return handler ? handler(m_sTitle, SaveConfirmationText()) : AskWithMessageBox(m_sTitle, SaveConfirmationText());
}

void frmInput::ShowDialogAgain()
{
    show();
    raise();
    activateWindow();
}
