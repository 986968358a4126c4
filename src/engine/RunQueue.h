#pragma once

// The run queue of the update cycle and kestro-check: the plugins of a walk are run one after
// another in the walk's order, each with its page fetched ahead.
//
// Fetching ahead: a plugin's page is asked for when it has a turn under the connection limits (to
// its server, and in all); a turn that comes free goes to the request that has waited longest. A
// plugin whose fetch from an earlier walk is still running is not asked again: it keeps its fetch
// and its place. The pages that came and wait for their run are held in memory up to a bound:
// no further fetch starts unless what they hold, with the page in its run and what the running
// fetches have gathered, leaves room for a page as large as the largest yet; while over it, the
// fetches that came last in the order are stopped (they are asked again, in their
// place, once runs have taken pages). The page the walk waits for is fetched whatever the bound.
//
// Stragglers: with a straggler delay, a page that has not come that long after the walk began no
// longer holds back the plugins after it; from then on the walk gives the plugins whose pages have
// come, in order, and passes over the others. A plugin passed over keeps its fetch: once its page
// comes it is ready to run on its own (StragglerReady). Without a delay the walk keeps its order
// whatever the wait (kestro-check).
//
// The plugins are not owned: one deleted meanwhile is let go, its fetch with it, and one taken out
// of service is handed to Forget. Everything runs on the application's thread; Next waits in a
// local event loop and may come back to a world where this queue or its plugins are gone.

#include "FetchSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;
class clsPlugin;

class RunQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunQueue)

public:
    static constexpr qint64 kHoldLimitBytes = qint64(256) * 1024 * 1024;
    // How often the memory the running fetches gather is looked at while pages are held.
    static constexpr std::chrono::milliseconds kMemoryCheckInterval{20};

    // Hands the settings to the HTTP client as well.
    explicit RunQueue(const FetchSettings& settings, QObject* parent = nullptr);
    // Drops every fetch it holds.
    ~RunQueue() override;

    void SetSettings(const FetchSettings& settings);
    // nullopt: the walk keeps its order whatever the wait.
    void SetStragglerDelay(std::optional<std::chrono::milliseconds> delay);
    // A seam for tests: the bound of the memory held (kHoldLimitBytes unless changed).
    void SetHoldLimit(qint64 iBytes) { m_iHoldLimit = iBytes; }

    // A walk over the plugins in this order. With bFetchAhead their pages are fetched ahead; a
    // plugin passed over by an earlier walk whose page is still coming, or has come, keeps it and
    // is left out of this walk. The straggler clock starts here.
    void BeginWalk(const std::vector<std::weak_ptr<clsPlugin>>& plugins, bool bForced, bool bFetchAhead);
    // The next plugin of the walk, once its page has come (or at once when none is fetched ahead
    // for it); passes over plugins that are gone and, after the straggler delay, those whose pages
    // have not come. Null when the walk is over, or the wait was ended (Stop, the queue gone: the
    // caller checks its own objects).
    std::shared_ptr<clsPlugin> Next();
    // The walk is over: plugins it did not reach keep their fetches as stragglers.
    void EndWalk();
    bool IsWalking() const { return m_bWalking; }

    // Passed over by a walk, its page come: the longest waiting, with its forced flag; null when
    // there is none.
    std::shared_ptr<clsPlugin> TakeReadyStraggler(bool& bForced);
    bool HasReadyStragglers() const;
    // Passed over by a walk, its page still coming or not yet run.
    bool IsStraggler(const clsPlugin* pPlugin) const;

    // The plugin is taken out: its fetch is dropped and nothing more is done for it.
    void Forget(const clsPlugin* pPlugin);
    // Drops every fetch and every straggler.
    void DropAll();
    // Ends a wait of Next at once (the program is ending).
    void Stop();
    // What the straggler clock does when it runs out: from now on the walk does not wait for a page.
    void PassOverRunningFetches();

    // What the pages that came and wait for their runs hold; for tests and benchmarks.
    qint64 HeldBytes() const;

signals:
    // A straggler's page came: TakeReadyStraggler gives it.
    void StragglerReady();

private:
    enum class State {
        Waiting,  // its fetch is to start when it has a turn
        Fetching, // its fetch runs
        Come,     // its page came: it waits for its run
    };
    struct Entry
    {
        quint64 iSerial = 0;  // the order asked: a lower one has waited longer
        quint64 iAttempt = 0; // its fetch's number: a later one tells an earlier one's end apart
        std::weak_ptr<clsPlugin> plugin;
        const clsPlugin* pKey = nullptr; // names it; never dereferenced
        bool bForced = false;
        QString sTurnKey; // host:port of its page
        State state = State::Waiting;
        qint64 iBytes = 0;       // held once come
        bool bStraggler = false; // passed over: it runs on its own when its page comes
    };
    struct Step
    {
        std::weak_ptr<clsPlugin> plugin;
        const clsPlugin* pKey = nullptr;
        bool bAhead = false; // its page is fetched ahead for this walk
        bool bForgotten = false;
    };

    using Entries = std::vector<Entry>;

    Entries::iterator Find(const clsPlugin* pKey);
    Entries::const_iterator Find(const clsPlugin* pKey) const;
    void Ask(const std::shared_ptr<clsPlugin>& plugin, bool bForced);
    // Starts the fetches that have a turn, longest waiting first, within the memory bound.
    void StartFetches();
    void QueueStartFetches();
    bool Begin(Entry& entry);
    void SetState(Entry& entry, State state);
    bool HasTurn(const QString& sTurnKey) const;
    void OnFetchEnded(quint64 iSerial, quint64 iAttempt);
    // What the pages held, the page in its run and the running fetches take.
    qint64 MemoryInUse() const;
    // Stops the fetches that came last in the order (their pages, when come, dropped) while the
    // memory in use is over the bound; the walk's next plugin keeps its own.
    void CheckMemory();
    const clsPlugin* Head() const;
    void WakeWalk();
    bool WaitFor(const clsPlugin* pKey);
    // Takes the entry out; with bDropFetch its plugin's fetch goes too (else its run takes it).
    void Erase(Entries::iterator entry, bool bDropFetch);
    // Lets go of the entries whose plugins are gone.
    void EraseGone();

    FetchSettings m_settings;
    std::optional<std::chrono::milliseconds> m_stragglerDelay;
    qint64 m_iHoldLimit = kHoldLimitBytes;
    Entries m_entries; // by serial
    std::map<QString, int> m_turnsByServer;
    int m_iTurns = 0;
    qint64 m_iRunningBytes = 0; // the page of the plugin last given, until the next is asked for
    qint64 m_iLargestPage = 0;  // the most a page that came has held: the room a new fetch needs
    quint64 m_iNextSerial = 1;
    std::vector<Step> m_walk;
    size_t m_iStep = 0;
    bool m_bWalking = false;
    bool m_bPassOver = false;
    // Fetches were stopped for memory: none starts again until a run takes a page.
    bool m_bMemoryFull = false;
    const clsPlugin* m_pWaitingFor = nullptr;
    QEventLoop* m_pWaitLoop = nullptr;
    QTimer m_stragglerTimer;
    QTimer m_memoryTimer;
    bool m_bStartQueued = false;
};
