// The main window's two layout rules as plain functions, in twips: where the window opens from its
// saved rectangle, and how the tree and the shortcut panel share the window.

#include "MainWindowLayout.h"

#include <QRect>
#include <QtTest>

using namespace MainWindowLayout;

namespace {

// A work area of 1280 by 768 pixels at 15 twips per pixel.
const QRect kWorkArea(0, 0, 19200, 11520);
// The same on a second screen to the right of the first, and on one to the left and lower down.
const QRect kRightScreen(19200, 0, 19200, 11520);
const QRect kLeftLowerScreen(-19200, 600, 19200, 11520);

// Where the window opens on a first start in that work area.
QRect firstPlace(const QRect& workArea)
{
    return {workArea.x() + workArea.width() - kDesignWidthTwips - kFirstRightGapTwips, workArea.y() + kFirstTopTwips,
            kDesignWidthTwips, kDesignHeightTwips};
}

} // namespace

class tst_MainWindowLayout final : public QObject
{
    Q_OBJECT

private slots:
    void placeWindow_data();
    void placeWindow();
    void arrange_data();
    void arrange();
};

void tst_MainWindowLayout::placeWindow_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("placed");

    // No saved size: the design size, 900 twips from the top and 450 from the right of the work area.
    QTest::newRow("never saved") << QRect(0, 0, 0, 0) << kWorkArea << QRect(14295, 900, 4455, 5610);
    QTest::newRow("values missing (-1)") << QRect(-1, -1, -1, -1) << kWorkArea << firstPlace(kWorkArea);
    QTest::newRow("width 0, height saved") << QRect(3000, 2000, 0, 5000) << kWorkArea << firstPlace(kWorkArea);
    QTest::newRow("height negative, width saved") << QRect(3000, 2000, 4000, -5) << kWorkArea << firstPlace(kWorkArea);
    QTest::newRow("never saved, second screen") << QRect() << kRightScreen << QRect(33495, 900, 4455, 5610);
    QTest::newRow("never saved, screen lower down") << QRect() << kLeftLowerScreen << QRect(-4905, 1500, 4455, 5610);

    // A saved rectangle inside the work area stays as it is.
    QTest::newRow("inside") << QRect(1000, 2000, 4000, 5000) << kWorkArea << QRect(1000, 2000, 4000, 5000);
    QTest::newRow("filling the work area") << kWorkArea << kWorkArea << kWorkArea;
    // Larger than the work area: shrunk to it, and so moved to its corner.
    QTest::newRow("too wide and too high") << QRect(3000, 2000, 30000, 20000) << kWorkArea << QRect(0, 0, 19200, 11520);
    QTest::newRow("too wide only") << QRect(3000, 2000, 25000, 5000) << kWorkArea << QRect(0, 2000, 19200, 5000);
    QTest::newRow("too high only") << QRect(3000, 2000, 4000, 12000) << kWorkArea << QRect(3000, 0, 4000, 11520);
    // A negative left or top is raised to the work area's.
    QTest::newRow("negative left and top") << QRect(-500, -300, 4000, 5000) << kWorkArea << QRect(0, 0, 4000, 5000);
    // The window hidden at exit was parked at minus its width: it opens at the left edge.
    QTest::newRow("parked left") << QRect(-4455, 900, 4455, 5610) << kWorkArea << QRect(0, 900, 4455, 5610);
    // Partly outside on the right or at the bottom: moved inside, size kept.
    QTest::newRow("partly outside right")
        << QRect(17000, 2000, 4000, 5000) << kWorkArea << QRect(15200, 2000, 4000, 5000);
    QTest::newRow("partly outside bottom")
        << QRect(1000, 9000, 4000, 5000) << kWorkArea << QRect(1000, 6520, 4000, 5000);
    QTest::newRow("partly outside right and bottom")
        << QRect(17000, 9000, 4000, 5000) << kWorkArea << QRect(15200, 6520, 4000, 5000);
    // Wholly off the work area, in any direction: brought to its nearest edge.
    QTest::newRow("wholly left and below")
        << QRect(-50000, 80000, 4000, 5000) << kWorkArea << QRect(0, 6520, 4000, 5000);
    QTest::newRow("wholly right and above")
        << QRect(90000, -40000, 4000, 5000) << kWorkArea << QRect(15200, 0, 4000, 5000);

    // A work area whose origin is not 0,0, as on a second screen.
    QTest::newRow("second screen, inside")
        << QRect(25000, 3000, 4000, 5000) << kRightScreen << QRect(25000, 3000, 4000, 5000);
    QTest::newRow("second screen, overlapping the first")
        << QRect(18000, 3000, 4000, 5000) << kRightScreen << QRect(19200, 3000, 4000, 5000);
    QTest::newRow("second screen, past its right")
        << QRect(37000, 3000, 4000, 5000) << kRightScreen << QRect(34400, 3000, 4000, 5000);
    QTest::newRow("second screen, too large") << QRect(20000, 1000, 40000, 20000) << kRightScreen << kRightScreen;
    QTest::newRow("screen left and lower, above its top")
        << QRect(-10000, 0, 4000, 5000) << kLeftLowerScreen << QRect(-10000, 600, 4000, 5000);
    QTest::newRow("screen left and lower, on the primary")
        << QRect(1000, 2000, 4000, 5000) << kLeftLowerScreen << QRect(-4000, 2000, 4000, 5000);
    QTest::newRow("screen left and lower, below its bottom")
        << QRect(-25000, 10000, 4000, 5000) << kLeftLowerScreen << QRect(-19200, 7120, 4000, 5000);
}

