#include "AnimatedPopupLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Space kept between parts, and between the last part and the window's edge; the room kept for the
// frame, across and down (the window draws a thin one inside it).
constexpr int kGap = 120;
constexpr int kEdge = 90;
constexpr int kProgressBarRightMargin = 180;
// Room added to a cell's text width.
constexpr int kCellPadding = 225;

constexpr int kBaseDisplayTicks = 400;
// The time-remaining bar moves at every tenth tick shown.
constexpr int kProgressTicks = 10;

// Each column is as wide as its widest text with some room; the grid is as high as its rows.
void sizeGrid(const AnimatedPopupMeasure& measure, AnimatedPopupGeometry& geometry)
{
    geometry.lColumn0Width = 0;
    geometry.lColumn1Width = 0;
    qint64 lRowsHeight = 0;
    for (const AnimatedPopupRow& row : measure.rows) {
        if (row.lLabelWidth + kCellPadding > geometry.lColumn0Width)
            geometry.lColumn0Width = row.lLabelWidth + kCellPadding;
        if (row.lValueWidth + kCellPadding > geometry.lColumn1Width)
            geometry.lColumn1Width = row.lValueWidth + kCellPadding;
        lRowsHeight += measure.lRowHeight;
    }
    geometry.lGridHeight = static_cast<int>(std::min<qint64>(lRowsHeight, std::numeric_limits<int>::max() / 2));
    geometry.lGridWidth = geometry.lColumn0Width + geometry.lColumn1Width;
}

} // namespace

AnimatedPopupGeometry layoutAnimated(const AnimatedPopupMeasure& measure)
{
    AnimatedPopupGeometry geometry;
    geometry.lTitleLabelLeft = measure.lTitleLabelLeft;
    geometry.lLogoLeft = measure.lLogoLeft;
    geometry.lLogoTop = measure.lLogoTop;
    geometry.lLogoWidth = measure.lLogoWidth;
    geometry.lLogoHeight = measure.lLogoHeight;
    geometry.lExtraTextHeight = measure.lExtraTextHeight;
    geometry.lGridLeft = measure.lGridLeft;
    geometry.lProgressBarLeft = measure.lProgressBarLeft;
    geometry.lProgressBarTop = measure.lProgressBarTop;
    geometry.lProgressBarHeight = measure.lProgressBarHeight;

    // The title strip holds the title with its margins.
    geometry.lTitleLabelWidth = measure.lTitleWidth;
    geometry.lTitleStripWidth = geometry.lTitleLabelWidth + 2 * measure.lTitleLabelLeft + kEdge;
    int lWidth = geometry.lTitleStripWidth > 0 ? geometry.lTitleStripWidth : 0;

    const int lLogoWidth = measure.lLogoWidth + 2 * measure.lLogoLeft + kEdge;
    if (lLogoWidth > lWidth)
        lWidth = lLogoWidth;

    // The extra-text line goes under the logo and the grid under it; with no extra text the grid
    // goes right under the logo.
    const int lBelowLogo = measure.lLogoTop + measure.lLogoHeight + kGap;
    if (measure.bExtraText) {
        geometry.bExtraTextVisible = true;
        geometry.lExtraTextTop = lBelowLogo;
        geometry.lGridTop = geometry.lExtraTextTop + measure.lExtraTextHeight + kGap;
        // The line widens the window to its own width only, not to its left offset as well: the
        // widest line reaches past the right edge by that offset.
        geometry.lExtraTextWidth = measure.lExtraTextWidth;
        if (geometry.lExtraTextWidth > lWidth)
            lWidth = geometry.lExtraTextWidth;
    } else {
        geometry.bExtraTextVisible = false;
        geometry.lGridTop = lBelowLogo;
    }

    sizeGrid(measure, geometry);
    if (geometry.lGridWidth + 2 * measure.lGridLeft + kEdge > lWidth)
        lWidth = geometry.lGridWidth + 2 * measure.lGridLeft + kEdge;

    geometry.lProgressBarWidth = lWidth - measure.lProgressBarLeft - kProgressBarRightMargin;
    geometry.bProgressBarVisible = measure.bProgressBar;
    if (measure.bProgressBar)
        geometry.lProgressBarTop = geometry.lGridTop + geometry.lGridHeight + kGap;

    geometry.lWindowWidth = lWidth;
    if (measure.bProgressBar)
        geometry.lWindowHeight =
            geometry.lGridTop + geometry.lGridHeight + measure.lProgressBarHeight + 2 * kGap + kEdge;
    else
        geometry.lWindowHeight = geometry.lGridTop + geometry.lGridHeight + kGap + kEdge;
    // An empty grid takes no room, nor does the gap under it.
    if (measure.rows.empty())
        geometry.lWindowHeight = geometry.lWindowHeight - kGap - geometry.lGridHeight;

    geometry.lTitleStripWidth = geometry.lWindowWidth;

    // A window wider than the screen less its right margin is narrowed to leave a margin on both
    // sides; the title strip stays as it is and is cut off by the window's edge. Without a screen
    // there is nothing to fit.
    if (measure.lScreenWidth > 0) {
        const double dScreenWidth = measure.lScreenWidth;
        if (geometry.lWindowWidth > dScreenWidth - dScreenWidth / 100)
            geometry.lWindowWidth = static_cast<int>(std::lround(dScreenWidth - 2 * dScreenWidth / 100));
    }
    return geometry;
}

