#include "UpdateCycle.h"

#include "EngineSettings.h"
#include "IdleStatus.h"
#include "PopupContent.h"
#include "ProductInfo.h"
#include "ProgramState.h"
#include "QuestionDialog.h"
#include "clsPlugin.h"
#include "modDebug.h"
#include "modKestro.h"
#include "modUtilities.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The status as the idle monitor's rule reads and changes it.
class StatusHost final : public IdleStatus::IIdleStatusHost
{
public:
    explicit StatusHost(UpdateCycle& cycle) : m_cycle(cycle) {}
    bool GetMyStatus() const override { return m_cycle.GetMyStatus(); }
    void SetMyStatus(bool bHere) override { m_cycle.SetMyStatus(bHere); }
    bool IsSetAsAwayByIdleMonitor() const override { return m_cycle.bSetAsAwayByIdleMonitor; }
    void SetSetAsAwayByIdleMonitor(bool bSet) override { m_cycle.bSetAsAwayByIdleMonitor = bSet; }

private:
    UpdateCycle& m_cycle;
};

struct StatusTexts
{
    QString sStatus;
    QString sDescription;
    QString sStatusText;
};

StatusTexts statusTexts(bool bHere)
{
    if (bHere)
        return {QStringLiteral("Here"), QStringLiteral("(Regular alerts)"), QStringLiteral("Ready")};
    return {QStringLiteral("Away"), QStringLiteral("(Alerts suspended)"), QStringLiteral("Disabled")};
}

} // namespace

// One thing a run gave back, kept until the dispatch. A question dialog stays its plugin's: it is
// shown only while that plugin is still active and still holds it.
struct UpdateCycle::Collected
{
    std::unique_ptr<PopupContent> popup;
    IQuestionDialog* pDialog = nullptr;
    std::weak_ptr<clsPlugin> plugin;
};

UpdateCycle::UpdateCycle(const Parts& parts, QObject* parent)
    : QObject(parent), m_parts(parts), m_tmrUpdate(new QTimer(this)), m_queue(EngineSettings::Current().Fetch())
{
    m_tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    m_tmrUpdate->setInterval(kUpdateIntervalMs);
    connect(m_tmrUpdate, &QTimer::timeout, this, &UpdateCycle::onUpdateTimer);
    m_queue.SetStragglerDelay(kStragglerDelay);
    // A cycle in progress runs them when it is over.
    connect(&m_queue, &RunQueue::StragglerReady, this, [this] {
        if (!bUpdating)
            RunReadyStragglers();
    });
    PluginHost::SetMainWindow(this);
}

UpdateCycle::~UpdateCycle()
{
    // A cycle waiting for a page goes on (and ends, seeing this object gone) once the wait is over;
    // the queue ends the wait and drops the fetches ahead as it goes.
    if (PluginHost::MainWindow() == this)
        PluginHost::SetMainWindow(nullptr);
}

void UpdateCycle::SetParts(const Parts& parts)
{
    m_parts = parts;
}

void UpdateCycle::Start()
{
    if (!bExiting)
        m_tmrUpdate->start();
}

void UpdateCycle::SetExiting()
{
    bExiting = true;
    m_tmrUpdate->stop();
    m_queue.Stop();
}

void UpdateCycle::SetStragglerDelay(std::chrono::milliseconds delay)
{
    m_queue.SetStragglerDelay(delay);
}

void UpdateCycle::PassOverRunningFetches()
{
    m_queue.PassOverRunningFetches();
}

void UpdateCycle::SetDebugWindowOpen(bool bOpen)
{
    const int iInterval = bOpen ? kDebugUpdateIntervalMs : kUpdateIntervalMs;
    if (m_tmrUpdate->interval() != iInterval)
        m_tmrUpdate->setInterval(iInterval);
}

void UpdateCycle::onUpdateTimer()
{
    if (IsStopping())
        return;
    modKestro::RefreshWorkAreaRight();
    if (m_parts.pView)
        m_parts.pView->LayOut();

    if (m_parts.pIdleMonitor) {
        const qint32 lThreshold = m_parts.pIdleMonitor->GetIdleThreshold();
        StatusHost host(*this);
        IdleStatus::ApplyIdleMonitor(host, lThreshold, lThreshold > 0 && m_parts.pIdleMonitor->IsUserIdle());
    }

    if (!GetMyStatus())
        return;
    Update(false, 0);
}

