// The main window at start and while it is resized.
//
// mainwindow/cold_start: the update cycle, the plugin library and the main window made and joined as
// the program does, the window's start-up run over a data folder of 200 active and 1,000 not-active
// plugin files (armoured, as the library keeps them) and the window shown, its first events handled.
// Goal: under 400 ms of wall time.
//
// mainwindow/Resize: the window's layout (the tree and the shortcut panel placed for its size), with
// the window's size changing between two sizes before each run. Goal: under 5 ms of wall time.
//
// mainwindow/resize_and_paint: the window resized between the same two sizes with its events handled,
// as while the user drags its edge; shown for comparison, without a goal.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"
#include "DataFolder.h"
#include "LibraryController.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "Settings.h"
#include "UpdateCycle.h"
#include "frmMain.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using BenchSupport::Format;
using BenchSupport::MedianReporter;

namespace {

constexpr int kNotActive = 1000;
constexpr int kActive = 200;
constexpr double kMaxColdStartSeconds = 0.400;
constexpr double kMaxResizeSeconds = 0.005;

const std::string sColdStart = "mainwindow/cold_start";
const std::string sResize = "mainwindow/Resize";
const std::string sResizeAndPaint = "mainwindow/resize_and_paint";

const QSize kSizes[] = {QSize(320, 420), QSize(520, 560)};

// The program's parts around the main window, joined as the tray form joins them.
// The settings file of the shared home below.
QString g_sSettingsFile;

struct Program
{
    Program() : settings(Platform::SettingsLocation{g_sSettingsFile, QSettings::IniFormat})
    {
        CycleParts parts;
        parts.pTree = &main.tvwPlugins();
        parts.pView = &main;
        parts.pLibrary = &library;
        cycle.SetParts(parts);
        library.SetParts({&main.tvwPlugins()});
    }

    ~Program()
    {
        cycle.SetParts({});
        library.SetParts({});
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Settings settings;
    UpdateCycle cycle;
    PluginLibrary library{cycle};
    LibraryController controller{cycle, library};
    frmMain main{cycle, library, controller, settings, MainWindowCommands{}};

    // The start-up and the window shown.
    bool Start()
    {
        main.Load(nullptr);
        main.ShowForm();
        QCoreApplication::processEvents();
        return main.isVisible() && cycle.ActivePlugins().Count() == kActive &&
               main.tvwPlugins().topLevelItem(1)->childCount() == kNotActive;
    }
};

// The data folder with its two plugin folders filled and a settings file; a first start armours the
// files and writes the settings.
struct Home
{
    QTemporaryDir folder;
    bool bReady = false;

    Home()
    {
        if (!folder.isValid())
            return;
        g_sSettingsFile = folder.filePath(QStringLiteral("Kestro.conf"));
        DataFolder::SetDataFolder(folder.filePath(QStringLiteral("data")));
        {
            UpdateCycle cycle;
            PluginLibrary library(cycle);
            if (!library.CreateDirectoryStructure())
                return;
        }
        if (!BenchSupport::WriteLibraryPlugins(PluginLibrary::ActiveFolder(), PluginLibrary::NotActiveFolder(), kActive,
                                               kNotActive))
            return;
        Program program;
        bReady = program.Start();
        program.settings.Save();
    }
};

void ColdStart(benchmark::State& state)
{
    for (auto _ : state) {
        auto program = std::make_unique<Program>();
        if (!program->Start())
            state.SkipWithError("the window did not start whole");
        state.PauseTiming();
        program.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void Resize(benchmark::State& state)
{
    Program program;
    if (!program.Start()) {
        state.SkipWithError("the window did not start whole");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        program.main.resize(kSizes[++i % 2]);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        program.main.Resize();
    }
    if (!program.main.tvwPlugins().isVisible())
        state.SkipWithError("the tree was not laid out");
}

void ResizeAndPaint(benchmark::State& state)
{
    Program program;
    if (!program.Start()) {
        state.SkipWithError("the window did not start whole");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        program.main.resize(kSizes[++i % 2]);
        QCoreApplication::processEvents();
    }
    if (program.main.size() != kSizes[i % 2])
        state.SkipWithError("the window did not take its size");
}

const char* const sRow = "%-28s %12s %12s  %-14s %s\n";

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchSupport::Initialize(argc, argv))
        return 1;
    Home shared;
    if (!BenchSupport::Check(shared.bReady, "the data folder could not be set up"))
        return 1;

    benchmark::RegisterBenchmark(sColdStart.c_str(), ColdStart)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark(sResize.c_str(), Resize)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(200)
        ->UseRealTime();
    benchmark::RegisterBenchmark(sResizeAndPaint.c_str(), ResizeAndPaint)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(50)
        ->UseRealTime();
    MedianReporter reporter;
    BenchSupport::RunBenchmarks(reporter);

    std::printf("\nSummary: %s (wall time; CPU time of this thread)\n", reporter.RunsText().c_str());
    std::printf(sRow, "operation", "time", "CPU", "goal", "result");
    int iMissed = 0;
    bool bAllRan = true;
    const struct
    {
        const std::string& sName;
        double dGoalSeconds; // 0: no goal
    } rows[] = {{sColdStart, kMaxColdStartSeconds}, {sResize, kMaxResizeSeconds}, {sResizeAndPaint, 0}};
    for (const auto& row : rows) {
        const MedianReporter::Figure* pFigure = reporter.Find(row.sName);
        if (!pFigure)
            continue;
        if (!pFigure->sError.empty()) {
            std::printf("%s FAILED: %s\n", row.sName.c_str(), pFigure->sError.c_str());
            bAllRan = false;
            continue;
        }
        const bool bMet = row.dGoalSeconds <= 0 || pFigure->dRealSeconds < row.dGoalSeconds;
        iMissed += bMet ? 0 : 1;
        std::printf(sRow, row.sName.c_str(), BenchSupport::TimeText(pFigure->dRealSeconds).c_str(),
                    BenchSupport::TimeText(pFigure->dCpuSeconds).c_str(),
                    row.dGoalSeconds > 0 ? Format("< %g ms wall", row.dGoalSeconds * 1000).c_str() : "",
                    row.dGoalSeconds > 0 ? (bMet ? "ok" : "MISSED") : "");
    }
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan ? 0 : 1;
}
