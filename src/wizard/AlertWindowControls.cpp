/*
 * Builds the alert window's controls in code and stores them in the protected members the window
 * class uses. BuildControls makes the title band and then five step panels, which start hidden and
 * are stacked in one layout, followed by a line and the button row. The first three panels come
 * from BuildPageStep, and each gets the txtHTML box of its own index. The fourth panel holds the
 * description and change options, and the fifth the advanced list and the contains words. The form
 * passed in is kept as m_pWindow and is the parent and event filter of the page boxes and the
 * number boxes.
 */
#include "AlertWindowControls.h"

#include "WizardControls.h"
#include "WizardInterfaces.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

using WizardControls::Button;
using WizardControls::CheckBox;
using WizardControls::LineEdit;
using WizardControls::PlainLabel;

namespace {

// One row of the advanced list: its text and whether it starts checked.
struct AdvancedOption
{
    const char* pText;
    bool bChecked;
};

// The list rows keep this order, so a row's index in lstAdvanced is its index here; three of the
// eight start checked.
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

} // namespace

void AlertWindowControls::BuildControls(QWidget* pForm)
{
    // Kept first, because every builder below parents its panel to this window and installs it as
    // the event filter.
    m_pWindow = pForm;
    // The step's instruction stands in a band across the top; the steps and the buttons sit below
    // it with the usual margins, a line between them.
    QWidget* pBand = nullptr;
    // BandAndBody fills pBand with the band widget; the steps, the line and the buttons go into
    // the layout it returns.
    QVBoxLayout* pLayout = WizardControls::BandAndBody(m_pWindow, &pBand);
    auto* pBandLayout = new QVBoxLayout(pBand);
    pBandLayout->setContentsMargins(12, 10, 12, 12);
    lblTitle = PlainLabel(QString(), pBand, "lblTitle");
    // The instruction can be long, so it wraps inside the band instead of widening the window.
    lblTitle->setWordWrap(true);
    pBandLayout->addWidget(lblTitle);

    // Steps 0 to 2 share one layout and differ only in the example text to select and the note
    // under the box. Step 0 alone gets the download status, and its example shows the monitored
    // value "1".
    picAlertStep[0] = BuildPageStep(0, QStringLiteral("1"), QString());
    picAlertStep[1] = BuildPageStep(1, QStringLiteral("New email: <b>"),
                                    QStringLiteral("* Only the text preceding the monitored text is displayed above"));
    picAlertStep[2] = BuildPageStep(2, QStringLiteral("</b>"),
                                    QStringLiteral("* Only the text trailing the monitored text is displayed above"));
    // These must be built after the page steps, because picAlertStep is filled in step order and
    // the loop below names and adds them by index.
    picAlertStep[3] = BuildDescriptionStep();
    picAlertStep[4] = BuildAdvancedStep();
    // Each step gets stretch 1 and starts hidden, so showing one of them lets it take the space
    // left over; the object names run from picAlertStep0 to picAlertStep4.
    for (int i = 0; i < 5; ++i) {
        picAlertStep[size_t(i)]->setObjectName(QStringLiteral("picAlertStep%1").arg(i));
        pLayout->addWidget(picAlertStep[size_t(i)], 1);
        picAlertStep[size_t(i)]->hide();
    }

    // Cancel and Find sit on the left and Back and Next on the right; the stretch between them
    // pushes the two pairs apart.
    auto* pButtons = new QHBoxLayout();
    cmdCancel = Button("cmdCancel", QStringLiteral("&Cancel"), m_pWindow);
    cmdFind = Button("cmdFind", QStringLiteral("&Find"), m_pWindow);
    cmdBack = Button("cmdBack", QStringLiteral("< &Back"), m_pWindow);
    cmdNext = Button("cmdNext", QStringLiteral("&Next >"), m_pWindow);
    pButtons->addWidget(cmdCancel);
    pButtons->addWidget(cmdFind);
    pButtons->addStretch(1);
    pButtons->addWidget(cmdBack);
    pButtons->addWidget(cmdNext);
    // A sunken horizontal line between the steps and the buttons, added after the steps so it
    // always sits below them.
    auto* pLine = new QFrame(m_pWindow);
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Sunken);
    pLayout->addWidget(pLine);
    pLayout->addLayout(pButtons);
}

