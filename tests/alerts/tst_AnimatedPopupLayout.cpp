#include "AnimatedPopupLayout.h"

#include "TestSupport.h"
#include "modKestro.h"

#include <QApplication>
#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(AnimatedPopupMeasure)

namespace {

// A 1920 x 1080 pixel screen at 96 dpi, in twips, with a 40-pixel taskbar at the bottom.
constexpr int kScreenWidth = 1920 * 15;
constexpr int kWorkAreaBottom = 1040 * 15;
constexpr int kScreenHeight = 1080 * 15;

AnimatedPopupMeasure Measure(int lTitleWidth, int lLogoWidth, int lLogoHeight, int lExtraTextWidth,
                             std::vector<AnimatedPopupRow> rows, int lRowHeight, bool bProgressBar, int lScreenWidth)
{
    AnimatedPopupMeasure measure;
    measure.lTitleWidth = lTitleWidth;
    measure.lLogoWidth = lLogoWidth;
    measure.lLogoHeight = lLogoHeight;
    measure.bExtraText = lExtraTextWidth > 0;
    measure.lExtraTextWidth = lExtraTextWidth;
    measure.rows = std::move(rows);
    measure.lRowHeight = lRowHeight;
    measure.bProgressBar = bProgressBar;
    measure.lScreenWidth = lScreenWidth;
    return measure;
}

// The numbers a test compares: {window width, window height, title strip width, grid top, column 0,
// column 1, grid height, extra-text top (-1: hidden), progress bar top (-1: hidden), progress bar
// width}.
QList<int> Numbers(const AnimatedPopupGeometry& g)
{
    return {g.lWindowWidth,
            g.lWindowHeight,
            g.lTitleStripWidth,
            g.lGridTop,
            g.lColumn0Width,
            g.lColumn1Width,
            g.lGridHeight,
            g.bExtraTextVisible ? g.lExtraTextTop : -1,
            g.bProgressBarVisible ? g.lProgressBarTop : -1,
            g.lProgressBarWidth};
}

// Ticks the slide until it has arrived; gives the number of ticks it took.
int SlideIn(AnimatedPopupSlide& slide)
{
    int iTicks = 0;
    while (!slide.bArrived && iTicks < 100000) {
        slide.Tick();
        ++iTicks;
    }
    return iTicks;
}

} // namespace

class tst_AnimatedPopupLayout : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void emptyPopupHeight_data();
    void emptyPopupHeight();
    void progressBarUnderEmptyGrid();
    void titleWiderThanScreen();
    void noScreenLeavesTheWidth();

    void displayTicks_data();
    void displayTicks();
    void slide_data();
    void slide();
    void progressCountsDown();
    void progressLength_data();
    void progressLength();
    void nextProgressChange_data();
    void nextProgressChange();
    void displayTime();
    void wakesOnlyWhenTheBarMoves_data();
    void wakesOnlyWhenTheBarMoves();
    void threeStackedPopups();
};

