#pragma once

// The library's dialogs as the desktop program shows them: any number of modeless activate dialogs,
// one per plugin file (or one for many files), and rename dialogs, one per active plugin, all owned by
// the main window; the open-file dialog for plugin files; and the progress of a long task.

#include "LibraryInterfaces.h"
#include "frmActivatePlugin.h"
#include "frmActivatePlugins.h"

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;
class frmRenameCopy;

// The open-file dialog for a plugin file, modal over pOwner: plugin files or all files, starting in
// sInitialFolder when one is given. Gives the chosen path, or empty when the user cancels.
QString ShowOpenFileDialog(const QString& sTitle, QWidget* pOwner, const QString& sInitialFolder);
// The path the open-file dialog gives for the file the user chose: spaces trimmed from both ends,
// unless the file's own name has them.
QString ChosenFilePath(const QString& sSelected);

class LibraryDialogs final : public ILibraryDialogs
{
public:
    // How long a task runs before its progress shows, in milliseconds.
    static constexpr int kProgressDelay = 500;

    // pOwner, the main window, owns the dialogs and may be null.
    explicit LibraryDialogs(QWidget* pOwner);
    // Closes the dialogs still open, so none calls the library after it is gone.
    ~LibraryDialogs() override;
    Q_DISABLE_COPY_MOVE(LibraryDialogs)

    // The window that owns the dialogs opened from now on.
    void SetOwner(QWidget* pOwner) { m_owner = pOwner; }

    // Opening a dialog for a file or plugin whose dialog is open brings that one to the front instead.
    bool RaiseActivateDialog(const QString& sFilename) override;
    void OpenActivateDialog(const ActivateDialogRequest& request, ActivateHandler activate) override;
    void OpenActivateDialogs(const QList<ActivateDialogRequest>& requests, ActivateAllHandler activateAll) override;
    // A progress dialog owned by the main window, shown once the task has taken kProgressDelay ms.
    std::unique_ptr<ILibraryProgress> StartProgress(const QString& sText, int iTotal) override;
    bool RaiseRenameDialog(const clsPlugin& plugin) override;
    void OpenRenameDialog(const std::shared_ptr<clsPlugin>& plugin) override;
    QString ShowOpenFileDialog(const QString& sTitle, const QString& sInitialFolder) override;

private:
    QPointer<QWidget> m_owner;
    QList<QPointer<frmActivatePlugin>> m_activateDialogs;
    QList<QPointer<frmActivatePlugins>> m_batchDialogs;
    QList<QPointer<frmRenameCopy>> m_renameDialogs;
};
