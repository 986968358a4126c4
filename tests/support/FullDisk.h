#pragma once

// A file system of the test's own that can be filled up, to see what a full disk does to a save: a
// small tmpfs mounted on a temporary folder for the life of the object. Mounting needs root (CI
// runs as root); elsewhere IsMounted() is false and the test skips. Where it cannot be mounted, a
// test can still inject the failure (SafeFile::InjectFault).

#include <QList>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace TestSupport {

class FullDisk
{
public:
    explicit FullDisk(qint64 iBytes = 256 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool IsMounted() const { return m_bMounted; }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& sName) const { return m_dir.filePath(sName); }

    // Takes every byte still free with a file of its own, so that the next write fails with ENOSPC.
    void Fill();
    // Gives the bytes back.
    void Free();

private:
    QTemporaryDir m_dir;
    bool m_bMounted = false;
};

// Ends the test with a skip when the disk could not be mounted.
#define KESTRO_REQUIRE_FULL_DISK(disk)                                                                                 \
    do {                                                                                                               \
        if (!(disk).IsMounted())                                                                                       \
            QSKIP("a file system of the test's own can only be mounted as root");                                      \
    } while (false)

// What makes a save fail: the test's own file system filled up, or a failure injected into every
// write at its write or at its sync step.
enum class WriteFailure { FullDisk, Write, Sync };

// The three, named as a table of cases names its rows.
QList<std::pair<const char*, WriteFailure>> WriteFailures();

// A folder whose saves fail on request: on the full disk, or (for an injected failure) in a
// temporary folder. Files put there while writes work stay; Start() makes every following save fail,
// Stop() lets saves work again. An injected failure ends with the object, whatever the test did.
class FailingWrites
{
public:
    explicit FailingWrites(WriteFailure failure);
    ~FailingWrites();
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    // False when the failure needs the full disk and it could not be mounted.
    bool IsAvailable() const;
    QString Path() const;

    void Start();
    void Stop();

private:
    WriteFailure m_failure;
    std::unique_ptr<FullDisk> m_disk; // for WriteFailure::FullDisk only
    QTemporaryDir m_dir;
};

// Ends the test with a skip when the failure cannot be brought about here.
#define KESTRO_REQUIRE_FAILING_WRITES(writes)                                                                          \
    do {                                                                                                               \
        if (!(writes).IsAvailable())                                                                                   \
            QSKIP("a file system of the test's own can only be mounted as root");                                      \
    } while (false)

} // namespace TestSupport

Q_DECLARE_METATYPE(TestSupport::WriteFailure)
