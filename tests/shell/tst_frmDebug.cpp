/*
 * Tests the debug window: its design texts, the uptime format, the statistics and idle labels that
 * each Tick refreshes, the window list sent through the info message handler, the live log and the
 * resize rule. Every test builds its own window and calls Open before calling Tick by hand, so no
 * test has to wait for the timer. Each Tick counts as half a second, so 7200 ticks make one hour.
 * init clears the process-wide modDebug log, so line counts start from zero in each test. The
 * InfoMessages helper swaps in its own message handler for its lifetime and can run an action
 * while a message waits.
 */
#include "frmDebug.h"

#include "AlertStyle.h"
#include "FakeIdleSource.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "frmKestro.h"
#include "frmStickyKestro.h"
#include "modDebug.h"
#include "modUtilities.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A missing label gives a readable "<no name>" value, so the comparison fails with that text
// instead of reading through a null pointer.
QString labelText(const QWidget& window, const char* sName)
{
    const auto* pLabel = window.findChild<QLabel*>(QLatin1StringView(sName));
    return pLabel ? pLabel->text() : QStringLiteral("<no %1>").arg(QLatin1StringView(sName));
}

// Returns null if the window has no txtLog child; callers dereference it directly.
QPlainTextEdit* logOf(const QWidget& window)
{
    return window.findChild<QPlainTextEdit*>(QStringLiteral("txtLog"));
}

// Captures what ShowInfoMessage would show, and runs an action while the message "waits".
struct InfoMessages
{
    // The handler records each message and then runs whileShown, all inside the ShowInfoMessage
    // call. The handler it replaces is kept so the destructor can put it back.
    InfoMessages()
    {
        previous = modUtilities::SetInfoMessageHandler([this](const QString& sMessage) {
            messages.append(sMessage);
            if (whileShown)
                whileShown();
        });
    }
    ~InfoMessages() { modUtilities::SetInfoMessageHandler(previous); }
    // Copying is deleted because the installed handler captures this, so it must stay bound to
    // this one object.
    InfoMessages(const InfoMessages&) = delete;
    InfoMessages& operator=(const InfoMessages&) = delete;

    QStringList messages;
    // Runs after the message is recorded, while the caller of ShowInfoMessage is still waiting for
    // it to return.
    std::function<void()> whileShown;
    modUtilities::InfoMessageHandler previous;
};

} // namespace

class tst_frmDebug : public QObject
{
    Q_OBJECT

private slots:
    // Fixes an English locale so large numbers group with commas, such as 1,234,567, whatever the
    // machine's locale is.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The log is shared by the whole process, so clearing it before each test keeps exact counts,
    // such as the three lines in logLines, independent of test order.
    void init() { modDebug::ClearLog(); }
    void designTexts_data();
    void designTexts();
    void formatUptime_data();
    void formatUptime();
    void uptimeAfterAnHour();
    void downloadStatistics();
    void openWindows();
    void idleCaption_data();
    void idleCaption();
    void openRestartsUpdateTimer();
    void openWhileExiting();
    void logLines();
    void clearEmptiesLog();
    void listWindowsWhileWindowGoes();
    void resizeRule_data();
    void resizeRule();
    void resizeWindow();
};

void tst_frmDebug::designTexts_data()
{
    QTest::addColumn<QString>("sName");
    QTest::addColumn<QString>("sText");
    // Pairs of widget name and design text. The captions end in ":", and "0" or "False" are the
    // values shown before any Tick.
    const char* const kTexts[][2] = {
        {"Label13", "Uptime (h):"},
        {"Label14", "0"},
        {"Label8", "Bytes downloaded:"},
        {"Label7", "0"},
        {"Label11", "Bytes downloaded/s:"},
        {"Label12", "0"},
        {"Label10", "Pages downloaded:"},
        {"Label9", "0"},
        {"Label5", "Total forms loaded:"},
        {"Label6", "0"},
        {"Label3", "Active animated notifications:"},
        {"Label1", "0"},
        {"Label4", "Active sticky notifications:"},
        {"Label2", "0"},
        {"Label15", "Idle Setting (s):"},
        {"Label18", "0"},
        {"Label16", "Idle right now for (s):"},
        {"Label19", "0"},
        {"Label17", "Are we idle?:"},
        {"Label20", "False"},
        {"Command2", "&Clear"},
        {"Command1", "..."},
    };
    // Each row is named after its widget, so a failing row names the control.
    for (const auto& text : kTexts)
        QTest::newRow(text[0]) << QString::fromLatin1(text[0]) << QString::fromLatin1(text[1]);
}

