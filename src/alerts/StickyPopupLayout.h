#pragma once

// The layout of the sticky popup, over numbers in twips: the window measures its texts and its logo,
// hands them in, and places its parts where the result says. The window's size only grows between
// two transfers of new content, up to the size of the screen.

#include <QList>

// The size the sticky popup has needed since its content was last replaced, in twips.
struct StickySize
{
    int lWidth = 0;
    int lHeight = 0;

    // Widens the size to w when w is wider, keeping it within the screen. False when the window
    // does not fit: its width has reached the screen width.
    bool GrowWidth(int w, int lScreenWidth);
    // Heightens the size to h when h is taller, keeping it within the screen. False when its height
    // has reached the screen height.
    bool GrowHeight(int h, int lScreenHeight);
};

// The fixed parts of the window, in twips.
namespace StickyLayout {
inline constexpr int kLogoLeft = 120;
inline constexpr int kLogoTop = 120;
// The logo box with no picture in it.
inline constexpr int kNoLogoWidth = 0;
inline constexpr int kNoLogoHeight = 30;
inline constexpr int kExtraTextLeft = 150;
inline constexpr int kExtraTextHeight = 255;
inline constexpr int kGridLeft = 120;
inline constexpr int kStatusBarHeight = 300;
// The frame the window's size includes: the borders across and down, and the title bar.
inline constexpr int kBorder = 90;
inline constexpr int kTitleBar = 270;
// Room for the buttons of the title bar beside the caption.
inline constexpr int kTitleBarButtons = 810;
// Room around a cell's text.
inline constexpr int kCellPadding = 225;
} // namespace StickyLayout

struct StickyRowMeasure
{
    int lLabelWidth = 0; // the label's text in the window font
    int lValueWidth = 0; // the value's text in the window font
};

// What the window measured, in twips.
struct StickyMeasure
{
    int lCaptionWidth = 0;    // the title in the window font
    int lStatusTextWidth = 0; // the status bar's text in the window font
    int lLogoWidth = 0;
    int lLogoHeight = 0;
    bool bExtraText = false; // there is an extra line to show
    int lExtraTextWidth = 0; // the extra line in its own face at the window font's size and weight
    int lExtraTextHeight = StickyLayout::kExtraTextHeight;
    QList<StickyRowMeasure> rows;
    int lRowHeight = 0;
    int lStatusBarHeight = StickyLayout::kStatusBarHeight;
    int lScreenWidth = 0;
    int lScreenHeight = 0;
    int lWorkAreaRight = 0;
    bool bMinimized = false;
    bool bMaximized = false;
    bool bCentred = false; // the window has been centred once already
};

// Where the parts go, in twips.
struct StickyGeometry
{
    bool bExtraTextVisible = false;
    int lExtraTextTop = 0;
    int lExtraTextWidth = 0;
    int lGridTop = 0;
    int lGridHeight = 0;
    int lGridWidth = 0;
    int lLabelColumnWidth = 0;
    int lValueColumnWidth = 0;
    int lCancelLeft = 0; // the cancel button sits outside the visible window
    int lCancelTop = 0;
    // The window's size, frame included; set only when the window is neither minimized nor
    // maximized, so a minimized window keeps the size it had.
    bool bSetSize = false;
    int lWindowWidth = 0;
    int lWindowHeight = 0;
    // The inside of the window: the size less the borders and the title bar.
    int lClientWidth = 0;
    int lClientHeight = 0;
    // The first layout of a window in its normal state centres it (the frame's top-left corner).
    bool bCentre = false;
    int lWindowLeft = 0;
    int lWindowTop = 0;
};

// Lays the window out, growing size with what the content needs.
StickyGeometry layoutSticky(StickySize& size, const StickyMeasure& measure);
