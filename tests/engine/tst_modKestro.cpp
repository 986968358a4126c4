#include "modKestro.h"

#include "PopupContent.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The work area of a 1920 x 1080 pixel screen at 96 dpi with a 40-pixel taskbar, in twips.
constexpr int kScreenWidth = 1920 * 15;
constexpr int kWorkAreaRight = kScreenWidth;
constexpr int kWorkAreaBottom = 1040 * 15;
// Stands for "queued" in the lists of top edges.
constexpr int kQueued = -1000000;

// An animated popup reduced to what the manager sees: it asks for a place when animated, waits in
// the queue when there is none, and counts itself as shown otherwise.
class FakeAnimatedPopup final : public PopupContent
{
public:
    FakeAnimatedPopup(int lHeight, int lWidth = 4000) : m_lHeight(lHeight), m_lWidth(lWidth) {}
    ~FakeAnimatedPopup() override { modKestro::ForgetPopup(this); }

    bool IsSticky() const override { return false; }
    void animate() override
    {
        const modKestro::PopupPlacement placement = modKestro::PlaceAnimatedPopup(m_lHeight, m_lWidth, kScreenWidth);
        if (placement.bQueue) {
            modKestro::QueuePopup(this);
            return;
        }
        bShown = true;
        lTop = placement.lTop;
        lLeft = placement.lLeft;
        lStartLine = placement.lStartLine;
        modKestro::CountActivePopup();
    }
    void goURL() override {}

    void close()
    {
        bShown = false;
        modKestro::PopupClosed();
    }
    int bottom() const { return lTop + m_lHeight; }

    bool bShown = false;
    int lTop = 0;
    int lLeft = 0;
    int lStartLine = 0;

private:
    int m_lHeight;
    int m_lWidth;
};

void UseWorkArea(int lBottom)
{
    modKestro::SetWorkAreaProvider([lBottom] { return QRect(0, 0, kWorkAreaRight, lBottom); });
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
}

} // namespace

class tst_modKestro : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placement_data();
    void placement();
    void waitingPopupComesBackWhenAllHaveGone();
    void closingOneOfTwoLeavesTheStackingLine();
    void releaseQueuesAgainWhatStillDoesNotFit();
    void destroyedPopupLeavesTheQueue();
    void workAreaFromTheScreen();
};

void tst_modKestro::init()
{
    modKestro::ResetForTesting();
    UseWorkArea(kWorkAreaBottom);
}

void tst_modKestro::cleanup()
{
    modKestro::SetWorkAreaProvider({});
    modKestro::ResetForTesting();
}

void tst_modKestro::placement_data()
{
    // Popups of these heights are animated one after the other, none closing; each gets its top
    // edge, or "queued" (kQueued) when it has to wait.
    QTest::addColumn<int>("lWorkAreaBottom");
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<QList<int>>("expectedTops");
    QTest::newRow("three stack upwards from the taskbar")
        << kWorkAreaBottom << QList<int>{1860, 2000, 1500}
        << QList<int>{kWorkAreaBottom - 1860, kWorkAreaBottom - 3860, kWorkAreaBottom - 5360};
    QTest::newRow("exactly up to the top of the screen") << 5000 << QList<int>{3000, 2000} << QList<int>{2000, 0};
    QTest::newRow("no room above the others") << 5000 << QList<int>{3000, 3000} << QList<int>{2000, kQueued};
    QTest::newRow("taller than the work area, alone") << 5000 << QList<int>{8000} << QList<int>{-3000};
    QTest::newRow("after a too tall one, nothing fits") << 5000 << QList<int>{8000, 100} << QList<int>{-3000, kQueued};
}

void tst_modKestro::placement()
{
    QFETCH(int, lWorkAreaBottom);
    QFETCH(QList<int>, heights);
    QFETCH(QList<int>, expectedTops);
    UseWorkArea(lWorkAreaBottom);

    std::vector<std::unique_ptr<FakeAnimatedPopup>> popups;
    QList<int> tops;
    int lExpectedLine = lWorkAreaBottom;
    for (const int lHeight : heights) {
        popups.push_back(std::make_unique<FakeAnimatedPopup>(lHeight, 4000));
        FakeAnimatedPopup& popup = *popups.back();
        const int lLineBefore = modKestro::GetStackingLine();
        popup.animate();
        tops << (popup.bShown ? popup.lTop : kQueued);
        if (!popup.bShown)
            continue;
        // Each one's bottom edge is the line it was placed on, the first one's the taskbar's top.
        QCOMPARE(popup.bottom(), lLineBefore);
        QCOMPARE(popup.lStartLine, lLineBefore);
        QCOMPARE(popup.lLeft, kWorkAreaRight - 4000 - kScreenWidth / 100);
        lExpectedLine = popup.lTop;
    }
    QCOMPARE(tops, expectedTops);
    QCOMPARE(modKestro::GetStackingLine(), lExpectedLine);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(expectedTops.size() - expectedTops.count(kQueued)));
}

