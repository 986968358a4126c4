/*
 * Runs a one-request-per-connection HTTP/1.1 server on a QTcpServer. onNewConnection gives each
 * socket an empty buffer in m_pending. onReadyRead collects bytes until the head and the
 * Content-Length body have arrived, then answer() records the request, looks up the response for
 * its path and checks credentials. send() and its helpers write the answer, including endless or
 * very large ones, by topping up the socket from its bytesWritten signal. Responses, requests and
 * the connection count are shared with other threads under m_mutex, while m_pending is only used
 * from the server's own thread.
 */
#include "LocalHttpServer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <sys/socket.h>

namespace TestSupport {

namespace {

constexpr QByteArrayView kHeaderEnd = "\r\n\r\n";

// An endless answer written as fast as the client reads keeps this much waiting to go out.
constexpr qint64 kEndlessBacklog = 256 * 1024;

// Frames data as one chunk: its size in hex, CRLF, the data, CRLF. For example, 26 bytes start
// with "1a\r\n".
QByteArray chunk(QByteArrayView data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// The answer for any path with no registered response.
LocalHttpServer::Response notFound()
{
    LocalHttpServer::Response response;
    response.iStatus = 404;
    response.reason = "Not Found";
    response.headers = {{"Content-Type", "text/html"}};
    response.body = "<html><body>Not found</body></html>";
    return response;
}

constexpr QByteArrayView kRealm = "kestro-test";

LocalHttpServer::Response authenticationRequired(bool bDigest)
{
    LocalHttpServer::Response response;
    response.iStatus = 401;
    response.reason = "Unauthorized";
    QByteArray challenge = "Basic realm=\"" + kRealm.toByteArray() + '"';
    // Each Digest challenge carries a fresh random nonce. digestMatches takes the nonce from the
    // client's header rather than comparing it with this one.
    if (bDigest)
        challenge = "Digest realm=\"" + kRealm.toByteArray() + "\", qop=\"auth\", algorithm=MD5, nonce=\"" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '"';
    response.headers = {{"Content-Type", "text/html"}, {"WWW-Authenticate", challenge}};
    response.body = "<html><body>Log in first</body></html>";
    return response;
}

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The parameters of a Digest Authorization header: name=value or name="value", separated by commas.
QHash<QByteArray, QByteArray> digestParameters(QByteArrayView header)
{
    // For example, `username="u", nc=00000001` gives {username: u, nc: 00000001}. Names are
    // lowercased. A repeated name keeps its last value. A missing '=' or an unclosed quote stops
    // the parse and keeps the pairs read so far.
    QHash<QByteArray, QByteArray> parameters;
    qsizetype i = 0;
    while (i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ','))
            ++i;
        const qsizetype iEquals = header.indexOf('=', i);
        if (iEquals < 0)
            break;
        const QByteArray name = header.sliced(i, iEquals - i).trimmed().toByteArray().toLower();
        i = iEquals + 1;
        QByteArray value;
        if (i < header.size() && header[i] == '"') {
            const qsizetype iEnd = header.indexOf('"', i + 1);
            if (iEnd < 0)
                break;
            value = header.sliced(i + 1, iEnd - i - 1).toByteArray();
            i = iEnd + 1;
        } else {
            qsizetype iEnd = header.indexOf(',', i);
            if (iEnd < 0)
                iEnd = header.size();
            value = header.sliced(i, iEnd - i).trimmed().toByteArray();
            i = iEnd;
        }
        parameters.insert(name, value);
    }
    return parameters;
}

// Whether the request carries the response to a Digest challenge for the user and password.
bool digestMatches(const LocalHttpServer::Request& request, const QByteArray& user, const QByteArray& password)
{
    // Only the first Authorization header is looked at.
    const QByteArray header = request.header("Authorization").value(0);
    if (!header.startsWith("Digest "))
        return false;
    // Skips the seven characters of "Digest ".
    const QHash<QByteArray, QByteArray> p = digestParameters(QByteArrayView(header).sliced(7));
    if (p.value("username") != user || p.value("realm") != kRealm || p.value("qop") != "auth")
        return false;
    // Recomputes the response the client should have sent: a hash of user, realm and password, a
    // hash of method and uri, then both combined with the client's nonce, counter and cnonce.
    const QByteArray ha1 = md5Hex(user + ':' + kRealm.toByteArray() + ':' + password);
    const QByteArray ha2 = md5Hex(request.method + ':' + p.value("uri"));
    const QByteArray expected =
        md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
    // The uri in the header must also name the path and query actually requested, so a digest made
    // for another URL is refused.
    const QByteArray target = request.path + (request.query.isEmpty() ? QByteArray() : '?' + request.query);
    return p.value("response") == expected && p.value("uri") == target;
}

// Parses the request head (request line and headers); false when it is malformed.
bool parseHead(QByteArrayView head, LocalHttpServer::Request& request)
{
    // Splitting on '\n' and then trimming removes the '\r' of each CRLF line.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3)
        return false;
    request.method = requestLine[0];
    const QByteArray& target = requestLine[1];
    const qsizetype iQuery = target.indexOf('?');
    request.path = iQuery < 0 ? target : target.left(iQuery);
    request.query = iQuery < 0 ? QByteArray() : target.mid(iQuery + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype iColon = line.indexOf(':');
        // Lines with no colon, or with a colon in first place, are skipped rather than making the
        // request malformed.
        if (iColon <= 0)
            continue;
        // Names are lowercased here so that Request::header finds them whatever case the client
        // used.
        request.headers.insert(line.left(iColon).trimmed().toLower(), line.mid(iColon + 1).trimmed());
    }
    return true;
}

} // namespace

