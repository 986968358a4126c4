#pragma once

// The debug window: the debug log's lines and running statistics (what the runs downloaded, the open
// windows, the idle monitor), refreshed every half second. It exists only in a build with the
// diagnostics switch on (KESTRO_DIAGNOSTICS), which opens it at start-up.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The resize rule of the log and the "&Clear" button, in twips. The window's size is its outer size.
struct DebugWindowLayout
{
    int lLogLeft = 0;
    int lLogTop = 0;
    int lLogWidth = 0;
    int lLogHeight = 0;
    int lClearLeft = 0;
};
// The log grows with the window (width = window width - log left - 270, height = window height - log
// top - 600, each only when greater than 0); the button stays at the log's right edge.
DebugWindowLayout ResizeDebugWindow(const DebugWindowLayout& current, int lWindowWidth, int lWindowHeight,
                                    int lClearWidth);

class frmDebug final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmDebug)

public:
    // The update timer's interval while the debug window is open.
    static constexpr int kUpdateIntervalWhileOpen = 7500;
    // Timer1's interval.
    static constexpr int kTickMilliseconds = 500;

    // Restarts the main window's update timer with the interval given.
    using UpdateTimerControl = std::function<void(int iIntervalMilliseconds)>;

    explicit frmDebug(QWidget* parent = nullptr);
    ~frmDebug() override;

    // Opens the window: shows the log written so far and every new line, restarts the update timer
    // at kUpdateIntervalWhileOpen through the control (when there is one), starts Timer1 and shows
    // the window. While the program is exiting it closes at once instead and answers false.
    bool Open(const UpdateTimerControl& updateTimer = {});

    // One tick of Timer1: counts the half second and refreshes the statistics and the caption. Tests
    // call it instead of waiting for the timer.
    void Tick();

    // Uptime after the given number of half seconds: hours, ":", minutes and seconds of two digits.
    static QString FormatUptime(qint64 llHalfSeconds);
    // The open windows, one line each: class name, two tabs, the caption in double quotes, CR LF.
    static QString ListOpenWindows();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A hidden (closed) window does not tick: Timer1 rests until Open shows it again.
    void hideEvent(QHideEvent* event) override;

private:
    void AddLogLine(const QString& sLine);
    void ClearLog();
    void ShowOpenWindows();
    void LayOut();

    QLabel* m_lblUptime = nullptr;
    QLabel* m_lblCharacters = nullptr;
    QLabel* m_lblCharactersPerSecond = nullptr;
    QLabel* m_lblPages = nullptr;
    QLabel* m_lblWindows = nullptr;
    QLabel* m_lblAnimated = nullptr;
    QLabel* m_lblSticky = nullptr;
    QLabel* m_lblIdleSetting = nullptr;
    QLabel* m_lblIdleSeconds = nullptr;
    QLabel* m_lblIdle = nullptr;
    QPlainTextEdit* m_txtLog = nullptr;
    QPushButton* m_cmdClear = nullptr;
    QPushButton* m_cmdWindows = nullptr;
    QTimer* m_timer = nullptr;
    DebugWindowLayout m_layout;
    qint64 m_llHalfSeconds = 0;
};
