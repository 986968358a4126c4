#pragma once

// A file system of the test's own that can be filled up, to see what a full disk does to a save: a
// small tmpfs mounted on a temporary folder for the life of the object. Mounting needs root (CI
// runs as root); elsewhere IsMounted() is false and the test skips. Where it cannot be mounted, a
// test can still inject the failure (SafeFile::InjectFault).

#include <QString>
#include <QTemporaryDir>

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

} // namespace TestSupport
