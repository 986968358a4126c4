#include "RunQueue.h"

#include "ProgramState.h"
#include "clsPlugin.h"
#include "modHttp.h"

#include <QEventLoop>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// The server a page's fetch counts against: host and port of its address.
QString turnKeyOf(const QString& sURL)
{
    const QUrl url(sURL.trimmed());
    return url.host() + QLatin1Char(':') + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

} // namespace

RunQueue::RunQueue(const FetchSettings& settings, QObject* parent) : QObject(parent)
{
    SetSettings(settings);
    m_stragglerTimer.setSingleShot(true);
    // A coarse timer may run out up to 5 % early: the two seconds are two seconds.
    m_stragglerTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stragglerTimer, &QTimer::timeout, this, &RunQueue::PassOverRunningFetches);
    m_memoryTimer.setInterval(kMemoryCheckInterval);
    connect(&m_memoryTimer, &QTimer::timeout, this, &RunQueue::CheckMemory);
}

RunQueue::~RunQueue()
{
    // A walk waiting for a page goes on (and ends, seeing this object gone) once the wait is over.
    if (QEventLoop* pLoop = std::exchange(m_pWaitLoop, nullptr))
        pLoop->quit();
    DropAll();
}

void RunQueue::SetSettings(const FetchSettings& settings)
{
    m_settings = settings;
    modHttp::SetFetchSettings(settings);
}

void RunQueue::SetStragglerDelay(std::optional<std::chrono::milliseconds> delay)
{
    m_stragglerDelay = delay;
    if (!delay)
        m_stragglerTimer.stop();
    else if (m_stragglerTimer.isActive())
        m_stragglerTimer.setInterval(*delay);
}

void RunQueue::BeginWalk(const std::vector<std::weak_ptr<clsPlugin>>& plugins, bool bForced, bool bFetchAhead)
{
    m_walk.clear();
    m_iStep = 0;
    m_iRunningBytes = 0;
    m_bWalking = true;
    m_bPassOver = false;
    m_stragglerTimer.stop();
    EraseGone();
    for (const std::weak_ptr<clsPlugin>& weakPlugin : plugins) {
        const std::shared_ptr<clsPlugin> plugin = weakPlugin.lock();
        if (!plugin)
            continue;
        // A straggler of an earlier walk keeps its own fetch and its own run.
        if (bFetchAhead && IsStraggler(plugin.get()))
            continue;
        if (bFetchAhead && plugin->IsVersionCompatible() && !plugin->IsExpired())
            Ask(plugin, bForced);
        m_walk.push_back(Step{weakPlugin, plugin.get(), bFetchAhead && Find(plugin.get()) != m_entries.end()});
    }
    StartFetches();
    const bool bComing = std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& entry) {
        return !entry.bStraggler && entry.state != State::Come;
    });
    // The clock runs from the start of the walk's fetches.
    if (m_stragglerDelay && bComing)
        m_stragglerTimer.start(*m_stragglerDelay);
}

void RunQueue::Ask(const std::shared_ptr<clsPlugin>& plugin, bool bForced)
{
    if (Find(plugin.get()) != m_entries.end())
        return;
    const QString sURL = plugin->PageFetchAddress(bForced);
    // Nothing to fetch ahead: the run fetches as it goes, or asks its questions first.
    if (sURL.isEmpty())
        return;
    Entry entry;
    entry.iSerial = m_iNextSerial++;
    entry.plugin = plugin;
    entry.pKey = plugin.get();
    entry.bForced = bForced;
    entry.sTurnKey = turnKeyOf(sURL);
    m_entries.push_back(std::move(entry));
}

std::shared_ptr<clsPlugin> RunQueue::Next()
{
    m_iRunningBytes = 0;
    while (m_bWalking && m_iStep < m_walk.size()) {
        const Step step = m_walk[m_iStep];
        std::shared_ptr<clsPlugin> plugin = step.bForgotten ? nullptr : step.plugin.lock();
        if (!plugin) {
            ++m_iStep;
            EraseGone();
            continue;
        }
        const auto found = step.bAhead ? Find(step.pKey) : m_entries.end();
        if (found != m_entries.end() && found->state != State::Come) {
            if (m_bPassOver) {
                found->bStraggler = true;
                ++m_iStep;
                continue;
            }
            // Not held while it waits: a plugin deleted meanwhile goes at once.
            plugin.reset();
            if (!WaitFor(step.pKey))
                return nullptr;
            continue;
        }
        ++m_iStep;
        if (found != m_entries.end()) {
            m_iRunningBytes = found->iBytes;
            Erase(found, false);
        }
        return plugin;
    }
    return nullptr;
}

