// The update cycle over 200 active plugins whose pages come from a local server after 20 ms each.
//
// cycle/200_plugins: one forced cycle over the 200 plugins, none of which has anything to show (the
// pages have not changed since a first cycle). Beside its time, the longest gap between two ticks of
// a 1 ms timer while it ran: the event loop must never stall for 50 ms or more, so that clicks,
// timers and popups go on while the plugins fetch.
//
// runs/200_plugins: the same 200 runs called one after the other without the cycle (what
// kestro-check run does for each plugin), with the same timer ticking, the reference for the
// cycle's own CPU time: the cycle may add little to it.
//
// CPU time is that of this thread; the server answers from a thread of its own. The forms are the
// engine's headless ones, so no window is drawn. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"
#include "DataFolder.h"
#include "EngineSettings.h"
#include "HeadlessForms.h"
#include "LocalHttpServer.h"
#include "PluginHost.h"
#include "UpdateCycle.h"
#include "clsPlugin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

using BenchSupport::Format;
using BenchSupport::MedianReporter;

namespace {

constexpr int kPlugins = 200;
constexpr int kPageDelayMs = 20;
constexpr double kMaxGapMilliseconds = 50;
constexpr double kMaxCpuRatio = 1.1; // the cycle's CPU time over that of the runs alone

const std::string sCycle = "cycle/200_plugins";
const std::string sRuns = "runs/200_plugins";

QString PluginText(const QString& sURL, int i)
{
    return QStringLiteral("<kestro><plugin><vendor>Shop %1</vendor><description>Price</description>"
                          "<url address=\"%2\"/><interval>300</interval>"
                          "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                          "<description>Price</description>"
                          "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                          "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd>"
                          "<alertChange/></data></plugin></kestro>")
        .arg(i)
        .arg(sURL);
}

// The longest time between two ticks of a 1 ms timer while it runs.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_dMaxGap = std::max(m_dMaxGap, double(m_clock.nsecsElapsed()) / 1e6);
            m_clock.restart();
        });
    }
    void Start()
    {
        m_dMaxGap = 0;
        m_clock.start();
        m_timer.start();
    }
    // Counts the time since the last tick too.
    double Stop()
    {
        m_timer.stop();
        return std::max(m_dMaxGap, double(m_clock.nsecsElapsed()) / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_dMaxGap = 0;
};

struct Setup
{
    BenchSupport::ServerThread<TestSupport::LocalHttpServer> server;
    QTemporaryDir folder;
    UpdateCycle cycle;
    bool bReady = false;

    Setup()
    {
        if (!folder.isValid() || !server.server().isListening())
            return;
        DataFolder::SetDataFolder(folder.path());
        EngineSettings::Set({.bRememberPreviousValue = false});
        for (int i = 0; i < kPlugins; ++i) {
            const QByteArray path = "/p" + QByteArray::number(i);
            TestSupport::LocalHttpServer::Response response;
            response.body = "<html><b>" + QByteArray::number(10 + i) + ".90 EUR</b></html>";
            response.iDelayMs = kPageDelayMs;
            server.server().setResponse(path, response);
            const QString sFile = folder.filePath(QStringLiteral("p%1.kst").arg(i));
            QFile file(sFile);
            if (!file.open(QIODevice::WriteOnly))
                return;
            file.write(PluginText(server.server().url(QString::fromLatin1(path)), i).toUtf8());
            file.close();
            auto plugin = std::make_shared<clsPlugin>();
            if (!plugin->LoadPluginFromFile(sFile))
                return;
            cycle.ActivePlugins().Append(std::move(plugin));
        }
        cycle.SetMyStatus(true);
        cycle.SetMyUpdateStyle(0);
        // The first cycle takes in the values; from then on nothing changes.
        cycle.Update(true, 0);
        bReady = true;
    }
};

Setup* setup = nullptr;

void RunCycle(benchmark::State& state)
{
    GapMeter meter;
    double dMaxGap = 0;
    for (auto _ : state) {
        meter.Start();
        setup->cycle.Update(true, 0);
        dMaxGap = std::max(dMaxGap, meter.Stop());
    }
    state.counters["max_gap_ms"] = dMaxGap;
}

void RunPlugins(benchmark::State& state)
{
    // Without the cycle, no main window hears of the runs either.
    PluginHost::SetMainWindow(nullptr);
    // The same timer runs, so that the two CPU times compare like with like.
    GapMeter meter;
    double dMaxGap = 0;
    int iShown = 0;
    for (auto _ : state) {
        meter.Start();
        for (const std::shared_ptr<clsPlugin>& plugin : setup->cycle.ActivePlugins().Plugins())
            iShown += plugin->Update(true, false).IsEmpty() ? 0 : 1;
        dMaxGap = std::max(dMaxGap, meter.Stop());
    }
    state.counters["max_gap_ms"] = dMaxGap;
    PluginHost::SetMainWindow(&setup->cycle);
    if (iShown > 0)
        state.SkipWithError("a run had something to show");
}

const char* const sRow = "%-24s %12s %12s %14s  %-12s %s\n";

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchSupport::Initialize(argc, argv))
        return 1;

    HeadlessFormFactory forms;
    PluginHost::SetFormFactory(&forms);
    Setup shared;
    if (!BenchSupport::Check(shared.bReady, "the plugins could not be set up"))
        return 1;
    setup = &shared;

    benchmark::RegisterBenchmark(sCycle.c_str(), RunCycle)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark(sRuns.c_str(), RunPlugins)->Unit(benchmark::kMillisecond)->Iterations(1);
    MedianReporter reporter;
    BenchSupport::RunBenchmarks(reporter);
    PluginHost::SetFormFactory(nullptr);

    const MedianReporter::Figure* pCycle = reporter.Find(sCycle);
    const MedianReporter::Figure* pRuns = reporter.Find(sRuns);
    std::printf("\nSummary: %s %d plugins, each page after %d ms (CPU time of this thread)\n",
                reporter.RunsText().c_str(), kPlugins, kPageDelayMs);
    std::printf(sRow, "operation", "time", "CPU", "longest stall", "goal", "result");
    int iMissed = 0;
    bool bAllRan = true;
    for (const MedianReporter::Figure* pFigure : {pCycle, pRuns}) {
        if (pFigure && !pFigure->sError.empty()) {
            std::printf("%s FAILED: %s\n", pFigure == pCycle ? sCycle.c_str() : sRuns.c_str(), pFigure->sError.c_str());
            bAllRan = false;
        }
    }
    if (bAllRan && pCycle) {
        const double dGap = pCycle->Counter("max_gap_ms");
        const bool bMet = dGap < kMaxGapMilliseconds;
        iMissed += bMet ? 0 : 1;
        std::printf(sRow, sCycle.c_str(), BenchSupport::TimeText(pCycle->dRealSeconds).c_str(),
                    BenchSupport::TimeText(pCycle->dCpuSeconds).c_str(), Format("%.1f ms", dGap).c_str(),
                    Format("< %g ms", kMaxGapMilliseconds).c_str(), bMet ? "ok" : "MISSED");
    }
    if (bAllRan && pRuns) {
        std::printf(sRow, sRuns.c_str(), BenchSupport::TimeText(pRuns->dRealSeconds).c_str(),
                    BenchSupport::TimeText(pRuns->dCpuSeconds).c_str(),
                    Format("%.1f ms", pRuns->Counter("max_gap_ms")).c_str(), "(reference)", "-");
    }
    if (bAllRan && pCycle && pRuns && pRuns->dCpuSeconds > 0) {
        const double dRatio = pCycle->dCpuSeconds / pRuns->dCpuSeconds;
        const bool bMet = dRatio < kMaxCpuRatio;
        iMissed += bMet ? 0 : 1;
        std::printf(sRow, "cycle CPU / runs CPU", Format("%.3f", dRatio).c_str(), "", "",
                    Format("< %g", kMaxCpuRatio).c_str(), bMet ? "ok" : "MISSED");
    }
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan ? 0 : 1;
}
