#include "frmKestro.h"

#include "AlertStyle.h"
#include "AlertTally.h"
#include "PopupGrid.h"
#include "PopupParts.h"
#include "modHttp.h"
#include "modKestro.h"
#include "modXPTheme.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace {

using AlertStyle::ToPixels;
using PopupParts::SetColour;
using PopupParts::SetGeometryTwips;

frmKestro::Clock& ClockInUse()
{
    static frmKestro::Clock clock;
    return clock;
}

} // namespace

void frmKestro::SetClock(Clock clock)
{
    ClockInUse() = std::move(clock);
}

frmKestro::frmKestro(IAlertTally* pTally, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_pTally(pTally)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(AlertStyle::WindowFont());
    setAutoFillBackground(true);
    SetColour(this, QPalette::Window, Qt::white);

    // The parts stand inside the frame, which this window draws around them.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("body"));

    m_fraTitle = new QFrame(m_body);
    m_fraTitle->setObjectName(QStringLiteral("fraTitle"));
    m_fraTitle->setFrameShape(QFrame::NoFrame);
    m_fraTitle->setAutoFillBackground(true);
    SetColour(m_fraTitle, QPalette::Window, AlertStyle::kTitleStripColour);

    m_lblTitle = new QLabel(m_fraTitle);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setTextFormat(Qt::PlainText);
    m_lblTitle->setWordWrap(false);
    SetColour(m_lblTitle, QPalette::WindowText, Qt::white);

    PopupParts::AddContentParts(m_body, m_picLogo, m_lblExtraText, m_flxGrid);

    m_pgbTimeRemaining = new QProgressBar(m_body);
    m_pgbTimeRemaining->setObjectName(QStringLiteral("pgbTimeRemaining"));
    m_pgbTimeRemaining->setTextVisible(false);
    m_pgbTimeRemaining->setFocusPolicy(Qt::NoFocus);
    m_pgbTimeRemaining->hide();

    m_tmrAnimate = new QTimer(this);
    m_tmrAnimate->setObjectName(QStringLiteral("tmrAnimate"));
    m_tmrAnimate->setInterval(kTickMilliseconds);
    // Never early: a wake at the end of the display time finds the time up.
    m_tmrAnimate->setTimerType(Qt::PreciseTimer);
    connect(m_tmrAnimate, &QTimer::timeout, this, &frmKestro::Wake);

    // A button released anywhere on the popup acts on it: the grid tells through its signal, the
    // other parts through this window's filter.
    connect(m_flxGrid, &PopupGrid::released, this, &frmKestro::Released);
    for (QWidget* pPart : std::initializer_list<QWidget*>{m_fraTitle, m_lblTitle, m_picLogo, m_lblExtraText, m_flxGrid,
                                                          m_pgbTimeRemaining})
        pPart->installEventFilter(this);

    // The form's drawn size, until the layout gives the real one.
    SetGeometryTwips(this, 0, 0, 6495, 1860);
    PlaceBody();
    modXPTheme::ApplyVisualTheme(this);
}

frmKestro::~frmKestro()
{
    // A popup destroyed while it waits or slides must not keep its place in the queue or the count.
    Retire();
}

void frmKestro::ContentChanged()
{
    m_lblTitle->setText(GetTitle());
    PopupParts::ShowContent(*this, m_picLogo, m_lblExtraText);
    // Rows are put into the grid when the popup is laid out: a run adds them one by one.
    m_bRowsDirty = true;
}

AnimatedPopupMeasure frmKestro::Measure() const
{
    AnimatedPopupMeasure measure;
    const QFont windowFont = font();
    measure.lTitleWidth = AlertStyle::TextWidth(windowFont, GetTitle());
    PopupParts::MeasureContent(measure, *this, windowFont, m_lblExtraText->font(), kNoLogoWidth, kNoLogoHeight);
    measure.lRowHeight = m_flxGrid->RowHeightTwips();
    measure.bProgressBar = HasProgressBar();
    measure.lScreenWidth = AlertStyle::ScreenWidth();
    return measure;
}

void frmKestro::LayOut()
{
    if (m_bRowsDirty) {
        m_flxGrid->SetRows(Items());
        m_bRowsDirty = false;
    }
    m_geometry = layoutAnimated(Measure());
    const AnimatedPopupGeometry& g = m_geometry;

    setFixedSize(std::max(1, ToPixels(g.lWindowWidth)), std::max(1, ToPixels(g.lWindowHeight)));
    PlaceBody();
    SetGeometryTwips(m_fraTitle, 0, 0, g.lTitleStripWidth, g.lTitleStripHeight);
    SetGeometryTwips(m_lblTitle, g.lTitleLabelLeft, g.lTitleLabelTop, g.lTitleLabelWidth, g.lTitleLabelHeight);

    PopupParts::PlaceLogo(m_picLogo, Logo(), g.lLogoLeft, g.lLogoTop);

    m_lblExtraText->setVisible(g.bExtraTextVisible);
    SetGeometryTwips(m_lblExtraText, g.lExtraTextLeft, g.lExtraTextTop, g.lExtraTextWidth, g.lExtraTextHeight);

    m_flxGrid->SetColumnWidths(g.lColumn0Width, g.lColumn1Width);
    SetGeometryTwips(m_flxGrid, g.lGridLeft, g.lGridTop, g.lGridWidth, g.lGridHeight);

    SetGeometryTwips(m_pgbTimeRemaining, g.lProgressBarLeft, g.lProgressBarTop, g.lProgressBarWidth,
                     g.lProgressBarHeight);
}