void tst_MainWindowLayout::placeWindow()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, workArea);
    QFETCH(QRect, placed);
    const QRect result = PlaceWindow(saved, workArea);
    QCOMPARE(result, placed);
    QVERIFY(workArea.contains(result));
}

void tst_MainWindowLayout::arrange_data()
{
    QTest::addColumn<int>("lWindowWidth");
    QTest::addColumn<int>("lStatusBarTop");
    QTest::addColumn<int>("lPanelWidth");
    QTest::addColumn<bool>("bTreeVisible");
    QTest::addColumn<int>("lTreeWidth");
    QTest::addColumn<int>("lTreeHeight");
    QTest::addColumn<int>("lPanelTop");
    QTest::addColumn<int>("lNewPanelWidth");

    // The tree fills the height from its top (1080) to the panel (1290 high) on the status bar, and
    // the width less its margins (2 x 60) and 90.
    QTest::newRow("design size") << 4455 << 4500 << 4455 << true << 4245 << 2130 << 3210 << 4455;
    QTest::newRow("tall") << 4455 << 20000 << 4455 << true << 4245 << 17630 << 18710 << 4455;
    // No room left for the tree: it is hidden and the panel goes up to the tree's top.
    QTest::newRow("tree height negative") << 4455 << 2000 << 4455 << false << 4245 << 0 << 1080 << 4455;
    QTest::newRow("status bar at the top") << 4455 << 0 << 4455 << false << 4245 << 0 << 1080 << 4455;
    QTest::newRow("tree height 0") << 4455 << 2370 << 4455 << true << 4245 << 0 << 1080 << 4455;
    QTest::newRow("tree height 1") << 4455 << 2371 << 4455 << true << 4245 << 1 << 1081 << 4455;
    // The panel is made twice as wide as the window once the window is wider than it.
    QTest::newRow("wider than the panel") << 6000 << 4500 << 4455 << true << 5790 << 2130 << 3210 << 12000;
    QTest::newRow("one twip wider") << 4456 << 4500 << 4455 << true << 4246 << 2130 << 3210 << 8912;
    QTest::newRow("as wide as the panel") << 8910 << 4500 << 8910 << true << 8700 << 2130 << 3210 << 8910;
    QTest::newRow("narrower than the panel") << 5000 << 4500 << 12000 << true << 4790 << 2130 << 3210 << 12000;
    QTest::newRow("narrow, tree hidden") << 3000 << 1000 << 9000 << false << 2790 << 0 << 1080 << 9000;
    // A window narrower than the tree's margins leaves the tree no width.
    QTest::newRow("narrower than the margins") << 150 << 4500 << 4455 << true << 0 << 2130 << 3210 << 4455;
}

void tst_MainWindowLayout::arrange()
{
    QFETCH(int, lWindowWidth);
    QFETCH(int, lStatusBarTop);
    QFETCH(int, lPanelWidth);
    QFETCH(bool, bTreeVisible);
    QFETCH(int, lTreeWidth);
    QFETCH(int, lTreeHeight);
    QFETCH(int, lPanelTop);
    QFETCH(int, lNewPanelWidth);

    const Arrangement arrangement = Arrange(lWindowWidth, lStatusBarTop, lPanelWidth);
    QCOMPARE(arrangement.bTreeVisible, bTreeVisible);
    QCOMPARE(arrangement.lTreeWidth, lTreeWidth);
    QCOMPARE(arrangement.lTreeHeight, lTreeHeight);
    QCOMPARE(arrangement.lPanelTop, lPanelTop);
    QCOMPARE(arrangement.lPanelWidth, lNewPanelWidth);
    // The panel ends on the status bar whenever the tree is shown.
    if (bTreeVisible)
        QCOMPARE(arrangement.lPanelTop + kPanelHeightTwips, lStatusBarTop);
}

QTEST_APPLESS_MAIN(tst_MainWindowLayout)
#include "tst_MainWindowLayout.moc"
