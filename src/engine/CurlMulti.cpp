#include "CurlMulti.h"

#include <QPointer>
#include <QSocketNotifier>

#include <mutex>
#include <utility>

namespace {

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlMulti::CurlMulti(QObject* parent) : QObject(parent)
{
    initialiseCurl();
    m_pMulti = curl_multi_init();
    m_pShare = curl_share_init();
    if (!m_pMulti || !m_pShare)
        return;
    // Everything runs on one thread, so the shared data needs no locks.
    curl_share_setopt(m_pShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(m_pShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_pShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);

    curl_multi_setopt(m_pMulti, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocketChange);
    curl_multi_setopt(m_pMulti, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_pMulti, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimerChange);
    curl_multi_setopt(m_pMulti, CURLMOPT_TIMERDATA, this);

    // A precise timer: libcurl's time-outs are the fetches' deadlines, and a coarse timer may fire
    // a twentieth of its interval late.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    Shutdown();
    if (m_pMulti) {
        for (const auto& [pEasy, running] : m_running)
            curl_multi_remove_handle(m_pMulti, pEasy);
        m_running.clear();
        curl_multi_cleanup(m_pMulti);
    }
    m_watches.clear();
    if (m_pShare)
        curl_share_cleanup(m_pShare);
}

void CurlMulti::Shutdown()
{
    m_bShutDown = true;
    if (m_pMulti) {
        curl_multi_setopt(m_pMulti, CURLMOPT_SOCKETFUNCTION, static_cast<curl_socket_callback>(nullptr));
        curl_multi_setopt(m_pMulti, CURLMOPT_TIMERFUNCTION, static_cast<curl_multi_timer_callback>(nullptr));
    }
    m_timer.stop();
    for (auto& [socket, watch] : m_watches) {
        watch.read->setEnabled(false);
        watch.write->setEnabled(false);
    }
    m_finished.clear();
}

void CurlMulti::Prepare(CURL* pEasy) const
{
    curl_easy_setopt(pEasy, CURLOPT_SHARE, m_pShare);
}

bool CurlMulti::Start(CURL* pEasy, Finished finished)
{
    if (!IsValid() || m_bShutDown || m_running.contains(pEasy))
        return false;
    // Entered first: adding the handle may already call back into this object.
    m_running.emplace(pEasy, Running{m_iNextSerial++, std::move(finished)});
    if (curl_multi_add_handle(m_pMulti, pEasy) != CURLM_OK) {
        m_running.erase(pEasy);
        return false;
    }
    return true;
}

void CurlMulti::Stop(CURL* pEasy)
{
    if (m_running.erase(pEasy) > 0)
        curl_multi_remove_handle(m_pMulti, pEasy);
}

int CurlMulti::onSocketChange(CURL*, curl_socket_t socket, int iWhat, void* pThis, void*)
{
    static_cast<CurlMulti*>(pThis)->Watch(socket, iWhat);
    return 0;
}

int CurlMulti::onTimerChange(CURLM*, long iTimeoutMs, void* pThis)
{
    QTimer& timer = static_cast<CurlMulti*>(pThis)->m_timer;
    // -1 stops the timer; 0 asks to act as soon as libcurl has returned, which a zero timer does.
    if (iTimeoutMs < 0)
        timer.stop();
    else
        timer.start(std::chrono::milliseconds(iTimeoutMs));
    return 0;
}

void CurlMulti::Watch(curl_socket_t socket, int iWhat)
{
    // The notifiers of a socket are kept once made, only switched on and off: this runs inside
    // libcurl, which may have been called from one of them. A later socket of the same number
    // finds them again.
    auto found = m_watches.find(socket);
    if (found == m_watches.end()) {
        if (iWhat == CURL_POLL_REMOVE)
            return;
        SocketWatch watch;
        watch.read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        watch.write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        watch.read->setEnabled(false);
        watch.write->setEnabled(false);
        connect(watch.read.get(), &QSocketNotifier::activated, this, [this, socket] { Act(socket, CURL_CSELECT_IN); });
        connect(watch.write.get(), &QSocketNotifier::activated, this,
                [this, socket] { Act(socket, CURL_CSELECT_OUT); });
        found = m_watches.emplace(socket, std::move(watch)).first;
    }
    const bool bRead = iWhat == CURL_POLL_IN || iWhat == CURL_POLL_INOUT;
    const bool bWrite = iWhat == CURL_POLL_OUT || iWhat == CURL_POLL_INOUT;
    if (found->second.read->isEnabled() != bRead)
        found->second.read->setEnabled(bRead);
    if (found->second.write->isEnabled() != bWrite)
        found->second.write->setEnabled(bWrite);
}

void CurlMulti::Act(curl_socket_t socket, int iEvents)
{
    int iRunning = 0;
    curl_multi_socket_action(m_pMulti, socket, iEvents, &iRunning);
    CallBackFinished();
}

void CurlMulti::CallBackFinished()
{
    int iQueued = 0;
    while (CURLMsg* pMessage = curl_multi_info_read(m_pMulti, &iQueued)) {
        if (pMessage->msg != CURLMSG_DONE)
            continue;
        const auto found = m_running.find(pMessage->easy_handle);
        if (found != m_running.end())
            m_finished.push_back({pMessage->easy_handle, found->second.iSerial, pMessage->data.result});
    }
    // Called back one at a time from the queue, after libcurl has returned: a callback may start,
    // stop or wait for others. One that waits in a local event loop for another transfer of the
    // same batch gets it from there, through the queued call made before it runs.
    while (!m_finished.empty()) {
        const Done transfer = m_finished.front();
        m_finished.pop_front();
        // Stopped meanwhile, or stopped and its handle started again: not this transfer's end.
        const auto found = m_running.find(transfer.pEasy);
        if (found == m_running.end() || found->second.iSerial != transfer.iSerial)
            continue;
        Finished finished = std::move(found->second.finished);
        m_running.erase(found);
        curl_multi_remove_handle(m_pMulti, transfer.pEasy);
        if (!m_finished.empty())
            QMetaObject::invokeMethod(this, &CurlMulti::CallBackFinished, Qt::QueuedConnection);
        const QPointer<CurlMulti> alive(this);
        finished(transfer.code);
        if (!alive)
            return;
    }
}
