#include "SingleInstance.h"

#include "HandOverMessage.h"
#include "Platform.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {

constexpr char kReceived = '\x06';
constexpr qsizetype kHeaderBytes = HandOverMessage::HeaderBytes;
constexpr int kRetryPauseMs = 50;
// How often the first instance looks whether its server still listens. The server closes itself,
// without a signal, when accepting a connection fails.
constexpr int kListenWatchMs = 1000;

void drop(QLocalSocket* pSocket)
{
    pSocket->abort();
    pSocket->deleteLater();
}

QString baseName()
{
    return QLatin1StringView("kestro-") + SingleInstance::sInstanceTag + QLatin1Char('-') + Platform::UserIdentity();
}

} // namespace

SingleInstance::SingleInstance(QObject* pParent) : QObject(pParent)
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance()
{
    if (m_bFirst) {
        m_server.close(); // removes the socket file
        if (m_pLock)
            m_pLock->unlock();
    }
}

QString SingleInstance::RuntimeFolder(QString* psWhyNone)
{
    return Platform::PrivateRuntimeFolder(psWhyNone);
}

QString SingleInstance::LockFilePath()
{
    const QString sFolder = RuntimeFolder();
    return sFolder.isEmpty() ? QString() : sFolder + QLatin1Char('/') + baseName() + QLatin1StringView(".lock");
}

QString SingleInstance::ServerName(QString* psWhyNone)
{
    const QString sFolder = RuntimeFolder(psWhyNone);
    if (sFolder.isEmpty())
        return {};
    const QString sName = sFolder + QLatin1Char('/') + baseName() + QLatin1StringView(".socket");
    if (QFile::encodeName(sName).size() <= Platform::LocalSocketPathLimit())
        return sName;
    // A long runtime folder: a short name made from the long one (so that each runtime folder has its
    // own), in a folder nobody else can enter.
    const QString sShortFolder = Platform::ShortPrivateFolder(psWhyNone);
    if (sShortFolder.isEmpty())
        return {};
    const QByteArray hash = QCryptographicHash::hash(sName.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString sShort =
        sShortFolder + QLatin1StringView("/kestro-") + QLatin1StringView(hash) + QLatin1StringView(".socket");
    if (QFile::encodeName(sShort).size() <= Platform::LocalSocketPathLimit())
        return sShort;
    if (psWhyNone)
        *psWhyNone = QStringLiteral("no socket path short enough for the system");
    return {};
}

bool SingleInstance::Start()
{
    if (m_bFirst)
        return true;
    return takeLockAndListen();
}

bool SingleInstance::takeLockAndListen(bool bTakeOverUnclaimed)
{
    QString sWhyNoFolder;
    if (RuntimeFolder(&sWhyNoFolder).isEmpty()) {
        // Without a folder of this user's alone, no name is safe from another user: this start runs on
        // its own rather than not at all.
        qWarning("No folder for the single-instance lock: %s", qPrintable(sWhyNoFolder));
        m_bFirst = true;
        return true;
    }
    if (!m_pLock) {
        m_pLock = std::make_unique<QLockFile>(LockFilePath());
        // A lock is stale only when its process is gone, however old it is.
        m_pLock->setStaleLockTime(0);
    }
    bool bLocked = m_pLock->tryLock(0);
    if (!bLocked && m_pLock->error() == QLockFile::LockFailedError) {
        if (!bTakeOverUnclaimed)
            return false;
        const TakeOver result = takeOverUnclaimedLock();
        if (result == TakeOver::Claimed)
            return false;
        bLocked = result == TakeOver::Taken;
    }
    if (!bLocked) {
        // The lock cannot be made at all (a folder without write access, a folder in its place): there
        // is no way to tell whether another instance runs, so this one runs rather than none.
        qWarning("Cannot create the single-instance lock %s", qPrintable(LockFilePath()));
        m_bFirst = true;
        return true;
    }
    m_bFirst = true;
    QString sWhyNone;
    const QString sServerName = ServerName(&sWhyNone);
    if (sServerName.isEmpty()) {
        qWarning("Cannot listen for later starts: %s", qPrintable(sWhyNone));
        return true;
    }
    // A socket file left by an instance that died; the lock says it is nobody's now.
    QLocalServer::removeServer(sServerName);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_sServerName = sServerName;
    if (!m_server.listen(sServerName))
        qWarning("Cannot listen for later starts on %s: %s", qPrintable(sServerName),
                 qPrintable(m_server.errorString()));
    m_pListenWatch = new QTimer(this);
    connect(m_pListenWatch, &QTimer::timeout, this, &SingleInstance::listenAgainIfStopped);
    m_pListenWatch->start(kListenWatchMs);
    return true;
}

SingleInstance::TakeOver SingleInstance::takeOverUnclaimedLock()
{
    const QString sPath = LockFilePath();
    // Two starts doing this at once go one after the other, and the second looks afresh. (QLockFile
    // takes the same lock when it removes a lock it finds stale.)
    QLockFile removing(sPath + QLatin1StringView(".rmlock"));
    if (!removing.tryLock(0))
        return TakeOver::Claimed;
    const QFileInfo lock(sPath);
    if (lock.isDir() && !lock.isSymLink()) {
        qWarning("A folder stands where the single-instance lock belongs: %s", qPrintable(sPath));
        return TakeOver::Blocked;
    }
    qint64 iProcessId = 0;
    QString sHost;
    QString sProgram;
    if (!lock.isSymLink() && m_pLock->getLockInfo(&iProcessId, &sHost, &sProgram) &&
        Platform::IsRunningThisProgram(iProcessId))
        return TakeOver::Claimed;
    if (!QFile::remove(sPath) && (QFileInfo::exists(sPath) || QFileInfo(sPath).isSymLink())) {
        qWarning("Cannot remove the unclaimed single-instance lock %s", qPrintable(sPath));
        return TakeOver::Blocked;
    }
    return m_pLock->tryLock(0) ? TakeOver::Taken : TakeOver::Claimed;
}

void SingleInstance::listenAgainIfStopped()
{
    if (m_server.isListening())
        return;
    // Short of file descriptors most likely: a silent connection makes room for the new socket and the
    // next connection.
    dropOldestSilent();
    QLocalServer::removeServer(m_sServerName);
    if (!m_server.listen(m_sServerName))
        qWarning("Cannot listen again for later starts on %s: %s", qPrintable(m_sServerName),
                 qPrintable(m_server.errorString()));
}

void SingleInstance::forgetClosedConnections()
{
    m_connections.removeIf([](const QPointer<QLocalSocket>& pSocket) {
        return !pSocket || pSocket->state() == QLocalSocket::UnconnectedState;
    });
}

bool SingleInstance::dropOldestSilent()
{
    forgetClosedConnections();
    for (const QPointer<QLocalSocket>& pSocket : std::as_const(m_connections)) {
        if (!pSocket->property("complete").toBool()) {
            QLocalSocket* pSilent = pSocket;
            m_connections.removeOne(pSilent);
            drop(pSilent);
            return true;
        }
    }
    return false;
}

SingleInstance::HandOver SingleInstance::SendToRunning(const QStringList& texts, int iTimeoutMs, qsizetype* piDelivered)
{
    if (piDelivered)
        *piDelivered = 0;
    if (m_bFirst)
        return HandOver::BecameFirst;
    const std::optional<QList<QStringList>> pieces = HandOverMessage::Pieces(texts, MaxMessageBytes);
    if (!pieces)
        return HandOver::TooLong;
    const QString sServerName = ServerName();
    for (const QStringList& piece : *pieces) {
        const HandOver result = sendMessage(HandOverMessage::Frame(piece), sServerName, iTimeoutMs);
        if (result != HandOver::Delivered)
            return result;
        if (piDelivered)
            *piDelivered += piece.size();
    }
    return HandOver::Delivered;
}

SingleInstance::HandOver SingleInstance::sendMessage(const QByteArray& frame, const QString& sServerName,
                                                     int iTimeoutMs)
{
    const QDeadlineTimer deadline(iTimeoutMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(sServerName);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())))) {
            // The names of this user's files go to this user's program only.
            if (!Platform::IsPeerThisUser(socket.socketDescriptor()))
                return HandOver::NotThisUser;
            socket.write(frame);
            while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState)
                if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(0, deadline.remainingTime()))))
                    break;
            // Once connected, no second try: the first instance may have taken the list in already.
            while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
                   !deadline.hasExpired())
                socket.waitForReadyRead(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
            char answer = 0;
            return socket.getChar(&answer) && answer == kReceived ? HandOver::Delivered : HandOver::NoAnswer;
        }
        if (deadline.hasExpired())
            return HandOver::NoAnswer;
        QThread::msleep(kRetryPauseMs);
        // The first instance may have ended, or died, since Start, or never was: then this one takes over.
        if (takeLockAndListen(true))
            return HandOver::BecameFirst;
    }
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* pSocket = m_server.nextPendingConnection()) {
        if (!Platform::IsPeerThisUser(pSocket->socketDescriptor())) {
            drop(pSocket);
            continue;
        }
        forgetClosedConnections();
        if (m_connections.size() >= MaxConnections && !dropOldestSilent()) {
            // Every open connection waits for its answer: the newest waits for none.
            drop(pSocket);
            continue;
        }
        m_connections.append(pSocket);
        auto* pStall = new QTimer(pSocket);
        pStall->setSingleShot(true);
        connect(pStall, &QTimer::timeout, pSocket, [pSocket] { drop(pSocket); });
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] { readFrom(pSocket); });
        pStall->start(StallTimeoutMs);
        readFrom(pSocket);
    }
    listenAgainIfStopped();
}

