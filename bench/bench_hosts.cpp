// One cycle of the program over 200 plugins on 20 slow local hosts, and with one of them dead.
//
// Twenty servers listen on 127.0.0.2 to 127.0.0.21; plugin i watches a page of host i mod 20, so
// every host serves ten plugins, and every page answers after 200 ms. Every plugin alerts on every
// run (a change of at least 0), so each run ends with a popup shown.
//
// hosts/200_plugins: one forced cycle, from its start until it returns with its 200 popups shown.
// Fetched one after another this would take 40 s; the cycle fetches them together, within the
// connection limits of the settings (6 a host, 64 in all).
//
// hosts/dead_host: the same with the last host reading each request and never answering. The figure
// is the time from the cycle's start until the popup of the last plugin on the other 19 hosts is on
// screen: two seconds after the cycle's fetches began, the pages that have not come (the ten dead
// plugins') no longer hold back the others. The dead plugins' fetches are then stopped, before the
// next pass.
//
// Popups are headless ones that note when they are shown; the windows are not drawn.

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
#include <QHostAddress>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using BenchSupport::Format;
using BenchSupport::MedianReporter;
using TestSupport::LocalHttpServer;

namespace {

constexpr int kHosts = 20;
constexpr int kPlugins = 200;
constexpr int kPageDelayMs = 200;
constexpr double kMaxCycleSeconds = 1.0;      // every page of every host
constexpr double kMaxLiveAlertsSeconds = 2.5; // every alert but the dead host's

const std::string sAllHosts = "hosts/200_plugins";
const std::string sDeadHost = "hosts/dead_host";

QString PluginText(const QString& sURL, int i)
{
    return QStringLiteral("<kestro><plugin><vendor>Shop %1</vendor><description>Price</description>"
                          "<url address=\"%2\"/><interval>300</interval>"
                          "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                          "<description>Price</description>"
                          "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                          "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd>"
                          "<alertChange min=\"0\"/></data></plugin></kestro>")
        .arg(i)
        .arg(sURL);
}

// The twenty hosts, made and served in the server thread.
class HostFarm final : public QObject
{
public:
    HostFarm()
    {
        for (int i = 0; i < kHosts; ++i)
            m_hosts.push_back(new LocalHttpServer(QHostAddress(quint32(0x7F000002 + i)), this));
    }
    LocalHttpServer& host(int i) { return *m_hosts[size_t(i)]; }

private:
    std::vector<LocalHttpServer*> m_hosts;
};

// Headless popups that note the time they are shown, on the clock of the cycle in progress.
class ClockedForms final : public IFormFactory
{
public:
    class Popup final : public PopupContent
    {
    public:
        Popup(ClockedForms& forms, bool bSticky) : m_forms(forms), m_bSticky(bSticky) {}
        bool IsSticky() const override { return m_bSticky; }
        void animate() override { m_forms.m_shown.push_back({iPluginID, m_forms.m_clock.nsecsElapsed() / 1e9}); }
        void goURL() override {}

    private:
        ClockedForms& m_forms;
        bool m_bSticky;
    };

    struct Shown
    {
        qint16 iPluginID;
        double dSeconds;
    };

    std::unique_ptr<PopupContent> CreatePopup(bool bSticky) override { return std::make_unique<Popup>(*this, bSticky); }
    IQuestionDialog* CreateQuestionDialog() override { return m_headless.CreateQuestionDialog(); }

    void StartClock()
    {
        m_shown.clear();
        m_clock.start();
    }
    const std::vector<Shown>& shown() const { return m_shown; }

private:
    HeadlessFormFactory m_headless;
    QElapsedTimer m_clock;
    std::vector<Shown> m_shown;
};

struct Setup
{
    BenchSupport::ServerThread<HostFarm> farm;
    QTemporaryDir folder;
    ClockedForms forms;
    UpdateCycle cycle;
    std::vector<qint16> deadPlugins; // those on the last host
    bool bReady = false;

    Setup()
    {
        if (!folder.isValid())
            return;
        for (int i = 0; i < kHosts; ++i) {
            if (!farm.server().host(i).isListening())
                return;
        }
        DataFolder::SetDataFolder(folder.path());
        PluginHost::SetFormFactory(&forms);
        for (int i = 0; i < kPlugins; ++i) {
            LocalHttpServer& host = farm.server().host(i % kHosts);
            const QByteArray path = "/p" + QByteArray::number(i);
            LocalHttpServer::Response response;
            response.body = "<html><b>" + QByteArray::number(10 + i) + ".90 EUR</b></html>";
            response.iDelayMs = kPageDelayMs;
            host.setResponse(path, response);
            const QString sFile = folder.filePath(QStringLiteral("p%1.kst").arg(i));
            QFile file(sFile);
            if (!file.open(QIODevice::WriteOnly))
                return;
            file.write(PluginText(host.url(QString::fromLatin1(path)), i).toUtf8());
            file.close();
            auto plugin = std::make_shared<clsPlugin>();
            if (!plugin->LoadPluginFromFile(sFile))
                return;
            if (i % kHosts == kHosts - 1)
                deadPlugins.push_back(plugin->iPluginID);
            cycle.ActivePlugins().Append(std::move(plugin));
        }
        cycle.SetMyStatus(true);
        cycle.SetMyUpdateStyle(0);
        bReady = true;
    }
    ~Setup() { PluginHost::SetFormFactory(nullptr); }

