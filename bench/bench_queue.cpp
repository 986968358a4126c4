// Two cycles of the program that the run queue must keep within bounds, measured once each.
//
// queue/big_pages: one forced cycle over a plugin whose page never comes, followed by 20 plugins
// whose pages are 100 MB each, all on one local server. The figure is the peak resident memory of
// the process from the cycle's start until all 20 have run (in the cycle, or on their own once
// passed over), its high-water mark reset before, beside the memory before it. The pages held for
// their runs stay within the queue's bound.
//
// queue/hanging: one local server with 40 plugins, three whose pages never answer before each one
// whose page answers at once (30 hanging, 10 good), each host's 6 connections, the program's ticks
// every 15 s and every plugin due each minute. The figure is the time from the first tick until the
// last good page has been asked for; the run stops after kMaxHangingSeconds.
//
// Popups are headless; the windows are not drawn.

#include "BenchSupport.h"
#include "DataFolder.h"
#include "HeadlessForms.h"
#include "LocalHttpServer.h"
#include "PluginHost.h"
#include "UpdateCycle.h"
#include "clsPlugin.h"
#include "modHttp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using BenchSupport::Format;
using TestSupport::LocalHttpServer;

namespace {

constexpr int kBigPages = 20;
constexpr qint64 kBigPageBytes = qint64(100) * 1000 * 1000;
constexpr double kMaxPeakMiB = 400;
constexpr int kHanging = 30;
constexpr int kGood = 10;
constexpr double kMaxGoodSeconds = 35;
constexpr int kMaxHangingSeconds = 60;

QString PluginText(const QString& sURL, int i)
{
    return QStringLiteral("<kestro><plugin><vendor>Shop %1</vendor><description>Price</description>"
                          "<url address=\"%2\"/><interval>1</interval>"
                          "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                          "<description>Price</description>"
                          "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                          "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd>"
                          "<alertChange min=\"0\"/></data></plugin></kestro>")
        .arg(i)
        .arg(sURL);
}

// A figure of /proc/self/status in MiB ("VmHWM", "VmRSS").
double StatusMiB(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name + ':')))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Starts the high-water mark of the resident memory afresh.
bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Rig
{
    BenchSupport::ServerThread<LocalHttpServer> server;
    QTemporaryDir folder;
    HeadlessFormFactory forms;
    std::unique_ptr<UpdateCycle> cycle;

    Rig()
    {
        DataFolder::SetDataFolder(folder.path());
        PluginHost::SetFormFactory(&forms);
        cycle = std::make_unique<UpdateCycle>();
        cycle->SetMyStatus(true);
        cycle->SetMyUpdateStyle(0);
    }
    ~Rig()
    {
        modHttp::AbortAll();
        cycle.reset();
        PluginHost::SetFormFactory(nullptr);
    }

    bool Add(const QByteArray& path, const LocalHttpServer::Response& response, int i)
    {
        server.server().setResponse(path, response);
        const QString sFile = folder.filePath(QStringLiteral("p%1.kst").arg(i));
        QFile file(sFile);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(PluginText(server.server().url(QString::fromLatin1(path)), i).toUtf8());
        file.close();
        auto plugin = std::make_shared<clsPlugin>();
        if (!plugin->LoadPluginFromFile(sFile))
            return false;
        cycle->ActivePlugins().Append(std::move(plugin));
        return true;
    }
};

// Waits until every plugin but the first has run (the cycle's runs and those of the plugins it
// passed over); false, after saying how many have, when they have not within ten minutes.
bool WaitForRuns(const UpdateCycle& cycle)
{
    const QDeadlineTimer deadline{std::chrono::minutes(10)};
    const auto ran = [&cycle] {
        const auto& plugins = cycle.ActivePlugins().Plugins();
        return std::all_of(plugins.begin() + 1, plugins.end(), [](const std::shared_ptr<clsPlugin>& plugin) {
            return plugin->GetNextUpdate().isValid() && !plugin->IsCurrentlyUpdating();
        });
    };
    while (!ran() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!ran()) {
        const auto& plugins = cycle.ActivePlugins().Plugins();
        std::fprintf(stderr, "ran: %d of %d\n",
                     int(std::count_if(
                         plugins.begin() + 1, plugins.end(),
                         [](const std::shared_ptr<clsPlugin>& plugin) { return plugin->GetNextUpdate().isValid(); })),
                     int(plugins.size()) - 1);
    }
    return ran();
}

