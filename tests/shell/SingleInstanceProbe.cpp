// Runs the single instance as the program does. The first instance prints "first" once it listens and
// then "message: " and each list it receives as a JSON array, one a line, and runs until it is killed.
// A later start hands over its arguments and ends with 0 when they were delivered, 1 when nobody
// answered, 3 when the listener is another user's, 4 when a name is too long; it runs as the first
// instance instead when the first one has gone meanwhile.
//
// KESTRO_PROBE_TIMEOUT_MS: how long a later start tries (5000 by default).
// KESTRO_PROBE_HOLD=1: the receiver of the first message runs a nested event loop until the next
// message has been read and waits its turn, as a modal dialog would.
// KESTRO_PROBE_MAX_FILES: the most file descriptors the process may have open (its soft limit).

#include "CommandLine.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

void printLine(const QString& sLine)
{
    const QByteArray line = sLine.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
#ifdef Q_OS_UNIX
    bool bLimit = false;
    const int iMaxFiles = qEnvironmentVariableIntValue("KESTRO_PROBE_MAX_FILES", &bLimit);
    rlimit limit = {};
    if (bLimit && ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(iMaxFiles);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 2;
    }
#endif
    QCoreApplication app(argc, argv);
    // The folders the test's own process uses (its cache folder among them).
    QStandardPaths::setTestModeEnabled(true);
    SingleInstance instance;
    if (!instance.Start()) {
        bool bOk = false;
        int iTimeoutMs = qEnvironmentVariableIntValue("KESTRO_PROBE_TIMEOUT_MS", &bOk);
        if (!bOk)
            iTimeoutMs = 5000;
        switch (instance.SendToRunning(CommandLine::HandOverList(app.arguments().mid(1)), iTimeoutMs)) {
        case SingleInstance::HandOver::Delivered:
            return 0;
        case SingleInstance::HandOver::NoAnswer:
            return 1;
        case SingleInstance::HandOver::NotThisUser:
            return 3;
        case SingleInstance::HandOver::TooLong:
            return 4;
        case SingleInstance::HandOver::BecameFirst:
            break;
        }
    }
    bool bHold = qEnvironmentVariableIntValue("KESTRO_PROBE_HOLD") == 1;
    QObject::connect(&instance, &SingleInstance::messageReceived, &instance, [&](const QStringList& texts) {
        printLine(QStringLiteral("message: ") +
                  QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact)));
        if (!bHold)
            return;
        bHold = false;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (instance.PendingCount() > 0)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        printLine(QStringLiteral("held"));
    });
    printLine(QStringLiteral("first"));
    return app.exec();
}
