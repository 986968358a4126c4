// Speed of one plugin run: a forced Update of a plugin with 20 data items over a 1 MiB page served
// from 127.0.0.1, with the network taken out.
//
// A run fetches its page, so each iteration also times a DownloadPage of the same page (in turn
// before and after the run, so that neither gains from the other's warm caches) and the engine
// time is run - fetch: the cutting of the 20 values, the rules, the popup and the schedule. The
// fetch figure includes the decoding of the body and its line ends, which DownloadPage does.
//
// The server holds two versions of the page whose 20 values all differ, and switches between them
// before every iteration: each run finds every value changed and fills a popup with 20 rows. The
// main figure is taken with EngineSettings::Current().bRememberPreviousValue off, so that no
// plugin file is written in the timed run; the "/save" variant switches it on (the program's
// default setting) and so writes the plugin file on every run.
//
// The server runs in a thread of its own. Times are wall-clock times; the summary takes the median
// of five repetitions unless told otherwise with Google Benchmark's flags.

#include "BenchSupport.h"
#include "DataFolder.h"
#include "EngineSettings.h"
#include "LocalHttpServer.h"
#include "PopupContent.h"
#include "clsPlugin.h"
#include "modHttp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

using BenchSupport::Check;
using BenchSupport::Format;
using BenchSupport::MedianReporter;
using TestSupport::LocalHttpServer;

namespace {

constexpr qsizetype kPageBytes = 1024 * 1024;
constexpr int kItems = 20;
// Goal: the engine's own time per run, network excluded.
constexpr double kMaxEngineMilliseconds = 5;

const std::string sRun = "Update/20_items/1MiB";
const std::string sRunSave = "Update/20_items/1MiB/save";
// Hostile size: a plugin with 20,000 data items over a page holding all their values, every value
// changed on every run, the plugin file written; the whole run must stay linear in the sizes.
constexpr int kManyItems = 20000;
constexpr double kMaxManyItemsMilliseconds = 500;
const std::string sRunMany = "Update/20000_items/save";

QByteArray ManyItemsPage(int iVersion)
{
    QByteArray page;
    for (int i = 0; i < kManyItems; ++i)
        page += "<i" + QByteArray::number(i) + ">" + QByteArray::number(i * 2 + iVersion) + "</i>\n";
    return page;
}

QByteArray ManyItemsPlugin(const QString& sURL)
{
    QByteArray text = "<kestro><plugin><vendor>Shop</vendor><description>Many</description><url address=\"" +
                      sURL.toUtf8() + "\"></url><interval>300</interval>\n";
    for (int i = 0; i < kManyItems; ++i) {
        const QByteArray number = QByteArray::number(i);
        text += "<data always=\"True\"><description>N" + number + "</description><dataStart occurrence=\"1\">&lt;i" +
                number + "&gt;</dataStart><dataEnd occurrence=\"1\">&lt;/i&gt;</dataEnd>" +
                (i % 2 == 0 ? "<alertChange/>" : "") + "</data>\n";
    }
    return text + "</plugin></kestro>\n";
}

// The value of item iItem (0-based) in version iVersion (0 or 1) of the page; both versions have
// the same length.
QByteArray ItemValue(int iItem, int iVersion)
{
    const int iCents = 1000 + iItem * 137 + iVersion * 25;
    return QByteArray::number(iCents / 100) + '.' + QByteArray::number(iCents % 100).rightJustified(2, '0');
}

// A price list of kPageBytes bytes: rows of products, lines ended by a lone LF, with the 20 watched
// values spread evenly from the top to the bottom of the page.
QByteArray SamplePage(int iVersion)
{
    QByteArray page = "<html><head><meta charset=\"utf-8\"><title>Prices</title></head><body><table>\n";
    const qsizetype iStep = (kPageBytes - 4096) / kItems;
    int iItem = 0;
    for (int i = 0; page.size() < kPageBytes - 256; ++i) {
        if (iItem < kItems && page.size() >= iItem * iStep) {
            page += "<tr><td class=\"name\">Watched " + QByteArray::number(iItem) + "</td><td><b id=\"price-" +
                    QByteArray::number(iItem) + "\">  " + ItemValue(iItem, iVersion) + " </b> EUR</td></tr>\n";
            ++iItem;
            continue;
        }
        page += "<tr><td class=\"name\">Item " + QByteArray::number(i) +
                "</td><td class=\"price\">12,50 &euro;</td><td>in stock</td></tr>\n";
    }
    page += "</table></body></html>\n";
    page = page.leftJustified(kPageBytes, ' ', true);
    return page;
}

// The plugin: one data item per watched value, cut between its own start marker and "</b>",
// alerting on change.
QByteArray PluginText(const QString& sURL)
{
    QByteArray text = "<kestro><plugin><vendor>Shop</vendor><description>Prices</description><url address=\"" +
                      sURL.toUtf8() + "\"></url><interval>300</interval>\n";
    for (int i = 0; i < kItems; ++i) {
        const QByteArray number = QByteArray::number(i);
        text += "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\"><description>Price " + number +
                "</description>\n<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b id=\"price-" + number +
                "\">]]></dataStart>\n<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd>"
                "<alertChange/></data>\n";
    }
    return text + "</plugin></kestro>\n";
}

// What one iteration checks of the run's result: a popup with every value of the page version.
bool IsFullAlert(const UpdateResult& result, int iVersion)
{
    if (!result.popup || result.popup->numberOfItems() != kItems)
        return false;
    const QList<PopupItem>& items = result.popup->Items();
    return items.first().sValue == QString::fromLatin1(ItemValue(0, iVersion)) &&
           items.last().sValue == QString::fromLatin1(ItemValue(kItems - 1, iVersion));
}

// The forced runs of a loaded plugin, each beside a fetch of the same page. iVersion is the page
// version the plugin saw last; every run gets the other one. The iteration time is the run's; the
// counters give the run, the fetch and the engine time (run - fetch) in milliseconds, averaged over
// the iterations.
void MeasureRuns(benchmark::State& state, LocalHttpServer& server, clsPlugin& plugin, const QString& sURL,
                 const QByteArray (&versions)[2], int& iVersion, bool bRemember)
{
    EngineSettings::Set({.bRememberPreviousValue = bRemember});
    qint64 iRunNs = 0;
    qint64 iFetchNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        iVersion = 1 - iVersion;
        server.setPage("/page", versions[iVersion], "text/html; charset=utf-8");
        const bool bFetchFirst = state.iterations() % 2 == 0;
        qint64 iFetch = 0;
        const auto fetch = [&] {
            clock.start();
            const modHttp::DownloadResult page = modHttp::DownloadPage(sURL);
            iFetch = clock.nsecsElapsed();
            return !page.bFailed && !page.bTimedOut && page.sPage.size() >= kPageBytes;
        };
        if (bFetchFirst && !fetch()) {
            state.SkipWithError("DownloadPage does not fetch the page");
            break;
        }
        clock.start();
        const UpdateResult result = plugin.Update(true, false);
        const qint64 iRun = clock.nsecsElapsed();
        if (!bFetchFirst && !fetch()) {
            state.SkipWithError("DownloadPage does not fetch the page");
            break;
        }
        if (!IsFullAlert(result, iVersion)) {
            state.SkipWithError("the run did not alert on all 20 changed values");
            break;
        }
        iRunNs += iRun;
        iFetchNs += iFetch;
        state.SetIterationTime(static_cast<double>(iRun) / 1e9);
    }
    const double dIterations = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["run_ms"] = static_cast<double>(iRunNs) / 1e6 / dIterations;
    state.counters["fetch_ms"] = static_cast<double>(iFetchNs) / 1e6 / dIterations;
    state.counters["engine_ms"] = static_cast<double>(iRunNs - iFetchNs) / 1e6 / dIterations;
    state.SetBytesProcessed(state.iterations() * kPageBytes);
    EngineSettings::Set({.bRememberPreviousValue = false});
}

