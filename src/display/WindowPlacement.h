#pragma once

// Where the program puts its own windows: wholly inside the available area of a screen (the screen
// less its panels), frame included. The arithmetic is one plain function over rectangles; the
// functions around it read the frame and the screen from Qt and move the window.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

namespace WindowPlacement {

// The frame moved into the area, then shrunk to fit it. Moving in brings the right and bottom edges
// back inside first and then the left and top ones, so a frame larger than the area keeps its
// top-left corner on the area's top-left corner and is then cut to the area's size. An empty area
// leaves the frame as it is.
QRect fitIntoArea(const QRect& frame, const QRect& area);

// The frame a top-level window has around it, as the platform reports it. A window that the window
// manager has not framed yet reports none; it is then taken to get the frame of pOwner's window, or
// else of another framed window of the program, as the windows of one program are framed alike. A
// frameless window has none.
QMargins frameMargins(const QWidget* pWindow, const QWidget* pOwner = nullptr);

// The screen a window goes on: the one its owner's window is on; without an owner the one under the
// point, else the window's own, else the primary screen. Null only when there is no screen at all.
QScreen* screenFor(const QWidget* pWindow, const QWidget* pOwner, const QPoint& point);

// Puts the window with its frame's top-left corner at topLeft, then into the available area of the
// screen it goes on (screenFor), moved in first and then shrunk to fit. A window of fixed size is
// given a smaller fixed size when it must shrink; any other window shrinks no further than its
// minimum size, and then keeps its top-left corner in the area.
void placeWindow(QWidget* pWindow, const QPoint& topLeft, const QWidget* pOwner = nullptr);
// Centres the window, frame included, on the point, then fits it as placeWindow does.
void centreWindow(QWidget* pWindow, const QPoint& centre, const QWidget* pOwner = nullptr);
// Centres the window on the available area of its owner's screen (its own screen without an owner).
void centreOnScreen(QWidget* pWindow, const QWidget* pOwner = nullptr);
// Fits a window into the available area where it stands. A window the program has not placed
// (whose place the window manager chooses) is only shrunk.
void keepOnScreen(QWidget* pWindow, const QWidget* pOwner = nullptr);

} // namespace WindowPlacement