void tst_frmDebug::designTexts()
{
    QFETCH(QString, sName);
    QFETCH(QString, sText);
    frmDebug window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Debug Window"));
    QWidget* pWidget = window.findChild<QWidget*>(sName);
    QVERIFY2(pWidget, qPrintable(sName));
    // Any widget that is not a QLabel is taken to be one of the two push buttons in the table.
    if (const auto* pLabel = qobject_cast<QLabel*>(pWidget))
        QCOMPARE(pLabel->text(), sText);
    else
        QCOMPARE(qobject_cast<QPushButton*>(pWidget)->text(), sText);
}

void tst_frmDebug::formatUptime_data()
{
    // The input counts half-second ticks, and the result truncates to whole seconds: 1 tick still
    // shows 0:00:00 and 119 shows 0:00:59. Hours do not wrap at 24, so 259200 ticks (129600 s)
    // show 36:00:00.
    QTest::addColumn<qint64>("llHalfSeconds");
    QTest::addColumn<QString>("sUptime");
    QTest::newRow("opened") << 0LL << QStringLiteral("0:00:00");
    QTest::newRow("half a second") << 1LL << QStringLiteral("0:00:00");
    QTest::newRow("1 s") << 2LL << QStringLiteral("0:00:01");
    QTest::newRow("13 s") << 26LL << QStringLiteral("0:00:13");
    QTest::newRow("59.5 s") << 119LL << QStringLiteral("0:00:59");
    QTest::newRow("1 min") << 120LL << QStringLiteral("0:01:00");
    QTest::newRow("59:59.5") << 7199LL << QStringLiteral("0:59:59");
    // 7322 half seconds are 3661 s, which is 1 h, 1 min and 1 s.
    QTest::newRow("1 h 1 min 1 s") << 7322LL << QStringLiteral("1:01:01");
    QTest::newRow("36 h") << 259200LL << QStringLiteral("36:00:00");
}

void tst_frmDebug::formatUptime()
{
    QFETCH(qint64, llHalfSeconds);
    QFETCH(QString, sUptime);
    QCOMPARE(frmDebug::FormatUptime(llHalfSeconds), sUptime);
}

void tst_frmDebug::uptimeAfterAnHour()
{
    frmDebug window;
    QVERIFY(window.Open());
    // 7200 ticks of half a second each make 3600 s.
    for (int i = 0; i < 7200; ++i)
        window.Tick();
    QCOMPARE(labelText(window, "Label14"), QStringLiteral("1:00:00"));
}

void tst_frmDebug::downloadStatistics()
{
    // The counters are process-wide and may already hold earlier downloads. The counted amount is
    // chosen to bring the total to exactly 1,234,567, and the page count is checked against its
    // starting value plus this one download.
    const qint64 llCharactersBefore = modDebug::CharactersDownloaded();
    const qint64 llPagesBefore = modDebug::PagesDownloaded();
    modDebug::CountDownload(1234567 - llCharactersBefore);
    frmDebug window;
    QVERIFY(window.Open());
    window.Tick();
    // Half a second: twice the characters per second.
    QCOMPARE(labelText(window, "Label7"), QStringLiteral("1,234,567"));
    // 1,234,567 characters over 0.5 s give 2,469,134 per second.
    QCOMPARE(labelText(window, "Label12"), QStringLiteral("2,469,134"));
    QCOMPARE(labelText(window, "Label9"), QString::number(llPagesBefore + 1));
    window.Tick();
    // Two ticks make 1 s, so the rate equals the total.
    QCOMPARE(labelText(window, "Label12"), QStringLiteral("1,234,567"));
    window.Tick();
    window.Tick();
    // Four ticks make 2 s, and 1,234,567 / 2 gives the value below.
    QCOMPARE(labelText(window, "Label12"), QStringLiteral("617,284")); // 617,283.5 rounded
    QCOMPARE(labelText(window, "Label14"), QStringLiteral("0:00:02"));
}