QWidget* AlertWindowControls::BuildPageStep(int iIndex, const QString& sSelect, const QString& sNote)
{
    auto* pPanel = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);

    // Only the first page step carries the download status, because the page is downloaded before
    // the author marks the monitored text.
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
        // Kept narrow so the status text beside it, which has stretch 1, gets the width.
        prgDownload->setMaximumWidth(120);
        lblDownloadStatus = WizardControls::WrappedLabel(QString(), picDownloadStatus, "lblDownloadStatus");
        // Built with the status and hidden with it until the window shows a download result.
        cmdRetry = Button("cmdRetry", QStringLiteral("&Retry"), picDownloadStatus);
        pStatus->addWidget(prgDownload);
        pStatus->addWidget(lblDownloadStatus, 1);
        pStatus->addWidget(cmdRetry);
        // Hidden at first; the window shows it once a download starts.
        picDownloadStatus->hide();
        pLayout->addWidget(picDownloadStatus);
    }

    auto* pBox = new QPlainTextEdit(pPanel);
    // Named txtHTML0 to txtHTML2 after the step index, which is also its slot in txtHTML.
    pBox->setObjectName(QStringLiteral("txtHTML%1").arg(iIndex));
    // Read-only but still selectable, so the author can mark text with the mouse or keys without
    // editing the page.
    pBox->setReadOnly(true);
    pBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // No wrapping, with both scroll bars always shown, so the page's lines keep their layout and
    // the box does not jump in size as the text changes.
    pBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    pBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pBox->installEventFilter(m_pWindow);
    pBox->viewport()->installEventFilter(m_pWindow); // the box's mouse events go to its viewport
    txtHTML[size_t(iIndex)] = pBox;
    pLayout->addWidget(pBox, 1);

    if (!sNote.isEmpty()) {
        // Only steps 1 and 2 pass a note, so index 1 gives the note about the text before the
        // monitored text and every other index gives the note about the text after it.
        QLabel* pNote = PlainLabel(sNote, pPanel, iIndex == 1 ? "lblNoteBefore" : "lblNoteAfter");
        pNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pLayout->addWidget(pNote);
    }

    auto* pExample = new QWidget(pPanel);
    pExample->setObjectName(QStringLiteral("picExample%1").arg(iIndex));
    auto* pGrid = new QGridLayout(pExample);
    pGrid->setContentsMargins(0, 0, 0, 0);
    // Two columns, with the title spanning both; column 1 stretches, so the sample texts line up
    // to the right of their captions.
    pGrid->addWidget(PlainLabel(QStringLiteral("Example:"), pExample), 0, 0, 1, 2);
    pGrid->addWidget(PlainLabel(QStringLiteral("If your HTML document is:"), pExample), 1, 0);
    pGrid->addWidget(PlainLabel(QStringLiteral("<html><body>New email: <b>1</b></body></html>"), pExample), 1, 1);
    pGrid->addWidget(PlainLabel(QStringLiteral("You would probably select:"), pExample), 2, 0);
    // The one line that differs between the three steps: the part of the sample document the
    // author would select at this step.
    pGrid->addWidget(PlainLabel(sSelect, pExample), 2, 1);
    pGrid->setColumnStretch(1, 1);
    pLayout->addWidget(pExample);
    return pPanel;
}

