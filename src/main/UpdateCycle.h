#pragma once

// The update cycle, the heartbeat of the program: tmrUpdate ticks every 15 s (7.5 s while the
// debug window is open), keeps the popup work area and the main window's layout current, lets the
// idle monitor switch the user's status, and while the status is Here runs every active plugin that
// is due. A cycle collects what the runs give (animated popups, sticky popups, question dialogs) and
// shows it when every plugin has had its turn; plugins that have expired or need a newer program are
// taken out of service after the cycle. Run-now commands use the same cycle, forced.
//
// The cycle also holds the user's status (Here/Away) and the update style (Animated/Sticky/Mixed).
//
// It holds no window: the main window owns it and hands it the tree, the tray, its own controls,
// the library and the idle monitor through the interfaces of CycleInterfaces.h. Everything runs on
// the user interface thread; a cycle yields to the event loop before each plugin and while a plugin
// fetches, and checks afterwards that it, its plugins and the program are still there.
//
// A cycle over all plugins walks them through the run queue: their pages are fetched ahead within
// the connection limits, and the plugins run in the order of ActivePlugins, each once its page has
// come. A page that has not come kStragglerDelay after the cycle's fetches began no longer holds
// back the plugins after it: from then on the walk runs those whose pages have come, in order, and
// passes over the others, which run and show their results on their own when their pages come;
// later cycles leave them to that. A forced run of one plugin, and a plugin that must ask
// questions first, fetch as they run.

#include "ActivePluginList.h"
#include "AlertWindows.h"
#include "CycleInterfaces.h"
#include "PluginHost.h"
#include "RunQueue.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;
class QTimer;
class clsPlugin;

class UpdateCycle final : public QObject, public IMainWindowHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateCycle)

public:
    static constexpr int kUpdateIntervalMs = 15000;
    static constexpr int kDebugUpdateIntervalMs = 7500; // while the debug window is open
    // How long after the cycle's fetches began a page that has not come may hold back the others.
    static constexpr std::chrono::milliseconds kStragglerDelay{2000};

    using Parts = CycleParts;

    // Becomes the engine's main window (the plugin runs call it back) until it is destroyed.
    explicit UpdateCycle(const Parts& parts = {}, QObject* parent = nullptr);
    ~UpdateCycle() override;

    // The parts can be handed in later, as the windows that implement them are made.
    void SetParts(const Parts& parts);

    bool bExiting = false;                // the program is ending: no cycle goes on
    bool bSetAsAwayByIdleMonitor = false; // Away because the idle monitor set it

    ActivePluginList& ActivePlugins() { return m_activePlugins; }
    const ActivePluginList& ActivePlugins() const { return m_activePlugins; }

    // tmrUpdate runs from Start until SetExiting.
    QTimer* tmrUpdate() const { return m_tmrUpdate; }
    void Start();
    // The exit procedure's part: sets bExiting and stops tmrUpdate. A cycle in progress stops
    // before its next plugin and shows nothing it collected.
    void SetExiting();
    // The debug window's being open makes the ticks twice as frequent.
    void SetDebugWindowOpen(bool bOpen);
    // One tick of tmrUpdate; tests call it instead of waiting.
    void onUpdateTimer();

    // IMainWindowHost
    void Update(bool bForcedUpdate, qint16 iPluginID) override;
    void Updating(const QString& sText, qint16 iPluginID) override;
    void FinishedUpdating(qint16 iPluginID) override;
    void UpdateActiveBranchTitles() override;
    // A plugin file that could not be saved stays in the status bar until a run saves it, and is told
    // in a message once (after the run, not inside it) until then.
    void PluginFileSaved(const QString& sFile, bool bSaved, const QString& sError) override;

    // A cycle is in progress: deactivations are to be queued, not carried out.
    bool IsUpdating() const { return bUpdating; }
    // Queues the plugin for deactivation at the end of the cycle in progress and greys its node;
    // does nothing when no cycle is in progress.
    void QueueDeactivation(qint16 iPluginID);
    // The identifiers queued in the cycle in progress, in order; empty when there is none.
    QList<qint16> PendingDeactivations() const { return cPendingDeactivations.value_or(QList<qint16>()); }

    void MarkRunningNode(qint16 iPluginID, bool bBold);
    void SetStatusText(const QString& sText);
    void SetMyStatus(bool bHere);
    bool GetMyStatus() const { return m_bHere; }
    // 0 Animated, 1 Sticky, 2 Mixed. Any other value (a damaged setting) is kept, gives animated
    // popups and leaves the label, the menus and the tree's icons as they are.
    void SetMyUpdateStyle(qint16 iStyle);
    qint16 GetMyUpdateStyle() const;
    // The open, visible sticky popup of the plugin, or nullptr.
    PopupContent* FindStickyWindow(qint16 iPluginID);

    // The sticky argument of a run under the update style.
    bool StickyChoice(const clsPlugin& plugin) const;

    // Seams for tests. The time the pages still coming may hold back the others (kStragglerDelay
    // unless changed; a test that wants the order kept whatever the machine's speed sets it long).
    void SetStragglerDelay(std::chrono::milliseconds delay);
    // What the straggler clock does when it runs out: the pages of the cycle in progress that are
    // still coming hold back nothing more.
    void PassOverRunningFetches();
    // The run queue the cycles walk through (tests bound its memory).
    RunQueue& Queue() { return m_queue; }

private:
    struct Collected;

    // Update's cycle; bStragglerRun for the own run of a plugin passed over earlier, which takes the
    // page that came for it.
    void RunCycle(bool bForcedUpdate, qint16 iPluginID, bool bStragglerRun);
    // Runs the plugins of the walk as the queue gives them, collecting their results; false when the
    // cycle is over (the program ending, or this object gone: nothing may be touched then).
    bool RunWalk(bool bForcedUpdate, qint16 iPluginID, std::vector<Collected>& results);
    // Runs one plugin of the walk; false as RunWalk.
    bool RunPlugin(const std::shared_ptr<clsPlugin>& plugin, bool bForcedUpdate, std::vector<Collected>& results);
    void EndDeactivations();
    bool IsStopping() const;
    bool IsActive(const clsPlugin& plugin) const;
    void Dispatch(std::vector<Collected>& results);
    void AddHistoryEntry(const PopupContent& popup);
    void EndCycle();
    // A forced run of one plugin that is a straggler: its fetch and its later run are dropped.
    void ForgetStraggler(qint16 iPluginID);
    void RunReadyStragglers();

    Parts m_parts;
    AlertWindows m_realWindows;
    ActivePluginList m_activePlugins;
    QTimer* m_tmrUpdate = nullptr;
    bool m_bHere = true;
    qint16 m_iUpdateStyle = 0; // as the settings give it
    bool bUpdating = false;
    QMap<QString, QString> m_unsavedFiles;              // plugin files whose last save failed, with their status lines
    std::optional<QList<qint16>> cPendingDeactivations; // present only while a cycle exists

    RunQueue m_queue;
};
