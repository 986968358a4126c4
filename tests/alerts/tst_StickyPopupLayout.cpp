#include "StickyPopupLayout.h"

#include "TestSupport.h"

#include <QApplication>
#include <QtTest>

namespace {

constexpr int kScreenWidth = 19200;
constexpr int kScreenHeight = 14400;
constexpr int kWorkAreaRight = 18000; // a taskbar at the right edge

StickyMeasure Measure(int lCaption, int lStatus, int lLogoWidth, int lLogoHeight, QList<StickyRowMeasure> rows,
                      int lRowHeight = 240)
{
    StickyMeasure m;
    m.lCaptionWidth = lCaption;
    m.lStatusTextWidth = lStatus;
    m.lLogoWidth = lLogoWidth;
    m.lLogoHeight = lLogoHeight;
    m.rows = std::move(rows);
    m.lRowHeight = lRowHeight;
    m.lScreenWidth = kScreenWidth;
    m.lScreenHeight = kScreenHeight;
    m.lWorkAreaRight = kWorkAreaRight;
    return m;
}

StickyMeasure WithExtraText(StickyMeasure m, int lWidth)
{
    m.bExtraText = true;
    m.lExtraTextWidth = lWidth;
    return m;
}

// The parts of a layout a case states, in one line for a readable failure.
QList<int> Parts(const StickyGeometry& g)
{
    return {g.bExtraTextVisible, g.lExtraTextTop,     g.lExtraTextWidth,   g.lGridTop,    g.lGridHeight,
            g.lGridWidth,        g.lLabelColumnWidth, g.lValueColumnWidth, g.lCancelLeft, g.lCancelTop,
            g.lWindowWidth,      g.lWindowHeight,     g.lWindowLeft,       g.lWindowTop};
}

} // namespace

Q_DECLARE_METATYPE(StickyMeasure)

class tst_StickyPopupLayout : public QObject
{
    Q_OBJECT

private slots:
    void growing_data();
    void growing();
    void firstLayout_data();
    void firstLayout();
    void minimizedOrMaximizedKeepsItsSize_data();
    void minimizedOrMaximizedKeepsItsSize();
    void laterLayoutsKeepThePlaceAndOnlyGrow();
    void resetSizeLetsTheWindowShrink();
};

void tst_StickyPopupLayout::growing_data()
{
    QTest::addColumn<bool>("height");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("fits");
    for (const bool bHeight : {false, true}) {
        const int lScreen = bHeight ? kScreenHeight : kScreenWidth;
        const char* sWhich = bHeight ? "height" : "width";
        QTest::addRow("%s grows", sWhich) << bHeight << 1000 << 2000 << 2000 << true;
        QTest::addRow("%s never shrinks", sWhich) << bHeight << 3000 << 2000 << 3000 << true;
        QTest::addRow("%s just below the screen", sWhich) << bHeight << 0 << lScreen - 1 << lScreen - 1 << true;
        QTest::addRow("%s as large as the screen", sWhich) << bHeight << 0 << lScreen << lScreen << false;
        QTest::addRow("%s larger than the screen", sWhich) << bHeight << 1000 << lScreen + 5000 << lScreen << false;
        // Asking for nothing tells whether the size reached the screen earlier.
        QTest::addRow("%s at the screen, asked for 0", sWhich) << bHeight << lScreen << 0 << lScreen << false;
        QTest::addRow("%s beyond the screen, asked for 0", sWhich) << bHeight << lScreen + 1 << 0 << lScreen << false;
    }
}

void tst_StickyPopupLayout::growing()
{
    QFETCH(bool, height);
    QFETCH(int, before);
    QFETCH(int, wanted);
    QFETCH(int, after);
    QFETCH(bool, fits);
    StickySize size{1234, 4321};
    if (height) {
        size.lHeight = before;
        QCOMPARE(size.GrowHeight(wanted, kScreenHeight), fits);
        QCOMPARE(size.lHeight, after);
        QCOMPARE(size.lWidth, 1234);
    } else {
        size.lWidth = before;
        QCOMPARE(size.GrowWidth(wanted, kScreenWidth), fits);
        QCOMPARE(size.lWidth, after);
        QCOMPARE(size.lHeight, 4321);
    }
}

