#pragma once

// The rename dialog: shows an active plugin's title and lets the user give its copy a new name. It is
// modeless, has no close box and deletes itself when closed. It does not keep the plugin alive: a
// plugin deactivated while the dialog is open is left alone, and "&Ok" then only closes. A name the
// plugin's file cannot take is told in a message, and the dialog stays open with it.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class frmRenameCopy;
}

class clsPlugin;

class frmRenameCopy final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmRenameCopy)

public:
    explicit frmRenameCopy(QWidget* parent = nullptr);
    ~frmRenameCopy() override;

    // Fills the dialog for the plugin (its title, cut short with "..." to fit, and its copy name) and
    // shows it, centred on its owner when it opens.
    void Rename(const std::shared_ptr<clsPlugin>& oPlugin);
    // The plugin the dialog serves, or none when it is gone.
    std::shared_ptr<clsPlugin> Plugin() const { return m_plugin.lock(); }

    // "&Ok".
    void Ok();

private:
    std::unique_ptr<Ui::frmRenameCopy> ui;
    std::weak_ptr<clsPlugin> m_plugin;
};
