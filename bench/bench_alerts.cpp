// Speed of the animated popup, and what it costs while it is on screen and once it has gone.
//
// animate/50_rows: animate() on a fresh, filled popup with 50 rows, an extra line and the progress
// bar: the measuring of its texts, the layout, the placement on the popup stack, the showing of the
// window and the count of alerts displayed (a write to the settings store). The "/not_counted"
// variant leaves out that write (a popup made sticky or a preview), so that the popup's own time
// shows; the "+paint" variant also lets the event loop run once afterwards, which paints the window.
// Filling and destroying the popup are not timed. Each benchmark runs five times unless told otherwise with Google
// Benchmark's flags; the summary takes the median wall-clock time.
//
// A popup's life: a popup filled as a plugin run fills one (three rows, an extra line; no
// time-remaining bar, as a plugin's alert has none), and the same with the bar (as the welcome popup
// has it), is animated and the event loop runs until it has gone by itself. For its first second (the
// slide in and the first paint) and for the rest of its display time the process CPU time per second
// of wall-clock time is measured, with the number of timer events the process handled. Once it has
// arrived, a popup should cost nothing between the moments it changes on screen: the goal is under
// 1 ms of CPU a second (0.1 % of a core). The popup with the bar wakes each time the bar's filled
// length changes by a pixel; beside it, a timer that does nothing wakes as often, which is what the
// wakes alone cost on the machine.
//
// Idle: the event loop runs for two seconds before any popup was made and again after every popup has
// gone; the program should handle no timer event at all then.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"
#include "frmKestro.h"
#include "modKestro.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

using BenchSupport::Format;
using BenchSupport::MedianReporter;

