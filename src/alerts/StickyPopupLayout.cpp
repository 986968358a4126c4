/*
 * Works out the sticky popup's window size and the places of its parts from the widths and heights
 * the window measured. StickySize is the running size: layoutSticky only ever widens or heightens
 * it, and each grow is capped at the screen. The order matters. The caption, status text and logo
 * widths are applied first, then the extra line, then the grid's width, then the height. Only
 * after that comes the check for a window as wide as the screen. The window size and centring are
 * filled in only for a window in its normal state.
 */
#include "StickyPopupLayout.h"

#include <algorithm>
#include <cmath>

bool StickySize::GrowWidth(int w, int lScreenWidth)
{
    // For example, a width of 9000 on a 9600-wide screen asked to grow to 10000 becomes 9600 and
    // returns false. Passing 0 never widens the size; it only reports whether it already fills the
    // screen.
    lWidth = std::max(lWidth, w);
    if (lWidth >= lScreenWidth) {
        lWidth = lScreenWidth;
        return false;
    }
    return true;
}

bool StickySize::GrowHeight(int h, int lScreenHeight)
{
    lHeight = std::max(lHeight, h);
    if (lHeight >= lScreenHeight) {
        lHeight = lScreenHeight;
        return false;
    }
    return true;
}

StickyGeometry layoutSticky(StickySize& size, const StickyMeasure& m)
{
    using namespace StickyLayout;
    StickyGeometry g;

    // The caption needs room for the border and the title bar buttons: a caption 3000 wide asks
    // for 3000 + 90 + 810 = 3900.
    size.GrowWidth(m.lCaptionWidth + kBorder + kTitleBarButtons, m.lScreenWidth);
    size.GrowWidth(m.lStatusTextWidth + kBorder, m.lScreenWidth);
    size.GrowWidth(m.lLogoWidth + 2 * kLogoLeft + kBorder, m.lScreenWidth);

    // Without a logo (height 30), the content starts at 120 + 30 + 120 = 270.
    const int lBelowLogo = kLogoTop + m.lLogoHeight + 120;
    if (m.bExtraText) {
        g.bExtraTextVisible = true;
        g.lExtraTextTop = lBelowLogo;
        g.lGridTop = g.lExtraTextTop + m.lExtraTextHeight + 120;
        g.lExtraTextWidth = m.lExtraTextWidth;
        // The extra line widens the window as it is, even beyond the screen; the grid's step below
        // brings the width back within the screen.
        size.lWidth = std::max(size.lWidth, g.lExtraTextWidth);
    } else {
        g.lGridTop = lBelowLogo;
    }

    for (const StickyRowMeasure& row : m.rows) {
        // Each column is as wide as its widest text plus 225 padding. With no rows, both columns
        // and the grid height stay 0.
        g.lLabelColumnWidth = std::max(g.lLabelColumnWidth, row.lLabelWidth + kCellPadding);
        g.lValueColumnWidth = std::max(g.lValueColumnWidth, row.lValueWidth + kCellPadding);
        g.lGridHeight += m.lRowHeight;
    }
    g.lGridWidth = g.lLabelColumnWidth + g.lValueColumnWidth;
    size.GrowWidth(g.lGridWidth + 2 * kGridLeft + kBorder, m.lScreenWidth);

    const int lFrameAndStatus = kBorder + kTitleBar + m.lStatusBarHeight;
    // With no rows, there is no 240 margin below the grid. For example, a grid top of 270 and a
    // status bar of 300 give 270 + 90 + 270 + 300 = 930.
    const int h = m.rows.isEmpty() ? g.lGridTop + lFrameAndStatus : g.lGridTop + g.lGridHeight + 240 + lFrameAndStatus;
    size.GrowHeight(h, m.lScreenHeight);

    // A window as wide as the screen has no room left for the grid's margins.
    if (!size.GrowWidth(0, m.lScreenWidth))
        g.lGridWidth -= 2 * kGridLeft + kBorder;

    g.lCancelLeft = size.lWidth;
    g.lCancelTop = size.lHeight;

    if (!m.bMinimized && !m.bMaximized) {
        g.bSetSize = true;
        g.lWindowWidth = size.lWidth;
        g.lWindowHeight = size.lHeight;
        g.lClientWidth = std::max(0, g.lWindowWidth - kBorder);
        g.lClientHeight = std::max(0, g.lWindowHeight - kBorder - kTitleBar);
        if (!m.bCentred) {
            g.bCentre = true;
            // The top centres on the screen height, but the left centres on half the work area's
            // right edge. Both halves are rounded to the nearest twip: a window 3000 high on a
            // 9000-high screen gets a top of 3000.
            g.lWindowTop = static_cast<int>(std::lround(m.lScreenHeight / 2.0 - g.lWindowHeight / 2.0));
            g.lWindowLeft = static_cast<int>(std::lround(m.lWorkAreaRight / 2.0 - g.lWindowWidth / 2.0));
        }
    }
    return g;
}
