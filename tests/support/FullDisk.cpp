#include "FullDisk.h"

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
        while (::write(fd, chunk.constData(), size_t(iSize)) == iSize) {
        }
    }
    ::close(fd);
}

void FullDisk::Free()
{
    QFile::remove(m_dir.filePath(kFiller));
}

} // namespace TestSupport