void tst_AnimatedPopupLayout::layout_data()
{
    QTest::addColumn<AnimatedPopupMeasure>("measure");
    QTest::addColumn<QList<int>>("expected");

    // Title strip 3000 + 2 x 30 + 90 = 3150; the grid (1425 + 1725) + 2 x 120 + 90 = 3480 is wider;
    // grid under the 480-high logo at 360 + 480 + 120 = 960; height 960 + 510 + 120 + 90.
    QTest::newRow("grid widest") << Measure(3000, 480, 480, 0, {{900, 1500}, {1200, 600}}, 255, false, kScreenWidth)
                                 << QList<int>{3480, 1680, 3480, 960, 1425, 1725, 510, -1, -1, 3180};
    // The extra text (5000, no margin added) is widest; it stands at 360 + 30 + 120 = 510 under the
    // empty logo box, the grid at 510 + 255 + 120 = 885, the bar at 885 + 240 + 120 = 1245; height
    // 885 + 240 + 225 + 240 + 90.
    QTest::newRow("extra text widest, with bar") << Measure(2000, 0, 30, 5000, {{600, 800}}, 240, true, kScreenWidth)
                                                 << QList<int>{5000, 1680, 5000, 885, 825, 1025, 240, 510, 1245, 4700};
    // An empty title gives a strip of 150; the logo 1500 + 2 x 120 + 90 = 1830 is wider. No rows:
    // 1380 + 0 + 210 less 120.
    QTest::newRow("logo widest, no rows") << Measure(0, 1500, 900, 0, {}, 255, false, kScreenWidth)
                                          << QList<int>{1830, 1470, 1830, 1380, 0, 0, 0, -1, -1, 1530};
    // The title strip 9000 + 150 = 9150 is widest; three rows of 255.
    QTest::newRow("title widest") << Measure(9000, 480, 480, 0, {{500, 700}, {400, 800}, {0, 3000}}, 255, false,
                                             kScreenWidth)
                                  << QList<int>{9150, 1935, 9150, 960, 725, 3225, 765, -1, -1, 8850};
    // A 600-pixel screen (9000 twips): the grid 9450 + 330 = 9780 is more than 9000 - 90, so the
    // window becomes 9000 - 180; the strip and the bar keep the width worked out before.
    QTest::newRow("grid wider than a small screen")
        << Measure(1000, 0, 30, 0, {{3000, 6000}}, 255, true, 9000)
        << QList<int>{8820, 1320, 9780, 510, 3225, 6225, 255, -1, 885, 9480};
    // The narrowing starts only past the screen width less 1 %: 8760 + 150 = 8910 stays.
    QTest::newRow("just fits the screen")
        << Measure(8760, 0, 30, 0, {}, 255, false, 9000) << QList<int>{8910, 600, 8910, 510, 0, 0, 0, -1, -1, 8610};
    QTest::newRow("one twip too wide") << Measure(8761, 0, 30, 0, {}, 255, false, 9000)
                                       << QList<int>{8820, 600, 8911, 510, 0, 0, 0, -1, -1, 8611};
    // A screen width that is not a multiple of 100: 10005 - 2 x 100.05 = 9804.9, rounded.
    QTest::newRow("odd screen width") << Measure(9900, 0, 30, 0, {}, 255, false, 10005)
                                      << QList<int>{9805, 600, 10050, 510, 0, 0, 0, -1, -1, 9750};
}

void tst_AnimatedPopupLayout::layout()
{
    QFETCH(AnimatedPopupMeasure, measure);
    QFETCH(QList<int>, expected);
    const AnimatedPopupGeometry geometry = layoutAnimated(measure);
    QCOMPARE(Numbers(geometry), expected);
    // The title label is as wide as the title; the grid as wide as its columns.
    QCOMPARE(geometry.lTitleLabelWidth, measure.lTitleWidth);
    QCOMPARE(geometry.lGridWidth, geometry.lColumn0Width + geometry.lColumn1Width);
}

void tst_AnimatedPopupLayout::emptyPopupHeight_data()
{
    QTest::addColumn<int>("lLogoHeight");
    QTest::newRow("no logo") << kNoLogoHeight;
    QTest::newRow("48-pixel logo") << 720;
}

void tst_AnimatedPopupLayout::emptyPopupHeight()
{
    // No rows, no extra text, no bar: logo top + logo height + 210.
    QFETCH(int, lLogoHeight);
    const AnimatedPopupGeometry geometry =
        layoutAnimated(Measure(2000, 600, lLogoHeight, 0, {}, 255, false, kScreenWidth));
    QCOMPARE(geometry.lWindowHeight, 360 + lLogoHeight + 210);
    QVERIFY(!geometry.bExtraTextVisible);
    QVERIFY(!geometry.bProgressBarVisible);
}

void tst_AnimatedPopupLayout::progressBarUnderEmptyGrid()
{
    const AnimatedPopupGeometry without = layoutAnimated(Measure(2000, 600, 720, 0, {}, 255, false, kScreenWidth));
    const AnimatedPopupGeometry with = layoutAnimated(Measure(2000, 600, 720, 0, {}, 255, true, kScreenWidth));
    QVERIFY(with.bProgressBarVisible);
    QCOMPARE(with.lProgressBarTop, with.lGridTop + 120);
    QCOMPARE(with.lWindowHeight, without.lWindowHeight + 225 + 120);
    // Without the bar its top stays where the form draws it.
    QCOMPARE(without.lProgressBarTop, 1560);
}

void tst_AnimatedPopupLayout::titleWiderThanScreen()
{
    const AnimatedPopupGeometry geometry =
        layoutAnimated(Measure(40000, 480, 480, 0, {{900, 1500}}, 255, false, kScreenWidth));
    QCOMPARE(geometry.lWindowWidth, kScreenWidth - 2 * kScreenWidth / 100);
    QCOMPARE(geometry.lTitleStripWidth, 40000 + 150);
}

