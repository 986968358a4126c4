#pragma once

// One libcurl multi handle driven by the event loop of the thread it lives in: a socket notifier
// for each socket libcurl watches and one timer for its time-outs. Its transfers share their
// connections, name lookups, TLS sessions and cookies.
//
// Transfers end from the event loop: a transfer's callback runs after libcurl has returned, so it
// may start and stop transfers, and even wait in a local event loop of its own, where the other
// transfers that ended with it are called back too.

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

class QSocketNotifier;

class CurlMulti final : public QObject
{
    Q_DISABLE_COPY_MOVE(CurlMulti)

public:
    using Finished = std::function<void(CURLcode code)>;

    explicit CurlMulti(QObject* parent = nullptr);
    // Stops every transfer still running, without calling back.
    ~CurlMulti() override;

    // Whether libcurl gave the handles; without them nothing starts.
    bool IsValid() const { return m_pMulti && m_pShare; }

    // Prepares an easy handle for this multi handle (its share handle); the caller sets the rest.
    void Prepare(CURL* pEasy) const;
    // Starts the transfer of an easy handle that stays the caller's. finished runs once when it
    // ends, never from within Start, unless Stop comes first. False when it cannot start (finished
    // is then never called), as after Shutdown.
    bool Start(CURL* pEasy, Finished finished);
    // Ends a transfer without calling back; a handle that is not running is ignored.
    void Stop(CURL* pEasy);
    // Stops using the event loop, for the end of the program, when its event dispatcher may be
    // gone: libcurl no longer reports sockets and time-outs, so stopping transfers afterwards
    // starts no timer and touches no socket notifier. Nothing runs any more after this; transfers
    // may still be stopped.
    void Shutdown();

private:
    struct SocketWatch
    {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    struct Running
    {
        quint64 iSerial = 0;
        Finished finished;
    };
    struct Done
    {
        CURL* pEasy = nullptr;
        quint64 iSerial = 0; // of the transfer that ended, should its handle be started again
        CURLcode code = CURLE_OK;
    };

    static int onSocketChange(CURL* pEasy, curl_socket_t socket, int iWhat, void* pThis, void* pSocketData);
    static int onTimerChange(CURLM* pMulti, long iTimeoutMs, void* pThis);
    void Watch(curl_socket_t socket, int iWhat);
    void Act(curl_socket_t socket, int iEvents);
    void CallBackFinished();

    CURLM* m_pMulti = nullptr;
    CURLSH* m_pShare = nullptr;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, SocketWatch> m_watches;
    std::unordered_map<CURL*, Running> m_running;
    std::deque<Done> m_finished; // ended, not called back yet
    quint64 m_iNextSerial = 1;
    bool m_bShutDown = false;
};
