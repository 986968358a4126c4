#include "modKestro.h"

#include "PluginHost.h"
#include "PopupContent.h"
#include "WaitingQueue.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace modKestro {

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kDefaultTwipsPerPixel = 15;

struct State
{
    int lWorkAreaRight = 0;
    int lStackingLine = 0;
    qint16 iActivePopupCount = 0;
    WaitingQueue<PopupContent*> queue;        // waiting for room
    PopupContent* pSummary = nullptr;         // waits behind the queue, standing for the popups folded
    bool bParking = false;                    // the new summary is being queued without looking for room
    QList<PopupContent*> releasing;           // taken over from the queue, not yet animated again
    PopupContent* pReleasedSummary = nullptr; // the summary among them, with what it stood for
    int iReleasedFolded = 0;
    WorkAreaProvider workArea; // empty: the primary screen
    std::function<void()> historyOpener;
};

State& state()
{
    static State instance;
    return instance;
}

QScreen* PrimaryScreen()
{
    // Screens exist only in a GUI application; kestro-check and some tests run without one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::primaryScreen();
}

QRect ScreenWorkArea()
{
    QScreen* pScreen = PrimaryScreen();
    if (!pScreen)
        return {};
    const QRect area = pScreen->availableGeometry();
    const int iTwips = TwipsPerPixel();
    return {area.x() * iTwips, area.y() * iTwips, area.width() * iTwips, area.height() * iTwips};
}

QRect WorkArea()
{
    const WorkAreaProvider& provider = state().workArea;
    return provider ? provider() : ScreenWorkArea();
}

} // namespace

int TwipsPerPixel()
{
    QScreen* pScreen = PrimaryScreen();
    const qreal dpi = pScreen ? pScreen->logicalDotsPerInch() : 0.0;
    if (dpi <= 0.0)
        return kDefaultTwipsPerPixel;
    return std::max(1, static_cast<int>(std::lround(kTwipsPerInch / dpi)));
}

void RefreshWorkAreaBottom()
{
    const QRect area = WorkArea();
    if (area.isValid())
        state().lStackingLine = area.y() + area.height();
}

void RefreshWorkAreaRight()
{
    const QRect area = WorkArea();
    if (area.isValid())
        state().lWorkAreaRight = area.x() + area.width();
}

int GetWorkAreaRight()
{
    return state().lWorkAreaRight;
}

int GetStackingLine()
{
    return state().lStackingLine;
}

void SetStackingLine(int lTop)
{
    state().lStackingLine = lTop;
}

qint16 GetActivePopupCount()
{
    return state().iActivePopupCount;
}

void CountActivePopup()
{
    ++state().iActivePopupCount;
}

void PopupClosed()
{
    State& s = state();
    --s.iActivePopupCount;
    if (s.iActivePopupCount > 0)
        return;
    s.iActivePopupCount = 0;
    RefreshWorkAreaBottom();

    // Take the queue over: a popup that still finds no room goes into a new one. The popups are taken
    // one at a time, so one destroyed meanwhile (ForgetPopup) is never animated.
    const WaitingQueue<PopupContent*> queue = std::exchange(s.queue, {});
    s.releasing.append(queue.Popups());
    if (s.pSummary) {
        // The summary comes last, after the popups that waited before it was made.
        s.pReleasedSummary = std::exchange(s.pSummary, nullptr);
        s.iReleasedFolded = queue.FoldedCount();
        s.releasing.append(s.pReleasedSummary);
    }
    while (!s.releasing.isEmpty())
        s.releasing.takeFirst()->animate();
    s.pReleasedSummary = nullptr;
}

namespace {

void ShowFoldedCount()
{
    State& s = state();
    if (s.pSummary)
        s.pSummary->SetExtraText(SummaryText(s.queue.FoldedCount()));
}

// The queue has just folded a popup: the summary shows the new count, made first if there is none.
void CountInSummary()
{
    State& s = state();
    if (!s.pSummary) {
        std::unique_ptr<PopupContent> pSummary = PluginHost::FormFactory().CreatePopup(false);
        if (!pSummary)
            return;
        pSummary->SetTitle(QStringLiteral("Kestro"));
        pSummary->SetExtraText(SummaryText(s.queue.FoldedCount()));
        // It is no alert of its own: those it stands for are counted when they are made.
        pSummary->DoNotCountAsDisplayedAlert = true;
        pSummary->ClickAction = [] {
            if (const std::function<void()> opener = state().historyOpener)
                opener();
        };
        // Animated, it belongs to itself like every animated popup; it waits without looking for
        // room, behind the popups that are waiting.
        s.pSummary = pSummary.release();
        s.bParking = true;
        s.pSummary->animate();
        s.bParking = false;
    }
    ShowFoldedCount();
}

} // namespace

