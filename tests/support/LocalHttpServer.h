#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks. It answers each path with the
// response registered for it (404 otherwise), one request per connection ("Connection: close"),
// and records every request it reads. It can also answer as a hostile server would: a body sent in
// chunks or ended by closing the connection, a connection reset, header lines or body pieces that
// never end.
//
// It serves from the event loop of the thread it lives in, so a test that waits in a local event
// loop (as a fetch does) is served while it waits, endless answers included: they are written a
// piece at a time from that loop. Registering responses and reading the recorded requests are
// safe from any thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

namespace TestSupport {

class LocalHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalHttpServer)

public:
    // How the end of the body is told.
    enum class Framing {
        Length,  // a Content-Length header, added unless one is given in the headers
        Chunked, // Transfer-Encoding: chunked, the body as one chunk, then the last chunk
        Close,   // no length: the body ends when the connection closes
    };

    struct Response
    {
        int iStatus = 200;
        QByteArray reason = "OK";
        // Sent as given, in this order.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        Framing framing = Framing::Length;
        int iDelayMs = 0;                    // answer after this many milliseconds
        bool bStall = false;                 // read the request, never answer
        bool bKeepOpen = false;              // answer, then leave the connection open
        qsizetype iCloseAfterBodyBytes = -1; // when >= 0: end the connection after this much body
        bool bReset = false;                 // end the connection with a reset (RST) instead of a close
        // Answers that never end. With bEndlessHeaders the head goes on with header lines forever;
        // with an endlessPiece the body goes on with that piece forever (each piece a chunk when
        // chunked). A piece goes out each iPieceIntervalMs, or with 0 as fast as the client reads.
        bool bEndlessHeaders = false;
        QByteArray endlessPiece;
        int iPieceIntervalMs = 0;
        // A large body made of the body repeated to this many bytes (when >= 0), sent as the client
        // reads it, so the server holds no copy of it.
        qint64 iRepeatedBodyBytes = -1;
        // When set, requests without these credentials get a 401 with a challenge: for Basic
        // authentication, or with bDigest for Digest authentication (MD5, qop "auth").
        QByteArray requiredUser;
        QByteArray requiredPassword;
        bool bDigest = false;

        Response& addHeader(const QByteArray& name, const QByteArray& value)
        {
            headers.append({name, value});
            return *this;
        }
    };

    struct Request
    {
        QByteArray method;
        QByteArray path; // without the query
        QByteArray query;
        QMultiMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        // The values of a header, whatever the case of its name.
        QList<QByteArray> header(const QByteArray& name) const { return headers.values(name.toLower()); }
    };

    // Listens on 127.0.0.1 on a free port; check isListening().
    explicit LocalHttpServer(QObject* parent = nullptr);
    // Listens on another local address: benchmarks that need several hosts use 127.0.0.2 and on.
    // Tests keep to 127.0.0.1.
    explicit LocalHttpServer(const QHostAddress& address, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" + path (the address it listens on).
    QString url(const QString& path) const;

    void setResponse(const QByteArray& path, const Response& response);
    // A 200 answer with the body and, when given, a Content-Type header.
    void setPage(const QByteArray& path, const QByteArray& body, const QByteArray& contentType = "text/html");

    QList<Request> requests() const;
    void clearRequests();
    // Connections accepted so far, whether or not a whole request came in.
    int connectionCount() const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* pSocket);
    void answer(QTcpSocket* pSocket, const Request& request);
    static void send(QTcpSocket* pSocket, const Response& response);
    static void sendForever(QTcpSocket* pSocket, const QByteArray& piece, int iIntervalMs);
    static void sendRepeated(QTcpSocket* pSocket, const QByteArray& piece, qint64 iBytes);
    static void finish(QTcpSocket* pSocket, bool bReset);

    QTcpServer* m_server = nullptr;
    QString m_sHost;
    quint16 m_port = 0;
    QHash<QTcpSocket*, QByteArray> m_pending; // bytes read from each connection so far

    mutable QMutex m_mutex; // guards what follows
    QHash<QByteArray, Response> m_responses;
    QList<Request> m_requests;
    int m_iConnections = 0;
};

// A LocalHttpServer serving from a thread of its own, so that it keeps sending at full speed
// whatever the test's thread does.
class LocalHttpServerThread final
{
    Q_DISABLE_COPY_MOVE(LocalHttpServerThread)

public:
    LocalHttpServerThread();
    ~LocalHttpServerThread();

    LocalHttpServer& server() { return *m_pServer; }

private:
    QThread m_thread;
    QObject m_context; // lives in the thread: what the server is made and deleted through
    LocalHttpServer* m_pServer = nullptr;
};

} // namespace TestSupport
