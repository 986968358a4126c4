#include "TestSupport.h"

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
    return QStringLiteral(KESTRO_FIXTURES_DIR "/") + sName;
}

QByteArray ReadFixture(const QString& sName)
{
    return ReadBytes(FixturePath(sName));
}

QByteArray ReadBytes(const QString& sPath)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(sPath));
    return file.readAll();
}

void WriteBytes(const QString& sPath, const QByteArray& bytes)
{
    QFile file(sPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(sPath));
}

ProcessResult RunWhileServing(const QString& sProgram, const QStringList& arguments)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(sProgram, arguments);
    loop.exec();
    if (process.state() != QProcess::NotRunning)
        qFatal("%s did not finish", qPrintable(sProgram));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

quint16 ClosedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot bind a port on 127.0.0.1");
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

ScopedTimeZone::ScopedTimeZone(const QByteArray& zone) : m_old(qgetenv("TZ")), m_hadOld(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_hadOld)
        qputenv("TZ", m_old);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace TestSupport
