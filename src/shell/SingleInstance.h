#pragma once

// One running instance per user. The first start takes a lock file and listens on a local socket that
// only this user can reach, both in a folder only this user can enter; a later start finds the lock
// taken and hands its list (the files it was given, or "_OPEN") over the socket to the first one, then
// ends.
//
// On the socket a message is one frame of HandOverMessage: a list of texts, never joined into one. The
// first instance answers one byte once the receiver of messageReceived has taken the list in, so the
// sender knows it was delivered; the sender talks only to a listener of its own user. A connection
// that sends more than MaxMessageBytes, text that is not UTF-8, or nothing complete within a few
// seconds is dropped; a longer list goes over in several messages. At most MaxConnections are open at
// once: one more drops the oldest that has not completed its message (or itself, when all have).
// Should the server stop listening all the same (the process out of file descriptors when it
// accepts), it listens again as soon as it notices, giving up its oldest silent connection for room.
// Messages are delivered one at a time in the order they arrived: a receiver that runs a nested event
// loop (a modal dialog) gets the next message only after it returns.

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalSocket;
class QTimer;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The tag both names are made from, with the user's identity beside it.
    static constexpr QLatin1StringView sInstanceTag{"00573b20-df4f-02ce-7a60-f9f75a22602f"};
    static constexpr qsizetype MaxMessageBytes = 1024 * 1024;
    // The time a connection may take to send its whole message.
    static constexpr int StallTimeoutMs = 10000;
    static constexpr qsizetype MaxConnections = 32;

    explicit SingleInstance(QObject* pParent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock and listens for later starts. True when this process is the only instance (a lock
    // left by an instance that died is taken over); false when another instance holds the lock.
    bool Start();
    // Whether this object holds the lock (after Start, or after SendToRunning took it over).
    bool IsFirstInstance() const { return m_bFirst; }

    enum class HandOver {
        Delivered,   // the running instance took the whole list in
        BecameFirst, // no instance answers any more and this object took the lock (IsFirstInstance)
        NoAnswer,    // an instance holds the lock but did not take the list in time
        NotThisUser, // what listens on the socket runs as another user: nothing was sent to it
        TooLong,     // one text alone is longer than a message may be: nothing was sent
    };

    // Hands the texts to the running instance, in order and in as few messages as hold them, each
    // answered before the next goes; *piDelivered counts the texts taken in. Nobody answering although
    // the lock is held (the first instance still starting, or gone without releasing the lock) is
    // retried until iTimeoutMs; when the lock becomes free meanwhile, this object takes it over and
    // becomes the first instance. So it does when nobody answers and the lock names no live process of
    // this program (empty, not a lock at all, a link, another program's process): the lock is removed
    // and taken. A folder where the lock belongs cannot be taken; this object then runs as the first
    // instance without a lock.
    HandOver SendToRunning(const QStringList& texts, int iTimeoutMs = 5000, qsizetype* piDelivered = nullptr);

    // The folder both files live in (Platform::PrivateRuntimeFolder); empty, and why in psWhyNone, when
    // there is none: then no instance takes a lock or listens, and each start runs on its own.
    static QString RuntimeFolder(QString* psWhyNone = nullptr);
    // Empty when there is no runtime folder.
    static QString LockFilePath();
    // The socket's path: beside the lock when that fits the system's limit on a socket's path; else a
    // short name made from that path in a folder only this user can enter. Empty, and why in
    // psWhyNone, when there is no such folder.
    static QString ServerName(QString* psWhyNone = nullptr);

    // Messages read but not yet delivered (while a receiver runs a nested event loop).
    qsizetype PendingCount() const { return m_pending.size(); }

signals:
    void messageReceived(const QStringList& texts);

private:
    struct Pending
    {
        QStringList texts;
        QPointer<QLocalSocket> pSocket;
    };

    enum class TakeOver {
        Claimed, // a live instance holds the lock, or another start took it first
        Taken,
        Blocked, // something that is not a lock stands in its place and stays
    };

    bool takeLockAndListen(bool bTakeOverUnclaimed = false);
    HandOver sendMessage(const QByteArray& frame, const QString& sServerName, int iTimeoutMs);
    TakeOver takeOverUnclaimedLock();
    void acceptConnections();
    void forgetClosedConnections();
    bool dropOldestSilent();
    void listenAgainIfStopped();
    void readFrom(QLocalSocket* pSocket);
    void deliverPending();

    std::unique_ptr<QLockFile> m_pLock;
    QLocalServer m_server;
    QString m_sServerName;
    QTimer* m_pListenWatch = nullptr;
    // The open connections, oldest first.
    QList<QPointer<QLocalSocket>> m_connections;
    QList<Pending> m_pending;
    bool m_bFirst = false;
    bool m_bDelivering = false;
};
