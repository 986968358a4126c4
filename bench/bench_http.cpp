// Speed of the HTTP client: DownloadPage of a 1 MiB page from a server on 127.0.0.1, next to the
// curl program fetching the same page, and the longest time the event loop did not run during a
// fetch (the user interface waits that long at most).
//
// The server runs in a thread of its own, so that curl reaches it while this thread waits for the
// curl process. Times are wall-clock times (a fetch mostly waits), the median of five runs unless
// told otherwise with Google Benchmark's flags. Without curl on the machine its row is skipped.

#include "BenchSupport.h"
#include "LocalHttpServer.h"
#include "modHttp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

using BenchSupport::Format;
using BenchSupport::MedianReporter;
using TestSupport::LocalHttpServer;

namespace {

constexpr qsizetype kPageBytes = 1024 * 1024;
const std::string sDownloadPage = "DownloadPage/1MiB";
const std::string sCurl = "curl/1MiB";

// Goals: a fetch of 1 MiB from the same machine, and the longest pause of the event loop.
constexpr double kMaxDownloadMilliseconds = 50;
constexpr double kMaxStallMilliseconds = 50;

// A page of HTML lines, each ended by a lone LF, as many a server sends.
QByteArray SamplePage()
{
    QByteArray page = "<html><head><meta charset=\"utf-8\"><title>Prices</title></head><body>\n";
    for (int i = 0; page.size() < kPageBytes; ++i)
        page += "<tr><td class=\"name\">Item " + QByteArray::number(i) +
                "</td><td class=\"price\">12,50 \xE2\x82\xAC</td><td>in stock</td></tr>\n";
    page.truncate(kPageBytes);
    return page;
}

// The longest gap between the ticks of a 1 ms timer, from Start to Stop.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        m_clock.start();
        m_iLast = 0;
        m_timer.start();
    }
    void Stop()
    {
        Tick();
        m_timer.stop();
    }
    double LongestMilliseconds() const { return m_iLongest / 1e6; }

private:
    void Tick()
    {
        const qint64 iNow = m_clock.nsecsElapsed();
        m_iLongest = std::max(m_iLongest, iNow - m_iLast);
        m_iLast = iNow;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_iLast = 0;
    qint64 m_iLongest = 0;
};

// Prints the summary: the median wall times, with the longest stall seen in all runs; returns false
// when DownloadPage failed.
bool PrintSummary(const MedianReporter& reporter, double dStall)
{
    std::printf("\nSummary: median wall time per fetch of a %lld-byte page from 127.0.0.1\n",
                static_cast<long long>(kPageBytes));
    const MedianReporter::Figure* pDownload = reporter.Find(sDownloadPage);
    if (!pDownload) {
        std::printf("DownloadPage not run (filtered out)\n");
        return true;
    }
    if (!pDownload->sError.empty()) {
        std::printf("%s FAILED: %s\n", sDownloadPage.c_str(), pDownload->sError.c_str());
        return false;
    }
    const char* sRow = "%-26s %10s %8s %10s  %-10s %s\n";
    std::printf(sRow, "operation", "time", "MB/s", "x curl", "goal", "result");
    const MedianReporter::Figure* pCurl = reporter.Find(sCurl);
    const bool bCurl = pCurl && pCurl->sError.empty() && pCurl->dRealSeconds > 0;
    int iMissed = 0;

    const double dMilliseconds = pDownload->dRealSeconds * 1e3;
    const bool bFast = dMilliseconds < kMaxDownloadMilliseconds;
    iMissed += bFast ? 0 : 1;
    std::printf(sRow, sDownloadPage.c_str(), Format("%.2f ms", dMilliseconds).c_str(),
                Format("%.1f", kPageBytes / pDownload->dRealSeconds / 1e6).c_str(),
                bCurl ? Format("%.2f", pDownload->dRealSeconds / pCurl->dRealSeconds).c_str() : "-",
                Format("< %g ms", kMaxDownloadMilliseconds).c_str(), bFast ? "ok" : "MISSED");
    if (bCurl)
        std::printf(sRow, sCurl.c_str(), Format("%.2f ms", pCurl->dRealSeconds * 1e3).c_str(),
                    Format("%.1f", kPageBytes / pCurl->dRealSeconds / 1e6).c_str(), "1.00", "(peer)", "-");
    else
        std::printf("%-26s skipped: %s\n", sCurl.c_str(), pCurl ? pCurl->sError.c_str() : "filtered out");

    const bool bSmooth = dStall < kMaxStallMilliseconds;
    iMissed += bSmooth ? 0 : 1;
    std::printf(sRow, "event loop, longest stall", Format("%.2f ms", dStall).c_str(), "-", "-",
                Format("< %g ms", kMaxStallMilliseconds).c_str(), bSmooth ? "ok" : "MISSED");
    std::printf("x curl = time / time of the curl program (a new process each fetch)\n");
    BenchSupport::PrintMissedGoals(iMissed);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!BenchSupport::Initialize(argc, argv))
        return 1;

    BenchSupport::ServerThread<LocalHttpServer> serverThread;
    LocalHttpServer& server = serverThread.server();
    if (!BenchSupport::Check(server.isListening(), "the local server does not listen"))
        return 1;
    server.setPage("/page", SamplePage(), "text/html; charset=utf-8");
    const QString sURL = server.url(QStringLiteral("/page"));

    // The page as DownloadPage gives it: every LF gains a CR.
    const modHttp::DownloadResult first = modHttp::DownloadPage(sURL);
    if (!BenchSupport::Check(!first.bFailed && !first.bTimedOut && first.sPage.size() >= kPageBytes / 2,
                             "DownloadPage does not fetch the page"))
        return 1;
    const qsizetype iPageChars = first.sPage.size();

    double dLongestStall = 0; // milliseconds, over every fetch measured
    benchmark::RegisterBenchmark(sDownloadPage.c_str(),
                                 [&](benchmark::State& state) {
                                     StallMeter stall;
                                     for (auto _ : state) {
                                         stall.Start();
                                         const modHttp::DownloadResult result = modHttp::DownloadPage(sURL);
                                         stall.Stop();
                                         if (result.sPage.size() != iPageChars) {
                                             state.SkipWithError("DownloadPage gave another page");
                                             break;
                                         }
                                     }
                                     state.SetBytesProcessed(state.iterations() * kPageBytes);
                                     state.counters["stall_ms"] = stall.LongestMilliseconds();
                                     dLongestStall = std::max(dLongestStall, stall.LongestMilliseconds());
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

    const QString sCurlProgram = QStandardPaths::findExecutable(QStringLiteral("curl"));
    benchmark::RegisterBenchmark(
        sCurl.c_str(),
        [&](benchmark::State& state) {
            if (sCurlProgram.isEmpty()) {
                state.SkipWithError("curl is not installed");
                return;
            }
            for (auto _ : state) {
                QProcess curl;
                curl.start(sCurlProgram,
                           {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), sURL});
                if (!curl.waitForFinished(30000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
                    state.SkipWithError("curl did not fetch the page");
                    break;
                }
            }
            state.SetBytesProcessed(state.iterations() * kPageBytes);
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

    MedianReporter reporter;
    return BenchSupport::RunWithSummary(reporter, [&] { return PrintSummary(reporter, dLongestStall); });
}
