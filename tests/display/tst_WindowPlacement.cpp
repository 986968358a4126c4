// Where windows go: the fitting of a frame into a screen's available area as numbers, then real
// windows placed on the offscreen screen, whose frames the platform reports.

#include "WindowPlacement.h"

#include "TestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

namespace {

// Tests measure against the primary screen's available area, the part left after panels, which is
// where placed frames must end.
QRect Available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Formats a rect as widthxheight with signed offsets, such as 402x166+906+177 or 300x200-100+50;
// arg already prints the minus, so a plus is added only for non-negative coordinates.
QString Describe(const QRect& rect)
{
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x() < 0 ? QString() : QStringLiteral("+"))
        .arg(rect.x())
        .arg(rect.y() < 0 ? QString() : QStringLiteral("+"))
        .arg(rect.y());
}

// Fails unless frame lies wholly within area, printing both rects in the Describe form.
#define VERIFY_INSIDE(frame, area)                                                                                     \
    QVERIFY2((area).contains(frame), qPrintable(Describe(frame) + QLatin1StringView(" not inside ") + Describe(area)))

} // namespace

class tst_WindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void fitIntoArea_data();
    void fitIntoArea();
    void placedWindowEndsInside_data();
    void placedWindowEndsInside();
    void fixedSizeWindowShrinks();
    void minimumSizeKeepsTheTopLeftCornerInside();
    void unframedWindowTakesItsOwnersFrame();
    void windowManagersPlaceIsOnlyShrunk();
};

void tst_WindowPlacement::fitIntoArea_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");

    // A 1280 x 800 screen with a panel of 24 pixels across the top.
    const QRect screen(0, 24, 1280, 776);
    QTest::newRow("inside stays") << QRect(100, 100, 400, 200) << screen << QRect(100, 100, 400, 200);
    QTest::newRow("filling the area stays") << screen << screen << screen;
    // The activate dialog centred on the main window at its first place.
    QTest::newRow("past the right edge") << QRect(906, 177, 402, 166) << screen << QRect(878, 177, 402, 166);
    QTest::newRow("past the left edge") << QRect(-50, 300, 400, 200) << screen << QRect(0, 300, 400, 200);
    QTest::newRow("under the panel") << QRect(300, 0, 400, 200) << screen << QRect(300, 24, 400, 200);
    QTest::newRow("past the bottom edge") << QRect(300, 700, 400, 200) << screen << QRect(300, 600, 400, 200);
    QTest::newRow("top left corner") << QRect(-10, -10, 400, 200) << screen << QRect(0, 24, 400, 200);
    // Both axes move at once: x to 1280 - 400 = 880, and y down to the panel's edge at 24.
    QTest::newRow("top right corner") << QRect(1000, 10, 400, 200) << screen << QRect(880, 24, 400, 200);
    QTest::newRow("bottom left corner") << QRect(-30, 650, 400, 200) << screen << QRect(0, 600, 400, 200);
    // The frame ends at 1500 and 900, so it is pulled back to 880 and 800 - 200 = 600.
    QTest::newRow("bottom right corner") << QRect(1100, 700, 400, 200) << screen << QRect(880, 600, 400, 200);
    // Only the oversized axis is cut to the area, and its position goes to the area's edge; y and
    // height stay as asked.
    QTest::newRow("wider than the area") << QRect(200, 100, 1500, 300) << screen << QRect(0, 100, 1280, 300);
    QTest::newRow("taller than the area") << QRect(200, 100, 300, 900) << screen << QRect(200, 24, 300, 776);
    QTest::newRow("larger than the area") << QRect(-100, 500, 2000, 1000) << screen << screen;
    // 881 + 400 = 1281, a single pixel over, is enough to move the frame.
    QTest::newRow("one pixel past") << QRect(881, 24, 400, 200) << screen << QRect(880, 24, 400, 200);

    // A second screen to the left of the primary one.
    const QRect left(-1024, 0, 1024, 768);
    QTest::newRow("left screen: inside") << QRect(-900, 100, 300, 200) << left << QRect(-900, 100, 300, 200);
    QTest::newRow("left screen: past its right edge") << QRect(-100, 50, 300, 200) << left << QRect(-300, 50, 300, 200);
    // x moves to the left screen's edge at -1024, and 700 + 200 = 900 past 768 brings y to 568.
    QTest::newRow("left screen: past its left edge")
        << QRect(-1100, 700, 300, 200) << left << QRect(-1024, 568, 300, 200);
    QTest::newRow("left screen: larger") << QRect(-1200, -20, 1300, 900) << left << left;

    // An empty area leaves nothing to fit into, so even an off-screen frame is returned unchanged.
    QTest::newRow("no area: as it is") << QRect(-50, -50, 400, 200) << QRect() << QRect(-50, -50, 400, 200);
}