QueuedPopup QueuePopup(PopupContent* pPopup)
{
    State& s = state();
    if (!pPopup || pPopup == s.pSummary || s.queue.Contains(pPopup))
        return {};
    if (pPopup == s.pReleasedSummary) {
        // The summary found no room again: it waits once more for what it stood for, behind the
        // popups queued again before it.
        s.pReleasedSummary = nullptr;
        s.queue.AddFolded(s.iReleasedFolded);
        if (s.pSummary) {
            ShowFoldedCount();
            return {false, nullptr};
        }
        s.pSummary = pPopup;
        ShowFoldedCount();
        return {};
    }
    const auto added = s.queue.Add(pPopup, pPopup->iPluginID);
    if (!added.bWaits)
        CountInSummary();
    return {added.bWaits, added.bReplaced ? added.replaced : nullptr};
}

QList<PopupContent*> QueuedPopups()
{
    return state().queue.Popups();
}

PopupContent* WaitingSummary()
{
    return state().pSummary;
}

int FoldedCount()
{
    return state().queue.FoldedCount();
}

QString SummaryText(int iCount)
{
    return iCount == 1 ? QStringLiteral("1 more alert") : QStringLiteral("%1 more alerts").arg(iCount);
}

void SetHistoryOpener(std::function<void()> opener)
{
    state().historyOpener = std::move(opener);
}

void ForgetPopup(PopupContent* pPopup)
{
    State& s = state();
    s.queue.Remove(pPopup);
    s.releasing.removeAll(pPopup);
    if (pPopup == s.pSummary) {
        s.pSummary = nullptr;
        s.queue.ForgetFolded();
    }
    if (pPopup == s.pReleasedSummary)
        s.pReleasedSummary = nullptr;
}

PopupPlacement PlaceAnimatedPopup(int lHeight, int lWidth, int lScreenWidth)
{
    State& s = state();
    PopupPlacement placement;
    placement.lStartLine = s.lStackingLine;
    placement.lTop = s.lStackingLine - lHeight;
    // No room above the popups on screen: wait for them to go. With none on screen the popup is
    // shown even when it reaches above the top of the screen.
    if (s.bParking || (placement.lTop < 0 && s.iActivePopupCount > 0)) {
        placement.bQueue = true;
        return placement;
    }
    placement.lLeft = s.lWorkAreaRight - lWidth - static_cast<int>(std::lround(lScreenWidth / 100.0));
    if (placement.lTop < s.lStackingLine)
        s.lStackingLine = placement.lTop;
    return placement;
}

std::unique_ptr<PopupContent> CopyPopup(const PopupContent& source, bool bSticky)
{
    std::unique_ptr<PopupContent> copy = PluginHost::FormFactory().CreatePopup(bSticky);
    if (!copy)
        return copy;
    copy->DoNotCountAsDisplayedAlert = source.DoNotCountAsDisplayedAlert;
    copy->TimeMultiplier = source.TimeMultiplier;
    copy->SetLastUpdate(source.GetLastUpdate());
    copy->SetLogoPicture(source.Logo());
    copy->SetTitle(source.GetTitle());
    copy->SetGoURL(source.GetGoURL());
    copy->SetExtraText(source.GetExtraText());
    // The rows are re-added in their order, numbered from 0; the label loses the ":" that AddItem
    // put after the name and gets it back from AddItem.
    const QList<PopupItem> items = source.Items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& sLabel = items.at(i).sLabel;
        const QString sName = sLabel.isEmpty() ? sLabel : sLabel.chopped(1);
        copy->AddItem(sName, items.at(i).sValue, static_cast<qint16>(i));
    }
    return copy;
}

void SetWorkAreaProvider(WorkAreaProvider provider)
{
    state().workArea = std::move(provider);
}

void ResetForTesting()
{
    State& s = state();
    s.lWorkAreaRight = 0;
    s.lStackingLine = 0;
    s.iActivePopupCount = 0;
    s.queue = {};
    s.pSummary = nullptr;
    s.bParking = false;
    s.releasing.clear();
    s.pReleasedSummary = nullptr;
    s.iReleasedFolded = 0;
}

} // namespace modKestro