bool UpdateCycle::IsStopping() const
{
    return bExiting || ProgramState::IsExiting();
}

bool UpdateCycle::IsActive(const clsPlugin& plugin) const
{
    return m_activePlugins.Contains(plugin);
}

bool UpdateCycle::StickyChoice(const clsPlugin& plugin) const
{
    switch (GetMyUpdateStyle()) {
    case 1:
        return true;
    case 2:
        return plugin.bSticky;
    default:
        return false;
    }
}

void UpdateCycle::Update(bool bForcedUpdate, qint16 iPluginID)
{
    RunCycle(bForcedUpdate, iPluginID, false);
}

void UpdateCycle::RunCycle(bool bForcedUpdate, qint16 iPluginID, bool bStragglerRun)
{
    // A second cycle asked for while one runs (a tick, a run-now) is dropped, not queued.
    if (bUpdating || IsStopping())
        return;
    bUpdating = true;
    cPendingDeactivations.emplace();
    const QPointer<UpdateCycle> self(this);

    // The plugins of this cycle are those active now: one activated meanwhile waits for the next
    // cycle, and one taken out of the list meanwhile is passed over, never a later one in its place.
    std::vector<std::weak_ptr<clsPlugin>> plugins;
    plugins.reserve(size_t(m_activePlugins.Count()));
    for (const std::shared_ptr<clsPlugin>& plugin : m_activePlugins.Plugins())
        plugins.push_back(plugin);
    // Every page of the cycle is fetched ahead. A forced run of one plugin fetches as it runs,
    // afresh: a page an earlier cycle still fetches for it is dropped, and with it that cycle's later
    // run of it. Only a straggler's own run takes the page that came for it.
    if (iPluginID != 0 && !bStragglerRun)
        ForgetStraggler(iPluginID);
    m_queue.SetSettings(EngineSettings::Current().Fetch());
    m_queue.BeginWalk(plugins, bForcedUpdate, iPluginID == 0);

    std::vector<Collected> results;
    if (!RunWalk(bForcedUpdate, iPluginID, results))
        return;
    // The plugins passed over run on their own when their pages come.
    m_queue.EndWalk();

    Dispatch(results);
    if (!self)
        return;
    if (IsStopping()) {
        EndCycle();
        return;
    }
    EndDeactivations();
    if (self && !bUpdating && m_queue.HasReadyStragglers())
        QTimer::singleShot(0, this, &UpdateCycle::RunReadyStragglers);
}

bool UpdateCycle::RunWalk(bool bForcedUpdate, qint16 iPluginID, std::vector<Collected>& results)
{
    const QPointer<UpdateCycle> self(this);
    for (;;) {
        QCoreApplication::processEvents();
        // The program may be ending, and this object gone, after the wait: nothing collected is shown.
        if (!self)
            return false;
        if (IsStopping()) {
            EndCycle();
            return false;
        }
        // Waits while the page of the next plugin is coming; after it returns, nothing is known to be
        // alive.
        const std::shared_ptr<clsPlugin> plugin = m_queue.Next();
        if (!self)
            return false;
        if (IsStopping()) {
            EndCycle();
            return false;
        }
        if (!plugin)
            return true;
        if (!IsActive(*plugin)) {
            plugin->DropPageFetch();
            continue;
        }
        if (plugin->IsExpired() || !plugin->IsVersionCompatible()) {
            QueueDeactivation(plugin->iPluginID);
            continue;
        }
        if (iPluginID != 0 && iPluginID != plugin->iPluginID)
            continue;
        if (!RunPlugin(plugin, bForcedUpdate, results))
            return false;
    }
}

bool UpdateCycle::RunPlugin(const std::shared_ptr<clsPlugin>& plugin, bool bForcedUpdate,
                            std::vector<Collected>& results)
{
    const QPointer<UpdateCycle> self(this);
    UpdateResult result = plugin->Update(bForcedUpdate, StickyChoice(*plugin));
    if (!self)
        return false;
    if (IsStopping()) {
        EndCycle();
        return false;
    }
    // A page fetched ahead that the run did not take (the plugin was not due after all) is of no use
    // later.
    if (plugin->HoldsPageFetch() && !plugin->IsCurrentlyUpdating())
        plugin->DropPageFetch();
    // A plugin taken out of the list while it ran shows nothing; its dialog goes with it.
    if (!result.IsEmpty() && IsActive(*plugin))
        results.push_back(Collected{std::move(result.popup), result.pQuestionDialog, plugin});
    return true;
}

