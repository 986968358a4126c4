/*
 * Builds the logo options window and proposes default logo options for a URL. Display loads the
 * shared record into the three option buttons and the file box. The file box is made safe with
 * CleanFileName when it loses focus and again in Ok if its text changed since then. Ok writes the
 * checked option's id and the box's text into the record, emits LogoOptionsChanged and closes,
 * while Cancel or Escape only closes. The file box and its label are enabled only while option 2
 * is checked.
 */
#include "frmWizardAdvancedLogo.h"

#include "WindowPlacement.h"
#include "modUtilities.h"
#include "modXPTheme.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <utility>

clsWizardLogoOptions ProposedLogoOptions(const QString& sLogoURL)
{
    clsWizardLogoOptions options;
    options.iLogoAdvancedOption = 2;
    const qsizetype iSeparator = std::max(sLogoURL.lastIndexOf(u'/'), sLogoURL.lastIndexOf(u'\\'));
    if (iSeparator >= 0) {
        // bounded(10000) draws from 0 to 9999, so the name reads, for instance, "4821.logo.gif"
        // before CleanFileName.
        const QString sName =
            QString::number(QRandomGenerator::global()->bounded(10000)) + u'.' + sLogoURL.mid(iSeparator + 1);
        options.sLogoSaveFilename = modUtilities::CleanFileName(sName);
    }
    return options;
}

frmWizardAdvancedLogo::frmWizardAdvancedLogo(QWidget* pParent)
    : QWidget(pParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmWizardAdvancedLogo"));
    // Every close() from Ok or Cancel also destroys the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(sCaption);
    buildControls();
    setMinimumWidth(420);
    modXPTheme::ApplyVisualTheme(this);
}

frmWizardAdvancedLogo::~frmWizardAdvancedLogo() = default;

void frmWizardAdvancedLogo::buildControls()
{
    auto* pLayout = new QVBoxLayout(this);

    lblHeading = new QLabel(sHeading, this);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    lblHeading->setTextFormat(Qt::PlainText);
    lblHeading->setWordWrap(true);
    pLayout->addWidget(lblHeading);

    // A text's index is its button's id in the group, and that id is the number stored in
    // iLogoAdvancedOption.
    static const char* const texts[] = {"Do not use either of these options:", "Alert me when this image changes.",
                                        "This image never changes."};
    m_options = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        optOption[i] = new QRadioButton(QString::fromLatin1(texts[i]), this);
        optOption[i]->setObjectName(QStringLiteral("optOption") + QString::number(i));
        m_options->addButton(optOption[i], i);
        pLayout->addWidget(optOption[i]);
    }

    auto* pFilename = new QVBoxLayout;
    pFilename->setContentsMargins(20, 0, 0, 0);
    lblFilename = new QLabel(sFilenameLabel, this);
    lblFilename->setObjectName(QStringLiteral("lblFilename"));
    lblFilename->setTextFormat(Qt::PlainText);
    lblFilename->setWordWrap(true);
    pFilename->addWidget(lblFilename);
    txtFilename = new QLineEdit(this);
    txtFilename->setObjectName(QStringLiteral("txtFilename"));
    txtFilename->setMaxLength(kFilenameMaxLength);
    // The filter cleans the box's text each time the box loses focus.
    txtFilename->installEventFilter(this);
    pFilename->addWidget(txtFilename);
    pLayout->addLayout(pFilename);
    pLayout->addStretch(1);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    pButtons->addWidget(cmdOk);
    pButtons->addWidget(cmdCancel);
    pLayout->addLayout(pButtons);

    // A checked button from the start keeps checkedId from being -1, and updateEnabled then
    // disables the file box.
    optOption[0]->setChecked(true);
    updateEnabled();

    // idToggled fires for the button turned off as well as the one turned on; reacting only to the
    // checked one runs the update once per change.
    connect(m_options, &QButtonGroup::idToggled, this, [this](int, bool bChecked) {
        if (!bChecked)
            return;
        updateEnabled();
        if (txtFilename->isEnabled()) {
            txtFilename->setFocus();
            txtFilename->setCursorPosition(int(txtFilename->text().size()));
        }
    });
    connect(cmdOk, &QPushButton::clicked, this, &frmWizardAdvancedLogo::Ok);
    connect(cmdCancel, &QPushButton::clicked, this, &frmWizardAdvancedLogo::Cancel);
}

void frmWizardAdvancedLogo::Display(std::shared_ptr<clsWizardLogoOptions> LogoOptions)
{
    m_record = std::move(LogoOptions);
    // A null record or a number outside 0..2 selects option 0; for example 5 becomes 0.
    int iOption = m_record ? m_record->iLogoAdvancedOption : 0;
    if (iOption < 0 || iOption > 2)
        iOption = 0;
    {
        // The focus goes to the box once, below, after the window is shown.
        const QSignalBlocker block(m_options);
        optOption[iOption]->setChecked(true);
    }
    txtFilename->setText(m_record ? m_record->sLogoSaveFilename : QString());
    // Reset to null so Ok cleans the record's name even when the box never lost focus.
    m_sCleanFilename = QString();
    updateEnabled();

    show();
    // Where the window manager puts it; too large for the screen, it is made smaller.
    WindowPlacement::keepOnScreen(this, parentWidget());
    raise();
    activateWindow();
    if (txtFilename->isEnabled()) {
        txtFilename->setFocus();
        txtFilename->setCursorPosition(int(txtFilename->text().size()));
    }
}

void frmWizardAdvancedLogo::Ok()
{
    // Enter may come while the box still has the focus, before it was left: a text not made safe
    // yet is made safe here, so no unsafe name reaches the record. A text made safe already is left
    // alone (the rule takes one trailing full stop at a time).
    if (txtFilename->text() != m_sCleanFilename)
        cleanFilename();
    if (m_record) {
        // checkedId is -1 only when no button is checked; that case stores 0.
        m_record->iLogoAdvancedOption = std::max(0, m_options->checkedId());
        m_record->sLogoSaveFilename = txtFilename->text();
    }
    // Emitted even when there is no record to change.
    emit LogoOptionsChanged();
    close();
}

void frmWizardAdvancedLogo::Cancel()
{
    close();
}

void frmWizardAdvancedLogo::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Escape:
        Cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A button with the focus answers Enter itself; anywhere else Enter is Ok.
        if (focusWidget() == cmdCancel)
            Cancel();
        else
            Ok();
        return;
    default:
        QWidget::keyPressEvent(pEvent);
    }
}

bool frmWizardAdvancedLogo::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Returning the base class's result lets the focus-out event go on to the box as usual.
    if (pWatched == txtFilename && pEvent->type() == QEvent::FocusOut)
        cleanFilename();
    return QWidget::eventFilter(pWatched, pEvent);
}

void frmWizardAdvancedLogo::updateEnabled()
{
    // Only "This image never changes." stores the picture in a local file, so only it needs a
    // name.
    const bool bLocalFile = optOption[2]->isChecked();
    lblFilename->setEnabled(bLocalFile);
    txtFilename->setEnabled(bLocalFile);
}

void frmWizardAdvancedLogo::cleanFilename()
{
    // Keeping the cleaned text lets Ok skip a second pass when the box is unchanged.
    m_sCleanFilename = modUtilities::CleanFileName(txtFilename->text());
    if (m_sCleanFilename != txtFilename->text())
        txtFilename->setText(m_sCleanFilename);
}
