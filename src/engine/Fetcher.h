#pragma once

// The HTTP client's fetches (modHttp's own, not for use elsewhere): every open fetch over one
// libcurl multi handle, the turns the fetches that take turns wait for under the connection
// limits, the redirects followed one request at a time, and what a fetch ends with.

#include "CurlMulti.h"
#include "FetchSettings.h"
#include "HttpBodyReader.h"
#include "ProgramState.h"
#include "modDebug.h"
#include "modHttp.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace modHttp {

// What the fetches are set to: the seams of the tests and the settings handed in.
struct FetchState
{
    std::chrono::milliseconds timeout = kDefaultTimeout;
    qint64 iMaxBodyBytes = kMaxBodyBytes;
    QByteArray certificateFile; // empty: the system's certificates
    bool bLogForTesting = false;
    FetchSettings settings;
    qint64 iBodyBytes = 0; // the body bytes the open fetches hold so far
};
FetchState& fetchState();

// Writes a line of the debug log; the text is made only when the line is written.
template <typename MakeText>
void writeLog(MakeText&& makeText)
{
    if constexpr (modDebug::bDiagnostics)
        modDebug::WriteDebugLog(makeText());
    else if (fetchState().bLogForTesting && !ProgramState::IsExiting())
        modDebug::AppendLine(makeText());
}

bool isWebScheme(const QUrl& url);

enum class Outcome { Page, TimedOut, Failed };

// No answer came for these: the host or the proxy is unknown or unreachable, or the time ran out.
Outcome outcomeOf(FetchFailure failure);

// What a fetch ends with.
struct FetchEnd
{
    Outcome outcome = Outcome::Failed;
    QByteArray body;        // the response body, its content codings undone
    QByteArray contentType; // its Content-Type header
    int iStatusCode = 0;    // the status of the answer that carries the body
    FetchFailure failure = FetchFailure::Other;

    // A fetch that ended without a page, for that reason.
    static FetchEnd Without(FetchFailure why) { return FetchEnd{outcomeOf(why), {}, {}, 0, why}; }
};

struct FetchRequest
{
    QString sURL;
    QString sPostBody; // empty for a GET
    Credentials credentials;
    QString sShownURL; // what the log lines may show of the address
    // Waits its turn under the connection limits of the settings (the fetches that run while the
    // caller goes on); the others start at once.
    bool bTakesTurn = false;
};

// Every open fetch, over the one multi handle: made on first use in the application's thread and
// owned by the application object.
class Fetcher final : public QObject
{
    Q_DISABLE_COPY_MOVE(Fetcher)

public:
    using Done = std::function<void(FetchEnd&& end)>;

    explicit Fetcher(QObject* parent) : QObject(parent), m_multi(this) {}
    ~Fetcher() override
    {
        // The program is ending, perhaps after the event dispatcher: the fetches stop without
        // calling back, and without a timer or socket notifier being touched for them.
        m_multi.Shutdown();
        for (auto& [iId, pFetch] : m_fetches)
            Release(*pFetch);
        m_fetches.clear();
    }

    quint64 Start(const FetchRequest& request, QObject* pContext, Done done);
    // Ends the fetch as failed; its callback runs before this returns.
    void Abort(quint64 iId) { End(iId, FetchEnd{}); }
    void AbortAll();
    // Ends the fetch without calling back.
    void Cancel(quint64 iId);

private:
    struct Fetch
    {
        quint64 iId = 0;
        QUrl origin;         // the first address, without user info
        QUrl url;            // the address of the current request
        QByteArray postBody; // empty for a GET
        Credentials login;   // for the current request; dropped for good on the way to another server
        QDeadlineTimer deadline;
        // Taking turns: the server it counts against ("host:port" of the first address), and
        // whether it is still waiting for its turn, not yet started.
        QString sTurnKey;
        bool bWaiting = false;
        int iRedirects = 0;
        QString sShownURL;
        QPointer<QObject> context; // when given: no callback once it is gone
        bool bHasContext = false;
        QMetaObject::Connection contextGone;
        Done done;

        // The current request and the answer that is coming in.
        CURL* pEasy = nullptr;
        qint64 iHeaderBytes = 0;
        QByteArray contentEncoding;
        bool bBodyStarted = false;
        bool bRedirectBody = false; // the body of a redirect, not kept
        std::optional<BodyReader> reader;
        bool bTooLarge = false;
        bool bUndecodable = false;
        qint64 iBodyBytes = 0; // counted in FetchState::iBodyBytes
    };

    static size_t onHeader(char* pData, size_t iSize, size_t iCount, void* pFetch);
    static size_t onBody(char* pData, size_t iSize, size_t iCount, void* pFetch);
    void StartRequest(Fetch& fetch);
    // The options of the request's transfer (address, limits, body, credentials, proxy).
    void SetRequestOptions(Fetch& fetch, CURL* pEasy);
    void OnRequestEnd(quint64 iId, CURLcode code);
    void End(quint64 iId, FetchEnd end);
    // The fetch out of the list, its transfer released, its turn given up and its context no longer
    // watched; null when it has ended already.
    std::unique_ptr<Fetch> Take(quint64 iId);
    void Release(Fetch& fetch);
    // The body the fetch gathered no longer counts (it is dropped or handed on).
    static void DropBodyCount(Fetch& fetch);

    // Turns: a fetch that takes turns starts when fewer than the settings' connections to its
    // server, and in all, are open for such fetches; else it waits, in the order asked, and its time
    // counts from when it starts. A server that never answers holds its own turns only.
    bool HasTurnFor(const QString& sTurnKey) const;
    void Begin(Fetch& fetch);
    void StartWaitingFetches();

    CurlMulti m_multi;
    std::map<quint64, std::unique_ptr<Fetch>> m_fetches;
    quint64 m_iNextId = 1;
    std::deque<quint64> m_waiting;          // fetches waiting their turn, in the order asked
    std::map<QString, int> m_turnsByServer; // turns held, by server
    int m_iTurns = 0;                       // turns held in all
    bool m_bStartWaitingQueued = false;
};

// Whether this is the application's thread, the one the fetches live in. Nothing else touches
// them, not even to look whether there are any.
bool onApplicationThread();
// The fetcher of the application's thread, made on first use; none in any other thread.
Fetcher* fetcher();
// The fetcher when one has been made, without making one.
Fetcher* existingFetcher();

} // namespace modHttp