void tst_StickyPopupLayout::firstLayout_data()
{
    QTest::addColumn<StickyMeasure>("measure");
    // extra visible, extra top, extra width, grid top, grid height, grid width, label column,
    // value column, cancel left, cancel top, window width, window height, window left, window top
    QTest::addColumn<QList<int>>("parts");

    // Widths: caption 1500 + 900 = 2400; status 2000 + 90; logo 480 + 330; the extra line 3000;
    // grid 1625 + 1425 + 330 = 3380. Height: grid top 120 + 480 + 120 + 255 + 120 = 1095, plus two
    // rows of 240, 240 below them, 360 of frame and 300 of status bar = 2475.
    // Centred: 18000 / 2 - 3380 / 2 = 7310; 14400 / 2 - 2475 / 2 = 5962.5, rounded.
    QTest::newRow("logo, extra line and two rows")
        << WithExtraText(Measure(1500, 2000, 480, 480, {{900, 1200}, {1400, 600}}), 3000)
        << QList<int>{1, 720, 3000, 1095, 480, 3050, 1625, 1425, 3380, 2475, 3380, 2475, 7310, 5963};

    // The caption is the widest part.
    QTest::newRow("long caption, one row")
        << Measure(5000, 2000, 300, 450, {{1000, 2000}}, 255)
        << QList<int>{0, 0, 0, 690, 255, 3450, 1225, 2225, 5900, 1845, 5900, 1845, 6050, 6278};

    // No rows: the grid adds neither its height nor the 240 below it.
    QTest::newRow("no rows, no logo") << Measure(1000, 1500, 0, 0, {})
                                      << QList<int>{0, 0, 0, 240, 0, 0, 0, 0, 1900, 900, 1900, 900, 8050, 6750};

    // A title longer than the screen: the window is as wide as the screen and the grid gives up
    // its margins (3450 - 2 x 120 - 90).
    QTest::newRow("title longer than the screen")
        << Measure(20000, 1500, 0, 0, {{1000, 2000}}, 255)
        << QList<int>{0, 0, 0, 240, 255, 3120, 1225, 2225, 19200, 1395, 19200, 1395, -600, 6503};

    // The extra line may widen the window beyond the screen; the grid's step brings it back.
    QTest::newRow("extra line longer than the screen")
        << WithExtraText(Measure(1000, 1500, 0, 0, {{1000, 2000}}, 255), 25000)
        << QList<int>{1, 240, 25000, 615, 255, 3120, 1225, 2225, 19200, 1770, 19200, 1770, -600, 6315};

    // More rows than the screen holds: the window stops at the screen's height, at its top edge.
    QTest::newRow("taller than the screen")
        << Measure(1000, 1500, 0, 0, QList<StickyRowMeasure>(60, {1000, 2000}))
        << QList<int>{0, 0, 0, 240, 14400, 3450, 1225, 2225, 3780, 14400, 3780, 14400, 7110, 0};
}

void tst_StickyPopupLayout::firstLayout()
{
    QFETCH(StickyMeasure, measure);
    QFETCH(QList<int>, parts);
    StickySize size;
    const StickyGeometry g = layoutSticky(size, measure);
    QCOMPARE(Parts(g), parts);
    QVERIFY(g.bSetSize);
    QVERIFY(g.bCentre);
    QCOMPARE(size.lWidth, g.lWindowWidth);
    QCOMPARE(size.lHeight, g.lWindowHeight);
    // The inside of the window is the size less its borders and title bar.
    QCOMPARE(g.lClientWidth, g.lWindowWidth - 90);
    QCOMPARE(g.lClientHeight, g.lWindowHeight - 360);
}

void tst_StickyPopupLayout::minimizedOrMaximizedKeepsItsSize_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("maximized");
    QTest::newRow("minimized") << true << false;
    QTest::newRow("maximized") << false << true;
}

void tst_StickyPopupLayout::minimizedOrMaximizedKeepsItsSize()
{
    QFETCH(bool, minimized);
    QFETCH(bool, maximized);
    StickyMeasure m = WithExtraText(Measure(1500, 2000, 480, 480, {{900, 1200}, {1400, 600}}), 3000);
    m.bMinimized = minimized;
    m.bMaximized = maximized;
    StickySize size;
    const StickyGeometry g = layoutSticky(size, m);
    QVERIFY(!g.bSetSize);
    QVERIFY(!g.bCentre);
    // The size so far and the parts are worked out all the same.
    QCOMPARE(size.lWidth, 3380);
    QCOMPARE(size.lHeight, 2475);
    QCOMPARE(g.lCancelLeft, 3380);
    QCOMPARE(g.lGridWidth, 3050);
}

void tst_StickyPopupLayout::laterLayoutsKeepThePlaceAndOnlyGrow()
{
    StickySize size;
    StickyMeasure m = Measure(1000, 1500, 0, 0, {{3000, 4000}});
    const StickyGeometry first = layoutSticky(size, m);
    QCOMPARE(first.lWindowWidth, 7780);
    QVERIFY(first.bCentre);

    // Narrower content without a reset: the window keeps its width and is not placed again.
    m.bCentred = true;
    m.rows = {{500, 500}};
    const StickyGeometry second = layoutSticky(size, m);
    QVERIFY(second.bSetSize);
    QVERIFY(!second.bCentre);
    QCOMPARE(second.lWindowWidth, 7780);
    QCOMPARE(second.lGridWidth, 1450);
    QCOMPARE(second.lCancelLeft, 7780);

    // Taller content makes it taller: 240 + 3 x 240 + 240 + 660.
    m.rows = {{500, 500}, {500, 500}, {500, 500}};
    const StickyGeometry third = layoutSticky(size, m);
    QCOMPARE(third.lWindowHeight, 1860);
    QCOMPARE(third.lWindowWidth, 7780);
}

void tst_StickyPopupLayout::resetSizeLetsTheWindowShrink()
{
    StickySize size;
    StickyMeasure m = Measure(1000, 1500, 0, 0, {{3000, 4000}, {1000, 1000}});
    const StickyGeometry before = layoutSticky(size, m);
    QCOMPARE(before.lWindowWidth, 7780);
    QCOMPARE(before.lWindowHeight, 1620);

    // New content arrives: the size so far starts again from nothing.
    size = StickySize{};
    m.bCentred = true;
    m.rows = {{1000, 2000}};
    const StickyGeometry after = layoutSticky(size, m);
    QCOMPARE(after.lWindowWidth, 3780);
    QCOMPARE(after.lWindowHeight, 1380);
    QVERIFY(!after.bCentre);
}

KESTRO_WIDGETS_TEST_MAIN(tst_StickyPopupLayout)
#include "tst_StickyPopupLayout.moc"