void frmKestro::PlaceBody()
{
    // The layout's sizes are the window's outer size, frame included, and its places are inside the
    // frame; what reaches past the inside (the title strip) is cut off there.
    m_body->setGeometry(rect().marginsRemoved(QMargins(kFramePixels, kFramePixels, kFramePixels, kFramePixels)));
}

void frmKestro::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < kFramePixels; ++i)
        painter.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
}

void frmKestro::animate()
{
    if (m_state == PopupState::Shown || m_state == PopupState::Closed)
        return;
    // From here on the window owns itself.
    setAttribute(Qt::WA_DeleteOnClose);

    LayOut();
    const modKestro::PopupPlacement placement =
        modKestro::PlaceAnimatedPopup(m_geometry.lWindowHeight, m_geometry.lWindowWidth, AlertStyle::ScreenWidth());
    if (placement.bQueue) {
        m_state = PopupState::Queued;
        // A newer alert of the same plugin takes the place of the one waiting; past the queue's
        // bound the popup is only counted by the summary.
        const modKestro::QueuedPopup queued = modKestro::QueuePopup(this);
        if (auto* pReplaced = dynamic_cast<frmKestro*>(queued.pReplaced))
            pReplaced->close();
        if (!queued.bWaits)
            close();
        return;
    }

    // The popup starts below the bottom edge of the screen; its first tick brings it up.
    m_lLeft = placement.lLeft;
    m_slide = AnimatedPopupSlide(AlertStyle::ScreenHeight(), placement.lStartLine, placement.lTop);
    MoveToTop(m_slide.lTop);
    m_pgbTimeRemaining->setVisible(HasProgressBar());
    Start();
}

void frmKestro::Start()
{
    m_state = PopupState::Shown;
    show();

    // The display time starts when the popup has arrived; until then the bar is full.
    m_display = AnimatedPopupDisplay(DisplayTicks(TimeMultiplier), kTickMilliseconds, Now());
    m_pgbTimeRemaining->setRange(0, m_display.ProgressMaximum());
    m_pgbTimeRemaining->setValue(m_display.ProgressMaximum());
    m_tmrAnimate->setSingleShot(false);
    m_tmrAnimate->start(kTickMilliseconds);

    modKestro::CountActivePopup();
    m_bCounted = true;
    if (!DoNotCountAsDisplayedAlert && m_pTally)
        m_pTally->CountAlertShown();
}

void frmKestro::MoveToTop(int lTop)
{
    move(ToPixels(m_lLeft), ToPixels(lTop));
}

qint64 frmKestro::Now() const
{
    const Clock& clock = ClockInUse();
    return (clock ? clock() : QDeadlineTimer::current(Qt::PreciseTimer).deadline()) + m_llSkipped;
}

void frmKestro::Wake()
{
    if (m_state != PopupState::Shown)
        return;
    if (!m_slide.bArrived) {
        m_slide.Tick();
        MoveToTop(m_slide.lTop);
        if (!m_slide.bArrived)
            return;
        // Arrived: the display time starts.
        m_display = AnimatedPopupDisplay(m_display.iDisplayTicks, kTickMilliseconds, Now());
        ScheduleWake();
        return;
    }

    const qint64 llNow = Now();
    ShowProgress(m_display.ProgressValueAt(llNow));
    if (m_display.IsUp(llNow)) {
        // No slide out: the popup simply goes.
        close();
        return;
    }
    ScheduleWake();
}

void frmKestro::Tick()
{
    if (m_state != PopupState::Shown)
        return;
    // The slide moves by ticks, not by time.
    if (m_slide.bArrived)
        m_llSkipped += kTickMilliseconds;
    Wake();
}

void frmKestro::ScheduleWake()
{
    const int iBarPixels = HasProgressBar() ? m_pgbTimeRemaining->width() : 0;
    const qint64 llWait = m_display.NextWake(Now(), iBarPixels);
    m_tmrAnimate->setSingleShot(true);
    m_tmrAnimate->start(static_cast<int>(std::min<qint64>(llWait, std::numeric_limits<int>::max())));
}

void frmKestro::ShowProgress(int iValue)
{
    if (m_pgbTimeRemaining->value() != iValue)
        m_pgbTimeRemaining->setValue(iValue);
}

void frmKestro::goURL()
{
    if (m_state == PopupState::Closed)
        return;
    modHttp::OpenInBrowser(GetGoURL());
    close();
}

void frmKestro::TurnSticky()
{
    // The sticky copy stands for this alert, which has been counted already. It is a window of its
    // own once it is shown.
    std::unique_ptr<PopupContent> pCopy = modKestro::CopyPopup(*this, true);
    if (pCopy) {
        pCopy->DoNotCountAsDisplayedAlert = true;
        pCopy->animate();
        (void)pCopy.release();
    }
    close();
}

void frmKestro::Released(Qt::MouseButton button)
{
    if (m_state != PopupState::Shown)
        return;
    if (ClickAction) {
        const std::function<void()> action = ClickAction;
        close();
        action();
        return;
    }
    if (button == Qt::RightButton)
        TurnSticky();
    else
        goURL();
}

bool frmKestro::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched != this) {
        Released(static_cast<QMouseEvent*>(event)->button());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmKestro::mouseReleaseEvent(QMouseEvent* event)
{
    Released(event->button());
    event->accept();
}

void frmKestro::closeEvent(QCloseEvent* event)
{
    Retire();
    event->accept();
}

void frmKestro::Retire()
{
    if (m_state == PopupState::Closed)
        return;
    m_state = PopupState::Closed;
    m_tmrAnimate->stop();
    modKestro::ForgetPopup(this);
    if (m_bCounted) {
        m_bCounted = false;
        modKestro::PopupClosed();
    }
}
