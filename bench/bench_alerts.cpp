// Speed of the animated popup, and its cost while nothing is shown.
//
// animate/50_rows: animate() on a fresh, filled popup with 50 rows, an extra line and the progress
// bar: the measuring of its texts, the layout, the placement on the popup stack, the showing of the
// window and the count of alerts displayed (a write to the settings store). The "/not_counted"
// variant leaves out that write (a popup made sticky or a preview), so that the popup's own time
// shows; the "+paint" variant also lets the event loop run once afterwards, which paints the window.
// Filling and destroying the popup are not timed. Each benchmark runs five times unless told otherwise with Google
// Benchmark's flags; the summary takes the median wall-clock time.
//
// Idle cost: a popup is shown and driven to its end; then the event loop runs for about 500 ms with
// no popup on screen and the process CPU time it used is measured. Nothing should run between
// ticks once every popup has gone. The same measurement with one popup on screen (its timer
// ticking) shows what a running popup costs, and that the measurement sees it; the same before any
// popup was made gives the cost of the event loop and of the measurement themselves.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"
#include "frmKestro.h"
#include "modConfiguration.h"
#include "modKestro.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>

using BenchSupport::Format;
using BenchSupport::MedianReporter;

namespace {

constexpr int kRows = 50;
constexpr double kMaxAnimateMilliseconds = 20;
constexpr int kIdleMilliseconds = 500;
constexpr double kMaxIdleCpuMillisecondsPerSecond = 5;

const std::string sAnimate = "animate/50_rows";
const std::string sAnimateNotCounted = "animate/50_rows/not_counted";
const std::string sAnimatePaint = "animate+paint/50_rows";

// The offscreen platform cannot raise windows and says so each time a tool window is shown.
QtMessageHandler previousHandler = nullptr;
void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& sMessage)
{
    if (sMessage == QLatin1StringView("This plugin does not support raise()"))
        return;
    previousHandler(type, context, sMessage);
}

// A popup filled as a plugin run fills one: title, go URL, extra text, progress bar and rows of
// names and prices.
frmKestro* NewPopup(bool bCounted = true)
{
    auto* pPopup = new frmKestro();
    pPopup->DoNotCountAsDisplayedAlert = !bCounted;
    pPopup->SetTitle(QStringLiteral("Acme Market Watch: prices & stock"));
    pPopup->SetGoURL(QStringLiteral("https://shop.example.com/prices?category=all"));
    pPopup->SetExtraText(QStringLiteral("Prices changed since your last visit"));
    pPopup->SetProgressBar(true);
    for (int i = 0; i < kRows; ++i) {
        pPopup->AddItem(QStringLiteral("Price of item %1").arg(i),
                        QStringLiteral("%1.%2 EUR").arg(10 + i * 7).arg(i % 100, 2, 10, QLatin1Char('0')),
                        static_cast<qint16>(i));
    }
    return pPopup;
}

