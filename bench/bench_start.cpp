// The start of the desktop program, as a user's session starts it.
//
// start/200_active: the kestro program started as a process, from the start of the process to the
// line it prints on standard error once it runs ("... active plugin(s) in ..."): the tray icon
// added, the main window loaded and shown and the plugin library loaded, with 200 plugin files in
// the active folder. Goal: under 300 ms of wall-clock time.
//
// start/200_active+1000_not_active: the same with 1,000 more plugin files in the not-active folder,
// which fill the tree. Goal: under 400 ms.
//
// start/200_active+20MB_settings: 200 active plugins and a settings file grown to 20 MB by values of
// no concern to the program beside its own, which it keeps as they are. Goal: under 1 s.
//
// Each variant has a home of its own in a temporary folder (home, settings, data and runtime
// folders) on the offscreen platform. The program is started once before the timed starts, so that
// the settings exist and the plugin files are armoured as the library keeps them: what is timed is
// the start of a program that has run before. After each timed start the program is ended with
// SIGTERM and waited for; that is not timed. The CPU column of Google Benchmark's table is that of
// this program, which only waits.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using BenchSupport::Format;
using BenchSupport::MedianReporter;

namespace {

constexpr int kActive = 200;
constexpr int kNotActive = 1000;
constexpr int kWaitMs = 60000;
const QByteArray sRunning = "active plugin(s)";

// The program's line on standard error that says it runs, with all the active plugins loaded;
// false, with what it printed in error, when it ends, takes more than a minute or loaded fewer.
bool WaitUntilRunning(QProcess& process, std::string& error)
{
    QByteArray seen;
    const QDeadlineTimer deadline(kWaitMs);
    while (!seen.contains(sRunning)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            error = "the program did not say that it runs: " + seen.toStdString();
            return false;
        }
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        seen += process.readAllStandardError();
    }
    const QByteArray loaded = "kestro: " + QByteArray::number(kActive) + ' ' + sRunning;
    if (!seen.contains(loaded)) {
        error = "the program did not load every active plugin: " + seen.toStdString();
        return false;
    }
    return true;
}

// SIGTERM, then the wait for the program's normal end; false, with why, when it does not end so.
bool EndProgram(QProcess& process, std::string& error)
{
    // A process that has ended has no id; kill(0) would reach this program's whole group.
    if (process.state() == QProcess::NotRunning || process.processId() <= 0) {
        error = "the program ended before SIGTERM";
        return false;
    }
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = "the program did not end normally on SIGTERM";
        process.kill();
        process.waitForFinished(kWaitMs);
        return false;
    }
    return true;
}

// A home of its own for the program, with iActive plugin files in its active folder and iNotActive
// in its not-active one, and one untimed start and end behind it.
class Home
{
public:
    Home(int iActive, int iNotActive, qsizetype iSettingsBytes)
    {
        if (!m_folder.isValid())
            return;
        const QString sRuntime = m_folder.filePath(QStringLiteral("run"));
        const QString sPlugins = m_folder.filePath(QStringLiteral("data/Kestro/plugins"));
        const QString sActive = sPlugins + QStringLiteral("/active");
        const QString sNotActive = sPlugins + QStringLiteral("/notactive");
        if (!QDir().mkpath(sRuntime) || !QDir().mkpath(sActive) || !QDir().mkpath(sNotActive) ||
            !QFile::setPermissions(sRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return;
        if (!BenchSupport::WriteLibraryPlugins(sActive, sNotActive, iActive, iNotActive))
            return;
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), m_folder.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess kestro;
        std::string error;
        Start(kestro);
        const bool bRan = WaitUntilRunning(kestro, error);
        std::string endError;
        const bool bEnded = EndProgram(kestro, endError);
        if (bRan && !bEnded)
            error = endError;
        m_bReady = bRan && bEnded && GrowSettings(iSettingsBytes);
        if (!m_bReady && error.empty())
            error = "the settings file could not be grown";
        if (!m_bReady)
            std::fprintf(stderr, "%s\n", error.c_str());
    }

    bool IsReady() const { return m_bReady; }

    // Adds values the program does not know until the settings file holds iBytes.
    bool GrowSettings(qsizetype iBytes) const
    {
        if (iBytes <= 0)
            return true;
        QFile settings(m_folder.filePath(QStringLiteral("config/Kestro/Kestro.conf")));
        if (!settings.open(QIODevice::Append))
            return false;
        QByteArray filler = "\n"; // after the program's own values, in their group
        for (int i = 0; settings.size() + filler.size() < iBytes; ++i) {
            filler += "value" + QByteArray::number(i) + '=' + QByteArray(80, 'x') + '\n';
            if (filler.size() > 1024 * 1024) {
                settings.write(filler);
                filler.clear();
            }
        }
        return settings.write(filler) == filler.size() && settings.flush();
    }

    void Start(QProcess& process) const
    {
        process.setProcessEnvironment(m_environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        // waitForReadyRead() returns as soon as this channel has something.
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(KESTRO_PATH), QStringList());
    }

private:
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    bool m_bReady = false;
};

void StartProgram(benchmark::State& state, const Home* pHome)
{
    std::string error;
    for (auto _ : state) {
        QProcess kestro;
        QElapsedTimer timer;
        timer.start();
        pHome->Start(kestro);
        if (!WaitUntilRunning(kestro, error)) {
            std::string ignored;
            EndProgram(kestro, ignored);
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!EndProgram(kestro, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

struct Variant
{
    std::string sName;
    int iNotActive = 0;
    double dMaxSeconds = 0;
    qsizetype iSettingsBytes = 0;
};

const char* const sRow = "%-34s %12s  %-12s %s\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!BenchSupport::Initialize(argc, argv))
        return 1;

    const std::vector<Variant> variants{{"start/200_active", 0, 0.3},
                                        {"start/200_active+1000_not_active", kNotActive, 0.4},
                                        {"start/200_active+20MB_settings", 0, 1.0, 20 * 1024 * 1024}};
    std::vector<std::unique_ptr<Home>> homes;
    for (const Variant& variant : variants) {
        homes.push_back(std::make_unique<Home>(kActive, variant.iNotActive, variant.iSettingsBytes));
        if (!BenchSupport::Check(homes.back()->IsReady(), "the program's home could not be set up"))
            return 1;
        benchmark::RegisterBenchmark(variant.sName.c_str(), StartProgram, homes.back().get())
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(4);
    }
    MedianReporter reporter;
    BenchSupport::RunBenchmarks(reporter);

    std::printf("\nSummary: %s (wall-clock time from the program's start to its line saying that it runs)\n",
                reporter.RunsText().c_str());
    std::printf(sRow, "operation", "time", "goal", "result");
    int iMissed = 0;
    bool bAllRan = true;
    for (const Variant& variant : variants) {
        const MedianReporter::Figure* pFigure = reporter.Find(variant.sName);
        if (!pFigure)
            continue;
        if (!pFigure->sError.empty()) {
            std::printf("%s FAILED: %s\n", variant.sName.c_str(), pFigure->sError.c_str());
            bAllRan = false;
            continue;
        }
        const bool bMet = pFigure->dRealSeconds < variant.dMaxSeconds;
        iMissed += bMet ? 0 : 1;
        std::printf(sRow, variant.sName.c_str(), BenchSupport::TimeText(pFigure->dRealSeconds).c_str(),
                    Format("< %g ms", variant.dMaxSeconds * 1000).c_str(), bMet ? "ok" : "MISSED");
    }
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan ? 0 : 1;
}