namespace {

constexpr int kRows = 50;
constexpr double kMaxAnimateMilliseconds = 20;
constexpr int kIdleMilliseconds = 2000;
// Idle, the program runs nothing; what remains is the measurement's own start and end.
constexpr double kMaxIdleCpuMillisecondsPerSecond = 1;
constexpr int kMaxIdleTimerEvents = 0;
// The first part of a popup's life: the slide in and the first paint.
constexpr int kArrivalMilliseconds = 1000;
constexpr double kMaxShownCpuMillisecondsPerSecond = 1;
// A popup that is still there after this long has not gone by itself.
constexpr int kLifeLimitMilliseconds = 60000;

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

// A popup as a plugin run makes it for a small alert: title, go URL, extra text and three rows. It is
// not counted as an alert displayed, so that the settings store's write of that count does not fall
// into the measurement.
frmKestro* NewAlertPopup(bool bProgressBar)
{
    auto* pPopup = new frmKestro();
    pPopup->DoNotCountAsDisplayedAlert = true;
    pPopup->SetTitle(QStringLiteral("Acme Market Watch"));
    pPopup->SetGoURL(QStringLiteral("https://shop.example.com/prices"));
    pPopup->SetExtraText(QStringLiteral("Prices changed"));
    pPopup->SetProgressBar(bProgressBar);
    pPopup->AddItem(QStringLiteral("Price"), QStringLiteral("14.90 EUR"), 0);
    pPopup->AddItem(QStringLiteral("Stock"), QStringLiteral("12"), 1);
    pPopup->AddItem(QStringLiteral("Delivery"), QStringLiteral("2 days"), 2);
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

// Counts the timer events that the event loop hands to any object of the program.
class TimerEventCounter final : public QObject
{
public:
    TimerEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(TimerEventCounter)

    long long Count() const { return m_llCount; }
    // The measurement's own timer, whose events are not counted.
    void Ignore(const QObject* pObject) { m_pIgnored = pObject; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && watched != m_pIgnored)
            ++m_llCount;
        return QObject::eventFilter(watched, event);
    }

private:
    long long m_llCount = 0;
    const QObject* m_pIgnored = nullptr;
};

// The process CPU time in milliseconds.
double CpuMilliseconds()
{
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct CpuUse
{
    double dWallMilliseconds = 0;
    double dCpuMilliseconds = 0;
    long long llTimerEvents = 0;
    double PerSecond() const { return dWallMilliseconds > 0 ? dCpuMilliseconds * 1000 / dWallMilliseconds : 0; }
};

// Measures the CPU time and the timer events of the event loop from one call of Take to the next.
class Meter
{
public:
    explicit Meter(const TimerEventCounter& counter) : m_counter(counter) { Restart(); }

    void Restart()
    {
        m_wall.start();
        m_dCpuStart = CpuMilliseconds();
        m_llEventsStart = m_counter.Count();
    }
    CpuUse Take()
    {
        CpuUse use;
        use.dCpuMilliseconds = CpuMilliseconds() - m_dCpuStart;
        use.dWallMilliseconds = static_cast<double>(m_wall.nsecsElapsed()) / 1e6;
        use.llTimerEvents = m_counter.Count() - m_llEventsStart;
        Restart();
        return use;
    }

private:
    const TimerEventCounter& m_counter;
    QElapsedTimer m_wall;
    double m_dCpuStart = 0;
    long long m_llEventsStart = 0;
};

// Runs the event loop for iMilliseconds, or until pUntilGone is destroyed when it is given. The timer
// that ends the loop is not counted.
void RunEventLoop(TimerEventCounter& counter, int iMilliseconds, QObject* pUntilGone = nullptr)
{
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    counter.Ignore(&end);
    if (pUntilGone)
        QObject::connect(pUntilGone, &QObject::destroyed, &loop, &QEventLoop::quit);
    end.start(iMilliseconds);
    loop.exec();
    counter.Ignore(nullptr);
}

int CountPopupWindows()
{
    int iCount = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        iCount += qobject_cast<frmKestro*>(pWidget) ? 1 : 0;
    return iCount;
}

std::string Milliseconds(double dMilliseconds, const char* sSuffix = " ms")
{
    char sText[32];
    std::snprintf(sText, sizeof sText, "%.3f%s", dMilliseconds, sSuffix);
    return sText;
}

// One popup's life on screen, measured in two parts.
struct PopupLife
{
    CpuUse arriving; // the first second: slide in and first paint
    CpuUse shown;    // from then until it has gone
    bool bGone = false;
};

PopupLife LiveOnePopup(TimerEventCounter& counter, bool bProgressBar)
{
    PopupLife life;
    QPointer<frmKestro> popup(NewAlertPopup(bProgressBar));
    Meter meter(counter);
    popup->animate();
    RunEventLoop(counter, kArrivalMilliseconds, popup);
    life.arriving = meter.Take();
    if (popup)
        RunEventLoop(counter, kLifeLimitMilliseconds, popup);
    life.shown = meter.Take();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    life.bGone = popup.isNull() && modKestro::GetActivePopupCount() == 0;
    return life;
}

// The same number of wakes as a popup had, spread over the same time, by a timer that does nothing:
// what waking up costs on this machine, below which no popup that wakes as often can go.
CpuUse EmptyWakes(TimerEventCounter& counter, const CpuUse& like)
{
    CpuUse use;
    if (like.llTimerEvents <= 0)
        return use;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(static_cast<int>(like.dWallMilliseconds / static_cast<double>(like.llTimerEvents)));
    Meter meter(counter);
    RunEventLoop(counter, static_cast<int>(like.dWallMilliseconds));
    return meter.Take();
}

const char* const sRow = "%-34s %12s %12s  %-14s %s\n";
const char* const sUseRow = "%-34s %10s %12s %8s  %-14s %s\n";

// Prints one measured stretch of the event loop; with a goal for the CPU per second when dGoal >= 0
// and one for the timer events when llMaxEvents >= 0.
void PrintUse(const char* sName, const CpuUse& use, double dGoal, long long llMaxEvents, int& iMissed)
{
    const bool bCpuMet = dGoal < 0 || use.PerSecond() < dGoal;
    const bool bEventsMet = llMaxEvents < 0 || use.llTimerEvents <= llMaxEvents;
    std::string sGoal = "(reference)";
    if (dGoal >= 0 && llMaxEvents >= 0)
        sGoal = Format("< %g ms/s", dGoal) + Format(", %g ev", static_cast<double>(llMaxEvents));
    else if (dGoal >= 0)
        sGoal = Format("< %g ms/s", dGoal);
    const bool bGoal = dGoal >= 0 || llMaxEvents >= 0;
    if (!(bCpuMet && bEventsMet))
        ++iMissed;
    std::printf(sUseRow, sName, Milliseconds(use.dWallMilliseconds).c_str(),
                Milliseconds(use.PerSecond(), " ms/s").c_str(), std::to_string(use.llTimerEvents).c_str(),
                sGoal.c_str(), bGoal ? (bCpuMet && bEventsMet ? "ok" : "MISSED") : "-");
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

    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    QCoreApplication::processEvents();
    CpuUse before;
    {
        TimerEventCounter counter;
        Meter meter(counter);
        RunEventLoop(counter, kIdleMilliseconds);
        before = meter.Take();
    }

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

    // Popups living their lives on screen, then nothing at all.
    TimerEventCounter counter;
    const PopupLife withBar = LiveOnePopup(counter, true);
    const PopupLife withoutBar = LiveOnePopup(counter, false);
    const CpuUse emptyWakes = EmptyWakes(counter, withBar.shown);
    QCoreApplication::processEvents();
    CpuUse idle;
    const bool bGone = withBar.bGone && withoutBar.bGone && CountPopupWindows() == 0;
    if (bGone) {
        Meter meter(counter);
        RunEventLoop(counter, kIdleMilliseconds);
        idle = meter.Take();
    }

    std::printf("\nSummary: median of the runs (wall-clock time; CPU time of this thread beside it)\n");
    std::printf(sRow, "operation", "time", "CPU", "goal", "result");
    int iMissed = 0;
    bool bAllRan = PrintTimed(reporter, sAnimate, kMaxAnimateMilliseconds, iMissed);
    bAllRan = PrintTimed(reporter, sAnimateNotCounted, 0, iMissed) && bAllRan;
    bAllRan = PrintTimed(reporter, sAnimatePaint, 0, iMissed) && bAllRan;

    std::printf("\nProcess CPU time per second of wall-clock time, and timer events handled\n");
    std::printf(sUseRow, "state", "wall", "CPU", "timers", "goal", "result");
    PrintUse("idle, before any popup", before, kMaxIdleCpuMillisecondsPerSecond, kMaxIdleTimerEvents, iMissed);
    for (const auto& [sName, life] : {std::pair{"alert popup", &withoutBar}, std::pair{"popup with bar", &withBar}}) {
        if (!life->bGone) {
            std::printf("%-34s FAILED: the popup did not go away by itself\n", sName);
            bAllRan = false;
            continue;
        }
        PrintUse((std::string(sName) + ", first second").c_str(), life->arriving, -1, -1, iMissed);
        PrintUse((std::string(sName) + ", shown after").c_str(), life->shown, kMaxShownCpuMillisecondsPerSecond, -1,
                 iMissed);
    }
    PrintUse("as many wakes doing nothing", emptyWakes, -1, -1, iMissed);
    if (bGone)
        PrintUse("idle, every popup gone", idle, kMaxIdleCpuMillisecondsPerSecond, kMaxIdleTimerEvents, iMissed);
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan ? 0 : 1;
}
