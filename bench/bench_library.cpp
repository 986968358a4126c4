// The plugin library at start: its files loaded and the plugin tree filled.
//
// library/1000+200_plugins: 1,000 plugin files in the not-active folder and 200 in the active folder
// (armoured, as the library keeps them), loaded into a new tree and a new list of active plugins, as
// the program does at every start. Goal: under one second of CPU.
//
// tree/fill/1000 and tree/fill/4000: the tree alone, filled with as many not-active nodes of
// different titles in an order that is not sorted. The time per node must not grow with the number
// of nodes: the 4,000 take less than 6 times as long as the 1,000 (4 is linear, 16 quadratic).
//
// CPU time is that of this thread. Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.

#include "BenchSupport.h"
#include "DataFolder.h"
#include "LibraryController.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "UpdateCycle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using BenchSupport::Format;
using BenchSupport::MedianReporter;

namespace {

constexpr int kNotActive = 1000;
constexpr int kActive = 200;
constexpr double kMaxLoadSeconds = 1.0;
constexpr double kMaxFillRatio = 6.0;

const std::string sLoad = "library/1000+200_plugins";
const std::string sFill1000 = "tree/fill/1000";
const std::string sFill4000 = "tree/fill/4000";

// The data folder with its two plugin folders filled; a first load armours the files.
struct Library
{
    QTemporaryDir folder;
    bool bReady = false;

    Library()
    {
        if (!folder.isValid())
            return;
        DataFolder::SetDataFolder(folder.filePath(QStringLiteral("data")));
        UpdateCycle cycle;
        PluginLibrary library(cycle);
        if (!library.CreateDirectoryStructure())
            return;
        if (!BenchSupport::WriteLibraryPlugins(PluginLibrary::ActiveFolder(), PluginLibrary::NotActiveFolder(), kActive,
                                               kNotActive))
            return;
        library.LoadAllPlugins();
        bReady = cycle.ActivePlugins().Count() == kActive;
    }
};

void LoadLibrary(benchmark::State& state)
{
    for (auto _ : state) {
        UpdateCycle cycle;
        PluginLibrary library(cycle);
        LibraryController controller(cycle, library);
        PluginTree tree(controller);
        library.SetParts({&tree});
        tree.InitialiseTree();
        library.LoadAllPlugins();
        if (cycle.ActivePlugins().Count() != kActive || tree.topLevelItem(1)->childCount() != kNotActive)
            state.SkipWithError("the library did not load whole");
    }
}

void FillTree(benchmark::State& state, int iNodes)
{
    QStringList keys;
    QStringList titles;
    for (int i = 0; i < iNodes; ++i) {
        // Titles in an order that is not sorted, as file names and titles seldom agree.
        const int iTitle = (i * 7919) % iNodes;
        keys.append(QStringLiteral("/data/plugins/notactive/plugin%1.kst").arg(i));
        titles.append(QStringLiteral("Shop %1 - Price of item %2").arg(iTitle % 37).arg(iTitle));
    }
    for (auto _ : state) {
        UpdateCycle cycle;
        PluginLibrary library(cycle);
        LibraryController controller(cycle, library);
        PluginTree tree(controller);
        tree.InitialiseTree();
        for (int i = 0; i < iNodes; ++i)
            tree.AddToTree(keys[i], titles[i], false, false, false);
        if (tree.topLevelItem(1)->childCount() != iNodes)
            state.SkipWithError("the tree did not take every node");
    }
}

const char* const sRow = "%-26s %12s %12s  %-12s %s\n";

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchSupport::Initialize(argc, argv))
        return 1;
    Library shared;
    if (!BenchSupport::Check(shared.bReady, "the library could not be set up"))
        return 1;

    benchmark::RegisterBenchmark(sLoad.c_str(), LoadLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);
    for (const auto& [sName, iNodes] : {std::pair{sFill1000, 1000}, std::pair{sFill4000, 4000}})
        benchmark::RegisterBenchmark(sName.c_str(), FillTree, iNodes)->Unit(benchmark::kMillisecond)->Iterations(1);
    MedianReporter reporter;
    BenchSupport::RunBenchmarks(reporter);

    std::printf("\nSummary: %s (CPU time of this thread)\n", reporter.RunsText().c_str());
    std::printf(sRow, "operation", "time", "CPU", "goal", "result");
    int iMissed = 0;
    bool bAllRan = true;
    const MedianReporter::Figure* pLoad = reporter.Find(sLoad);
    const MedianReporter::Figure* pFill1000 = reporter.Find(sFill1000);
    const MedianReporter::Figure* pFill4000 = reporter.Find(sFill4000);
    for (const auto& [pFigure, sName] :
         {std::pair{pLoad, sLoad}, std::pair{pFill1000, sFill1000}, std::pair{pFill4000, sFill4000}}) {
        if (pFigure && !pFigure->sError.empty()) {
            std::printf("%s FAILED: %s\n", sName.c_str(), pFigure->sError.c_str());
            bAllRan = false;
        }
    }
    if (bAllRan && pLoad) {
        const bool bMet = pLoad->dCpuSeconds < kMaxLoadSeconds;
        iMissed += bMet ? 0 : 1;
        std::printf(sRow, sLoad.c_str(), BenchSupport::TimeText(pLoad->dRealSeconds).c_str(),
                    BenchSupport::TimeText(pLoad->dCpuSeconds).c_str(), Format("< %g s CPU", kMaxLoadSeconds).c_str(),
                    bMet ? "ok" : "MISSED");
    }
    if (bAllRan && pFill1000 && pFill4000) {
        for (const auto* pFigure : {pFill1000, pFill4000})
            std::printf(sRow, pFigure == pFill1000 ? sFill1000.c_str() : sFill4000.c_str(),
                        BenchSupport::TimeText(pFigure->dRealSeconds).c_str(),
                        BenchSupport::TimeText(pFigure->dCpuSeconds).c_str(), "", "");
        const double dRatio = pFill1000->dCpuSeconds > 0 ? pFill4000->dCpuSeconds / pFill1000->dCpuSeconds : 0;
        const bool bMet = dRatio > 0 && dRatio < kMaxFillRatio;
        iMissed += bMet ? 0 : 1;
        std::printf(sRow, "fill 4000 / fill 1000", Format("%.2f", dRatio).c_str(), "",
                    Format("< %g", kMaxFillRatio).c_str(), bMet ? "ok" : "MISSED");
    }
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan ? 0 : 1;
}