void UpdateCycle::EndDeactivations()
{
    const QPointer<UpdateCycle> self(this);
    bUpdating = false;
    // Deactivating may wait (a message, the file system) and a new cycle start meanwhile: the list
    // is taken first.
    const QList<qint16> pending = cPendingDeactivations.value_or(QList<qint16>());
    for (qint16 iID : pending) {
        if (m_parts.pLibrary)
            m_parts.pLibrary->DeactivatePlugin(iID);
        if (!self)
            return;
    }
    cPendingDeactivations.reset();
}

void UpdateCycle::ForgetStraggler(qint16 iPluginID)
{
    const std::shared_ptr<clsPlugin> plugin = m_activePlugins.Find(iPluginID);
    if (plugin && m_queue.IsStraggler(plugin.get()))
        m_queue.Forget(plugin.get());
}

void UpdateCycle::RunReadyStragglers()
{
    const QPointer<UpdateCycle> self(this);
    // A cycle in progress (or one started by a run below) hands them on when it is over.
    while (!bUpdating && !IsStopping()) {
        bool bForced = false;
        std::shared_ptr<clsPlugin> plugin = m_queue.TakeReadyStraggler(bForced);
        if (!plugin)
            return;
        if (!plugin->HoldsPageFetch())
            continue;
        if (!IsActive(*plugin)) {
            plugin->DropPageFetch();
            continue;
        }
        // Its own cycle: the run takes the page that came, and its result is dispatched at once.
        const qint16 iID = plugin->iPluginID;
        plugin.reset();
        RunCycle(bForced, iID, true);
        if (!self)
            return;
    }
}

void UpdateCycle::EndCycle()
{
    bUpdating = false;
    cPendingDeactivations.reset();
    m_queue.EndWalk();
    m_queue.DropAll();
}

void UpdateCycle::Dispatch(std::vector<Collected>& results)
{
    const QPointer<UpdateCycle> self(this);
    for (Collected& item : results) {
        if (!self || IsStopping())
            return;
        const std::shared_ptr<clsPlugin> plugin = item.plugin.lock();
        if (!plugin || !IsActive(*plugin))
            continue;

        if (item.pDialog) {
            if (plugin->QuestionDialog() != item.pDialog)
                continue;
            item.pDialog->Initialize();
            item.pDialog->Show();
            item.pDialog->ZOrder();
            continue;
        }
        if (!item.popup)
            continue;

        IAlertWindows& windows = m_parts.pWindows ? *m_parts.pWindows : m_realWindows;
        PopupContent& popup = *item.popup;
        AddHistoryEntry(popup);
        if (!popup.IsSticky()) {
            popup.animate();
            windows.Adopt(std::move(item.popup));
            continue;
        }
        PopupContent* pOpen = FindStickyWindow(popup.iPluginID);
        if (!pOpen) {
            popup.animate();
            windows.Adopt(std::move(item.popup));
            continue;
        }
        windows.TransferDataFrom(*pOpen, popup);
        pOpen->animate();
        item.popup.reset(); // never shown
    }
}

void UpdateCycle::AddHistoryEntry(const PopupContent& popup)
{
    if (!m_parts.pTray || !m_parts.pTray->IsHistoryTracked())
        return;
    const QString sWhen = QLocale::system().toString(PluginHost::Now(), QLocale::ShortFormat);
    m_parts.pTray->AddToHistory(popup.GetTitle() + QStringLiteral(" - ") + sWhen, popup.GetGoURL());
    m_parts.pTray->AddNotificationToHistory(popup);
}

PopupContent* UpdateCycle::FindStickyWindow(qint16 iPluginID)
{
    IAlertWindows& windows = m_parts.pWindows ? *m_parts.pWindows : m_realWindows;
    return windows.FindStickyWindow(iPluginID);
}

