/*
 * Computes the main window's start-up rectangle and how the tree and panel share it, from the twip
 * constants in the header; both functions are pure.
 */
#include "MainWindowLayout.h"

#include "WindowPlacement.h"

#include <algorithm>

namespace MainWindowLayout {

QRect PlaceWindow(const QRect& saved, const QRect& workArea)
{
    if (saved.width() <= 0 || saved.height() <= 0) {
        // With a work area at left 0 and width 20000, the window's left edge is 20000 - 4455 - 450
        // = 15095.
        return {workArea.left() + workArea.width() - kDesignWidthTwips - kFirstRightGapTwips,
                workArea.top() + kFirstTopTwips, kDesignWidthTwips, kDesignHeightTwips};
    }
    return WindowPlacement::fitIntoArea(saved, workArea);
}

Arrangement Arrange(int lWindowWidth, int lStatusBarTop, int lPanelWidth)
{
    Arrangement arrangement;
    // A status bar top of 5000 gives 5000 - 1290 - 1080 = 2630; below 2370 the tree hides and the
    // panel sits at 1080.
    const int lTreeHeight = lStatusBarTop - kPanelHeightTwips - kTreeTopTwips;
    arrangement.bTreeVisible = lTreeHeight >= 0;
    arrangement.lTreeHeight = std::max(lTreeHeight, 0);
    arrangement.lTreeWidth = std::max(lWindowWidth - 2 * kTreeLeftTwips - kTreeWidthAllowanceTwips, 0);
    arrangement.lPanelTop = kTreeTopTwips + arrangement.lTreeHeight;
    // With a window 6000 wide and a panel 5000 wide, the panel becomes 12000.
    arrangement.lPanelWidth = lWindowWidth > lPanelWidth ? 2 * lWindowWidth : lPanelWidth;
    return arrangement;
}

} // namespace MainWindowLayout