void RunQueue::EndWalk()
{
    m_bWalking = false;
    m_bPassOver = false;
    m_stragglerTimer.stop();
    m_walk.clear();
    m_iStep = 0;
    m_iRunningBytes = 0;
    bool bReady = false;
    for (Entry& entry : m_entries) {
        entry.bStraggler = true;
        bReady = bReady || entry.state == State::Come;
    }
    if (bReady)
        QMetaObject::invokeMethod(this, &RunQueue::StragglerReady, Qt::QueuedConnection);
    QueueStartFetches();
}

std::shared_ptr<clsPlugin> RunQueue::TakeReadyStraggler(bool& bForced)
{
    EraseGone();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!it->bStraggler || it->state != State::Come)
            continue;
        std::shared_ptr<clsPlugin> plugin = it->plugin.lock();
        bForced = it->bForced;
        Erase(it, false);
        return plugin;
    }
    return nullptr;
}

bool RunQueue::HasReadyStragglers() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& entry) {
        return entry.bStraggler && entry.state == State::Come && !entry.plugin.expired();
    });
}

bool RunQueue::IsStraggler(const clsPlugin* pPlugin) const
{
    const auto found = Find(pPlugin);
    return found != m_entries.end() && found->bStraggler;
}

void RunQueue::Forget(const clsPlugin* pPlugin)
{
    for (size_t i = m_iStep; i < m_walk.size(); ++i)
        m_walk[i].bForgotten = m_walk[i].bForgotten || m_walk[i].pKey == pPlugin;
    const auto found = Find(pPlugin);
    if (found != m_entries.end())
        Erase(found, true);
    if (m_pWaitingFor == pPlugin)
        WakeWalk();
}

void RunQueue::DropAll()
{
    m_stragglerTimer.stop();
    m_memoryTimer.stop();
    while (!m_entries.empty())
        Erase(m_entries.end() - 1, true);
    m_bMemoryFull = false;
}

void RunQueue::Stop()
{
    m_bWalking = false;
    WakeWalk();
}

void RunQueue::PassOverRunningFetches()
{
    m_bPassOver = true;
    WakeWalk();
}

qint64 RunQueue::HeldBytes() const
{
    qint64 iHeld = 0;
    for (const Entry& entry : m_entries)
        iHeld += entry.state == State::Come ? entry.iBytes : 0;
    return iHeld;
}

qint64 RunQueue::MemoryInUse() const
{
    return HeldBytes() + m_iRunningBytes + modHttp::BytesInFlight();
}

RunQueue::Entries::iterator RunQueue::Find(const clsPlugin* pKey)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [pKey](const Entry& entry) { return entry.pKey == pKey; });
}

RunQueue::Entries::const_iterator RunQueue::Find(const clsPlugin* pKey) const
{
    return std::find_if(m_entries.begin(), m_entries.end(), [pKey](const Entry& entry) { return entry.pKey == pKey; });
}

const clsPlugin* RunQueue::Head() const
{
    return m_bWalking && m_iStep < m_walk.size() ? m_walk[m_iStep].pKey : nullptr;
}

bool RunQueue::HasTurn(const QString& sTurnKey) const
{
    const auto held = m_turnsByServer.find(sTurnKey);
    return m_iTurns < std::max<qint32>(1, m_settings.lMaxConnections) &&
           (held == m_turnsByServer.end() || held->second < std::max<qint32>(1, m_settings.lMaxConnectionsPerHost));
}

void RunQueue::SetState(Entry& entry, State state)
{
    const int iChange = (state == State::Fetching ? 1 : 0) - (entry.state == State::Fetching ? 1 : 0);
    entry.state = state;
    if (iChange == 0)
        return;
    m_iTurns += iChange;
    int& iHeld = m_turnsByServer[entry.sTurnKey];
    iHeld += iChange;
    if (iHeld <= 0)
        m_turnsByServer.erase(entry.sTurnKey);
}

void RunQueue::QueueStartFetches()
{
    if (m_bStartQueued)
        return;
    m_bStartQueued = true;
    QMetaObject::invokeMethod(this, &RunQueue::StartFetches, Qt::QueuedConnection);
}

void RunQueue::StartFetches()
{
    m_bStartQueued = false;
    if (ProgramState::IsExiting())
        return; // the exit ends every fetch
    EraseGone();
    // Nothing held and nothing coming: there is room again, whatever was stopped before.
    if (m_iTurns == 0 && HeldBytes() + m_iRunningBytes == 0)
        m_bMemoryFull = false;
    const clsPlugin* pHead = Head();
    for (size_t i = 0; i < m_entries.size();) {
        Entry& entry = m_entries[i];
        if (entry.state != State::Waiting || !HasTurn(entry.sTurnKey)) {
            ++i;
            continue;
        }
        // The walk's next page comes whatever the others hold, once the page before it has run;
        // the others start only while there is room for a page as large as the largest yet.
        const bool bRoom = !m_bMemoryFull && MemoryInUse() + m_iLargestPage < m_iHoldLimit;
        if (!bRoom && !(entry.pKey == pHead && m_iRunningBytes == 0)) {
            ++i;
            continue;
        }
        if (!Begin(entry)) {
            Erase(m_entries.begin() + qsizetype(i), true);
            continue;
        }
        ++i;
    }
    if (m_iTurns > 0)
        m_memoryTimer.start();
    else
        m_memoryTimer.stop();
}