// Destroys a popup that animate() has shown; it leaves the popup stack as it goes.
void DestroyPopup(frmKestro* pPopup)
{
    delete pPopup;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AnimatePopup(benchmark::State& state, bool bCounted, bool bPaint)
{
    for (auto _ : state) {
        state.PauseTiming();
        frmKestro* pPopup = NewPopup(bCounted);
        state.ResumeTiming();
        pPopup->animate();
        if (bPaint)
            QCoreApplication::processEvents();
        state.PauseTiming();
        if (pPopup->State() != frmKestro::PopupState::Shown)
            state.SkipWithError("the popup was not shown");
        DestroyPopup(pPopup);
        state.ResumeTiming();
    }
}

struct CpuUse
{
    double dWallMilliseconds = 0;
    double dCpuMilliseconds = 0;
    double PerSecond() const { return dWallMilliseconds > 0 ? dCpuMilliseconds * 1000 / dWallMilliseconds : 0; }
};

// Runs the event loop for iMilliseconds and measures the process CPU time it took.
CpuUse MeasureEventLoop(int iMilliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(iMilliseconds, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const std::clock_t cpuStart = std::clock();
    wall.start();
    loop.exec();
    const std::clock_t cpuEnd = std::clock();
    CpuUse use;
    use.dWallMilliseconds = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    use.dCpuMilliseconds = 1000.0 * static_cast<double>(cpuEnd - cpuStart) / CLOCKS_PER_SEC;
    return use;
}

int CountPopupWindows()
{
    int iCount = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        iCount += qobject_cast<frmKestro*>(pWidget) ? 1 : 0;
    return iCount;
}

const char* const sRow = "%-34s %12s %12s  %-14s %s\n";

std::string Milliseconds(double dMilliseconds, const char* sSuffix = " ms")
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%.3f%s", dMilliseconds, sSuffix);
    return sText;
}

// Prints one timed operation; returns false when it failed.
bool PrintTimed(const MedianReporter& reporter, const std::string& sName, double dGoal, int& iMissed)
{
    const MedianReporter::Figure* pFigure = reporter.Find(sName);
    if (!pFigure)
        return true; // filtered out
    if (!pFigure->sError.empty()) {
        std::printf("%-34s FAILED: %s\n", sName.c_str(), pFigure->sError.c_str());
        return false;
    }
    const double dMilliseconds = pFigure->dRealSeconds * 1e3;
    const bool bGoal = dGoal > 0;
    const bool bMet = !bGoal || dMilliseconds < dGoal;
    if (!bMet)
        ++iMissed;
    std::printf(sRow, sName.c_str(), Milliseconds(dMilliseconds).c_str(),
                Milliseconds(pFigure->dCpuSeconds * 1e3).c_str(),
                bGoal ? Format("< %g ms", dGoal).c_str() : "(reference)", bGoal ? (bMet ? "ok" : "MISSED") : "-");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    previousHandler = qInstallMessageHandler(DropRaiseWarning);

    if (!BenchSupport::Initialize(argc, argv))
        return 1;

    // The count of alerts displayed goes to a settings file of its own, not to the user's.
    QTemporaryDir folder;
    if (!BenchSupport::Check(folder.isValid(), "no temporary folder"))
        return 1;
    modConfiguration::SetStoreLocation(folder.filePath(QStringLiteral("Kestro.conf")), QSettings::IniFormat);
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    QCoreApplication::processEvents();
    const CpuUse before = MeasureEventLoop(kIdleMilliseconds);

    benchmark::RegisterBenchmark(sAnimate.c_str(), [](benchmark::State& state) {
        AnimatePopup(state, true, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(sAnimateNotCounted.c_str(), [](benchmark::State& state) {
        AnimatePopup(state, false, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(sAnimatePaint.c_str(), [](benchmark::State& state) {
        AnimatePopup(state, true, true);
    })->Unit(benchmark::kMillisecond);
    MedianReporter reporter;
    BenchSupport::RunBenchmarks(reporter);

    // One popup on screen, its timer ticking: the reference for the idle figure.
    frmKestro* pShown = NewPopup();
    pShown->animate();
    int iTicksSeen = 0;
    if (auto* pTimer = pShown->findChild<QTimer*>(QStringLiteral("tmrAnimate")))
        QObject::connect(pTimer, &QTimer::timeout, [&iTicksSeen] { ++iTicksSeen; });
    const CpuUse shown = MeasureEventLoop(kIdleMilliseconds);
    DestroyPopup(pShown);

    // A popup shown and driven to its end; then nothing is on screen.
    QPointer<frmKestro> popup(NewPopup());
    popup->animate();
    for (int i = 0; popup && popup->State() == frmKestro::PopupState::Shown && i < 100000; ++i)
        popup->Tick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool bGone = popup.isNull() && modKestro::GetActivePopupCount() == 0 && CountPopupWindows() == 0;
    QCoreApplication::processEvents();
    const CpuUse idle = MeasureEventLoop(kIdleMilliseconds);

    std::printf("\nSummary: median of the runs (wall-clock time; CPU time of this thread beside it)\n");
    std::printf(sRow, "operation", "time", "CPU", "goal", "result");
    int iMissed = 0;
    bool bAllRan = PrintTimed(reporter, sAnimate, kMaxAnimateMilliseconds, iMissed);
    bAllRan = PrintTimed(reporter, sAnimateNotCounted, 0, iMissed) && bAllRan;
    bAllRan = PrintTimed(reporter, sAnimatePaint, 0, iMissed) && bAllRan;

    std::printf("\nCPU time of the process over %d ms of the event loop, per second\n", kIdleMilliseconds);
    std::printf(sRow, "state", "wall", "CPU", "goal", "result");
    std::printf(sRow, "before any popup", Milliseconds(before.dWallMilliseconds).c_str(),
                Milliseconds(before.PerSecond(), " ms/s").c_str(), "(reference)", "-");
    char sShownName[64];
    std::snprintf(sShownName, sizeof sShownName, "one popup on screen (%d ticks)", iTicksSeen);
    std::printf(sRow, sShownName, Milliseconds(shown.dWallMilliseconds).c_str(),
                Milliseconds(shown.PerSecond(), " ms/s").c_str(), "(reference)", "-");
    if (!bGone) {
        std::printf("%-34s FAILED: the popup did not go away\n", "idle, every popup gone");
        bAllRan = false;
    } else {
        const bool bMet = idle.PerSecond() < kMaxIdleCpuMillisecondsPerSecond;
        if (!bMet)
            ++iMissed;
        std::printf(sRow, "idle, every popup gone", Milliseconds(idle.dWallMilliseconds).c_str(),
                    Milliseconds(idle.PerSecond(), " ms/s").c_str(),
                    Format("< %g ms/s", kMaxIdleCpuMillisecondsPerSecond).c_str(), bMet ? "ok" : "MISSED");
    }
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan ? 0 : 1;
}
