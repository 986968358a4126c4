#include "MainWindowLayout.h"

#include <algorithm>

namespace MainWindowLayout {

QRect PlaceWindow(const QRect& saved, const QRect& workArea)
{
    if (saved.width() <= 0 || saved.height() <= 0) {
        return {workArea.left() + workArea.width() - kDesignWidthTwips - kFirstRightGapTwips,
                workArea.top() + kFirstTopTwips, kDesignWidthTwips, kDesignHeightTwips};
    }
    const int lWidth = std::min(saved.width(), workArea.width());
    int lLeft = std::max(saved.left(), workArea.left());
    lLeft = std::min(lLeft, workArea.left() + workArea.width() - lWidth);
    const int lHeight = std::min(saved.height(), workArea.height());
    int lTop = std::max(saved.top(), workArea.top());
    lTop = std::min(lTop, workArea.top() + workArea.height() - lHeight);
    return {lLeft, lTop, lWidth, lHeight};
}

Arrangement Arrange(int lWindowWidth, int lStatusBarTop, int lPanelWidth)
{
    Arrangement arrangement;
    const int lTreeHeight = lStatusBarTop - kPanelHeightTwips - kTreeTopTwips;
    arrangement.bTreeVisible = lTreeHeight >= 0;
    arrangement.lTreeHeight = std::max(lTreeHeight, 0);
    arrangement.lTreeWidth = std::max(lWindowWidth - 2 * kTreeLeftTwips - kTreeWidthAllowanceTwips, 0);
    arrangement.lPanelTop = kTreeTopTwips + arrangement.lTreeHeight;
    arrangement.lPanelWidth = lWindowWidth > lPanelWidth ? 2 * lWindowWidth : lPanelWidth;
    return arrangement;
}

} // namespace MainWindowLayout
