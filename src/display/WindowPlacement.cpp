/*
 * Keeps the program's windows, frame included, inside a screen's available area. Each entry point
 * works out the frame margins (frameMargins) and the target screen (screenFor), builds the
 * window's frame rectangle and hands it to Place or Apply. These use fitIntoArea to move the frame
 * inside the area, shrinking the window when the frame still does not fit. Minimised, maximised
 * and full-screen windows are never fitted.
 */
#include "WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace WindowPlacement {

namespace {

// Frameless windows and popup, tooltip and splash windows get no frame margins.
bool IsFrameless(const QWidget* pWindow)
{
    const Qt::WindowType type = pWindow->windowType();
    return (pWindow->windowFlags() & Qt::FramelessWindowHint) || type == Qt::Popup || type == Qt::ToolTip ||
           type == Qt::SplashScreen;
}

// The frame the platform reports for the window: none while it has not been framed yet.
QMargins ReportedMargins(const QWidget* pWindow)
{
    // Only a top-level window with a platform handle can report margins.
    if (!pWindow || !pWindow->isWindow() || IsFrameless(pWindow))
        return {};
    const QWindow* pHandle = pWindow->windowHandle();
    return pHandle ? pHandle->frameMargins() : QMargins();
}

bool IsNormal(const QWidget* pWindow)
{
    // Only a window in its normal state is resized or moved into the area.
    return !(pWindow->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Gives the window the place of the fitted frame: shrunk when the frame had to shrink, then moved.
void Apply(QWidget* pWindow, const QRect& frame, const QMargins& margins, const QRect& area, bool bMove)
{
    QRect fitted = fitIntoArea(frame, area);
    // Example: a 900x700 frame with 8-pixel sides, a 30-pixel top and an 800x600 area fits to
    // 800x600, giving a client of 784x562.
    if (fitted.size() != frame.size()) {
        // expandedTo keeps the client positive when the margins exceed the fitted size.
        const QSize client = fitted.size().shrunkBy(margins).expandedTo(QSize(1, 1));
        // resize is bounded by the minimum and maximum, which a fixed-size window holds equal, so
        // setFixedSize lowers both.
        if (pWindow->minimumSize() == pWindow->maximumSize())
            pWindow->setFixedSize(client);
        else
            pWindow->resize(client);
        // The window may have kept a larger size (its minimum): what it took is placed again.
        fitted = fitIntoArea(QRect(fitted.topLeft(), pWindow->size().grownBy(margins)), area);
    }
    // Without bMove only the size changes, and the window manager's position stands.
    if (bMove)
        pWindow->move(fitted.topLeft());
}

void Place(QWidget* pWindow, QRect frame, const QMargins& margins, const QWidget* pOwner)
{
    // A window in another state keeps that state and is only moved to the asked corner.
    if (!IsNormal(pWindow)) {
        pWindow->move(frame.topLeft());
        return;
    }
    const QScreen* pScreen = screenFor(pWindow, pOwner, frame.center());
    // With no screen at all the window is moved unfitted.
    if (!pScreen) {
        pWindow->move(frame.topLeft());
        return;
    }
    Apply(pWindow, frame, margins, pScreen->availableGeometry(), true);
}

} // namespace

QRect fitIntoArea(const QRect& frame, const QRect& area)
{
    // An empty area leaves the frame unchanged instead of cutting it to nothing.
    if (area.isEmpty())
        return frame;
    QRect fitted = frame;
    // In: past the right or bottom edge comes back first, past the left or top edge last, so that a
    // frame too large for the area stands at its top-left corner.
    fitted.moveLeft(std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width())));
    // Example: area top 0, height 600; a frame at top 550, height 100 gives min(550, 500) = 500;
    // at height 900, min(550, -300) = -300, raised to 0.
    fitted.moveTop(std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height())));
    // Then cut to the area.
    fitted.setWidth(std::min(fitted.width(), area.width()));
    fitted.setHeight(std::min(fitted.height(), area.height()));
    return fitted;
}

QMargins frameMargins(const QWidget* pWindow, const QWidget* pOwner)
{
    // Checked first, so a frameless window never borrows another window's margins.
    if (!pWindow || IsFrameless(pWindow))
        return {};
    // The order is: the window's own margins, then those of the owner's top-level window, then any
    // other visible framed window.
    if (const QMargins own = ReportedMargins(pWindow); !own.isNull())
        return own;
    if (pOwner) {
        if (const QMargins owner = ReportedMargins(pOwner->window()); !owner.isNull())
            return owner;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* pOther : windows) {
        // The window itself and hidden windows are skipped; the first framed one in
        // topLevelWidgets order wins.
        if (pOther == pWindow || !pOther->isVisible())
            continue;
        if (const QMargins other = ReportedMargins(pOther); !other.isNull())
            return other;
    }
    return {};
}

QScreen* screenFor(const QWidget* pWindow, const QWidget* pOwner, const QPoint& point)
{
    // The owner's screen takes precedence even when the point lies on another screen.
    if (pOwner) {
        if (QScreen* pScreen = pOwner->window()->screen())
            return pScreen;
    }
    if (QScreen* pScreen = QGuiApplication::screenAt(point))
        return pScreen;
    if (pWindow) {
        if (QScreen* pScreen = pWindow->screen())
            return pScreen;
    }
    // primaryScreen is null only when no screen exists, which callers check.
    return QGuiApplication::primaryScreen();
}

void placeWindow(QWidget* pWindow, const QPoint& topLeft, const QWidget* pOwner)
{
    if (!pWindow)
        return;
    const QMargins margins = frameMargins(pWindow, pOwner);
    // A top-level widget's position is its frame's corner, so topLeft is the frame rectangle's
    // corner as given.
    Place(pWindow, QRect(topLeft, pWindow->size().grownBy(margins)), margins, pOwner);
}

void centreWindow(QWidget* pWindow, const QPoint& centre, const QWidget* pOwner)
{
    if (!pWindow)
        return;
    const QMargins margins = frameMargins(pWindow, pOwner);
    QRect frame(QPoint(), pWindow->size().grownBy(margins));
    frame.moveCenter(centre);
    Place(pWindow, frame, margins, pOwner);
}

void centreOnScreen(QWidget* pWindow, const QWidget* pOwner)
{
    if (!pWindow)
        return;
    // Unlike screenFor, no point is consulted: the owner's screen or the window's own, else the
    // primary one.
    QScreen* pScreen = pOwner ? pOwner->window()->screen() : pWindow->screen();
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    // centreWindow chooses the screen again through screenFor, using this area's centre as the
    // point.
    centreWindow(pWindow, pScreen->availableGeometry().center(), pOwner);
}

void keepOnScreen(QWidget* pWindow, const QWidget* pOwner)
{
    if (!pWindow || !IsNormal(pWindow))
        return;
    const QMargins margins = frameMargins(pWindow, pOwner);
    // pos() of a top-level window is its frame's corner, so the frame is pos() plus the size grown
    // by the margins.
    const QRect frame(pWindow->pos(), pWindow->size().grownBy(margins));
    const QScreen* pScreen = screenFor(pWindow, pOwner, frame.center());
    if (!pScreen)
        return;
    // WA_Moved is set once the window has been given an explicit position; without it only the
    // size is fitted, and the window manager keeps the choice of place.
    Apply(pWindow, frame, margins, pScreen->availableGeometry(), pWindow->testAttribute(Qt::WA_Moved));
}

} // namespace WindowPlacement
