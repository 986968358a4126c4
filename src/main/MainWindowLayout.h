#pragma once

// The main window's measures and its two layout rules, in twips (1/1440 inch), as plain functions:
// where the window goes at start-up from its saved rectangle, and how the tree and the shortcut panel
// share the window as it is resized.

#include <QRect>

namespace MainWindowLayout {

// The window as designed, and where it opens when no rectangle has been saved: 900 twips from the
// top and 450 twips from the right edge of the work area.
inline constexpr int kDesignWidthTwips = 4455;
inline constexpr int kDesignHeightTwips = 5610;
inline constexpr int kFirstTopTwips = 900;
inline constexpr int kFirstRightGapTwips = 450;
// Dragging the window smaller stops here (pixels).
inline constexpr int kMinWidthPixels = 305;
inline constexpr int kMinHeightPixels = 125;

// The controls' design places: the header across the top, the tree below it, the shortcut panel
// below the tree.
inline constexpr int kHeaderHeightTwips = 1020;
inline constexpr int kTreeLeftTwips = 60;
inline constexpr int kTreeTopTwips = 1080;
inline constexpr int kPanelHeightTwips = 1290;
// What the tree leaves of the window's width besides its margins.
inline constexpr int kTreeWidthAllowanceTwips = 90;

// The window's place at start-up. With no saved size (a width or height of 0 or less) the window
// keeps its design size near the right edge of the work area; otherwise the saved rectangle is
// moved into the work area and shrunk to it, as every window the program places.
QRect PlaceWindow(const QRect& saved, const QRect& workArea);

struct Arrangement
{
    bool bTreeVisible = true;
    int lTreeWidth = 0;
    int lTreeHeight = 0; // 0 while hidden
    int lPanelTop = 0;
    int lPanelWidth = 0; // also the width of the panel's picture
};

// The tree fills the height between its top and the panel, which sits on the status bar; it is
// hidden when there is no room for it. The panel is made twice as wide as the window once the window
// is wider than it, so that its picture never ends inside the window.
Arrangement Arrange(int lWindowWidth, int lStatusBarTop, int lPanelWidth);

} // namespace MainWindowLayout
