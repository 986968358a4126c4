/*
 * Setters fill in the file name, import flag, ticks, caption and status text, and then Display
 * shows the dialog. Activate reads the ticks and the copy name and passes them, with the stored
 * file name and import flag, to the handler. It accepts only if the dialog still exists
 * afterwards, because the handler can run events that close or delete it.
 */
#include "frmActivatePlugin.h"

#include "LibraryDialogSupport.h"
#include "modXPTheme.h"
#include "ui_frmActivatePlugin.h"

#include <QLayout>
#include <QPointer>
#include <QPushButton>

frmActivatePlugin::frmActivatePlugin(ActivateHandler activate, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::frmActivatePlugin>()), m_activate(std::move(activate))
{
    ui->setupUi(this);
    modXPTheme::ApplyVisualTheme(this);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    m_lblStatus = AddStatusPanel(ui->stbStatus);

    // Puts the caret after the default copy name, so that typing adds to the end of it.
    ui->txtCopyName->setCursorPosition(int(ui->txtCopyName->text().size()));

    connect(ui->cmdActivate, &QPushButton::clicked, this, &frmActivatePlugin::Activate);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The window's size is known from here on, so the status text can be fitted before it shows.
    layout()->activate();
}

frmActivatePlugin::~frmActivatePlugin() = default;

void frmActivatePlugin::SetActivateHandler(ActivateHandler activate)
{
    m_activate = std::move(activate);
}

void frmActivatePlugin::SetFilename(const QString& sFn)
{
    m_sFilename = sFn;
}

void frmActivatePlugin::SetImport(bool bI)
{
    m_bImport = bI;
}

void frmActivatePlugin::SetDuplicate(bool bDuplicate)
{
    ui->chkCreateAsCopy->setChecked(bDuplicate);
    // For a duplicate the copy box is ticked and disabled, so the user cannot clear it; for any
    // other file it is cleared and left free.
    ui->chkCreateAsCopy->setEnabled(!bDuplicate);
}

void frmActivatePlugin::SetSticky(bool bSticky)
{
    ui->chkStickyUpdates->setChecked(bSticky);
}

void frmActivatePlugin::SetTitle(const QString& sTitle)
{
    setWindowTitle(PlainWindowTitle(sTitle));
}

void frmActivatePlugin::SetStatusBarText(const QString& sText)
{
    SetFittedStatusText(m_lblStatus, sText, this, kStatusTextPadding);
}

void frmActivatePlugin::Display()
{
    ShowInFront(this);
}

void frmActivatePlugin::Activate()
{
    // The activation may show a message and wait; a second press meanwhile does nothing.
    if (m_bActivating)
        return;
    m_bActivating = true;
    // Every input is read into a local before the call, because the widgets and members may be
    // gone by the time the handler returns.
    const QString sFilename = m_sFilename;
    const bool bStickyUpdates = ui->chkStickyUpdates->isChecked();
    const bool bCreateAsCopy = ui->chkCreateAsCopy->isChecked();
    const QString sCopyName = ui->txtCopyName->text();
    const bool bImport = m_bImport;
    // The dialog may be closed or deleted while the activation waits.
    QPointer<frmActivatePlugin> self(this);
    if (m_activate) {
        // The call goes through a copy, so the handler object lives on even if deleting the dialog
        // destroys m_activate during the call.
        const ActivateHandler activate = m_activate;
        activate(sFilename, bStickyUpdates, bCreateAsCopy, sCopyName, bImport);
    }
    if (!self)
        return;
    m_bActivating = false;
    accept();
}
