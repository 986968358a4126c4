// The program ends while fetches are open. The application object goes first, and with it the
// event dispatcher, then the client's objects: stopping the fetches then may start no timer and
// touch no socket notifier, which Qt would report as warnings, and calls nobody back.
//
// A program of its own, not a QTest object: it needs to see its application object end.

#include "LocalHttpServer.h"
#include "modHttp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

int g_iProblems = 0;

void onMessage(QtMsgType type, const QMessageLogContext&, const QString& sText)
{
    std::fprintf(stderr, "%s\n", qPrintable(sText));
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++g_iProblems;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(onMessage);
    {
        QCoreApplication app(argc, argv);
        TestSupport::LocalHttpServer server;
        if (!server.isListening())
            return 2;
        TestSupport::LocalHttpServer::Response stall;
        stall.bStall = true;
        server.setResponse("/stall", stall);
        // Two open fetches: stopping the first would set libcurl's timer for the second.
        for (int i = 0; i < 2; ++i)
            modHttp::StartDownloadPage(server.url(QStringLiteral("/stall")), {}, {}, {}, nullptr,
                                       [](const modHttp::DownloadResult&) {
                                           std::fprintf(stderr, "a fetch called back\n");
                                           ++g_iProblems;
                                       });
        QTimer wake; // looks at the requests now and then, whatever else happens
        wake.start(50);
        const QDeadlineTimer deadline(std::chrono::minutes(1));
        while (server.requests().size() < 2 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (server.requests().size() < 2) {
            std::fprintf(stderr, "the requests never came\n");
            return 2;
        }
    }
    std::fprintf(stderr, g_iProblems == 0 ? "PASS\n" : "FAIL\n");
    return g_iProblems == 0 ? 0 : 1;
}