void tst_WindowPlacement::fitIntoArea()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    const QRect fitted = WindowPlacement::fitIntoArea(frame, area);
    QCOMPARE(fitted, expected);
    // Skipped for an empty area, which contains no rect.
    if (!area.isEmpty())
        VERIFY_INSIDE(fitted, area);
}

void tst_WindowPlacement::placedWindowEndsInside_data()
{
    QTest::addColumn<QPoint>("offset"); // from the area's top-left corner, for the frame's corner
    QTest::addColumn<QSize>("size");

    QTest::newRow("inside") << QPoint(40, 40) << QSize(300, 200);
    QTest::newRow("past the right edge") << QPoint(700, 40) << QSize(300, 200);
    QTest::newRow("past the bottom right corner") << QPoint(700, 500) << QSize(300, 200);
    QTest::newRow("above and left") << QPoint(-200, -200) << QSize(300, 200);
    QTest::newRow("larger than the screen") << QPoint(10, 10) << QSize(2000, 1500);
}

void tst_WindowPlacement::placedWindowEndsInside()
{
    QFETCH(QPoint, offset);
    QFETCH(QSize, size);
    const QRect area = Available();

    QWidget owner;
    // The owner is shown and exposed before the child is placed, so it is already on screen when
    // passed as the owner.
    owner.setGeometry(area.x() + 50, area.y() + 50, 200, 150);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    QWidget window(&owner, Qt::Window);
    window.resize(size);
    WindowPlacement::placeWindow(&window, area.topLeft() + offset, &owner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    VERIFY_INSIDE(window.frameGeometry(), area);
    // Only a frame that fit at the asked place must land exactly there; the others need only end
    // inside.
    if (area.contains(QRect(area.topLeft() + offset, size)))
        QCOMPARE(window.frameGeometry().topLeft(), area.topLeft() + offset);
}

void tst_WindowPlacement::fixedSizeWindowShrinks()
{
    const QRect area = Available();
    QWidget window;
    // Fixed 100 pixels larger than the area each way. Centring must still bring the frame inside,
    // and afterwards the window must still have a fixed size.
    window.setFixedSize(area.width() + 100, area.height() + 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowPlacement::centreOnScreen(&window);
    VERIFY_INSIDE(window.frameGeometry(), area);
    QCOMPARE(window.minimumSize(), window.maximumSize());
}

void tst_WindowPlacement::minimumSizeKeepsTheTopLeftCornerInside()
{
    // A window that cannot shrink enough shows at least its title bar and its left side.
    const QRect area = Available();
    QWidget window;
    window.setMinimumSize(area.width() + 100, 100);
    window.resize(area.width() + 100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowPlacement::placeWindow(&window, area.topLeft() + QPoint(200, 200));
    // The minimum width is 100 more than the area's, so the frame cannot fit. x goes to the area's
    // left edge while y keeps the asked 200.
    QCOMPARE(window.frameGeometry().topLeft(), area.topLeft() + QPoint(0, 200));
}

void tst_WindowPlacement::unframedWindowTakesItsOwnersFrame()
{
    QWidget owner;
    owner.setGeometry(Available().adjusted(20, 20, -400, -300));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QMargins ownerFrame = owner.windowHandle()->frameMargins();
    // The offscreen platform may report no frame at all, and then an owner's frame cannot be seen
    // to pass on.
    if (ownerFrame.isNull())
        QSKIP("the platform frames no window");

    QWidget window(&owner, Qt::Window);
    // The window has never been shown, so its own margins are not known yet and the owner's are
    // expected. A frameless window gets none.
    QCOMPARE(WindowPlacement::frameMargins(&window, &owner), ownerFrame);
    QWidget frameless(&owner, Qt::Window | Qt::FramelessWindowHint);
    QCOMPARE(WindowPlacement::frameMargins(&frameless, &owner), QMargins());

    // Placed before it is shown, the window is still kept inside with the frame it will get.
    const QRect area = Available();
    window.resize(300, 200);
    // Asked for the area's last pixel, the frame, margins included, must be pulled back until its
    // bottom-right corner is the area's.
    WindowPlacement::placeWindow(&window, area.bottomRight(), &owner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    VERIFY_INSIDE(window.frameGeometry(), area);
    QCOMPARE(window.frameGeometry().bottomRight(), area.bottomRight());
}

void tst_WindowPlacement::windowManagersPlaceIsOnlyShrunk()
{
    const QRect area = Available();
    QWidget window;
    window.resize(area.width() + 50, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // WA_Moved unset means the position was left to the window manager. keepOnScreen must keep it
    // that way and only cut the width to the area's.
    QVERIFY(!window.testAttribute(Qt::WA_Moved));
    WindowPlacement::keepOnScreen(&window);
    QVERIFY(!window.testAttribute(Qt::WA_Moved));
    QCOMPARE(window.frameGeometry().width(), area.width());
}

KESTRO_WIDGETS_TEST_MAIN(tst_WindowPlacement)
#include "tst_WindowPlacement.moc"