void UpdateCycle::QueueDeactivation(qint16 iPluginID)
{
    if (!cPendingDeactivations)
        return;
    if (m_parts.pTree)
        m_parts.pTree->SetActiveNodeGrey(iPluginID);
    if (!cPendingDeactivations->contains(iPluginID))
        cPendingDeactivations->append(iPluginID);
}

void UpdateCycle::Updating(const QString& sText, qint16 iPluginID)
{
    SetStatusText(QStringLiteral("Running ") + sText);
    if (iPluginID > 0)
        MarkRunningNode(iPluginID, true);
}

void UpdateCycle::FinishedUpdating(qint16 iPluginID)
{
    SetMyStatus(GetMyStatus());
    MarkRunningNode(iPluginID, false);
}

void UpdateCycle::UpdateActiveBranchTitles()
{
    if (m_parts.pTree)
        m_parts.pTree->UpdateActiveBranchTitles();
}

void UpdateCycle::PluginFileSaved(const QString& sFile, bool bSaved, const QString& sError)
{
    if (bSaved) {
        if (m_unsavedFiles.remove(sFile) > 0)
            SetMyStatus(GetMyStatus());
        return;
    }
    const bool bNew = !m_unsavedFiles.contains(sFile);
    m_unsavedFiles.insert(sFile, QStringLiteral("Could not save ") + sFile + QStringLiteral(": ") + sError);
    SetStatusText(m_unsavedFiles.value(sFile));
    // Each file is told once, until it saves again.
    if (!bNew)
        return;
    const QString sMessage = QStringLiteral("The values a plugin saw could not be saved in its file (") + sError +
                             QStringLiteral("); until they can, they are kept only while Kestro runs.\r\n") + sFile;
    QTimer::singleShot(0, this, [this, sMessage] {
        if (!bExiting)
            modUtilities::ShowInfoMessage(sMessage);
    });
}

void UpdateCycle::MarkRunningNode(qint16 iPluginID, bool bBold)
{
    if (!m_parts.pTree)
        return;
    const QList<qint16> nodes = m_parts.pTree->ActiveNodePluginIDs();
    for (qint16 iNode : nodes)
        m_parts.pTree->SetActiveNodeBold(iNode, iNode == iPluginID && bBold);
}

void UpdateCycle::SetStatusText(const QString& sText)
{
    if (m_parts.pView)
        m_parts.pView->SetStatusBarText(sText);
    if (m_parts.pTray)
        m_parts.pTray->SetTrayToolTip(ProductInfo::sProductName + QStringLiteral(" - ") + sText);
}

void UpdateCycle::SetMyStatus(bool bHere)
{
    m_bHere = bHere;
    const StatusTexts texts = statusTexts(bHere);
    if (m_parts.pView)
        m_parts.pView->ShowMyStatus(bHere, texts.sStatus, texts.sDescription);
    // A file that could not be saved stays in view until it is.
    SetStatusText(m_unsavedFiles.isEmpty() ? texts.sStatusText : m_unsavedFiles.last());
    if (m_parts.pTray)
        m_parts.pTray->SetIcon(bHere);
}

void UpdateCycle::SetMyUpdateStyle(qint16 iStyle)
{
    m_iUpdateStyle = iStyle;
    static const QString labels[] = {QStringLiteral("Animated"), QStringLiteral("Sticky"), QStringLiteral("Mixed")};
    if (iStyle < 0 || iStyle > 2)
        return;
    if (m_parts.pView)
        m_parts.pView->ShowMyUpdateStyle(iStyle, labels[iStyle]);
    if (!m_parts.pTree)
        return;
    const QList<qint16> nodes = m_parts.pTree->ActiveNodePluginIDs();
    for (qint16 iNode : nodes) {
        bool bPinned = iStyle == 1;
        if (iStyle == 2) {
            const std::shared_ptr<clsPlugin> plugin = m_activePlugins.Find(iNode);
            bPinned = plugin && plugin->bSticky; // a plugin that cannot be found counts as not sticky
        }
        m_parts.pTree->SetActiveNodeIcon(iNode, bPinned);
    }
}

qint16 UpdateCycle::GetMyUpdateStyle() const
{
    return m_iUpdateStyle;
}
