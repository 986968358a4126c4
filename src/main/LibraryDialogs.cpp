#include "LibraryDialogs.h"

#include "clsPlugin.h"
#include "frmRenameCopy.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

namespace {

// A dialog that is shown counts as open; one closed and not yet deleted does not.
template <typename Dialog>
bool IsOpen(const QPointer<Dialog>& pDialog)
{
    return pDialog && pDialog->isVisible();
}

template <typename Dialog>
void DropClosed(QList<QPointer<Dialog>>& dialogs)
{
    dialogs.removeIf([](const QPointer<Dialog>& pDialog) { return !IsOpen(pDialog); });
}

void BringToFront(QWidget* pDialog)
{
    pDialog->show();
    pDialog->raise();
    pDialog->activateWindow();
}

// A progress dialog of the owner. Not modal: a modal one runs the events inside its own calls, where
// the owner going away would take it down under them; Step runs them instead.
class LibraryProgress final : public ILibraryProgress
{
public:
    LibraryProgress(const QString& sText, int iTotal, QWidget* pOwner) : m_dialog(new QProgressDialog(pOwner))
    {
        m_dialog->setObjectName(QStringLiteral("dlgProgress"));
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(LibraryDialogs::kProgressDelay);
        m_dialog->setLabelText(sText);
        m_dialog->setRange(0, iTotal);
        m_dialog->setValue(0);
    }
    ~LibraryProgress() override { delete m_dialog.data(); }
    Q_DISABLE_COPY_MOVE(LibraryProgress)

    bool Step(int iDone) override
    {
        if (!m_dialog)
            return false;
        m_dialog->setValue(iDone);
        // The events may take the owner, and the dialog with it, away.
        QCoreApplication::processEvents();
        return m_dialog && !m_dialog->wasCanceled();
    }

private:
    QPointer<QProgressDialog> m_dialog;
};

} // namespace

QString ChosenFilePath(const QString& sSelected)
{
    // A file name may begin or end with spaces here; such a file is taken as it is.
    if (QFileInfo(sSelected).isFile())
        return sSelected;
    return sSelected.trimmed();
}

QString ShowOpenFileDialog(const QString& sTitle, QWidget* pOwner, const QString& sInitialFolder)
{
    // On the heap: an owner closed while the dialog waits takes the dialog with it.
    QPointer<QFileDialog> pDialog = new QFileDialog(pOwner, sTitle);
    pDialog->setObjectName(QStringLiteral("dlgOpenPlugin"));
    pDialog->setAcceptMode(QFileDialog::AcceptOpen);
    pDialog->setFileMode(QFileDialog::ExistingFile);
    // Plugin files may have any name, so "all files" has to match names without a full stop too.
    const QStringList filters{QStringLiteral("Kestro Files (*.kst)"), QStringLiteral("All Files (*)")};
    pDialog->setNameFilters(filters);
    pDialog->selectNameFilter(filters.first());
    if (!sInitialFolder.trimmed().isEmpty())
        pDialog->setDirectory(sInitialFolder);
    const int iResult = pDialog->exec();
    if (!pDialog)
        return {};
    const QStringList files = pDialog->selectedFiles();
    delete pDialog.data();
    if (iResult != QDialog::Accepted || files.isEmpty())
        return {};
    return ChosenFilePath(files.first());
}

LibraryDialogs::LibraryDialogs(QWidget* pOwner) : m_owner(pOwner) {}

LibraryDialogs::~LibraryDialogs()
{
    for (const QPointer<frmActivatePlugin>& pDialog : std::as_const(m_activateDialogs)) {
        if (pDialog) {
            pDialog->SetActivateHandler({});
            pDialog->close();
        }
    }
    for (const QPointer<frmActivatePlugins>& pDialog : std::as_const(m_batchDialogs)) {
        if (pDialog) {
            pDialog->SetActivateAllHandler({});
            pDialog->close();
        }
    }
    for (const QPointer<frmRenameCopy>& pDialog : std::as_const(m_renameDialogs)) {
        if (pDialog)
            pDialog->close();
    }
}

bool LibraryDialogs::RaiseActivateDialog(const QString& sFilename)
{
    DropClosed(m_activateDialogs);
    for (const QPointer<frmActivatePlugin>& pDialog : std::as_const(m_activateDialogs)) {
        if (pDialog->GetFilename() == sFilename) {
            BringToFront(pDialog);
            return true;
        }
    }
    DropClosed(m_batchDialogs);
    for (const QPointer<frmActivatePlugins>& pDialog : std::as_const(m_batchDialogs)) {
        if (pDialog->Contains(sFilename)) {
            BringToFront(pDialog);
            return true;
        }
    }
    return false;
}

void LibraryDialogs::OpenActivateDialog(const ActivateDialogRequest& request, ActivateHandler activate)
{
    // Never two for one file.
    if (RaiseActivateDialog(request.sFilename))
        return;
    auto* pDialog = new frmActivatePlugin(std::move(activate), m_owner);
    pDialog->SetFilename(request.sFilename);
    pDialog->SetImport(request.bImport);
    pDialog->SetDuplicate(request.bDuplicate);
    pDialog->SetSticky(request.bSticky);
    pDialog->SetTitle(request.sTitle);
    pDialog->SetStatusBarText(request.sURL);
    m_activateDialogs.append(pDialog);
    pDialog->Display();
}

void LibraryDialogs::OpenActivateDialogs(const QList<ActivateDialogRequest>& offered, ActivateAllHandler activateAll)
{
    // Never two for one file: one whose dialog is open comes forward there.
    QList<ActivateDialogRequest> requests = offered;
    requests.removeIf([this](const ActivateDialogRequest& request) { return RaiseActivateDialog(request.sFilename); });
    if (requests.isEmpty())
        return;
    auto* pDialog = new frmActivatePlugins(std::move(activateAll), m_owner);
    pDialog->SetRequests(requests);
    m_batchDialogs.append(pDialog);
    pDialog->Display();
}

std::unique_ptr<ILibraryProgress> LibraryDialogs::StartProgress(const QString& sText, int iTotal)
{
    return std::make_unique<LibraryProgress>(sText, iTotal, m_owner);
}

bool LibraryDialogs::RaiseRenameDialog(const clsPlugin& plugin)
{
    DropClosed(m_renameDialogs);
    for (const QPointer<frmRenameCopy>& pDialog : std::as_const(m_renameDialogs)) {
        if (pDialog->Plugin().get() == &plugin) {
            BringToFront(pDialog);
            return true;
        }
    }
    return false;
}

void LibraryDialogs::OpenRenameDialog(const std::shared_ptr<clsPlugin>& plugin)
{
    // Never two for one plugin.
    if (!plugin || RaiseRenameDialog(*plugin))
        return;
    auto* pDialog = new frmRenameCopy(m_owner);
    m_renameDialogs.append(pDialog);
    pDialog->Rename(plugin);
}

QString LibraryDialogs::ShowOpenFileDialog(const QString& sTitle, const QString& sInitialFolder)
{
    return ::ShowOpenFileDialog(sTitle, m_owner, sInitialFolder);
}