LocalHttpServer::LocalHttpServer(QObject* parent) : LocalHttpServer(QHostAddress(QHostAddress::LocalHost), parent) {}

LocalHttpServer::LocalHttpServer(const QHostAddress& address, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_sHost(address.toString())
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    // Port 0 asks the system for a free port. If listening fails, m_port stays 0 and isListening()
    // reports false.
    if (m_server->listen(address, 0))
        m_port = m_server->serverPort();
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::isListening() const
{
    return m_port != 0;
}

quint16 LocalHttpServer::port() const
{
    return m_port;
}

QString LocalHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://") + m_sHost + QLatin1Char(':') + QString::number(m_port) + path;
}

void LocalHttpServer::setResponse(const QByteArray& path, const Response& response)
{
    QMutexLocker lock(&m_mutex);
    m_responses.insert(path, response);
}

void LocalHttpServer::setPage(const QByteArray& path, const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    // An empty contentType leaves the response without a Content-Type header.
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    response.body = body;
    setResponse(path, response);
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void LocalHttpServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

int LocalHttpServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_iConnections;
}

void LocalHttpServer::onNewConnection()
{
    // Drains every connection waiting, since one signal may stand for several.
    while (QTcpSocket* pSocket = m_server->nextPendingConnection()) {
        {
            QMutexLocker lock(&m_mutex);
            ++m_iConnections;
        }
        // Sockets are children of the server object, so stalled ones go with it.
        pSocket->setParent(this);
        // An entry in m_pending marks a socket still waiting for its whole request.
        m_pending.insert(pSocket, {});
        connect(pSocket, &QTcpSocket::readyRead, this, [this, pSocket] { onReadyRead(pSocket); });
        // The entry goes with the socket, so no pointer to a deleted socket stays in m_pending.
        connect(pSocket, &QTcpSocket::disconnected, this, [this, pSocket] {
            m_pending.remove(pSocket);
            pSocket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* pSocket)
{
    const auto pending = m_pending.find(pSocket);
    if (pending == m_pending.end()) {
        // A socket missing from m_pending was already answered or refused, so anything more it
        // sends is read and dropped.
        pSocket->readAll(); // already answered: one request per connection
        return;
    }
    QByteArray& data = pending.value();
    data += pSocket->readAll();

    const qsizetype iHeadEnd = data.indexOf(kHeaderEnd);
    if (iHeadEnd < 0)
        return;
    Request request;
    if (!parseHead(QByteArrayView(data).first(iHeadEnd), request)) {
        m_pending.erase(pending);
        pSocket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        pSocket->disconnectFromHost();
        return;
    }
    const qsizetype iBodyStart = iHeadEnd + kHeaderEnd.size();
    // A missing Content-Length counts as 0, and so does a value that does not parse. Until that
    // many body bytes have arrived, the request waits for the next readyRead.
    const qsizetype iBodySize = request.header("Content-Length").value(0, "0").toLongLong();
    if (data.size() - iBodyStart < iBodySize)
        return;
    // Bytes past the announced body are dropped.
    request.body = data.mid(iBodyStart, iBodySize);
    // The entry is erased before answering, so later data from this client takes the dropping path
    // above.
    m_pending.erase(pending);
    answer(pSocket, request);
}

void LocalHttpServer::answer(QTcpSocket* pSocket, const Request& request)
{
    Response response;
    {
        // The request is recorded before any delay, stall or login check, so even an unanswered
        // request shows in requests().
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        // A copy is taken under the lock, so a later setResponse does not change an answer already
        // under way.
        response = m_responses.value(request.path, notFound());
    }

    if (!response.requiredUser.isEmpty() || !response.requiredPassword.isEmpty()) {
        const QByteArray expected =
            "Basic " + QByteArray(response.requiredUser + ':' + response.requiredPassword).toBase64();
        // Basic succeeds only when the request has exactly one Authorization header, equal to
        // "Basic " plus base64 of user:password.
        const bool bLoggedIn = response.bDigest
                                   ? digestMatches(request, response.requiredUser, response.requiredPassword)
                                   : request.header("Authorization") == QList<QByteArray>{expected};
        if (!bLoggedIn)
            response = authenticationRequired(response.bDigest);
    }

    // A stalled request is never answered; the socket stays open until the client leaves or the
    // server is deleted.
    if (response.bStall)
        return;
    if (response.iDelayMs > 0) {
        // The timer uses the socket as its context, so it is dropped if the socket is deleted
        // first. The response is copied into the lambda.
        QTimer::singleShot(response.iDelayMs, pSocket, [pSocket, response] { send(pSocket, response); });
        return;
    }
    send(pSocket, response);
}

void LocalHttpServer::send(QTcpSocket* pSocket, const Response& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.iStatus) + ' ' + response.reason + "\r\n";
    bool bHasLength = false;
    for (const auto& [name, value] : response.headers) {
        // Notes whether the caller gave Content-Length, so that Length framing does not add a
        // second one.
        bHasLength = bHasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    if (response.bEndlessHeaders) {
        pSocket->write(head);
        // The head never gets its closing blank line, so the client keeps reading header lines.
        sendForever(pSocket, "X-Filler: " + QByteArray(100, 'h') + "\r\n", response.iPieceIntervalMs);
        return;
    }
    if (response.iRepeatedBodyBytes >= 0 && !response.body.isEmpty()) {
        // The repeated body sets its own Content-Length and ignores framing, the headers' own
        // length and the cut and endless options.
        pSocket->write(head + "Content-Length: " + QByteArray::number(response.iRepeatedBodyBytes) +
                       "\r\nConnection: close\r\n\r\n");
        sendRepeated(pSocket, response.body, response.iRepeatedBodyBytes);
        return;
    }
    // Close framing adds neither header, so the body ends only when the connection closes.
    if (response.framing == Framing::Length && !bHasLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    else if (response.framing == Framing::Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";

    const bool bCut = response.iCloseAfterBodyBytes >= 0;
    // A cut wins over an endless piece.
    const bool bEndless = !response.endlessPiece.isEmpty() && !bCut;
    QByteArray wire;
    if (response.framing == Framing::Chunked) {
        if (!response.body.isEmpty())
            wire = chunk(response.body);
        if (!bEndless)
            wire += "0\r\n\r\n";
    } else {
        wire = response.body;
    }
    // A cut counts body bytes, so a chunked body is cut inside its chunk.
    if (bCut)
        wire.truncate((response.framing == Framing::Chunked ? wire.indexOf("\r\n") + 2 : 0) +
                      response.iCloseAfterBodyBytes);

    pSocket->write(head + wire);
    if (bEndless) {
        const bool bChunked = response.framing == Framing::Chunked;
        sendForever(pSocket, bChunked ? chunk(response.endlessPiece) : response.endlessPiece,
                    response.iPieceIntervalMs);
        return;
    }
    // With bKeepOpen the client sees the whole answer but no close.
    if (!response.bKeepOpen)
        finish(pSocket, response.bReset);
}

void LocalHttpServer::sendForever(QTcpSocket* pSocket, const QByteArray& piece, int iIntervalMs)
{
    // The connections made with the socket as context end with it, when the client goes away.
    if (iIntervalMs > 0) {
        // The timer is a child of the socket, so it stops when the socket is deleted.
        auto* pTimer = new QTimer(pSocket);
        connect(pTimer, &QTimer::timeout, pSocket, [pSocket, piece] { pSocket->write(piece); });
        pTimer->start(iIntervalMs);
        return;
    }
    const auto topUp = [pSocket, piece] {
        // Keeps about kEndlessBacklog bytes queued at most. Each bytesWritten calls topUp again to
        // refill what the client has read.
        while (pSocket->state() == QAbstractSocket::ConnectedState && pSocket->bytesToWrite() < kEndlessBacklog)
            pSocket->write(piece);
    };
    connect(pSocket, &QTcpSocket::bytesWritten, pSocket, topUp);
    topUp();
}

void LocalHttpServer::sendRepeated(QTcpSocket* pSocket, const QByteArray& piece, qint64 iBytes)
{
    // The count is shared through a pointer because the signal connection and the first direct
    // call each hold their own copy of the lambda.
    auto pLeft = std::make_shared<qint64>(iBytes);
    const auto topUp = [pSocket, piece, pLeft] {
        while (*pLeft > 0 && pSocket->state() == QAbstractSocket::ConnectedState &&
               pSocket->bytesToWrite() < kEndlessBacklog) {
            // The last piece may be partial: a 1000-byte piece and 2500 bytes send 1000, 1000,
            // then 500.
            const qint64 iPiece = std::min<qint64>(*pLeft, piece.size());
            pSocket->write(piece.constData(), iPiece);
            *pLeft -= iPiece;
        }
        if (*pLeft == 0) {
            *pLeft = -1;
            finish(pSocket, false);
        }
    };
    connect(pSocket, &QTcpSocket::bytesWritten, pSocket, topUp);
    topUp();
}

void LocalHttpServer::finish(QTcpSocket* pSocket, bool bReset)
{
    if (!bReset) {
        pSocket->disconnectFromHost(); // closes once everything written has gone out
        return;
    }
    // A reset discards what has not gone out yet, so it waits for the last byte to leave.
    const auto reset = [pSocket] {
        // SO_LINGER on with a zero timeout makes the abort end the connection with a reset instead
        // of a close.
        const linger immediately{1, 0};
        ::setsockopt(static_cast<int>(pSocket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                     sizeof immediately);
        pSocket->abort();
    };
    if (pSocket->bytesToWrite() == 0) {
        reset();
        return;
    }
    connect(pSocket, &QTcpSocket::bytesWritten, pSocket, [pSocket, reset] {
        // Waits for the queue to empty, since resetting earlier would drop the bytes still waiting
        // to be sent.
        if (pSocket->bytesToWrite() == 0)
            reset();
    });
}

LocalHttpServerThread::LocalHttpServerThread()
{
    // The thread runs first and the context moves into it. The server is then built inside the
    // thread, so it and its QTcpServer belong to that thread's event loop. The blocking call makes
    // sure m_pServer is set before the constructor returns.
    m_thread.start();
    m_context.moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        &m_context, [this] { m_pServer = new LocalHttpServer(); }, Qt::BlockingQueuedConnection);
}

LocalHttpServerThread::~LocalHttpServerThread()
{
    // The server is deleted on its own thread, before the thread's loop is stopped and joined.
    QMetaObject::invokeMethod(
        &m_context, [this] { delete m_pServer; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

} // namespace TestSupport