QWidget* AlertWindowControls::BuildDescriptionStep()
{
    auto* pPanel = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);

    auto* pDescription = new QHBoxLayout();
    pDescription->addWidget(PlainLabel(QStringLiteral("Description:"), pPanel, "lblDescription"));
    txtDescription = LineEdit("txtDescription", pPanel);
    pDescription->addWidget(txtDescription, 1);
    pLayout->addLayout(pDescription);

    pLayout->addWidget(PlainLabel(QStringLiteral("Display an alert:"), pPanel, "lblDisplayAlert"));
    // Checked by default, so a new alert fires on any change of the text until the author says
    // otherwise.
    chkAlertChange = CheckBox("chkAlertChange", QStringLiteral("Every time the monitored text changes"), pPanel);
    chkAlertChange->setChecked(true);
    pLayout->addWidget(chkAlertChange);
    auto* pChangeValue = new QHBoxLayout();
    chkAlertChangeValue =
        CheckBox("chkAlertChangeValue",
                 QStringLiteral("Every time the numerical value of the monitored text changes by at least:"), pPanel);
    // Starts at 10 and disabled; the toggle connection below enables it only while
    // chkAlertChangeValue is checked.
    txtAlertChangeValue = LineEdit("txtAlertChangeValue", pPanel, QStringLiteral("10"));
    txtAlertChangeValue->setEnabled(false);
    // Watched by the window's event filter like the occurrence boxes below, which lets the window
    // handle what is typed into these number boxes.
    txtAlertChangeValue->installEventFilter(m_pWindow);
    pChangeValue->addWidget(chkAlertChangeValue);
    pChangeValue->addWidget(txtAlertChangeValue);
    pChangeValue->addStretch(1);
    pLayout->addLayout(pChangeValue);
    QObject::connect(chkAlertChangeValue, &QCheckBox::toggled, txtAlertChangeValue, &QWidget::setEnabled);

    // The occurrence numbers only matter when the page repeats the text before or after the
    // monitored text, so the panel starts hidden and the window shows it when needed.
    picMultOcc = new QWidget(pPanel);
    picMultOcc->setObjectName(QStringLiteral("picMultOcc"));
    auto* pMult = new QGridLayout(picMultOcc);
    pMult->setContentsMargins(0, 0, 0, 0);
    pMult->addWidget(PlainLabel(QStringLiteral("The HTML document contains multiple occurences of your preceding "
                                               "and/or trailing text:"),
                                picMultOcc, "lblMultOcc0"),
                     0, 0, 1, 3);
    // Both start at 1, the first occurrence.
    txtMultOccBefore = LineEdit("txtMultOccBefore", picMultOcc, QStringLiteral("1"));
    txtMultOccAfter = LineEdit("txtMultOccAfter", picMultOcc, QStringLiteral("1"));
    txtMultOccBefore->installEventFilter(m_pWindow);
    txtMultOccAfter->installEventFilter(m_pWindow);
    pMult->addWidget(PlainLabel(QStringLiteral("Always look for occurrence"), picMultOcc, "lblMultOcc1"), 1, 0);
    pMult->addWidget(txtMultOccBefore, 1, 1);
    pMult->addWidget(
        PlainLabel(QStringLiteral("of the text appearing before the monitored text"), picMultOcc, "lblMultOcc2"), 1, 2);
    pMult->addWidget(PlainLabel(QStringLiteral("Always look for occurrence"), picMultOcc, "lblMultOcc3"), 2, 0);
    pMult->addWidget(txtMultOccAfter, 2, 1);
    pMult->addWidget(
        PlainLabel(QStringLiteral("of the text appearing after the monitored text"), picMultOcc, "lblMultOcc4"), 2, 2);
    // The long trailing captions take the spare width, so the number boxes keep their own size.
    pMult->setColumnStretch(2, 1);
    picMultOcc->hide();
    pLayout->addWidget(picMultOcc);

    // The stretch pushes the advanced options check box to the bottom of the panel.
    pLayout->addStretch(1);
    chkDisplayAdvanced = CheckBox("chkDisplayAdvanced", QStringLiteral("Display &advanced options screen"), pPanel);
    pLayout->addWidget(chkDisplayAdvanced);
    return pPanel;
}

QWidget* AlertWindowControls::BuildAdvancedStep()
{
    auto* pPanel = new QWidget(m_pWindow);
    auto* pLayout = new QVBoxLayout(pPanel);
    pLayout->setContentsMargins(0, 0, 0, 0);

    lstAdvanced = new QListWidget(pPanel);
    lstAdvanced->setObjectName(QStringLiteral("lstAdvanced"));
    for (const AdvancedOption& option : kAdvancedOptions) {
        // The texts are Latin-1 literals from the table; each row is a user-checkable item whose
        // check state starts from the table's flag.
        auto* pItem = new QListWidgetItem(QString::fromLatin1(option.pText), lstAdvanced);
        pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        pItem->setCheckState(option.bChecked ? Qt::Checked : Qt::Unchecked);
    }
    // No current row and no selection, so no option looks picked before the author clicks one.
    lstAdvanced->setCurrentRow(-1);
    lstAdvanced->clearSelection();
    pLayout->addWidget(lstAdvanced, 1);

    auto* pDisplay = new QHBoxLayout();
    chkAlertDisplay =
        CheckBox("chkAlertDisplay",
                 QStringLiteral("Instead of monitored text, display the following if alert condition(s) met:"), pPanel);
    // Defaults to "Updated!" and stays disabled until chkAlertDisplay is checked, through the
    // toggle connection below.
    txtAlertDisplay = LineEdit("txtAlertDisplay", pPanel, QStringLiteral("Updated!"));
    txtAlertDisplay->setEnabled(false);
    pDisplay->addWidget(chkAlertDisplay);
    pDisplay->addWidget(txtAlertDisplay, 1);
    pLayout->addLayout(pDisplay);
    QObject::connect(chkAlertDisplay, &QCheckBox::toggled, txtAlertDisplay, &QWidget::setEnabled);

    chkAlertContains =
        CheckBox("chkAlertContains",
                 QStringLiteral("Display an alert if the monitored text contains any of the following words:"), pPanel);
    pLayout->addWidget(chkAlertContains);

    auto* pWords = new QHBoxLayout();
    auto* pList = new QVBoxLayout();
    lstAlertContains = new QListWidget(pPanel);
    lstAlertContains->setObjectName(QStringLiteral("lstAlertContains"));
    // The words list and both of its buttons start disabled, and the shown code adds no connection
    // that enables them.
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

    // The fields for a new word, laid out in two columns; the caption spans both and so does the
    // ask-user check box in the last row.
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
    // Hidden at first, beside the words list, which it shares the row with at equal stretch.
    picAddWord->hide();
    pWords->addWidget(picAddWord, 1);
    pLayout->addLayout(pWords, 1);

    return pPanel;
}
