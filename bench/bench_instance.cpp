// The hand-over of a later start to the running instance.
//
// instance/hand_over: this program, started again as a later start with one file name, from the
// start of its process to its end: its own start-up, the connection, the text sent and the first
// instance's answer. The first instance runs in a thread of this program, as it would run in the
// program's own event loop. Goal: under 100 ms of wall-clock time.
//
// The lock and the socket live in a temporary runtime folder of their own.

#include "BenchSupport.h"
#include "CommandLine.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

using BenchSupport::Format;
using BenchSupport::MedianReporter;

namespace {

constexpr double kMaxHandOverSeconds = 0.1;
const std::string sHandOver = "instance/hand_over";
const char* const sLaterStart = "--later-start";

// The first instance; counts the texts it takes in.
struct FirstInstance
{
    SingleInstance instance;
    bool bStarted = false;
    std::atomic<int> iReceived = 0;

    FirstInstance()
    {
        bStarted = instance.Start();
        QObject::connect(&instance, &SingleInstance::messageReceived, &instance, [this] { ++iReceived; });
    }
};

// What the program does as a later start: 0 when delivered, 1 when not, 2 when it was the first.
int RunLaterStart(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SingleInstance instance;
    if (instance.Start())
        return 2;
    return instance.SendToRunning(CommandLine::HandOverList(app.arguments().mid(2))) ==
                   SingleInstance::HandOver::Delivered
               ? 0
               : 1;
}

void HandOver(benchmark::State& state, FirstInstance* pFirst)
{
    const QStringList arguments{QString::fromLatin1(sLaterStart), QStringLiteral("/plugins/price watch.kst")};
    const int iBefore = pFirst->iReceived;
    for (auto _ : state) {
        QProcess later;
        later.start(QCoreApplication::applicationFilePath(), arguments);
        if (!later.waitForFinished(30000) || later.exitStatus() != QProcess::NormalExit || later.exitCode() != 0) {
            state.SkipWithError("the later start did not hand over");
            return;
        }
    }
    // The answer comes only after the list was taken in.
    if (pFirst->iReceived - iBefore != state.iterations())
        state.SkipWithError("the first instance did not take every text in");
}

const char* const sRow = "%-26s %12s  %-12s %s\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], sLaterStart) == 0)
        return RunLaterStart(argc, argv);

    QTemporaryDir runtime;
    if (!BenchSupport::Check(runtime.isValid(), "no temporary folder"))
        return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication app(argc, argv);
    if (!BenchSupport::Initialize(argc, argv))
        return 1;
    BenchSupport::ServerThread<FirstInstance> first;
    if (!BenchSupport::Check(first.server().bStarted, "the first instance did not start"))
        return 1;

    benchmark::RegisterBenchmark(sHandOver.c_str(), HandOver, &first.server())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);
    MedianReporter reporter;
    BenchSupport::RunBenchmarks(reporter);

    std::printf("\nSummary: %s (wall-clock time from the later start's exec to its exit)\n",
                reporter.RunsText().c_str());
    std::printf(sRow, "operation", "time", "goal", "result");
    const MedianReporter::Figure* pFigure = reporter.Find(sHandOver);
    if (pFigure && !pFigure->sError.empty()) {
        std::printf("%s FAILED: %s\n", sHandOver.c_str(), pFigure->sError.c_str());
        return 1;
    }
    int iMissed = 0;
    if (pFigure) {
        const bool bMet = pFigure->dRealSeconds < kMaxHandOverSeconds;
        iMissed += bMet ? 0 : 1;
        std::printf(sRow, sHandOver.c_str(), BenchSupport::TimeText(pFigure->dRealSeconds).c_str(),
                    Format("< %g ms", kMaxHandOverSeconds * 1000).c_str(), bMet ? "ok" : "MISSED");
    }
    BenchSupport::PrintMissedGoals(iMissed);
    return 0;
}
