/*
 * Shows a debug window with download statistics, counts of open windows, the idle state and a live
 * view of the debug log. The statistics' captions and value labels are built from one table and
 * placed in two columns, with positions in twips converted to pixels. Open loads the existing log,
 * sends later lines to this window through a sink guarded by a QPointer, and starts a timer whose
 * ticks Tick counts as half seconds; hiding stops the timer, and the destructor removes the sink
 * if this window holds it. On resize, ResizeDebugWindow stretches the log to the window's outer
 * size and keeps the Clear button at the log's right edge.
 */
#include "frmDebug.h"

#include "AlertStyle.h"
#include "ProgramState.h"
#include "frmKestro.h"
#include "frmStickyKestro.h"
#include "modDebug.h"
#include "modIdle.h"
#include "modUtilities.h"
#include "modXPTheme.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <array>
#include <cmath>

namespace {

// The design, in twips.
constexpr int kDesignWidth = 15915;
constexpr int kDesignHeight = 5655;
constexpr int kLogLeft = 120;
constexpr int kLogTop = 3120;
constexpr int kLogWidth = 15615;
constexpr int kLogHeight = 2415;
constexpr int kLogRightMargin = 270;
constexpr int kLogBottomMargin = 600;
constexpr int kClearWidth = 1215;
constexpr int kClearTop = 2640;
constexpr int kButtonHeight = 375;
constexpr int kWindowsButtonWidth = 495;
constexpr int kLabelHeight = 255;
constexpr int kRowHeight = 300;
constexpr int kFirstRow = 120;
constexpr int kRows = 5;

// The log keeps as many lines as the debug log does; older lines leave the top.
constexpr int kMaxLogLines = 20000;

// One statistic: its caption and its value, and where they stand (twips).
struct Statistic
{
    // Object name of the caption label.
    const char* sCaptionName;
    const char* sCaption;
    // Object name of the value label, which Tick updates.
    const char* sValueName;
    const char* sDesignValue;
    // Selects the entry of kCaptionLeft, kCaptionWidth and kValueLeft, and which row counter
    // advances.
    int lColumn; // 0 left, 1 right
};

// The order is fixed: the constructor takes the value labels by index, 0 being uptime and 9 the
// idle state.
constexpr std::array<Statistic, 10> kStatistics{{
    {"Label13", "Uptime (h):", "Label14", "0", 0},
    {"Label8", "Bytes downloaded:", "Label7", "0", 0},
    {"Label11", "Bytes downloaded/s:", "Label12", "0", 0},
    {"Label10", "Pages downloaded:", "Label9", "0", 0},
    {"Label5", "Total forms loaded:", "Label6", "0", 0},
    {"Label3", "Active animated notifications:", "Label1", "0", 1},
    {"Label4", "Active sticky notifications:", "Label2", "0", 1},
    {"Label15", "Idle Setting (s):", "Label18", "0", 1},
    {"Label16", "Idle right now for (s):", "Label19", "0", 1},
    {"Label17", "Are we idle?:", "Label20", "False", 1},
}};

// Caption and value columns of the two blocks of statistics.
constexpr std::array<int, 2> kCaptionLeft{120, 6120};
constexpr std::array<int, 2> kCaptionWidth{2535, 3135};
constexpr std::array<int, 2> kValueLeft{2760, 9360};
constexpr int kValueWidth = 2415;

// Converts each of the four values on its own.
QRect twipsRect(int lLeft, int lTop, int lWidth, int lHeight)
{
    return {AlertStyle::ToPixels(lLeft), AlertStyle::ToPixels(lTop), AlertStyle::ToPixels(lWidth),
            AlertStyle::ToPixels(lHeight)};
}

// The program's windows: every top-level widget but menus, tool tips and the like.
QList<QWidget*> openWindows()
{
    QList<QWidget*> windows;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = pWidget->windowType();
        // Normal windows and dialogs are counted, visible or not, as topLevelWidgets lists them.
        if (type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
            windows.append(pWidget);
    }
    return windows;
}

// The debug window whose log shows the new lines.
QPointer<frmDebug> s_logWindow;

} // namespace

// A size that would leave the log 0 or less wide or high keeps the log's previous width or height.
// For a window 15915 by 5655 twips with the log at 120, 3120: width 15915 - 120 - 270 = 15525,
// height 5655 - 3120 - 600 = 1935, Clear left 120 + 15525 - 1215 = 14430.
DebugWindowLayout ResizeDebugWindow(const DebugWindowLayout& current, int lWindowWidth, int lWindowHeight,
                                    int lClearWidth)
{
    DebugWindowLayout layout = current;
    if (const int lWidth = lWindowWidth - current.lLogLeft - kLogRightMargin; lWidth > 0)
        layout.lLogWidth = lWidth;
    if (const int lHeight = lWindowHeight - current.lLogTop - kLogBottomMargin; lHeight > 0)
        layout.lLogHeight = lHeight;
    // The Clear button always lines up with the log's right edge.
    layout.lClearLeft = layout.lLogLeft + layout.lLogWidth - lClearWidth;
    return layout;
}