    // Every page of the last host answers, or never does.
    void SetLastHostDead(bool bDead)
    {
        LocalHttpServer& host = farm.server().host(kHosts - 1);
        for (int i = kHosts - 1; i < kPlugins; i += kHosts) {
            const QByteArray path = "/p" + QByteArray::number(i);
            LocalHttpServer::Response response;
            response.body = "<html><b>" + QByteArray::number(10 + i) + ".90 EUR</b></html>";
            response.iDelayMs = kPageDelayMs;
            response.bStall = bDead;
            host.setResponse(path, response);
        }
    }

    bool IsDead(qint16 iPluginID) const
    {
        return std::find(deadPlugins.begin(), deadPlugins.end(), iPluginID) != deadPlugins.end();
    }

    // Stops the fetches the cycle passed over and lets their plugins finish, so that the next pass
    // starts from a quiet program.
    bool SettleStragglers()
    {
        modHttp::AbortAll();
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        const auto busy = [this] {
            return std::any_of(cycle.ActivePlugins().Plugins().begin(), cycle.ActivePlugins().Plugins().end(),
                               [](const std::shared_ptr<clsPlugin>& plugin) {
                                   return plugin->HoldsPageFetch() || plugin->IsCurrentlyUpdating();
                               });
        };
        while (busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !busy();
    }
};

Setup* setup = nullptr;

void RunAllHosts(benchmark::State& state)
{
    setup->SetLastHostDead(false);
    for (auto _ : state) {
        setup->forms.StartClock();
        setup->cycle.Update(true, 0);
    }
    if (int(setup->forms.shown().size()) != kPlugins)
        state.SkipWithError("not every plugin showed its popup");
}

void RunDeadHost(benchmark::State& state)
{
    setup->SetLastHostDead(true);
    double dLastLive = 0;
    int iLive = 0;
    for (auto _ : state) {
        setup->forms.StartClock();
        setup->cycle.Update(true, 0);
        state.PauseTiming();
        dLastLive = 0;
        iLive = 0;
        for (const ClockedForms::Shown& shown : setup->forms.shown()) {
            if (setup->IsDead(shown.iPluginID))
                continue;
            ++iLive;
            dLastLive = std::max(dLastLive, shown.dSeconds);
        }
        const bool bSettled = setup->SettleStragglers();
        state.ResumeTiming();
        if (!bSettled) {
            state.SkipWithError("the dead host's plugins did not end after their fetches were stopped");
            break;
        }
    }
    state.counters["last_live_alert_s"] = dLastLive;
    if (iLive != kPlugins - int(setup->deadPlugins.size()))
        state.SkipWithError("not every plugin of a live host showed its popup");
}

const char* const sRow = "%-22s %12s %14s  %-10s %s\n";

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchSupport::Initialize(argc, argv))
        return 1;

    Setup shared;
    if (!BenchSupport::Check(shared.bReady, "the hosts 127.0.0.2 to 127.0.0.21 or the plugins could not be set up"))
        return 1;
    setup = &shared;

    benchmark::RegisterBenchmark(sAllHosts.c_str(), RunAllHosts)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark(sDeadHost.c_str(), RunDeadHost)->Unit(benchmark::kMillisecond)->Iterations(1);
    MedianReporter reporter;
    BenchSupport::RunBenchmarks(reporter);

    std::printf("\nSummary: %s %d plugins over %d local hosts, each page after %d ms\n", reporter.RunsText().c_str(),
                kPlugins, kHosts, kPageDelayMs);
    std::printf(sRow, "operation", "cycle", "live alerts", "goal", "result");
    int iMissed = 0;
    bool bAllRan = true;
    for (const std::string& sName : {sAllHosts, sDeadHost}) {
        const MedianReporter::Figure* pFigure = reporter.Find(sName);
        if (!pFigure)
            continue;
        if (!pFigure->sError.empty()) {
            std::printf("%s FAILED: %s\n", sName.c_str(), pFigure->sError.c_str());
            bAllRan = false;
            continue;
        }
        const bool bDead = sName == sDeadHost;
        const double dValue = bDead ? pFigure->Counter("last_live_alert_s") : pFigure->dRealSeconds;
        const double dGoal = bDead ? kMaxLiveAlertsSeconds : kMaxCycleSeconds;
        const bool bMet = dValue < dGoal;
        iMissed += bMet ? 0 : 1;
        std::printf(sRow, sName.c_str(), BenchSupport::TimeText(pFigure->dRealSeconds).c_str(),
                    bDead ? BenchSupport::TimeText(dValue).c_str() : "-", Format("< %g s", dGoal).c_str(),
                    bMet ? "ok" : "MISSED");
    }
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan ? 0 : 1;
}
