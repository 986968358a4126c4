#pragma once

// The animated alert popup: a small frameless window that slides up above the taskbar at the lower
// right of the screen, or above the animated popups already there, stays for its display time and
// goes away by itself. A left or middle click opens the alert's go URL; a right click turns it into
// a sticky popup.
//
// Ownership: until animate() the popup belongs to whoever made it. animate() hands it to itself:
// from then on it deletes itself when it closes (also while it waits for room in the popup
// manager's queue), and the caller drops its pointer.

#include "AnimatedPopupLayout.h"
#include "PopupContent.h"

#include <QWidget>

class PopupGrid;
class QFrame;
class QLabel;
class QProgressBar;
class QTimer;

class frmKestro final : public QWidget, public PopupContent
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmKestro)

public:
    // The interval of tmrAnimate. The slide speed and the display time are counted in ticks.
    static constexpr int kTickMilliseconds = 15;

    enum class PopupState {
        Created, // hidden, being filled
        Queued,  // waiting for room, hidden
        Shown,   // sliding in or shown
        Closed,  // gone; deleted soon when it was animated
    };

    explicit frmKestro(QWidget* parent = nullptr);
    ~frmKestro() override;

    bool IsSticky() const override { return false; }
    // Lays the window out, places it on the popup stack and shows it without activating it, or
    // queues it when there is no room above the animated popups on screen. A queued popup is
    // animated again by the popup manager when the popups on screen have gone. Does nothing to a
    // popup that is shown or closed.
    void animate() override;
    // Opens the go URL in the browser and closes the popup.
    void goURL() override;

    // One tick of tmrAnimate: slides the window, counts the display time, or closes the popup when
    // its time is up. Tests call it instead of waiting for the timer.
    void Tick();

    PopupState State() const { return m_state; }
    // The layout of the last animate(), in twips.
    const AnimatedPopupGeometry& Geometry() const { return m_geometry; }
    // The slide and the display clock of a placed popup, in twips and ticks.
    const AnimatedPopupTicker& Ticker() const { return m_ticker; }
    int LeftTwips() const { return m_lLeft; }

protected:
    void ContentChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AnimatedPopupMeasure Measure() const;
    void LayOut();
    void MoveToTop(int lTop);
    void Start();
    void Released(Qt::MouseButton button);
    void TurnSticky();
    // Stops the clock, leaves the popup manager (queue and count) once, and marks the popup closed.
    void Retire();

    QFrame* m_fraTitle = nullptr;
    QLabel* m_lblTitle = nullptr;
    QLabel* m_picLogo = nullptr;
    QLabel* m_lblExtraText = nullptr;
    PopupGrid* m_flxGrid = nullptr;
    QProgressBar* m_pgbTimeRemaining = nullptr;
    QTimer* m_tmrAnimate = nullptr;

    AnimatedPopupGeometry m_geometry;
    AnimatedPopupTicker m_ticker;
    int m_lLeft = 0;
    PopupState m_state = PopupState::Created;
    bool m_bCounted = false;  // counted as an active popup by the manager
    bool m_bRowsDirty = true; // the grid does not show the rows yet
};
