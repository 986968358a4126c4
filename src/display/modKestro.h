#pragma once

// The popup manager: the geometry animated popups are placed against (the work area's right edge and
// the stacking line), the number of animated popups on screen, and the popups waiting for room. Also
// copies a popup into a new one of either kind, for the tray history and for turning an animated
// popup into a sticky one.
//
// Every position and size is in twips (1/1440 inch). Everything runs on the user interface thread.

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class PopupContent;

namespace modKestro {

// Twips per pixel of the primary screen: 1440 / its logical dots per inch (15 at 96 dpi); 15 when
// there is no screen.
int TwipsPerPixel();

// Reads the work area (the primary screen less the taskbar) and sets the stacking line to its
// bottom edge, or the work-area right to its right edge. With no screen the old values stay.
void RefreshWorkAreaBottom();
void RefreshWorkAreaRight();

int GetWorkAreaRight();
// The line above which the next animated popup goes: the work area's bottom edge while no animated
// popup is on screen, else the top edge of the highest one placed since.
int GetStackingLine();
void SetStackingLine(int lTop);
qint16 GetActivePopupCount();
// An animated popup has been shown.
void CountActivePopup();

// A shown animated popup is going away. When it was the last one, the stacking line goes back to the
// bottom of the work area and the waiting popups are animated again, in the order they were queued;
// one that still finds no room is queued anew.
void PopupClosed();

// What became of a popup handed to QueuePopup.
struct QueuedPopup
{
    bool bWaits = true;                // false: only counted in the summary; the popup is to go
    PopupContent* pReplaced = nullptr; // the same plugin's older waiting popup, which is to go
};
// Puts an animated popup (not owned) into the waiting queue, bounded as WaitingQueue tells: it takes
// the place of its plugin's waiting popup, or goes to the end, or, when the queue is full, is only
// counted by the summary popup that waits behind all the others. The caller closes the popups that
// are to go. A popup already waiting is not added twice.
QueuedPopup QueuePopup(PopupContent* pPopup);
// The popups waiting for room, first queued first, without the summary.
QList<PopupContent*> QueuedPopups();
// The summary popup waiting behind the others, or nullptr, and how many alerts it stands for.
PopupContent* WaitingSummary();
int FoldedCount();
// The summary's text for a count of alerts.
QString SummaryText(int iCount);
// What a click on the summary does: shows the history of recent alerts. Empty: the click only
// closes the summary.
void SetHistoryOpener(std::function<void()> opener);
// Takes a popup that is being destroyed out of the waiting queue. Every animated popup calls this
// when it goes, so the queue never holds a popup that no longer exists.
void ForgetPopup(PopupContent* pPopup);

// Where an animated popup goes, and whether it has to wait: the placement rule over the manager's
// state. Moves the stacking line up to the popup's top when it is placed.
struct PopupPlacement
{
    bool bQueue = false; // no room while other animated popups are shown: queue it, show nothing
    int lLeft = 0;
    int lTop = 0;       // the top edge the popup slides up to (may be above the screen)
    int lStartLine = 0; // the stacking line before placement: where the slide starts
};
PopupPlacement PlaceAnimatedPopup(int lHeight, int lWidth, int lScreenWidth);

// A new, hidden popup (sticky when bSticky is true) with a copy of the source's content: the display
// flags, the last update, the logo picture itself, the title, the go URL, the extra text, and the
// rows in their order with positions 0, 1, 2, ... It does not carry the plugin identifier (0) nor
// the progress bar.
std::unique_ptr<PopupContent> CopyPopup(const PopupContent& source, bool bSticky);

// Seams for tests. The provider gives the work area in twips (right and bottom edges are x + width
// and y + height); an invalid rectangle means no screen. An empty provider restores the screen.
using WorkAreaProvider = std::function<QRect()>;
void SetWorkAreaProvider(WorkAreaProvider provider);
// Forgets the state: no popups counted or waiting, stacking line and right edge 0.
void ResetForTesting();

} // namespace modKestro
