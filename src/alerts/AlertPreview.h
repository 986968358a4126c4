#pragma once

// Previews plugins with the real alert windows: each plugin is loaded and run once as a forced
// run; a plugin that asks questions shows its question dialog first (Ok answers and runs it
// again), then its popup, animated or sticky. The session ends when its last window has gone.
// Plugin authors use it to see an alert before they activate the plugin.

#include "PluginHost.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class clsPlugin;

class AlertPreview final : public QObject, public IMainWindowHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlertPreview)

public:
    explicit AlertPreview(bool bSticky, QObject* parent = nullptr);
    ~AlertPreview() override;

    // Loads and runs the files; gives how many of them are plugins. Messages go to standard error.
    int Start(const QStringList& files);

    // The main window's part for the plugins: a forced run asked for after Ok.
    void Updating(const QString&, qint16) override {}
    void FinishedUpdating(qint16) override {}
    void Update(bool bForcedUpdate, qint16 iPluginID) override;
    void UpdateActiveBranchTitles() override {}
    void PluginFileSaved(const QString&, bool, const QString&) override {}

signals:
    // No window of the program is open any more (popups, sticky popups, question dialogs, whatever
    // made them) and no run is pending.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runPlugin(clsPlugin& plugin);
    void checkFinished();

    bool m_bSticky = false;
    std::vector<std::unique_ptr<clsPlugin>> m_plugins;
    int m_iPendingRuns = 0;
    bool m_bFinished = false;
};
