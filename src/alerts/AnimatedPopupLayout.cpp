#include "AnimatedPopupLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Space kept between parts, and between the last part and the window's edge.
constexpr int kGap = 120;
constexpr int kEdge = 90;
constexpr int kProgressBarRightMargin = 180;
// Room added to a cell's text width.
constexpr int kCellPadding = 225;

constexpr int kBaseDisplayTicks = 400;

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

    // Each column is as wide as its widest text with some room; the grid is as high as its rows.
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

AnimatedPopupTicker::AnimatedPopupTicker(int lScreenHeightIn, int lStartLineIn, int lTargetTopIn,
                                         qint16 iDisplayTicksIn)
    : lScreenHeight(lScreenHeightIn), lStartLine(lStartLineIn), lTargetTop(lTargetTopIn), lTop(lScreenHeightIn),
      iDisplayTicks(iDisplayTicksIn), lProgressMaximum(iDisplayTicksIn), lProgressValue(iDisplayTicksIn)
{}

AnimatedPopupTicker::Step AnimatedPopupTicker::Tick()
{
    bProgressChanged = false;
    // The first tick brings the popup from below the screen to hang from the line it stacks on.
    if (lTop == lScreenHeight)
        lTop = lStartLine;

    if (lTop > lTargetTop) {
        for (int i = 0; i < kSlideStepsPerTick; ++i) {
            if (lTop > lTargetTop)
                lTop -= kSlideStep;
        }
        return Step::Slid;
    }

    if (iTicksShown < iDisplayTicks) {
        ++iTicksShown;
        if (iTicksShown % 10 == 0) {
            lProgressValue = lProgressMaximum - iTicksShown;
            bProgressChanged = true;
        }
        return Step::Counted;
    }
    return Step::Done;
}
