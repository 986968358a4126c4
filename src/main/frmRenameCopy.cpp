#include "frmRenameCopy.h"

#include "AlertStyle.h"
#include "LibraryDialogSupport.h"
#include "clsPlugin.h"
#include "modUtilities.h"
#include "modXPTheme.h"
#include "ui_frmRenameCopy.h"

#include <QDir>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

frmRenameCopy::frmRenameCopy(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::frmRenameCopy>())
{
    ui->setupUi(this);
    modXPTheme::ApplyVisualTheme(this);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(ui->cmdOk, &QPushButton::clicked, this, &frmRenameCopy::Ok);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The label's width is known from here on, so the title can be fitted before the dialog shows.
    layout()->activate();
}

frmRenameCopy::~frmRenameCopy() = default;

void frmRenameCopy::Rename(const std::shared_ptr<clsPlugin>& oPlugin)
{
    m_plugin = oPlugin;
    if (oPlugin) {
        const QFont font = ui->txtCopyName->font();
        ui->lblOutPlugin->setText(
            ShortenToFit(oPlugin->GetTitle(), AlertStyle::ToTwips(ui->lblOutPlugin->width()),
                         [&font](const QString& sText) { return AlertStyle::TextWidth(font, sText); }));
        ui->txtCopyName->setText(oPlugin->GetCopyName());
        ui->txtCopyName->setCursorPosition(int(ui->txtCopyName->text().size()));
    }
    ShowInFront(this);
}

void frmRenameCopy::Ok()
{
    // Held only for the call, so a plugin deactivated meanwhile is not written.
    QPointer<frmRenameCopy> self(this);
    QString sNotStored;
    if (const std::shared_ptr<clsPlugin> plugin = m_plugin.lock()) {
        if (!plugin->RenameCopy(ui->txtCopyName->text()))
            sNotStored = plugin->GetFilename();
    }
    // A name the file could not take is said; the dialog stays with it, so that Ok can try again.
    if (!sNotStored.isEmpty()) {
        modUtilities::ShowInfoMessage(QStringLiteral("Unable to save plugin:\r\n") +
                                      QDir::toNativeSeparators(sNotStored));
        return;
    }
    // Renaming refreshes the tree; whatever that does, the dialog is looked for before it closes.
    if (self)
        accept();
}