void SingleInstance::readFrom(QLocalSocket* pSocket)
{
    // One message per connection; what comes after it is ignored.
    if (pSocket->property("complete").toBool()) {
        pSocket->readAll();
        return;
    }
    if (pSocket->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    pSocket->peek(header, kHeaderBytes);
    const quint32 iLength = qFromBigEndian<quint32>(header);
    if (iLength > MaxMessageBytes) {
        drop(pSocket);
        return;
    }
    if (pSocket->bytesAvailable() < kHeaderBytes + iLength)
        return;
    pSocket->skip(kHeaderBytes);
    std::optional<QStringList> texts = HandOverMessage::Texts(pSocket->read(iLength));
    if (!texts) {
        drop(pSocket);
        return;
    }
    pSocket->setProperty("complete", true);
    if (auto* pStall = pSocket->findChild<QTimer*>())
        pStall->stop();
    m_pending.append({std::move(*texts), pSocket});
    deliverPending();
}

void SingleInstance::deliverPending()
{
    // A receiver in a nested event loop comes back here with the next message; it waits its turn.
    if (m_bDelivering)
        return;
    m_bDelivering = true;
    const QPointer<SingleInstance> pAlive(this);
    while (!m_pending.isEmpty()) {
        const Pending pending = m_pending.takeFirst();
        emit messageReceived(pending.texts);
        if (!pAlive)
            return;
        if (pending.pSocket) {
            pending.pSocket->write(&kReceived, 1);
            pending.pSocket->flush();
            pending.pSocket->disconnectFromServer();
        }
    }
    m_bDelivering = false;
}