// Prints the summary of the median figures; returns false when a run failed.
bool PrintSummary(const MedianReporter& reporter)
{
    std::printf("\nSummary: %s wall time per forced run of a plugin with %d data items over a %lld-byte page\n"
                "engine = run - fetch (a DownloadPage of the same page in the same iteration)\n",
                reporter.RunsText().c_str(), kItems, static_cast<long long>(kPageBytes));
    const char* sRow = "%-28s %10s %10s %10s  %-10s %s\n";
    std::printf(sRow, "operation", "engine", "run", "fetch", "goal", "result");
    bool bAllRan = true;
    int iMissed = 0;
    if (const MedianReporter::Figure* pMany = reporter.Find(sRunMany)) {
        if (!pMany->sError.empty()) {
            std::printf("%-28s FAILED: %s\n", sRunMany.c_str(), pMany->sError.c_str());
            bAllRan = false;
        } else {
            const double dRunMs = pMany->Counter("run_ms");
            const bool bMet = dRunMs < kMaxManyItemsMilliseconds;
            iMissed += bMet ? 0 : 1;
            std::printf(sRow, sRunMany.c_str(), "-", Format("%.2f ms", dRunMs).c_str(), "-",
                        Format("< %g ms", kMaxManyItemsMilliseconds).c_str(), bMet ? "ok" : "MISSED");
        }
    }
    for (const std::string& sName : {sRun, sRunSave}) {
        const MedianReporter::Figure* pFigure = reporter.Find(sName);
        if (!pFigure)
            continue; // filtered out
        if (!pFigure->sError.empty()) {
            std::printf("%-28s FAILED: %s\n", sName.c_str(), pFigure->sError.c_str());
            bAllRan = false;
            continue;
        }
        const double dEngineMs = pFigure->Counter("engine_ms");
        const bool bGoal = sName == sRun;
        const bool bMet = dEngineMs < kMaxEngineMilliseconds;
        iMissed += bGoal && !bMet ? 1 : 0;
        std::printf(sRow, sName.c_str(), Format("%.2f ms", dEngineMs).c_str(),
                    Format("%.2f ms", pFigure->Counter("run_ms")).c_str(),
                    Format("%.2f ms", pFigure->Counter("fetch_ms")).c_str(),
                    bGoal ? Format("< %g ms", kMaxEngineMilliseconds).c_str() : "(writes)",
                    bGoal ? (bMet ? "ok" : "MISSED") : "-");
    }
    std::printf("%s: no plugin file written; %s: the plugin file written on every run\n", sRun.c_str(),
                sRunSave.c_str());
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    if (!BenchSupport::Initialize(argc, argv))
        return 1;

    QTemporaryDir folder;
    if (!Check(folder.isValid(), "no temporary folder"))
        return 1;
    DataFolder::SetDataFolder(folder.path());
    EngineSettings::Set({.bRememberPreviousValue = false});

    BenchSupport::ServerThread<LocalHttpServer> serverThread;
    LocalHttpServer& server = serverThread.server();
    if (!Check(server.isListening(), "the local server does not listen"))
        return 1;
    const QByteArray versions[2] = {SamplePage(0), SamplePage(1)};
    if (!Check(versions[0].size() == kPageBytes && versions[1].size() == kPageBytes,
               "the two page versions differ in size"))
        return 1;
    const QString sURL = server.url(QStringLiteral("/page"));

    // One plugin per variant, each in its own file (the save variant writes its file).
    clsPlugin plugins[2];
    int lastVersions[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const QString sFile = folder.filePath(QStringLiteral("prices-%1.kst").arg(i));
        QFile file(sFile);
        if (!Check(file.open(QIODevice::WriteOnly) && file.write(PluginText(sURL)) > 0, "cannot write the plugin"))
            return 1;
        file.close();
        if (!Check(plugins[i].LoadPluginFromFile(sFile), "the plugin does not load"))
            return 1;
        server.setPage("/page", versions[0], "text/html; charset=utf-8");
        if (!Check(IsFullAlert(plugins[i].Update(true, false), 0), "the first run does not alert on every value"))
            return 1;
    }

    benchmark::RegisterBenchmark(sRun.c_str(),
                                 [&](benchmark::State& state) {
                                     MeasureRuns(state, server, plugins[0], sURL, versions, lastVersions[0], false);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        sRunSave.c_str(),
        [&](benchmark::State& state) { MeasureRuns(state, server, plugins[1], sURL, versions, lastVersions[1], true); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    // The hostile size: 20,000 items, every run alerting on the 10,000 that watch a change.
    clsPlugin many;
    const QByteArray manyVersions[2] = {ManyItemsPage(0), ManyItemsPage(1)};
    int iManyVersion = 0;
    {
        const QString sManyURL = server.url(QStringLiteral("/many"));
        const QString sFile = folder.filePath(QStringLiteral("many.kst"));
        QFile file(sFile);
        if (!Check(file.open(QIODevice::WriteOnly) && file.write(ManyItemsPlugin(sManyURL)) > 0,
                   "cannot write the plugin"))
            return 1;
        file.close();
        if (!Check(many.LoadPluginFromFile(sFile), "the plugin of many items does not load"))
            return 1;
    }
    benchmark::RegisterBenchmark(
        sRunMany.c_str(),
        [&](benchmark::State& state) {
            EngineSettings::Set({.bRememberPreviousValue = true});
            qint64 iRunNs = 0;
            QElapsedTimer clock;
            for (auto _ : state) {
                iManyVersion = 1 - iManyVersion;
                server.setPage("/many", manyVersions[iManyVersion]);
                clock.start();
                const UpdateResult result = many.Update(true, false);
                const qint64 iRun = clock.nsecsElapsed();
                if (!result.popup || result.popup->numberOfItems() != kManyItems) {
                    state.SkipWithError("the run did not show every item");
                    break;
                }
                iRunNs += iRun;
                state.SetIterationTime(static_cast<double>(iRun) / 1e9);
            }
            state.counters["run_ms"] = static_cast<double>(iRunNs) / 1e6 /
                                       static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
            EngineSettings::Set({.bRememberPreviousValue = false});
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    MedianReporter reporter;
    return BenchSupport::RunWithSummary(reporter, [&] { return PrintSummary(reporter); });
}
