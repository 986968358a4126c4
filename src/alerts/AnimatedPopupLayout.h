#pragma once

// The layout of the animated popup and its slide-in and display clock, as plain numbers in twips.
// The window measures its texts and its logo, lays itself out with layoutAnimated, converts the
// result to pixels once, and lets an AnimatedPopupTicker tell it where to be on every timer tick.

#include <QtGlobal>

#include <vector>

// The widths of one grid row's texts, measured in the window font, in twips.
struct AnimatedPopupRow
{
    int lLabelWidth = 0;
    int lValueWidth = 0;
};

// A logo box with no picture in it.
inline constexpr int kNoLogoWidth = 0;
inline constexpr int kNoLogoHeight = 30;

// What the layout needs to know, in twips. The measured values come from the window; the fixed
// positions default to where the form draws its parts and are only changed by tests.
struct AnimatedPopupMeasure
{
    // Measured.
    int lTitleWidth = 0;           // the title's text width
    int lLogoWidth = kNoLogoWidth; // the logo picture's size
    int lLogoHeight = kNoLogoHeight;
    bool bExtraText = false;    // the extra text is not empty
    int lExtraTextWidth = 0;    // its width in the extra-text label's own font
    int lExtraTextHeight = 255; // the extra-text label's height
    std::vector<AnimatedPopupRow> rows;
    int lRowHeight = 0;        // the height of one grid row
    bool bProgressBar = false; // the time-remaining bar is shown
    int lProgressBarHeight = 225;
    int lScreenWidth = 0; // the whole primary screen

    // Fixed positions of the parts.
    int lTitleLabelLeft = 30;
    int lLogoLeft = 120;
    int lLogoTop = 360;
    int lGridLeft = 120;
    int lProgressBarLeft = 120;
    int lProgressBarTop = 1560; // kept while the bar is hidden
};

// Where the parts of the window go, in twips. Lefts, tops and heights that the layout does not
// change are carried through from the form so that the window places every part from here. The
// window's width and height are its outer size, frame included; the parts' places count from the
// inside of the frame, and the 90 twips the width and height carry past the parts' margins are the
// room the layout keeps for a frame (the window draws a thin one, and the rest is margin).
struct AnimatedPopupGeometry
{
    int lWindowWidth = 0;
    int lWindowHeight = 0;

    // fraTitle at (0, 0) and lblTitle inside it. The strip is as wide as the window before the
    // window is narrowed to fit the screen; the label is as wide as the title.
    int lTitleStripWidth = 0;
    int lTitleStripHeight = 270;
    int lTitleLabelLeft = 30;
    int lTitleLabelTop = 30;
    int lTitleLabelWidth = 0;
    int lTitleLabelHeight = 255;

    int lLogoLeft = 120;
    int lLogoTop = 360;
    int lLogoWidth = 0;
    int lLogoHeight = 0;

    bool bExtraTextVisible = false;
    int lExtraTextLeft = 150;
    int lExtraTextTop = 480;
    int lExtraTextWidth = 3855;
    int lExtraTextHeight = 255;

    int lGridLeft = 120;
    int lGridTop = 0;
    int lColumn0Width = 0; // labels
    int lColumn1Width = 0; // values
    int lGridWidth = 0;
    int lGridHeight = 0;

    bool bProgressBarVisible = false;
    int lProgressBarLeft = 120;
    int lProgressBarTop = 1560;
    int lProgressBarWidth = 0;
    int lProgressBarHeight = 225;
};

AnimatedPopupGeometry layoutAnimated(const AnimatedPopupMeasure& measure);

// How long a popup stays once it has arrived: 400 ticks, times the multiplier when it is above 0,
// at most the largest 16-bit count.
qint16 DisplayTicks(qint16 iTimeMultiplier);

// The slide in of one placed popup, tick by tick. The window top starts at the screen height
// (below the screen). The first tick puts it on the start line; from there each tick moves it up by
// up to eight steps of 15 twips until it is no lower than the target top, where it has arrived.
struct AnimatedPopupSlide
{
    static constexpr int kSlideStep = 15;
    static constexpr int kSlideStepsPerTick = 8;

    AnimatedPopupSlide() = default;
    AnimatedPopupSlide(int lScreenHeight, int lStartLine, int lTargetTop);

    // Moves the window top by one tick's slide; a popup that has arrived stays where it is.
    void Tick();

    int lScreenHeight = 0;
    int lStartLine = 0;
    int lTargetTop = 0;
    int lTop = 0;
    bool bArrived = false; // the last tick brought the top to the target top or above it
};

// The value of the time-remaining bar after iTicksShown of iMaximum ticks: it falls by 10 every tenth
// tick.
int ProgressValue(int iTicksShown, int iMaximum);
// How much of a bar iBarPixels wide a value fills, in whole pixels.
int ProgressLength(int iValue, int iMaximum, int iBarPixels);
// The first count of ticks shown after iTicksShown at which the bar's filled length differs from
// its length now; iMaximum when it does not change before the end (or there is no bar).
int NextProgressChange(int iTicksShown, int iMaximum, int iBarPixels);

// The display time of a popup that has arrived, on a monotonic clock in milliseconds. The popup
// stays for its display ticks of iTickMilliseconds each. The clock is read by the caller and handed in, so that nothing
// here waits or ticks: the caller wakes up when NextWake says, which is only when the time-remaining
// bar's filled length changes by a pixel or the time is up.
class AnimatedPopupDisplay
{
public:
    AnimatedPopupDisplay() = default;
    AnimatedPopupDisplay(qint16 iDisplayTicks, int iTickMilliseconds, qint64 llNow);

    // The time shown so far.
    qint64 ShownMilliseconds(qint64 llNow) const;
    // Whole ticks shown so far, at most the display ticks.
    int TicksShown(qint64 llNow) const;
    bool IsUp(qint64 llNow) const { return TicksShown(llNow) >= iDisplayTicks; }
    int ProgressMaximum() const { return iDisplayTicks; }
    int ProgressValueAt(qint64 llNow) const { return ProgressValue(TicksShown(llNow), iDisplayTicks); }
    // Milliseconds from llNow until the next moment the popup changes on screen: the filled length of
    // a bar iBarPixels wide (0: no bar shown) or the end of the display time.
    qint64 NextWake(qint64 llNow, int iBarPixels) const;

    qint16 iDisplayTicks = 0;
    int iTickMilliseconds = 1;

private:
    qint64 m_llStart = 0; // the clock's reading when the display began
};
