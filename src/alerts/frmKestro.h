#pragma once

// The animated alert popup: a small window without a title bar that slides up above the taskbar at
// the lower right of the screen, or above the animated popups already there, stays for its display time and
// goes away by itself. A left or middle click opens the alert's go URL; a right click turns it into
// a sticky popup. A popup with a click action (the summary of the popups waiting for room) does
// that instead, whichever the button.
//
// Time: the popup wakes up only when it changes on screen. Its timer ticks while it slides in; once
// it has arrived, the timer is set once for the next moment the time-remaining bar's filled length
// changes by a pixel, or for the end of the display time.
//
// Ownership: until animate() the popup belongs to whoever made it. animate() hands it to itself:
// from then on it deletes itself when it closes (also while it waits for room in the popup
// manager's queue), and the caller drops its pointer.

#include "AnimatedPopupLayout.h"
#include "PopupContent.h"

#include <QWidget>

#include <functional>

class IAlertTally;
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
    // The interval of tmrAnimate while the popup slides in. The slide speed is counted in ticks, and so
    // is the display time, as time: 400 ticks are 6 seconds.
    static constexpr int kTickMilliseconds = 15;
    // The window has no frame from the window manager; it draws its own thin one, in the style's
    // darker shade, so that its white body stands apart from a white window behind it.
    static constexpr int kFramePixels = 1;

    // Milliseconds of a monotonic clock. Tests hand in their own; empty: the system's.
    using Clock = std::function<qint64()>;
    static void SetClock(Clock clock);

    enum class PopupState {
        Created, // hidden, being filled
        Queued,  // waiting for room, hidden
        Shown,   // sliding in or shown
        Closed,  // gone; deleted soon when it was animated
    };

    // A shown popup is counted in the tally, when there is one.
    explicit frmKestro(IAlertTally* pTally = nullptr, QWidget* parent = nullptr);
    ~frmKestro() override;

    bool IsSticky() const override { return false; }
    // Lays the window out, places it on the popup stack and shows it without activating it, or
    // queues it when there is no room above the animated popups on screen. A queued popup is
    // animated again by the popup manager when the popups on screen have gone. Does nothing to a
    // popup that is shown or closed.
    void animate() override;
    // Opens the go URL in the browser and closes the popup.
    void goURL() override;

    // What tmrAnimate does when it fires: slides the window one tick while it has not arrived, else
    // brings the time-remaining bar up to date and closes the popup when its time is up, and sets the
    // timer for the next change. Tests call it instead of waiting for the timer.
    void Wake();
    // Lets one tick's time pass for this popup, then wakes it: the seam through which tests move a
    // popup along without waiting.
    void Tick();

    PopupState State() const { return m_state; }
    // The layout of the last animate(), in twips.
    const AnimatedPopupGeometry& Geometry() const { return m_geometry; }
    // The slide of a placed popup, in twips.
    const AnimatedPopupSlide& Slide() const { return m_slide; }
    // The display time of a popup that has arrived.
    const AnimatedPopupDisplay& Display() const { return m_display; }
    bool HasArrived() const { return m_slide.bArrived; }
    int LeftTwips() const { return m_lLeft; }

protected:
    void ContentChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AnimatedPopupMeasure Measure() const;
    void LayOut();
    // Fits the widget that holds the parts inside the frame.
    void PlaceBody();
    void MoveToTop(int lTop);
    void Start();
    // The clock's reading for this popup: the clock plus the ticks that Tick() let pass.
    qint64 Now() const;
    // Sets tmrAnimate for the next change of an arrived popup.
    void ScheduleWake();
    void ShowProgress(int iValue);
    void Released(Qt::MouseButton button);
    void TurnSticky();
    // Stops the clock, leaves the popup manager (queue and count) once, and marks the popup closed.
    void Retire();

    QWidget* m_body = nullptr; // inside the frame; holds every part
    QFrame* m_fraTitle = nullptr;
    QLabel* m_lblTitle = nullptr;
    QLabel* m_picLogo = nullptr;
    QLabel* m_lblExtraText = nullptr;
    PopupGrid* m_flxGrid = nullptr;
    QProgressBar* m_pgbTimeRemaining = nullptr;
    QTimer* m_tmrAnimate = nullptr;

    AnimatedPopupGeometry m_geometry;
    AnimatedPopupSlide m_slide;
    AnimatedPopupDisplay m_display;
    qint64 m_llSkipped = 0; // milliseconds that Tick() let pass
    int m_lLeft = 0;
    PopupState m_state = PopupState::Created;
    IAlertTally* m_pTally = nullptr;
    bool m_bCounted = false;  // counted as an active popup by the manager
    bool m_bRowsDirty = true; // the grid does not show the rows yet
};
