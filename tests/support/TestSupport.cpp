/*
 * Implements the shared test helpers: whole-file reads and writes that stop the test program with
 * qFatal on any failure, and a sorted listing of a folder's files with their sizes and SHA-1
 * digests. It also runs a child program under a local event loop with a one-minute limit, and
 * finds a local port that nothing listens on. ScopedTimeZone holds a ScopedEnvironmentVariable for
 * TZ, and both put the old state back only in their destructors, so they must outlive the code
 * that depends on them.
 */
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <ctime>

namespace TestSupport {

QString FixturePath(const QString& sName)
{
    // KESTRO_FIXTURES_DIR must expand to a string literal, since it is joined with the slash at
    // compile time; sName may hold sub-folders.
    return QStringLiteral(KESTRO_FIXTURES_DIR "/") + sName;
}

QByteArray ReadFixture(const QString& sName)
{
    return ReadBytes(FixturePath(sName));
}

QByteArray ReadBytes(const QString& sPath)
{
    QFile file(sPath);
    // A missing or unreadable file ends the whole test program instead of returning empty bytes,
    // so an empty result always means an empty file.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(sPath));
    return file.readAll();
}

void WriteBytes(const QString& sPath, const QByteArray& bytes)
{
    QFile file(sPath);
    // A short write counts as a failure too; Truncate makes a shorter new content replace an older
    // file instead of overlaying it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(sPath));
}

QStringList FilesBelow(const QString& sFolder)
{
    QStringList files;
    const QDir folder(sFolder);
    // Without Hidden and System, dot-files and such entries would be missed; directories give no
    // line of their own, so an empty sub-folder does not show.
    QDirIterator it(sFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString sPath = it.next();
        const QByteArray bytes = ReadBytes(sPath);
        // A 3-byte file a/b.txt gives the line "a/b.txt (3 bytes, sha1 " followed by 40 hex digits
        // and ")".
        files.append(folder.relativeFilePath(sPath) + QStringLiteral(" (") + QString::number(bytes.size()) +
                     QStringLiteral(" bytes, sha1 ") +
                     QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) +
                     QLatin1Char(')'));
    }
    // Sorting makes the list independent of the order the iterator walks the disk, so two listings
    // can be compared as a whole.
    files.sort();
    return files;
}

ProcessResult RunWhileServing(const QString& sProgram, const QStringList& arguments,
                              const std::function<void()>& childSetup)
{
    QProcess process;
#if defined(Q_OS_UNIX)
    // setChildProcessModifier exists only on Unix; elsewhere childSetup is dropped without notice.
    if (childSetup)
        process.setChildProcessModifier(childSetup);
#else
    Q_UNUSED(childSetup);
#endif
    QEventLoop loop;
    // The loop quits on finish, on an error such as a failed start, or after 60 s; while it waits,
    // this process's sockets and timers keep being served.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(sProgram, arguments);
    loop.exec();
    // After the time-out the child is still running, and the test program stops here.
    if (process.state() != QProcess::NotRunning)
        qFatal("%s did not finish", qPrintable(sProgram));
    // A crash maps to -1, the convention the header gives for iExitCode.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

bool ProcessResult::IsSanitizerDeath() const
{
    // Both the reserved exit code and a sanitizer's text on the error output are needed, so a
    // program that merely exits with 86 is not taken for a finding.
    return iExitCode == iSanitizerExitCode && (err.contains("Sanitizer") || err.contains("runtime error:"));
}

QByteArray ProcessResult::Describe() const
{
    QByteArray text;
    // Checked first, since a crashed program has no exit code of its own.
    if (iExitCode < 0)
        text = "the program crashed";
    else if (IsSanitizerDeath())
        text = "a sanitizer ended the program (exit code " + QByteArray::number(iExitCode) + ")";
    else
        text = "the program ended with exit code " + QByteArray::number(iExitCode);
    return text + "; it printed:\n" + out + "\nand on its error output:\n" + err;
}

quint16 ClosedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port; once the server closes, nothing listens on it.
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot bind a port on 127.0.0.1");
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Whether the variable existed and its old value are read before qputenv, so the destructor can
// tell an empty variable from an unset one. m_pName is kept as a bare pointer, so the name must
// outlive the object, as a string literal does.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* pName, const QByteArray& value)
    : m_pName(pName), m_bHad(qEnvironmentVariableIsSet(pName)), m_old(qgetenv(pName))
{
    qputenv(pName, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (m_bHad)
        qputenv(m_pName, m_old);
    else
        qunsetenv(m_pName);
}

ScopedTimeZone::ScopedTimeZone(const QByteArray& zone)
{
    // emplace builds the guard in place, since ScopedEnvironmentVariable can be neither copied nor
    // moved; tzset makes the C library reread TZ, without which local time would keep the old
    // zone.
    m_zone.emplace("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    // The variable is restored before tzset, so the C library rereads the old zone; in the other
    // order the test's zone would stay in effect.
    m_zone.reset();
    tzset();
}

} // namespace TestSupport