void tst_modKestro::waitingPopupComesBackWhenAllHaveGone()
{
    UseWorkArea(5000);
    FakeAnimatedPopup lower(3000), upper(1500), waiting(3000);
    lower.animate();
    upper.animate();
    waiting.animate();
    QVERIFY(!waiting.bShown);
    QCOMPARE(modKestro::QueuedPopups(), QList<PopupContent*>{&waiting});

    lower.close();
    QVERIFY(!waiting.bShown);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));

    upper.close();
    QVERIFY(waiting.bShown);
    QCOMPARE(waiting.bottom(), 5000);
    QCOMPARE(modKestro::GetStackingLine(), 2000);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));
    QVERIFY(modKestro::QueuedPopups().isEmpty());

    // The last one going puts the line back on the work area's bottom edge.
    waiting.close();
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(0));
    QCOMPARE(modKestro::GetStackingLine(), 5000);
}

void tst_modKestro::closingOneOfTwoLeavesTheStackingLine()
{
    FakeAnimatedPopup first(1860), second(1860), third(1860);
    first.animate();
    second.animate();
    first.close();
    QCOMPARE(modKestro::GetStackingLine(), second.lTop);
    third.animate();
    QCOMPARE(third.bottom(), second.lTop);
}

void tst_modKestro::releaseQueuesAgainWhatStillDoesNotFit()
{
    UseWorkArea(5000);
    FakeAnimatedPopup shown(4000), first(3000), second(3000), third(1500);
    shown.animate();
    first.animate();
    second.animate();
    third.animate();
    QCOMPARE(modKestro::QueuedPopups(), (QList<PopupContent*>{&first, &second, &third}));

    // Released in the order they were queued: the first takes the bottom, the second waits again,
    // the third still fits above the first.
    shown.close();
    QVERIFY(first.bShown);
    QCOMPARE(first.bottom(), 5000);
    QVERIFY(!second.bShown);
    QVERIFY(third.bShown);
    QCOMPARE(third.bottom(), first.lTop);
    QCOMPARE(modKestro::QueuedPopups(), QList<PopupContent*>{&second});

    first.close();
    QVERIFY(!second.bShown);
    third.close();
    QVERIFY(second.bShown);
    QCOMPARE(second.bottom(), 5000);
}

void tst_modKestro::destroyedPopupLeavesTheQueue()
{
    UseWorkArea(5000);
    FakeAnimatedPopup shown(3000), kept(3000);
    {
        FakeAnimatedPopup gone(3000);
        shown.animate();
        gone.animate();
        kept.animate();
        QCOMPARE(modKestro::QueuedPopups().size(), 2);
    }
    QCOMPARE(modKestro::QueuedPopups(), QList<PopupContent*>{&kept});
    shown.close();
    QVERIFY(kept.bShown);
}

void tst_modKestro::workAreaFromTheScreen()
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    QVERIFY(pScreen);
    const int iTwips = modKestro::TwipsPerPixel();
    QCOMPARE(iTwips, qRound(1440.0 / pScreen->logicalDotsPerInch()));

    modKestro::SetWorkAreaProvider({});
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    const QRect area = pScreen->availableGeometry();
    QCOMPARE(modKestro::GetWorkAreaRight(), (area.x() + area.width()) * iTwips);
    QCOMPARE(modKestro::GetStackingLine(), (area.y() + area.height()) * iTwips);

    // Without a screen the last values stay.
    modKestro::SetWorkAreaProvider([] { return QRect(); });
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    QCOMPARE(modKestro::GetWorkAreaRight(), (area.x() + area.width()) * iTwips);
    QCOMPARE(modKestro::GetStackingLine(), (area.y() + area.height()) * iTwips);
}

KESTRO_GUI_TEST_MAIN(tst_modKestro)
#include "tst_modKestro.moc"