bool RunQueue::Begin(Entry& entry)
{
    const std::shared_ptr<clsPlugin> plugin = entry.plugin.lock();
    if (!plugin)
        return false;
    const QPointer<RunQueue> self(this);
    const quint64 iSerial = entry.iSerial;
    const quint64 iAttempt = ++entry.iAttempt;
    if (!plugin->StartPageFetch(entry.bForced, [self, iSerial, iAttempt] {
            if (self)
                self->OnFetchEnded(iSerial, iAttempt);
        }))
        return false;
    // A fetch the plugin held already may have come.
    if (plugin->IsPageFetchRunning()) {
        SetState(entry, State::Fetching);
    } else {
        SetState(entry, State::Come);
        entry.iBytes = plugin->PageFetchBytes();
    }
    return true;
}

void RunQueue::OnFetchEnded(quint64 iSerial, quint64 iAttempt)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [iSerial](const Entry& entry) { return entry.iSerial == iSerial; });
    // Taken, dropped or stopped for memory since (a later fetch of it tells its own end).
    if (found == m_entries.end() || found->iAttempt != iAttempt || found->state != State::Fetching)
        return;
    const clsPlugin* pKey = found->pKey;
    const std::shared_ptr<clsPlugin> plugin = found->plugin.lock();
    if (plugin && plugin->IsPageFetchRunning())
        return;
    if (!plugin || !plugin->HoldsPageFetch()) {
        // The plugin went, or its fetch was dropped: nothing comes for it.
        Erase(found, false);
        return;
    }
    SetState(*found, State::Come);
    found->iBytes = plugin->PageFetchBytes();
    m_iLargestPage = std::max(m_iLargestPage, found->iBytes);
    if (found->bStraggler)
        QMetaObject::invokeMethod(this, &RunQueue::StragglerReady, Qt::QueuedConnection);
    if (m_pWaitingFor == pKey)
        WakeWalk();
    CheckMemory();
    QueueStartFetches();
}

void RunQueue::CheckMemory()
{
    const clsPlugin* pHead = Head();
    while (MemoryInUse() > m_iHoldLimit) {
        // The last in the order that holds or gathers a page, but the walk's next plugin and the
        // first in the order, which always keeps its own, so that one page at least gets through.
        const auto first = std::find_if(m_entries.begin(), m_entries.end(),
                                        [](const Entry& entry) { return entry.state != State::Waiting; });
        const auto last = std::find_if(m_entries.rbegin(), m_entries.rend(), [pHead](const Entry& entry) {
            return entry.pKey != pHead && entry.state != State::Waiting && !entry.plugin.expired();
        });
        if (last == m_entries.rend() || &*last == &*first)
            return;
        const std::shared_ptr<clsPlugin> plugin = last->plugin.lock();
        if (!plugin->IsCurrentlyUpdating())
            plugin->DropPageFetch();
        SetState(*last, State::Waiting);
        last->iBytes = 0;
        m_bMemoryFull = true;
    }
}

void RunQueue::WakeWalk()
{
    if (QEventLoop* pLoop = std::exchange(m_pWaitLoop, nullptr))
        pLoop->quit();
}

bool RunQueue::WaitFor(const clsPlugin* pKey)
{
    const QPointer<RunQueue> self(this);
    QEventLoop loop;
    m_pWaitLoop = &loop;
    m_pWaitingFor = pKey;
    StartFetches();
    if (m_pWaitLoop == &loop)
        loop.exec();
    if (!self)
        return false;
    if (m_pWaitLoop == &loop)
        m_pWaitLoop = nullptr;
    m_pWaitingFor = nullptr;
    return true;
}

void RunQueue::Erase(Entries::iterator entry, bool bDropFetch)
{
    const std::shared_ptr<clsPlugin> plugin = entry->plugin.lock();
    // The walk waiting for it looks again.
    if (entry->pKey == m_pWaitingFor)
        WakeWalk();
    SetState(*entry, State::Waiting);
    m_entries.erase(entry);
    if (bDropFetch && plugin && !plugin->IsCurrentlyUpdating())
        plugin->DropPageFetch();
    // A page taken or let go makes room for the fetches held back.
    m_bMemoryFull = false;
    QueueStartFetches();
}

void RunQueue::EraseGone()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->plugin.expired()) {
            ++it;
            continue;
        }
        if (it->pKey == m_pWaitingFor)
            WakeWalk();
        SetState(*it, State::Waiting);
        it = m_entries.erase(it);
        QueueStartFetches();
    }
}
