#include "SafeFile.h"

#include "Platform.h"

#include <QSaveFile>

#include <atomic>

namespace SafeFile {

namespace {

std::atomic<Fault> g_fault{Fault::None};

bool fail(QString* psError, const QString& sReason)
{
    if (psError)
        *psError = sReason;
    return false;
}

// Writes bytes to the open file and makes sure they reached the disk: every byte written, the
// buffers flushed, the file synced. False, with the reason, at the first step that fails.
bool writeAndSync(QFileDevice& file, QByteArrayView bytes, QString* psError)
{
    const Fault fault = g_fault.load();
    if (fault == Fault::Write)
        return fail(psError, QStringLiteral("No space left on device (injected)"));
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
        return fail(psError, file.errorString());
    if (fault == Fault::Sync)
        return fail(psError, QStringLiteral("Input/output error (injected)"));
    QString sSyncError;
    if (!Platform::SyncToDisk(file.handle(), &sSyncError))
        return fail(psError, sSyncError);
    return true;
}

} // namespace

bool Write(const QString& sPath, QByteArrayView bytes, QString* psError)
{
    // Unbuffered, so that a write the disk refuses fails at once rather than in a flush whose failure
    // QSaveFile::commit does not always report.
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(psError, file.errorString());
    if (!writeAndSync(file, bytes, psError)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail(psError, file.errorString());
    return true;
}

void InjectFault(Fault fault)
{
    g_fault.store(fault);
}

} // namespace SafeFile