void tst_frmDebug::openWindows()
{
    frmDebug window;
    QVERIFY(window.Open());
    // Label6 (forms loaded) expects all four program windows: the debug window, one animated
    // window and two sticky ones. Hidden and shown windows count alike, and the menu is not
    // counted.
    frmKestro animated; // hidden, as the history's copies are
    frmStickyKestro sticky;
    frmStickyKestro shownSticky;
    shownSticky.show();
    QMenu menu(&window); // a menu is no window of the program's
    menu.addAction(QStringLiteral("x"));
    window.Tick();
    // Four forms in all, with one animated (Label1) and two sticky (Label2).
    QCOMPARE(labelText(window, "Label6"), QStringLiteral("4"));
    QCOMPARE(labelText(window, "Label1"), QStringLiteral("1"));
    QCOMPARE(labelText(window, "Label2"), QStringLiteral("2"));

    InfoMessages infoMessages;
    sticky.setWindowTitle(QStringLiteral("<b>Mail</b> \"inbox\""));
    // Command1 sends the window list through the info message handler. Each window gives one line
    // of class name, two tabs, the quoted title and CRLF, so four windows give four CRLFs.
    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QCOMPARE(infoMessages.messages.size(), 1);
    const QString sList = infoMessages.messages[0];
    QCOMPARE(sList.count(QStringLiteral("\r\n")), 4);
    QVERIFY2(sList.contains(QStringLiteral("frmDebug\t\t\"") + window.windowTitle() + QStringLiteral("\"\r\n")),
             qPrintable(sList));
    // The title appears as it is, with its HTML tags and inner quotes unchanged inside the outer
    // quotes.
    QVERIFY2(sList.contains(QStringLiteral("frmStickyKestro\t\t\"<b>Mail</b> \"inbox\"\"\r\n")), qPrintable(sList));
    QVERIFY2(sList.contains(QStringLiteral("frmKestro\t\t\"")), qPrintable(sList));
}

void tst_frmDebug::idleCaption_data()
{
    QTest::addColumn<qint32>("lThreshold");
    QTest::addColumn<qint64>("llLastInput");
    QTest::addColumn<quint32>("lNow");
    QTest::addColumn<QString>("sCaption");
    QTest::addColumn<QString>("sIdleSeconds");
    QTest::addColumn<QString>("sIdle");

    // Idle seconds are (lNow - llLastInput) / 1000. (62000 - 1000) / 1000 = 61, which is above the
    // threshold of 60, so the window counts as idle and the caption gains " - Away". At exactly 60
    // it is not idle. A threshold of 0 is never idle but still shows the seconds, and a last input
    // of -1 shows -1.
    QTest::newRow("idle") << 60 << 1000LL << 62000U << QStringLiteral("Debug Window (61) - Away")
                          << QStringLiteral("61") << QStringLiteral("True");
    QTest::newRow("not yet idle") << 60 << 1000LL << 61000U << QStringLiteral("Debug Window (60)")
                                  << QStringLiteral("60") << QStringLiteral("False");
    QTest::newRow("monitor off") << 0 << 1000LL << 900000U << QStringLiteral("Debug Window (899)")
                                 << QStringLiteral("899") << QStringLiteral("False");
    QTest::newRow("no last input") << 60 << -1LL << 900000U << QStringLiteral("Debug Window (-1)")
                                   << QStringLiteral("-1") << QStringLiteral("False");
}

