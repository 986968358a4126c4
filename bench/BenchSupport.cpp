/*
 * Shared machinery for the benchmark programs: it writes plugin files for the library benchmarks,
 * starts Google Benchmark with default flags placed before the user's own, runs the registered
 * benchmarks once and prints summary tables. MedianReporter sits between Google Benchmark and the
 * summary. ReportRuns keeps one Figure per benchmark function, and a median aggregate wins over
 * single iterations. PrintOperations later looks those figures up by name and pairs each operation
 * with its memcpy twin, registered through RegisterMemcpy before RunBenchmarks.
 */
#include "BenchSupport.h"

#include <QFile>

#include <cstdio>
#include <cstring>

namespace BenchSupport {

QByteArray LibraryPluginText(int i)
{
    // %1 takes i % 37 and %2 takes i, used in both the description and the address; for i = 40 the
    // vendor is "Shop 3" and the item is 40.
    return QStringLiteral("<kestro><plugin><vendor>Shop %1</vendor><description>Price of item %2</description>"
                          "<url address=\"https://shop.example/item/%2\"/><interval>300</interval>"
                          "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                          "<description>Price</description>"
                          "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                          "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd>"
                          "<alertChange/></data></plugin></kestro>")
        .arg(i % 37)
        .arg(i)
        .toUtf8();
}

bool WriteLibraryPlugins(const QString& sActive, const QString& sNotActive, int iActive, int iNotActive)
{
    for (int i = 0; i < iNotActive + iActive; ++i) {
        // Indices run on across both folders, so names never clash; with iNotActive = 2 and
        // iActive = 3, plugin0 and plugin1 go to sNotActive, and plugin2 to plugin4 go to sActive.
        QFile file((i < iNotActive ? sNotActive : sActive) + QStringLiteral("/plugin%1.kst").arg(i));
        // Stops at the first file that cannot be opened or written, and leaves the files already
        // written in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(LibraryPluginText(i)) < 0)
            return false;
    }
    return true;
}

namespace {

// The program's name for its messages: the last part of argv[0].
std::string sProgram = "bench";

void CopyBytes(benchmark::State& state, qsizetype iBytes)
{
    const std::vector<char> source(static_cast<size_t>(iBytes), 'x');
    std::vector<char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the copy, since nothing
        // reads target.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    // Setting the bytes processed makes Google Benchmark report a throughput for the twin.
    state.SetBytesProcessed(state.iterations() * iBytes);
}

} // namespace

bool Initialize(int argc, char** argv)
{
    if (argc > 0) {
        sProgram = argv[0];
        // Without a '/', find_last_of gives npos and npos + 1 wraps to 0, so nothing is erased;
        // "./bench_x" becomes "bench_x".
        sProgram.erase(0, sProgram.find_last_of('/') + 1);
    }
    // Kept for the whole run: Google Benchmark may hold on to the arguments.
    static std::string sRepetitions = "--benchmark_repetitions=5";
    static std::string sAggregatesOnly = "--benchmark_display_aggregates_only=true";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    // The defaults go right after argv[0], so any of the same flags given on the command line are
    // parsed later and override them.
    arguments.insert(arguments.begin() + 1, {sRepetitions.data(), sAggregatesOnly.data()});
    int iArguments = static_cast<int>(arguments.size());
    // benchmark::Initialize removes the flags it knows and lowers iArguments; whatever is left is
    // reported as unrecognized, which makes Initialize return false.
    benchmark::Initialize(&iArguments, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(iArguments, arguments.data());
}

void RunBenchmarks(benchmark::BenchmarkReporter& reporter)
{
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // After Shutdown the library is not run again, so each program calls this once.
    benchmark::Shutdown();
}

int RunWithSummary(benchmark::BenchmarkReporter& reporter, const std::function<bool()>& printSummary)
{
    RunBenchmarks(reporter);
    return printSummary() ? 0 : 1;
}

bool Check(bool bCondition, const char* sWhat)
{
    if (!bCondition)
        std::fprintf(stderr, "%s: %s\n", sProgram.c_str(), sWhat);
    return bCondition;
}

std::string Format(const char* sFormat, double dValue)
{
    char sText[32];
    // Output longer than 31 characters is cut, and the buffer always stays terminated.
    std::snprintf(sText, sizeof sText, sFormat, dValue);
    return sText;
}

std::string TimeText(double dSeconds)
{
    // The first threshold that the value falls under picks the unit; 2.5e-4 s gives "250.00 us".
    if (dSeconds < 1e-6)
        return Format("%.1f ns", dSeconds * 1e9);
    if (dSeconds < 1e-3)
        return Format("%.2f us", dSeconds * 1e6);
    if (dSeconds < 1)
        return Format("%.3f ms", dSeconds * 1e3);
    return Format("%.3f s", dSeconds);
}

double MedianReporter::Figure::Counter(const char* sName) const
{
    const auto found = counters.find(sName);
    return found == counters.end() ? 0 : found->second.value;
}

std::string MedianReporter::Figure::SpreadText() const
{
    // With a mean of 2 ms and a standard deviation of 0.05 ms this gives "2.5%".
    return bMedian && dMeanCpuSeconds > 0 ? Format("%.1f%%", 100 * dStddevCpuSeconds / dMeanCpuSeconds) : "-";
}

MedianReporter::MedianReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

void MedianReporter::ReportRuns(const std::vector<Run>& reports)
{
    std::vector<Run> shown;
    for (const Run& run : reports) {
        // operator[] creates a default Figure the first time a name is seen. All repetitions and
        // aggregates of one function share that entry.
        Figure& figure = m_figures[run.run_name.function_name];
        // Adjusted times are in the run's own unit; dividing by the multiplier gives seconds, so 5
        // with kMillisecond (1e3) becomes 0.005.
        const double dUnit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        const auto take = [&figure, &run, dUnit] {
            figure.dRealSeconds = run.GetAdjustedRealTime() / dUnit;
            figure.dCpuSeconds = run.GetAdjustedCPUTime() / dUnit;
            figure.counters = run.counters;
        };
        if (run.error_occurred) {
            figure.sError = run.error_message;
            shown.push_back(run);
        } else if (run.run_type == Run::RT_Iteration) {
            // An iteration run never overwrites figures already taken from a median.
            if (!figure.bMedian)
                take();
            shown.push_back(run);
        } else if (run.aggregate_name == "median") {
            take();
            figure.bMedian = true;
            figure.iRepetitions = run.repetitions;
            shown.push_back(run);
        } else if (run.aggregate_name == "mean") {
            figure.dMeanCpuSeconds = run.GetAdjustedCPUTime() / dUnit;
        } else if (run.aggregate_name == "stddev") {
            figure.dStddevCpuSeconds = run.GetAdjustedCPUTime() / dUnit;
        }
    }
    benchmark::ConsoleReporter::ReportRuns(shown);
}

const MedianReporter::Figure* MedianReporter::Find(const std::string& sName) const
{
    const auto found = m_figures.find(sName);
    return found == m_figures.end() ? nullptr : &found->second;
}

std::string MedianReporter::RunsText() const
{
    // Takes the repetition count of the first figure in name order that has a median.
    for (const auto& [sName, figure] : m_figures) {
        if (figure.bMedian)
            return "median of " + std::to_string(figure.iRepetitions) + " runs,";
    }
    return "one run,";
}

std::string Goal::Text() const
{
    switch (kind) {
    case Kind::MinMBPerSecond:
        return Format(">= %g MB/s", dLimit);
    case Kind::MaxMilliseconds:
        return Format("< %g ms", dLimit);
    case Kind::MaxRatio:
        return Format("< %g", dLimit);
    case Kind::None:
        break;
    }
    return "(reference)";
}

bool Goal::IsMet(double dValue, double dSize) const
{
    switch (kind) {
    case Kind::MinMBPerSecond:
        // For example, 1e6 bytes in 0.002 s is 500 MB/s.
        return dSize / dValue / 1e6 >= dLimit;
    case Kind::MaxMilliseconds:
        return dValue * 1e3 < dLimit;
    case Kind::MaxRatio:
        return dValue < dLimit;
    case Kind::None:
        break;
    }
    // Kind::None leaves the switch and always counts as met.
    return true;
}

void RegisterMemcpy(const std::string& sName, qsizetype iBytes)
{
    // The suffix lets PrintOperations find the twin as sName + sMemcpySuffix; the lambda holds its
    // own copy of iBytes.
    benchmark::RegisterBenchmark((sName + sMemcpySuffix).c_str(),
                                 [iBytes](benchmark::State& state) { CopyBytes(state, iBytes); });
}

bool PrintOperations(const MedianReporter& reporter, const std::vector<Operation>& operations,
                     const OperationTable& table, int& iMissed)
{
    std::printf("\nSummary: %s CPU time per operation (spread: standard deviation / mean of the runs)\n%s\n",
                reporter.RunsText().c_str(), table.sUnitsLine);
    const char* sRow = "%-*s %9s %10s %7s %8s %10s %9s  %-12s %s\n";
    std::printf(sRow, table.iNameWidth, "operation", table.sSizeColumn, "time", "spread", "MB/s", "memcpy", "x memcpy",
                "goal", "result");
    bool bAllRan = true;
    for (const Operation& operation : operations) {
        const MedianReporter::Figure* pFigure = reporter.Find(operation.sName);
        if (!pFigure)
            continue; // filtered out
        if (!pFigure->sError.empty()) {
            std::printf("%-*s FAILED: %s\n", table.iNameWidth, operation.sName.c_str(), pFigure->sError.c_str());
            bAllRan = false;
            continue;
        }
        const double dSize = static_cast<double>(operation.iSize);
        const double dSeconds = pFigure->dCpuSeconds;
        const MedianReporter::Figure* pCopy = reporter.Find(operation.sName + sMemcpySuffix);
        // The twin is used only when it ran cleanly with a positive time, so the ratio below never
        // divides by zero.
        const bool bCopied = pCopy && pCopy->sError.empty() && pCopy->dCpuSeconds > 0;
        const bool bMet = operation.goal.IsMet(dSeconds, dSize);
        if (!bMet)
            ++iMissed;
        // "x memcpy" is the operation's time over the copy's; 3 ms against 0.1 ms prints "30".
        std::printf(
            sRow, table.iNameWidth, operation.sName.c_str(), std::to_string(operation.iSize).c_str(),
            TimeText(dSeconds).c_str(), pFigure->SpreadText().c_str(), Format("%.1f", dSize / dSeconds / 1e6).c_str(),
            bCopied ? TimeText(pCopy->dCpuSeconds).c_str() : "-",
            bCopied ? Format("%.0f", dSeconds / pCopy->dCpuSeconds).c_str() : "-", operation.goal.Text().c_str(),
            operation.goal.kind == Goal::Kind::None ? "-" : (bMet ? "ok" : "MISSED"));
    }
    // Missed goals only raise iMissed; only failed runs make this false.
    return bAllRan;
}

void PrintMissedGoals(int iMissed)
{
    if (iMissed > 0)
        std::printf("%d goal(s) missed\n", iMissed);
}

} // namespace BenchSupport
