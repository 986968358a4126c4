#pragma once

// What the benchmark programs share: their start (Google Benchmark's flags with five repetitions by
// default), a console reporter that keeps the median figures of every benchmark for a summary, the
// formatting of those figures, the table of operations timed beside a memcpy of as many bytes, and
// a server hosted in a thread of its own.

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace BenchSupport {

// A plugin file's text as the library benchmarks use it: one price item on a made-up shop page, the
// vendor one of 37 so that titles repeat.
QByteArray LibraryPluginText(int i);
// Writes iNotActive plugin files into sNotActive, then iActive into sActive, named plugin<i>.kst;
// false when one cannot be written.
bool WriteLibraryPlugins(const QString& sActive, const QString& sNotActive, int iActive, int iNotActive);

// Initializes Google Benchmark with five repetitions and only their statistics shown by default;
// flags on the command line come later and win. Returns false, after saying so, when a flag is not
// known.
bool Initialize(int argc, char** argv);

// Runs the registered benchmarks through reporter and shuts Google Benchmark down.
void RunBenchmarks(benchmark::BenchmarkReporter& reporter);

// RunBenchmarks, then printSummary; the exit code of the program: 1 when the summary says that an
// operation failed.
int RunWithSummary(benchmark::BenchmarkReporter& reporter, const std::function<bool()>& printSummary);

// Stops the program before measuring an operation that does not do its work: says sWhat, after the
// program's name, when bCondition is false.
bool Check(bool bCondition, const char* sWhat);

// dValue printed with sFormat (one number, at most 31 characters).
std::string Format(const char* sFormat, double dValue);
// A time in ns, us, ms or s, whichever reads best.
std::string TimeText(double dSeconds);

// Google Benchmark's console output, showing the median of the repetitions and not the other
// statistics, plus the figures kept for a summary: those of the median when there are repetitions,
// else those of the single run.
class MedianReporter final : public benchmark::ConsoleReporter
{
public:
    struct Figure
    {
        double dRealSeconds = 0;      // wall-clock time per iteration
        double dCpuSeconds = 0;       // CPU time per iteration
        double dMeanCpuSeconds = 0;   // over the repetitions
        double dStddevCpuSeconds = 0; // over the repetitions
        benchmark::UserCounters counters;
        bool bMedian = false;
        long long iRepetitions = 1;
        std::string sError; // the run failed when not empty

        // The counter's value; 0 when there is no such counter.
        double Counter(const char* sName) const;
        // The standard deviation of the CPU times as a percentage of their mean, or "-" without
        // repetitions.
        std::string SpreadText() const;
    };

    MedianReporter();

    void ReportRuns(const std::vector<Run>& reports) override;

    // The figure of the benchmark; null when it did not run (filtered out).
    const Figure* Find(const std::string& sName) const;
    // "median of 5 runs," or "one run,".
    std::string RunsText() const;

private:
    std::map<std::string, Figure> m_figures;
};

struct Goal
{
    enum class Kind { None, MinMBPerSecond, MaxMilliseconds, MaxRatio };
    Kind kind = Kind::None;
    double dLimit = 0;

    std::string Text() const;
    // Whether dValue (the seconds an operation on dSize bytes or characters took, or a ratio) meets
    // the goal; true without a goal.
    bool IsMet(double dValue, double dSize = 0) const;
};

// One measured operation of a summary; its memcpy twin is named sName + sMemcpySuffix.
struct Operation
{
    std::string sName;
    qsizetype iSize = 0; // bytes or characters handled by one operation
    Goal goal;
};

inline const std::string sMemcpySuffix = "/memcpy";

// Registers the memcpy twin of the operation sName: a copy of iBytes bytes per iteration.
void RegisterMemcpy(const std::string& sName, qsizetype iBytes);

// How a table of operations names its figures.
struct OperationTable
{
    int iNameWidth = 26;          // of the operation column
    const char* sSizeColumn = ""; // "bytes" or "chars"
    const char* sUnitsLine = "";  // what MB and x memcpy mean
};

// Prints the summary's heading and the median CPU time of each operation beside its memcpy twin,
// with its goal; adds the goals missed to iMissed. Returns false when an operation failed.
bool PrintOperations(const MedianReporter& reporter, const std::vector<Operation>& operations,
                     const OperationTable& table, int& iMissed);
// The last line of a summary, when goals were missed.
void PrintMissedGoals(int iMissed);

// A server made, run and destroyed in a thread of its own with its own event loop, so that it
// answers while this thread waits.
template <typename Server>
class ServerThread
{
public:
    ServerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context, [this] { m_pServer = new Server(); }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_pServer; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    Server& server() { return *m_pServer; }

private:
    QThread m_thread;
    QObject m_context;
    Server* m_pServer = nullptr;
};

} // namespace BenchSupport