void tst_frmDebug::idleCaption()
{
    QFETCH(qint32, lThreshold);
    QFETCH(qint64, llLastInput);
    QFETCH(quint32, lNow);
    QFETCH(QString, sCaption);
    QFETCH(QString, sIdleSeconds);
    QFETCH(QString, sIdle);

    // The fake source supplies the last-input time and the current time that the window reads on
    // Tick.
    FakeIdleSource source;
    source.Set(llLastInput, lNow);
    modIdle::SetIdleThreshold(lThreshold);
    frmDebug window;
    QVERIFY(window.Open());
    window.Tick();
    QCOMPARE(window.windowTitle(), sCaption);
    QCOMPARE(labelText(window, "Label18"), QString::number(lThreshold));
    QCOMPARE(labelText(window, "Label19"), sIdleSeconds);
    QCOMPARE(labelText(window, "Label20"), sIdle);
    // The threshold is global, so it is set back to 0 for the tests that follow.
    modIdle::SetIdleThreshold(0);
}

void tst_frmDebug::openRestartsUpdateTimer()
{
    frmDebug window;
    QList<int> intervals;
    // Open reports through the callback each interval it sets. Exactly one call with 7500 is
    // expected.
    QVERIFY(window.Open([&](int iInterval) { intervals.append(iInterval); }));
    QCOMPARE(intervals, QList<int>{7500});
    QVERIFY(window.isVisible());
    const auto* pTimer = window.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(pTimer);
    QVERIFY(pTimer->isActive());
    // Timer1 fires every 500 ms, which is the half second that each Tick counts.
    QCOMPARE(pTimer->interval(), 500);

    // Closed, the window rests until it is opened again.
    window.close();
    QVERIFY(!pTimer->isActive());
    QVERIFY(window.Open());
    QVERIFY(pTimer->isActive());
}