qint16 DisplayTicks(qint16 iTimeMultiplier)
{
    if (iTimeMultiplier <= 0)
        return kBaseDisplayTicks;
    const int lTicks = kBaseDisplayTicks * int(iTimeMultiplier);
    return static_cast<qint16>(std::min(lTicks, int(std::numeric_limits<qint16>::max())));
}

AnimatedPopupSlide::AnimatedPopupSlide(int lScreenHeightIn, int lStartLineIn, int lTargetTopIn)
    : lScreenHeight(lScreenHeightIn), lStartLine(lStartLineIn), lTargetTop(lTargetTopIn), lTop(lScreenHeightIn)
{}

void AnimatedPopupSlide::Tick()
{
    // The first tick brings the popup from below the screen to hang from the line it stacks on.
    if (lTop == lScreenHeight)
        lTop = lStartLine;
    for (int i = 0; i < kSlideStepsPerTick; ++i) {
        if (lTop > lTargetTop)
            lTop -= kSlideStep;
    }
    bArrived = lTop <= lTargetTop;
}

int ProgressValue(int iTicksShown, int iMaximum)
{
    const int iShown = std::clamp(iTicksShown, 0, std::max(iMaximum, 0));
    return iMaximum - iShown / kProgressTicks * kProgressTicks;
}

int ProgressLength(int iValue, int iMaximum, int iBarPixels)
{
    if (iMaximum <= 0 || iBarPixels <= 0)
        return 0;
    return static_cast<int>(qint64(iBarPixels) * std::clamp(iValue, 0, iMaximum) / iMaximum);
}

int NextProgressChange(int iTicksShown, int iMaximum, int iBarPixels)
{
    if (iBarPixels <= 0 || iTicksShown >= iMaximum)
        return iMaximum;
    const int iLength = ProgressLength(ProgressValue(iTicksShown, iMaximum), iMaximum, iBarPixels);
    // The value only moves at every tenth tick; the first of those that changes the length.
    for (int iTicks = (iTicksShown / kProgressTicks + 1) * kProgressTicks; iTicks < iMaximum;
         iTicks += kProgressTicks) {
        if (ProgressLength(ProgressValue(iTicks, iMaximum), iMaximum, iBarPixels) != iLength)
            return iTicks;
    }
    return iMaximum;
}

AnimatedPopupDisplay::AnimatedPopupDisplay(qint16 iDisplayTicksIn, int iTickMillisecondsIn, qint64 llNow)
    : iDisplayTicks(iDisplayTicksIn), iTickMilliseconds(std::max(1, iTickMillisecondsIn)), m_llStart(llNow)
{}

qint64 AnimatedPopupDisplay::ShownMilliseconds(qint64 llNow) const
{
    return std::max<qint64>(0, llNow - m_llStart);
}

int AnimatedPopupDisplay::TicksShown(qint64 llNow) const
{
    const qint64 llTicks = ShownMilliseconds(llNow) / iTickMilliseconds;
    return static_cast<int>(std::min<qint64>(llTicks, std::max<int>(iDisplayTicks, 0)));
}

qint64 AnimatedPopupDisplay::NextWake(qint64 llNow, int iBarPixels) const
{
    const int iTicksShown = TicksShown(llNow);
    if (iTicksShown >= iDisplayTicks)
        return 0;
    const int iNext = NextProgressChange(iTicksShown, iDisplayTicks, iBarPixels);
    return std::max<qint64>(0, qint64(iNext) * iTickMilliseconds - ShownMilliseconds(llNow));
}