void tst_AnimatedPopupLayout::noScreenLeavesTheWidth()
{
    // Without a screen there is nothing to fit into: the window keeps its width.
    const AnimatedPopupGeometry geometry = layoutAnimated(Measure(3000, 0, 30, 0, {}, 255, false, 0));
    QCOMPARE(geometry.lWindowWidth, 3150);
}

void tst_AnimatedPopupLayout::displayTicks_data()
{
    QTest::addColumn<qint16>("iTimeMultiplier");
    QTest::addColumn<qint16>("iExpected");
    QTest::newRow("3") << qint16(3) << qint16(1200);
    QTest::newRow("1") << qint16(1) << qint16(400);
    QTest::newRow("0") << qint16(0) << qint16(400);
    QTest::newRow("-1") << qint16(-1) << qint16(400);
    QTest::newRow("81, the largest that fits") << qint16(81) << qint16(32400);
    QTest::newRow("82 is held at the largest count") << qint16(82) << qint16(32767);
    QTest::newRow("32767") << qint16(32767) << qint16(32767);
}

void tst_AnimatedPopupLayout::displayTicks()
{
    QFETCH(qint16, iTimeMultiplier);
    QFETCH(qint16, iExpected);
    QCOMPARE(DisplayTicks(iTimeMultiplier), iExpected);
}

void tst_AnimatedPopupLayout::slide_data()
{
    // The popup starts below the screen, hangs from the start line after the first tick's first
    // step, and goes up 120 twips a tick in steps of 15.
    QTest::addColumn<int>("lHeight");
    QTest::addColumn<int>("iTicks");
    QTest::addColumn<int>("lEndTop");
    QTest::newRow("1860: 15.5 ticks, lands on the target") << 1860 << 16 << kWorkAreaBottom - 1860;
    QTest::newRow("1865: ends 10 above") << 1865 << 16 << kWorkAreaBottom - 1875;
    QTest::newRow("1861: ends 14 above") << 1861 << 16 << kWorkAreaBottom - 1875;
    QTest::newRow("120: one tick") << 120 << 1 << kWorkAreaBottom - 120;
    QTest::newRow("121: a second tick of one step") << 121 << 2 << kWorkAreaBottom - 135;
}

void tst_AnimatedPopupLayout::slide()
{
    QFETCH(int, lHeight);
    QFETCH(int, iTicks);
    QFETCH(int, lEndTop);
    const int lTarget = kWorkAreaBottom - lHeight;
    AnimatedPopupSlide slide(kScreenHeight, kWorkAreaBottom, lTarget);
    QCOMPARE(slide.lTop, kScreenHeight);
    QVERIFY(!slide.bArrived);

    slide.Tick();
    QCOMPARE(slide.lTop, std::max(kWorkAreaBottom - 120, lEndTop));
    QCOMPARE(1 + SlideIn(slide), iTicks);
    QCOMPARE(slide.lTop, lEndTop);
    QVERIFY(slide.bArrived);
    QVERIFY(lTarget - slide.lTop <= 14);
    // Arrived: a further tick does not move the popup.
    slide.Tick();
    QCOMPARE(slide.lTop, lEndTop);
    QVERIFY(slide.bArrived);
}

void tst_AnimatedPopupLayout::progressCountsDown()
{
    // The value falls by 10 every tenth tick shown: 0 after 400 ticks of a 400-tick popup.
    QList<int> values; // the progress value after every tick
    for (int i = 1; i <= 400; ++i)
        values << ProgressValue(i, 400);
    QCOMPARE(ProgressValue(0, 400), 400);
    QCOMPARE(values.at(8), 400);
    QCOMPARE(values.at(9), 390);
    QCOMPARE(values.at(18), 390);
    QCOMPARE(values.at(19), 380);
    QCOMPARE(values.at(398), 10);
    QCOMPARE(values.at(399), 0);
    // Beyond the end it stays at its last value; a count that is no multiple of 10 ends above 0.
    QCOMPARE(ProgressValue(500, 400), 0);
    QCOMPARE(ProgressValue(32767, 32767), 7);
}

