#include "modKestro.h"

#include "PluginHost.h"
#include "PopupContent.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QtTest>

#include <algorithm>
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
            const modKestro::QueuedPopup queued = modKestro::QueuePopup(this);
            if (auto* pReplaced = dynamic_cast<FakeAnimatedPopup*>(queued.pReplaced))
                pReplaced->bGone = true;
            bGone = !queued.bWaits;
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
    bool bGone = false; // replaced by a newer one, or only counted by the summary
    int lTop = 0;
    int lLeft = 0;
    int lStartLine = 0;

private:
    int m_lHeight;
    int m_lWidth;
};

// Makes the summary popups, which belong to themselves once animated; deletes them at the end.
class FakeFactory final : public IFormFactory
{
public:
    ~FakeFactory() override { qDeleteAll(made); }
    std::unique_ptr<PopupContent> CreatePopup(bool) override
    {
        made.append(new FakeAnimatedPopup(2000));
        return std::unique_ptr<PopupContent>(made.last());
    }
    IQuestionDialog* CreateQuestionDialog() override { return nullptr; }

    QList<FakeAnimatedPopup*> made;
};

// The numbers from iFirst to iLast.
QList<int> Range(int iFirst, int iLast)
{
    QList<int> numbers;
    for (int i = iFirst; i <= iLast; ++i)
        numbers << i;
    return numbers;
}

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
    void waitingBound_data();
    void waitingBound();
    void summaryStaysBehindWhenReleased();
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

void tst_modKestro::waitingBound_data()
{
    // Alerts of these plugins are animated one after the other on a work area with room for two;
    // none closes. Checked by their index: which are shown, which wait in what order, how many the
    // summary stands for, and which went (replaced or folded).
    QTest::addColumn<QList<int>>("plugins");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QList<int>>("waiting");
    QTest::addColumn<int>("iFolded");
    QTest::addColumn<QList<int>>("gone");

    QTest::newRow("a plugin on screen gets one waiting")
        << QList<int>{7, 8, 7} << QList<int>{0, 1} << QList<int>{2} << 0 << QList<int>{};
    QTest::newRow("a newer alert replaces the waiting one in its place")
        << QList<int>{7, 8, 7, 9, 7} << QList<int>{0, 1} << QList<int>{4, 3} << 0 << QList<int>{2};
    QTest::newRow("no plugin, no replacing")
        << QList<int>{0, 0, 0, 0} << QList<int>{0, 1} << QList<int>{2, 3} << 0 << QList<int>{};
    QTest::newRow("past fifty waiting the summary counts them")
        << Range(100, 151) + QList<int>{0, 0, 300} << QList<int>{0, 1} << Range(2, 51) << 3 << Range(52, 54);
    QTest::newRow("a folded plugin's newer alerts are counted too")
        << Range(100, 151) + QList<int>{152, 152} << QList<int>{0, 1} << Range(2, 51) << 2 << Range(52, 53);
    QTest::newRow("a full queue still replaces a plugin's waiting one")
        << Range(100, 151) + QList<int>{102} << QList<int>{0, 1} << QList<int>{52} + Range(3, 51) << 0 << QList<int>{2};
}

void tst_modKestro::waitingBound()
{
    QFETCH(QList<int>, plugins);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, waiting);
    QFETCH(int, iFolded);
    QFETCH(QList<int>, gone);
    FakeFactory factory;
    PluginHost::SetFormFactory(&factory);
    const auto restore = qScopeGuard([] {
        modKestro::ResetForTesting();
        PluginHost::SetFormFactory(nullptr);
    });
    UseWorkArea(5000);

    std::vector<std::unique_ptr<FakeAnimatedPopup>> popups;
    for (const int iPluginID : plugins) {
        popups.push_back(std::make_unique<FakeAnimatedPopup>(2000));
        popups.back()->iPluginID = static_cast<qint16>(iPluginID);
        popups.back()->animate();
    }
    QList<int> shownIndices, goneIndices;
    for (int i = 0; i < static_cast<int>(popups.size()); ++i) {
        if (popups[i]->bShown)
            shownIndices << i;
        if (popups[i]->bGone)
            goneIndices << i;
    }
    QList<int> waitingIndices;
    for (PopupContent* pWaiting : modKestro::QueuedPopups()) {
        const auto found = std::find_if(popups.cbegin(), popups.cend(),
                                        [pWaiting](const auto& pPopup) { return pPopup.get() == pWaiting; });
        waitingIndices << static_cast<int>(found - popups.cbegin());
    }
    QCOMPARE(shownIndices, shown);
    QCOMPARE(waitingIndices, waiting);
    QCOMPARE(goneIndices, gone);
    QCOMPARE(modKestro::FoldedCount(), iFolded);
    PopupContent* pSummary = modKestro::WaitingSummary();
    QCOMPARE(pSummary != nullptr, iFolded > 0);
    QCOMPARE(factory.made.size(), iFolded > 0 ? 1 : 0);
    if (pSummary) {
        QCOMPARE(pSummary->GetExtraText(), modKestro::SummaryText(iFolded));
        QVERIFY(pSummary->DoNotCountAsDisplayedAlert);
    }
}

void tst_modKestro::summaryStaysBehindWhenReleased()
{
    FakeFactory factory;
    PluginHost::SetFormFactory(&factory);
    const auto restore = qScopeGuard([] {
        modKestro::ResetForTesting();
        PluginHost::SetFormFactory(nullptr);
    });
    UseWorkArea(5000);
    std::vector<std::unique_ptr<FakeAnimatedPopup>> popups;
    const auto alert = [&popups](int iPluginID) {
        popups.push_back(std::make_unique<FakeAnimatedPopup>(2000));
        popups.back()->iPluginID = static_cast<qint16>(iPluginID);
        popups.back()->animate();
    };
    for (int i = 1; i <= 53; ++i)
        alert(i);
    QCOMPARE(modKestro::FoldedCount(), 1);
    PopupContent* pSummary = modKestro::WaitingSummary();
    QVERIFY(pSummary);
    QCOMPARE(pSummary->GetExtraText(), QStringLiteral("1 more alert"));

    // Both on screen go: two of the waiting come in, the rest wait again, and the summary after them,
    // still standing for the alert it counted.
    popups[0]->close();
    popups[1]->close();
    QVERIFY(popups[2]->bShown && popups[3]->bShown);
    QCOMPARE(modKestro::QueuedPopups().size(), 48);
    QCOMPARE(modKestro::QueuedPopups().first(), popups[4].get());
    QCOMPARE(modKestro::WaitingSummary(), pSummary);
    QCOMPARE(modKestro::FoldedCount(), 1);
    QCOMPARE(factory.made.size(), 1);

    // New alerts wait before it until fifty wait again; then it counts them.
    alert(100);
    alert(101);
    QCOMPARE(modKestro::QueuedPopups().size(), 50);
    QCOMPARE(modKestro::QueuedPopups().last(), popups[54].get());
    alert(102);
    QCOMPARE(modKestro::FoldedCount(), 2);
    QCOMPARE(pSummary->GetExtraText(), QStringLiteral("2 more alerts"));
    QCOMPARE(factory.made.size(), 1);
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
