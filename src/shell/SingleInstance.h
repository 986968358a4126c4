#pragma once

// One running instance per user. The first start takes a lock file and listens on a local socket that
// only this user can reach; a later start finds the lock taken and hands its text (the command line,
// or "_OPEN") over the socket to the first one, then ends.
//
// On the socket a message is a 32-bit big-endian byte count followed by that many bytes of UTF-8. The
// first instance answers one byte once the receiver of messageReceived has taken the text in, so the
// sender knows it was delivered. A connection that sends more than MaxMessageBytes, text that is not
// UTF-8, or nothing complete within a few seconds is dropped. Messages are delivered one at a time in
// the order they arrived: a receiver that runs a nested event loop (a modal dialog) gets the next
// message only after it returns.

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalSocket;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The tag both names are made from, with the user's identity beside it.
    static constexpr QLatin1StringView sInstanceTag{"00573b20-df4f-02ce-7a60-f9f75a22602f"};
    static constexpr qsizetype MaxMessageBytes = 1024 * 1024;
    // The time a connection may take to send its whole message.
    static constexpr int StallTimeoutMs = 10000;

    explicit SingleInstance(QObject* pParent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock and listens for later starts. True when this process is the only instance (a lock
    // left by an instance that died is taken over); false when another instance holds the lock.
    bool Start();
    // Whether this object holds the lock (after Start, or after SendToRunning took it over).
    bool IsFirstInstance() const { return m_bFirst; }

    // Hands sText to the running instance and waits for its answer; true when it was delivered. Nobody
    // answering although the lock is held (the first instance still starting, or gone without
    // releasing the lock) is retried until iTimeoutMs; when the lock becomes free meanwhile, this
    // object takes it over and becomes the first instance (IsFirstInstance) and the text was not sent.
    bool SendToRunning(const QString& sText, int iTimeoutMs = 5000);

    // The folder both files live in: the user's runtime folder, else the temporary folder.
    static QString RuntimeFolder();
    static QString LockFilePath();
    // The socket's path: beside the lock when that fits the system's limit on a socket's path; else a
    // short name made from that path in a folder only this user can enter. Empty, and why in
    // psWhyNone, when there is no such folder.
    static QString ServerName(QString* psWhyNone = nullptr);

    // Messages read but not yet delivered (while a receiver runs a nested event loop).
    qsizetype PendingCount() const { return m_pending.size(); }

signals:
    void messageReceived(const QString& sText);

private:
    struct Pending
    {
        QString sText;
        QPointer<QLocalSocket> pSocket;
    };

    bool takeLockAndListen();
    void acceptConnections();
    void readFrom(QLocalSocket* pSocket);
    void deliverPending();

    std::unique_ptr<QLockFile> m_pLock;
    QLocalServer m_server;
    QList<Pending> m_pending;
    bool m_bFirst = false;
    bool m_bDelivering = false;
};