void tst_AnimatedPopupLayout::progressLength_data()
{
    QTest::addColumn<int>("iValue");
    QTest::addColumn<int>("iMaximum");
    QTest::addColumn<int>("iBarPixels");
    QTest::addColumn<int>("iExpected");
    QTest::newRow("full") << 400 << 400 << 265 << 265;
    QTest::newRow("part, rounded down") << 390 << 400 << 265 << 258;
    QTest::newRow("empty") << 0 << 400 << 265 << 0;
    QTest::newRow("no bar") << 200 << 400 << 0 << 0;
    QTest::newRow("no maximum") << 0 << 0 << 265 << 0;
    QTest::newRow("wide bar, large count") << 32000 << 32767 << 4000 << 3906;
}

void tst_AnimatedPopupLayout::progressLength()
{
    QFETCH(int, iValue);
    QFETCH(int, iMaximum);
    QFETCH(int, iBarPixels);
    QFETCH(int, iExpected);
    QCOMPARE(ProgressLength(iValue, iMaximum, iBarPixels), iExpected);
}

void tst_AnimatedPopupLayout::nextProgressChange_data()
{
    QTest::addColumn<int>("iTicksShown");
    QTest::addColumn<int>("iMaximum");
    QTest::addColumn<int>("iBarPixels");
    QTest::addColumn<int>("iExpected");
    // A bar wider than the 40 steps of the value changes at every one of them.
    QTest::newRow("wide bar, start") << 0 << 400 << 265 << 10;
    QTest::newRow("wide bar, between steps") << 13 << 400 << 265 << 20;
    // 20 pixels: 400 -> 20, 390 -> 19, 380 -> 19, 370 -> 18.
    QTest::newRow("narrow bar, first step moves") << 0 << 400 << 20 << 10;
    QTest::newRow("narrow bar, skips a step") << 10 << 400 << 20 << 30;
    // 2 pixels: 400 -> 2, 190 -> 0.95 -> 0 ... the first step below 200 is at 210 ticks.
    QTest::newRow("two pixels") << 0 << 400 << 2 << 10;
    QTest::newRow("two pixels, half way") << 10 << 400 << 2 << 210;
    QTest::newRow("last pixel lasts to the end") << 210 << 400 << 2 << 400;
    QTest::newRow("no bar: the end") << 0 << 400 << 0 << 400;
    QTest::newRow("at the end") << 400 << 400 << 265 << 400;
}

void tst_AnimatedPopupLayout::nextProgressChange()
{
    QFETCH(int, iTicksShown);
    QFETCH(int, iMaximum);
    QFETCH(int, iBarPixels);
    QFETCH(int, iExpected);
    const int iNext = NextProgressChange(iTicksShown, iMaximum, iBarPixels);
    QCOMPARE(iNext, iExpected);
    // Nothing changes on the bar before then.
    const int iLength = ProgressLength(ProgressValue(iTicksShown, iMaximum), iMaximum, iBarPixels);
    for (int i = iTicksShown; i < iNext; ++i)
        QCOMPARE(ProgressLength(ProgressValue(i, iMaximum), iMaximum, iBarPixels), iLength);
}

void tst_AnimatedPopupLayout::displayTime()
{
    // 400 ticks of 15 ms from the reading 1000: up at 7000, not a millisecond before.
    const AnimatedPopupDisplay display(DisplayTicks(0), 15, 1000);
    QCOMPARE(display.TicksShown(1000), 0);
    QCOMPARE(display.NextWake(1000, 0), qint64(6000));
    QCOMPARE(display.TicksShown(1149), 9);
    QCOMPARE(display.ProgressValueAt(1149), 400);
    QCOMPARE(display.ProgressValueAt(1150), 390);
    QCOMPARE(display.NextWake(2500, 0), qint64(4500));
    QVERIFY(!display.IsUp(6999));
    QVERIFY(display.IsUp(7000));
    QCOMPARE(display.NextWake(7000, 0), qint64(0));
    QCOMPARE(display.TicksShown(100000), 400);
    QCOMPARE(display.ProgressValueAt(100000), 0);
    // A clock read before the start counts nothing.
    QCOMPARE(display.TicksShown(0), 0);

    const AnimatedPopupDisplay longer(DisplayTicks(3), 15, 0);
    QVERIFY(!longer.IsUp(17999));
    QVERIFY(longer.IsUp(18000));
}