void tst_frmDebug::openWhileExiting()
{
    // While the program is exiting, Open returns false, stays hidden, never calls the callback and
    // leaves Timer1 stopped. The flag is cleared before the checks so that a failed check cannot
    // leave it set for later tests.
    ProgramState::SetExiting(true);
    frmDebug window;
    bool bTimerTouched = false;
    const bool bOpened = window.Open([&](int) { bTimerTouched = true; });
    ProgramState::SetExiting(false);
    QVERIFY(!bOpened);
    QVERIFY(!window.isVisible());
    QVERIFY(!bTimerTouched);
    QVERIFY(!window.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
}

void tst_frmDebug::logLines()
{
    modDebug::AppendLine(QStringLiteral("before"));
    // Held on the heap so reset() can destroy the window partway through the test.
    auto window = std::make_unique<frmDebug>();
    QVERIFY(window->Open());
    QPlainTextEdit* pLog = logOf(*window);
    // Lines logged before Open appear when the window opens. Each shown line is the message after
    // a prefix that ends in ": ".
    QVERIFY(pLog->toPlainText().endsWith(QStringLiteral(": before")));
    modDebug::AppendLine(QStringLiteral("<b>after</b>"));
    const QStringList lines = pLog->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    // Markup in a logged line is shown as plain text, not rendered.
    QVERIFY(lines[1].endsWith(QStringLiteral(": <b>after</b>")));
    // The caret follows the end of the log.
    QCOMPARE(pLog->textCursor().position(), pLog->document()->characterCount() - 1);

    // A closed window no longer takes lines; the log still keeps them.
    window.reset();
    modDebug::AppendLine(QStringLiteral("later"));
    // The log keeps "before", "<b>after</b>" and "later".
    QCOMPARE(modDebug::LogLines().size(), 3);
}

void tst_frmDebug::clearEmptiesLog()
{
    modDebug::AppendLine(QStringLiteral("one"));
    frmDebug window;
    QVERIFY(window.Open());
    // Command2 (&Clear) empties both the shown log and the shared log, and lines logged afterwards
    // still reach the open window.
    window.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    QVERIFY(logOf(window)->toPlainText().isEmpty());
    QVERIFY(modDebug::LogLines().isEmpty());
    modDebug::AppendLine(QStringLiteral("two"));
    QVERIFY(logOf(window)->toPlainText().endsWith(QStringLiteral(": two")));
}

void tst_frmDebug::listWindowsWhileWindowGoes()
{
    // The program ends while the list of windows is shown: the window is gone when the message returns.
    QPointer<frmDebug> window = new frmDebug;
    // With WA_DeleteOnClose, closing and then handling deferred deletes destroys the window, and
    // the QPointer then reads null.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QVERIFY(window->Open());
    InfoMessages infoMessages;
    // Closes and deletes the window while Command1's click handler is still waiting on the
    // message.
    infoMessages.whileShown = [&] {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    window->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QVERIFY(window.isNull());
    QCOMPARE(infoMessages.messages.size(), 1);
    // A line logged after the window is gone must not try to reach the destroyed window.
    modDebug::AppendLine(QStringLiteral("after the window"));
}

void tst_frmDebug::resizeRule_data()
{
    // The values are in twips. The log width is the outer width - 120 - 270, its height is the
    // outer height - 3120 - 600, and the Clear button's left is 120 + log width - 1215. For the
    // design size: 15915 - 390 = 15525, 5655 - 3720 = 1935, and 120 + 15525 - 1215 = 14430.
    QTest::addColumn<int>("lWindowWidth");
    QTest::addColumn<int>("lWindowHeight");
    QTest::addColumn<int>("lLogWidth");
    QTest::addColumn<int>("lLogHeight");
    QTest::addColumn<int>("lClearLeft");

    // From the design: log at 120, 3120, 15615 x 2415; "&Clear" 1215 wide.
    QTest::newRow("design size") << 15915 << 5655 << 15525 << 1935 << 14430;
    QTest::newRow("larger") << 20000 << 9000 << 19610 << 5280 << 18515;
    // A width of 390 leaves 0 for the log, so the design width 15615 and the Clear left 14520
    // stay. The height 3721 still leaves 1. Each dimension falls back on its own.
    QTest::newRow("width only just too small") << 390 << 3721 << 15615 << 1 << 14520;
    QTest::newRow("height too small") << 15915 << 3720 << 15525 << 2415 << 14430;
    QTest::newRow("both too small") << 300 << 2000 << 15615 << 2415 << 14520;
}

void tst_frmDebug::resizeRule()
{
    QFETCH(int, lWindowWidth);
    QFETCH(int, lWindowHeight);
    QFETCH(int, lLogWidth);
    QFETCH(int, lLogHeight);
    QFETCH(int, lClearLeft);

    const DebugWindowLayout design{120, 3120, 15615, 2415, 14520};
    // The last argument is the Clear button's width in twips.
    const DebugWindowLayout layout = ResizeDebugWindow(design, lWindowWidth, lWindowHeight, 1215);
    QCOMPARE(layout.lLogLeft, 120);
    QCOMPARE(layout.lLogTop, 3120);
    QCOMPARE(layout.lLogWidth, lLogWidth);
    QCOMPARE(layout.lLogHeight, lLogHeight);
    QCOMPARE(layout.lClearLeft, lClearLeft);
}

void tst_frmDebug::resizeWindow()
{
    frmDebug window;
    QVERIFY(window.Open());
    // The rule works on the outer frame size, so the expected values are computed from
    // frameGeometry after the resize rather than from the requested size.
    window.resize(AlertStyle::ToPixels(20000), AlertStyle::ToPixels(9000));
    // QTRY_COMPARE processes events and retries, because the window system may apply the resize
    // later.
    QTRY_COMPARE(window.width(), AlertStyle::ToPixels(20000));
    const int lOuterWidth = AlertStyle::ToTwips(window.frameGeometry().width());
    const int lOuterHeight = AlertStyle::ToTwips(window.frameGeometry().height());
    const QWidget* pLog = logOf(window);
    QCOMPARE(pLog->width(), AlertStyle::ToPixels(lOuterWidth - 120 - 270));
    QCOMPARE(pLog->height(), AlertStyle::ToPixels(lOuterHeight - 3120 - 600));
    const QWidget* pClear = window.findChild<QPushButton*>(QStringLiteral("Command2"));
    // Clear's left edge is the log's left (120) plus the log width, minus the button width of
    // 1215.
    QCOMPARE(pClear->x(), AlertStyle::ToPixels(120 + lOuterWidth - 120 - 270 - 1215));
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmDebug)
#include "tst_frmDebug.moc"