// The peak in MiB, or -1 when it could not be measured.
double RunBigPages(double& dBeforeMiB, double& dSeconds)
{
    Rig rig;
    LocalHttpServer::Response silent;
    silent.bStall = true;
    if (!rig.folder.isValid() || !rig.Add("/silent", silent, 0))
        return -1;
    LocalHttpServer::Response big;
    big.body = "<b>12.90 EUR</b>" + QByteArray(4080, 'x');
    big.iRepeatedBodyBytes = kBigPageBytes;
    for (int i = 1; i <= kBigPages; ++i) {
        if (!rig.Add("/big" + QByteArray::number(i), big, i))
            return -1;
    }
    dBeforeMiB = StatusMiB("VmRSS");
    if (!ResetPeakMemory())
        return -1;
    QElapsedTimer clock;
    clock.start();
    rig.cycle->Update(true, 0);
    if (!WaitForRuns(*rig.cycle))
        return -1;
    dSeconds = clock.nsecsElapsed() / 1e9;
    return StatusMiB("VmHWM");
}

// Seconds until the last good page was asked for; -1 when not within kMaxHangingSeconds. iFetched
// tells how many good pages were.
double RunHanging(int& iFetched)
{
    Rig rig;
    if (!rig.folder.isValid())
        return -1;
    LocalHttpServer::Response hanging;
    hanging.bStall = true;
    LocalHttpServer::Response good;
    good.body = "<b>1.90 EUR</b>";
    std::vector<QByteArray> goodPaths;
    for (int i = 0; i < kHanging + kGood; ++i) {
        const bool bGood = i % 4 == 3;
        const QByteArray path = (bGood ? "/g" : "/h") + QByteArray::number(i);
        if (!rig.Add(path, bGood ? good : hanging, i))
            return -1;
        if (bGood)
            goodPaths.push_back(path);
    }
    QElapsedTimer clock;
    clock.start();
    rig.cycle->Start();
    rig.cycle->onUpdateTimer();
    const QDeadlineTimer deadline{std::chrono::seconds(kMaxHangingSeconds)};
    const auto fetched = [&] {
        const QList<LocalHttpServer::Request> requests = rig.server.server().requests();
        return int(std::count_if(goodPaths.begin(), goodPaths.end(), [&](const QByteArray& path) {
            return std::any_of(requests.begin(), requests.end(),
                               [&](const LocalHttpServer::Request& request) { return request.path == path; });
        }));
    };
    while ((iFetched = fetched()) < kGood && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double dSeconds = clock.nsecsElapsed() / 1e9;
    rig.cycle->SetExiting();
    return iFetched == kGood ? dSeconds : -1;
}

const char* const sRow = "%-20s %16s %-12s %s\n";

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    double dBefore = 0;
    double dCycleSeconds = 0;
    const double dPeak = RunBigPages(dBefore, dCycleSeconds);
    if (!BenchSupport::Check(dPeak > 0, "the big pages' cycle could not be measured"))
        return 1;
    int iFetched = 0;
    const double dGood = RunHanging(iFetched);

    std::printf("\nSummary: one measurement each\n");
    std::printf(sRow, "operation", "figure", "goal", "result");
    int iMissed = 0;
    const bool bPeakMet = dPeak < kMaxPeakMiB;
    iMissed += bPeakMet ? 0 : 1;
    std::printf(sRow, "queue/big_pages", Format("%.0f MiB peak", dPeak).c_str(),
                Format("< %g MiB", kMaxPeakMiB).c_str(), bPeakMet ? "ok" : "MISSED");
    std::printf("  (%.0f MiB before the cycle; the 20 runs took %s)\n", dBefore,
                BenchSupport::TimeText(dCycleSeconds).c_str());
    const bool bGoodMet = dGood >= 0 && dGood < kMaxGoodSeconds;
    iMissed += bGoodMet ? 0 : 1;
    const std::string sGood =
        dGood >= 0 ? BenchSupport::TimeText(dGood) : Format("%.0f of 10 in 60 s", double(iFetched));
    std::printf(sRow, "queue/hanging", sGood.c_str(), Format("< %g s", kMaxGoodSeconds).c_str(),
                bGoodMet ? "ok" : "MISSED");
    BenchSupport::PrintMissedGoals(iMissed);
    return 0;
}