frmDebug::frmDebug(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QStringLiteral("Debug Window"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    setFont(font);

    // The next free row of each column, advanced by kRowHeight for every statistic placed there.
    std::array<int, 2> rows{kFirstRow, kFirstRow};
    std::array<QLabel*, kStatistics.size()> values{};
    for (std::size_t i = 0; i < kStatistics.size(); ++i) {
        const Statistic& statistic = kStatistics[i];
        const auto column = static_cast<std::size_t>(statistic.lColumn);
        auto* pCaption = new QLabel(QLatin1StringView(statistic.sCaption), this);
        pCaption->setObjectName(QLatin1StringView(statistic.sCaptionName));
        pCaption->setGeometry(twipsRect(kCaptionLeft[column], rows[column], kCaptionWidth[column], kLabelHeight));
        auto* pValue = new QLabel(QLatin1StringView(statistic.sDesignValue), this);
        pValue->setObjectName(QLatin1StringView(statistic.sValueName));
        pValue->setTextFormat(Qt::PlainText);
        pValue->setGeometry(twipsRect(kValueLeft[column], rows[column], kValueWidth, kLabelHeight));
        values[i] = pValue;
        rows[column] += kRowHeight;
    }
    m_lblUptime = values[0];
    m_lblCharacters = values[1];
    m_lblCharactersPerSecond = values[2];
    m_lblPages = values[3];
    m_lblWindows = values[4];
    m_lblAnimated = values[5];
    m_lblSticky = values[6];
    m_lblIdleSetting = values[7];
    m_lblIdleSeconds = values[8];
    m_lblIdle = values[9];

    // "..." stands beside the count of windows it lists.
    m_cmdWindows = new QPushButton(QStringLiteral("..."), this);
    m_cmdWindows->setObjectName(QStringLiteral("Command1"));
    // Beside the value of the fifth row of the left column (total forms loaded): left 2760 + 2415
    // + 60 = 5235, top 120 + 4 × 300 - 60 = 1260, size 495 by 375 twips.
    m_cmdWindows->setGeometry(twipsRect(kValueLeft[0] + kValueWidth + 60, kFirstRow + (kRows - 1) * kRowHeight - 60,
                                        kWindowsButtonWidth, kLabelHeight + 120));
    connect(m_cmdWindows, &QPushButton::clicked, this, &frmDebug::ShowOpenWindows);

    m_cmdClear = new QPushButton(QStringLiteral("&Clear"), this);
    m_cmdClear->setObjectName(QStringLiteral("Command2"));
    connect(m_cmdClear, &QPushButton::clicked, this, &frmDebug::ClearLog);

    m_txtLog = new QPlainTextEdit(this);
    m_txtLog->setObjectName(QStringLiteral("txtLog"));
    m_txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtLog->setMaximumBlockCount(kMaxLogLines);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(kTickMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &frmDebug::Tick);

    // Clear starts at 120 + 15615 - 1215 = 14520 twips, the log's right edge less its width.
    m_layout = {kLogLeft, kLogTop, kLogWidth, kLogHeight, kLogLeft + kLogWidth - kClearWidth};
    LayOut();
    resize(AlertStyle::ToPixels(kDesignWidth), AlertStyle::ToPixels(kDesignHeight));

    modXPTheme::ApplyVisualTheme(this);
}

frmDebug::~frmDebug()
{
    // Only the window that holds the log sink removes it, so another window's sink is left alone.
    if (s_logWindow == this) {
        modDebug::SetLogSink({});
        s_logWindow = nullptr;
    }
}

bool frmDebug::Open(const UpdateTimerControl& updateTimer)
{
    // While the program exits, the window is closed instead of opened.
    if (ProgramState::IsExiting()) {
        close();
        return false;
    }
    if (updateTimer)
        updateTimer(kUpdateIntervalWhileOpen);

    const QStringList lines = modDebug::LogLines();
    m_txtLog->setPlainText(lines.join(QLatin1Char('\n')));
    m_txtLog->moveCursor(QTextCursor::End);
    s_logWindow = this;
    // The sink may be called after this window is gone; the QPointer then reads null and the line
    // is dropped.
    QPointer<frmDebug> self(this);
    modDebug::SetLogSink([self](const QString& sLine) {
        if (self)
            self->AddLogLine(sLine);
    });

    // Restarts the count, so uptime and rates cover only the time since this opening.
    m_llHalfSeconds = 0;
    m_timer->start();
    show();
    return true;
}

void frmDebug::Tick()
{
    // Counted before the rate below, so the divisor is never 0.
    ++m_llHalfSeconds;

    // "#,##0": thousands separators whatever the locale's default.
    QLocale locale;
    // Clears the flag that would hide group separators, so 1234567 reads with its separators in
    // every locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const qint64 llCharacters = modDebug::CharactersDownloaded();
    m_lblCharacters->setText(locale.toString(llCharacters));
    m_lblPages->setText(locale.toString(modDebug::PagesDownloaded()));
    // Per second since the window opened: characters / (half seconds / 2).
    m_lblCharactersPerSecond->setText(
        locale.toString(static_cast<qint64>(std::llround(2.0 * double(llCharacters) / double(m_llHalfSeconds)))));
    // For example 10000 characters after 4 ticks give 2 × 10000 / 4 = 5000 per second.
    m_lblUptime->setText(FormatUptime(m_llHalfSeconds));

    int iWindows = 0;
    int iAnimated = 0;
    int iSticky = 0;
    // The debug window itself is among the windows counted.
    for (QWidget* pWindow : openWindows()) {
        ++iWindows;
        if (qobject_cast<frmKestro*>(pWindow))
            ++iAnimated;
        else if (qobject_cast<frmStickyKestro*>(pWindow))
            ++iSticky;
    }
    m_lblWindows->setText(QString::number(iWindows));
    m_lblAnimated->setText(QString::number(iAnimated));
    m_lblSticky->setText(QString::number(iSticky));

    const qint32 lIdleSeconds = modIdle::GetIdleSeconds();
    const bool bIdle = modIdle::IsUserIdle();
    m_lblIdleSetting->setText(QString::number(modIdle::GetIdleThreshold()));
    m_lblIdleSeconds->setText(QString::number(lIdleSeconds));
    m_lblIdle->setText(bIdle ? QStringLiteral("True") : QStringLiteral("False"));
    // For example "Debug Window (12) - Away" while idle, "Debug Window (12)" otherwise.
    setWindowTitle(QStringLiteral("Debug Window (") + QString::number(lIdleSeconds) + QLatin1Char(')') +
                   (bIdle ? QStringLiteral(" - Away") : QString()));
}

QString frmDebug::FormatUptime(qint64 llHalfSeconds)
{
    // In whole seconds: the same hours, minutes and seconds as the fractions of hours give exactly,
    // without their rounding errors (13 s would read 0:00:12 in floating point).
    const qint64 llSeconds = llHalfSeconds / 2;
    // For example 14645 half seconds give 7322 s, read as "2:02:02"; hours are not padded and may
    // exceed 99.
    return QString::number(llSeconds / 3600) + QLatin1Char(':') +
           QStringLiteral("%1").arg(llSeconds % 3600 / 60, 2, 10, QLatin1Char('0')) + QLatin1Char(':') +
           QStringLiteral("%1").arg(llSeconds % 60, 2, 10, QLatin1Char('0'));
}

QString frmDebug::ListOpenWindows()
{
    QString sList;
    for (const QWidget* pWindow : openWindows()) {
        // One line per window: class name, two tabs, the title in quotes, then CR LF.
        sList += QLatin1StringView(pWindow->metaObject()->className()) + QLatin1StringView("\t\t\"") +
                 pWindow->windowTitle() + QLatin1StringView("\"\r\n");
    }
    return sList;
}

void frmDebug::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rule counts the window's outer size; the frame is known once the window is shown.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize();
    const QSize outer = event->size() + frame;
    // Converts the outer size to twips, the units that ResizeDebugWindow and the design constants
    // use.
    m_layout = ResizeDebugWindow(m_layout, AlertStyle::ToTwips(outer.width()), AlertStyle::ToTwips(outer.height()),
                                 kClearWidth);
    LayOut();
}

void frmDebug::hideEvent(QHideEvent* event)
{
    // Open restarts the timer, so no ticks run while the window is hidden.
    m_timer->stop();
    QWidget::hideEvent(event);
}

void frmDebug::AddLogLine(const QString& sLine)
{
    m_txtLog->appendPlainText(sLine);
    // The caret after the last character keeps the end of the log in view.
    m_txtLog->moveCursor(QTextCursor::End);
}

void frmDebug::ClearLog()
{
    m_txtLog->clear();
    // Also empties the stored log, so reopening does not bring the old lines back.
    modDebug::ClearLog();
}

void frmDebug::ShowOpenWindows()
{
    // The message may wait for the user; nothing of this window is touched afterwards.
    modUtilities::ShowInfoMessage(ListOpenWindows());
}

void frmDebug::LayOut()
{
    m_txtLog->setGeometry(twipsRect(m_layout.lLogLeft, m_layout.lLogTop, m_layout.lLogWidth, m_layout.lLogHeight));
    // Only the button's left edge follows the layout; its top stays at kClearTop.
    m_cmdClear->setGeometry(twipsRect(m_layout.lClearLeft, kClearTop, kClearWidth, kButtonHeight));
}