void tst_AnimatedPopupLayout::wakesOnlyWhenTheBarMoves_data()
{
    QTest::addColumn<int>("iBarPixels");
    QTest::addColumn<qint16>("iTimeMultiplier");
    QTest::newRow("no bar") << 0 << qint16(0);
    QTest::newRow("265 pixels") << 265 << qint16(0);
    QTest::newRow("7 pixels") << 7 << qint16(0);
    QTest::newRow("265 pixels, three times as long") << 265 << qint16(3);
    QTest::newRow("4000 pixels, the longest time") << 4000 << qint16(32767);
}

void tst_AnimatedPopupLayout::wakesOnlyWhenTheBarMoves()
{
    // Waking exactly when NextWake says: every wake but the last changes the bar's filled length,
    // every change is seen, and the last wake finds the time up, at the end of the display time.
    QFETCH(int, iBarPixels);
    QFETCH(qint16, iTimeMultiplier);
    const qint16 iTicks = DisplayTicks(iTimeMultiplier);
    const AnimatedPopupDisplay display(iTicks, 15, 0);
    auto length = [&](qint64 llNow) { return ProgressLength(display.ProgressValueAt(llNow), iTicks, iBarPixels); };

    QSet<int> lengthsSeen{length(0)};
    qint64 llNow = 0;
    int iWakes = 0;
    while (!display.IsUp(llNow) && iWakes <= 100000) {
        const qint64 llWait = display.NextWake(llNow, iBarPixels);
        QVERIFY(llWait > 0);
        QCOMPARE(length(llNow + llWait - 1), length(llNow));
        llNow += llWait;
        ++iWakes;
        if (!display.IsUp(llNow))
            QVERIFY(length(llNow) != length(llNow - llWait));
        lengthsSeen.insert(length(llNow));
    }
    QCOMPARE(llNow, qint64(iTicks) * 15);
    QSet<int> lengthsThere;
    for (int i = 0; i <= iTicks; ++i)
        lengthsThere.insert(ProgressLength(ProgressValue(i, iTicks), iTicks, iBarPixels));
    QCOMPARE(lengthsSeen, lengthsThere);
    QVERIFY(iWakes <= iBarPixels + 1);
}

void tst_AnimatedPopupLayout::threeStackedPopups()
{
    // Three popups shown one after the other stack upwards from the taskbar: each one slides up to
    // the previous one's top edge, and ends at most 14 twips above it.
    modKestro::ResetForTesting();
    modKestro::SetWorkAreaProvider([] { return QRect(0, 0, kScreenWidth, kWorkAreaBottom); });
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();

    const QList<AnimatedPopupMeasure> measures{
        Measure(3000, 480, 480, 0, {{900, 1500}, {1200, 600}}, 255, false, kScreenWidth),
        Measure(2000, 0, 30, 5000, {{600, 800}}, 240, true, kScreenWidth),
        Measure(0, 1500, 900, 0, {}, 255, false, kScreenWidth),
    };
    const QList<int> heights{1680, 1680, 1470};
    const QList<int> expectedTargets{kWorkAreaBottom - 1680, kWorkAreaBottom - 3360, kWorkAreaBottom - 4830};
    for (int i = 0; i < measures.size(); ++i) {
        const AnimatedPopupGeometry geometry = layoutAnimated(measures.at(i));
        QCOMPARE(geometry.lWindowHeight, heights.at(i));
        const int lLine = modKestro::GetStackingLine();
        const modKestro::PopupPlacement placement =
            modKestro::PlaceAnimatedPopup(geometry.lWindowHeight, geometry.lWindowWidth, kScreenWidth);
        QVERIFY(!placement.bQueue);
        QCOMPARE(placement.lStartLine, lLine);
        QCOMPARE(placement.lTop, expectedTargets.at(i));
        QCOMPARE(placement.lLeft, kScreenWidth - geometry.lWindowWidth - kScreenWidth / 100);
        modKestro::CountActivePopup();

        AnimatedPopupSlide slide(kScreenHeight, placement.lStartLine, placement.lTop);
        SlideIn(slide);
        QVERIFY(slide.lTop <= placement.lTop);
        QVERIFY(placement.lTop - slide.lTop <= 14);
    }
    modKestro::SetWorkAreaProvider({});
    modKestro::ResetForTesting();
}

KESTRO_WIDGETS_TEST_MAIN(tst_AnimatedPopupLayout)
#include "tst_AnimatedPopupLayout.moc"
