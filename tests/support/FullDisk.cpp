/*
 * Provides folders where saves fail on demand. FullDisk mounts a tmpfs of iBytes on a temporary
 * folder when running as root on Linux, and Fill() takes all its remaining room with a filler
 * file. FailingWrites chooses between that disk and a fault injected into SafeFile. Start() brings
 * the failure on, Stop() takes it away, and the destructor clears any injected fault whatever the
 * test did.
 */
#include "FullDisk.h"

#include "SafeFile.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif

namespace TestSupport {

namespace {

const QString kFiller = QStringLiteral(".filler");

} // namespace

FullDisk::FullDisk(qint64 iBytes)
{
#if defined(__linux__)
    // Without root the mount is never tried, so m_bMounted stays false and the test skips.
    if (!m_dir.isValid() || ::geteuid() != 0)
        return;
    const QByteArray options = "size=" + QByteArray::number(iBytes) + ",mode=0700";
    m_bMounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                         options.constData()) == 0;
#else
    Q_UNUSED(iBytes);
#endif
}

FullDisk::~FullDisk()
{
#if defined(__linux__)
    // A lazy detach unmounts even while a file there is still open. The folder itself goes
    // afterwards, when m_dir is destroyed.
    if (m_bMounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
}

void FullDisk::Fill()
{
    const QByteArray path = QFile::encodeName(m_dir.filePath(kFiller));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        qFatal("cannot make the filler file: %s", std::strerror(errno));
    const QByteArray chunk(4096, 'f');
    // Page by page, then byte by byte, until the file system has no room left at all.
    for (qsizetype iSize : {chunk.size(), qsizetype(1)}) {
        // Each loop stops at the first write that does not take its whole size. Pages fill most of
        // the room quickly, and single bytes then take the remainder smaller than a page.
        while (::write(fd, chunk.constData(), size_t(iSize)) == iSize) {
        }
    }
    ::close(fd);
}

void FullDisk::Free()
{
    QFile::remove(m_dir.filePath(kFiller));
}

QList<std::pair<const char*, WriteFailure>> WriteFailures()
{
    return {{"full disk", WriteFailure::FullDisk},
            {"write fails", WriteFailure::Write},
            {"sync fails", WriteFailure::Sync}};
}

FailingWrites::FailingWrites(WriteFailure failure) : m_failure(failure)
{
    // Only the full-disk case needs the tmpfs; the injected faults use the plain temporary folder
    // in m_dir.
    if (failure == WriteFailure::FullDisk)
        m_disk = std::make_unique<FullDisk>();
}

FailingWrites::~FailingWrites()
{
    SafeFile::InjectFault(SafeFile::Fault::None);
}

bool FailingWrites::IsAvailable() const
{
    // IsAvailable, Path and Start all follow the same choice: the mounted disk when one was made,
    // else m_dir.
    return m_disk ? m_disk->IsMounted() : m_dir.isValid();
}

QString FailingWrites::Path() const
{
    return m_disk ? m_disk->Path() : m_dir.path();
}

void FailingWrites::Start()
{
    switch (m_failure) {
    case WriteFailure::FullDisk:
        m_disk->Fill();
        break;
    case WriteFailure::Write:
        SafeFile::InjectFault(SafeFile::Fault::Write);
        break;
    case WriteFailure::Sync:
        SafeFile::InjectFault(SafeFile::Fault::Sync);
        break;
    }
}

void FailingWrites::Stop()
{
    if (m_disk)
        m_disk->Free();
    SafeFile::InjectFault(SafeFile::Fault::None);
}

} // namespace TestSupport
