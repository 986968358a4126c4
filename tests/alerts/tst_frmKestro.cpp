#include "frmKestro.h"

#include "AlertForms.h"
#include "AlertStyle.h"
#include "CountingTally.h"
#include "HeadlessForms.h"
#include "LogoImage.h"
#include "PluginHost.h"
#include "PopupGrid.h"
#include "TestSupport.h"
#include "modHttp.h"
#include "modKestro.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A factory that keeps every popup it makes, so that a test can look at the sticky copy after the
// window that made it has gone. The copies belong to the factory.
class RecordingFactory final : public IFormFactory
{
public:
    std::unique_ptr<PopupContent> CreatePopup(bool bSticky) override
    {
        auto pPopup = new HeadlessPopup(bSticky);
        popups.emplace_back(pPopup);
        return std::unique_ptr<PopupContent>(pPopup);
    }
    IQuestionDialog* CreateQuestionDialog() override { return new HeadlessQuestionDialog(); }

    // The popups made, still owned here once their window has let them go.
    std::vector<std::unique_ptr<HeadlessPopup>> popups;
};

// The offscreen platform cannot raise windows and says so each time a tool window is shown.
QtMessageHandler previousHandler = nullptr;
void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& sMessage)
{
    if (sMessage != QLatin1StringView("This plugin does not support raise()"))
        previousHandler(type, context, sMessage);
}

// Drops the popups that deleted themselves.
void DeleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Ticks the popup until it goes or the limit is reached; gives the number of ticks.
int TickUntilGone(frmKestro* pPopup, int iLimit = 100000)
{
    QPointer<frmKestro> popup(pPopup);
    int iTicks = 0;
    while (popup && popup->State() == frmKestro::PopupState::Shown && iTicks < iLimit) {
        popup->Tick();
        ++iTicks;
    }
    return iTicks;
}

// Ticks the popup until it has arrived at its place; gives the number of ticks.
int TickUntilArrived(frmKestro* pPopup)
{
    int iTicks = 0;
    while (!pPopup->HasArrived() && iTicks < 10000) {
        pPopup->Tick();
        ++iTicks;
    }
    return iTicks;
}

} // namespace

class tst_frmKestro : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void textsArePlain();
    void placedAtTheRightAboveTheTaskbar();
    void framedApartFromAWhiteBackground();
    void stacksAboveTheOnesShown();
    void slidesInThenGoes();
    void timeMultiplier();
    void wakesOnlyForChanges_data();
    void wakesOnlyForChanges();
    void click_data();
    void click();
    void rightClickMakesOneStickyCopy();
    void waitsWhileTheScreenIsFull();
    void floodWaitsBoundedBehindOneSummary();
    void destroyedWhileWaitingLeavesTheQueue();
    void destroyedWhileSlidingFreesItsPlace();
    void neverAnimatedIsNeverCounted();
    void manyRowsAndNoContent();
    void logo();

private:
    frmKestro* NewPopup(const QString& sTitle = QStringLiteral("Prices"), int iRows = 2);
    int WorkAreaBottom() const { return AlertStyle::ScreenHeight() - 40 * AlertStyle::TwipsPerPixel(); }
    void UseWorkArea(int lBottom);
    // Makes the work area one and a half times as high as a popup of NewPopup(): one fits, a
    // second one has to wait. Gives the work area's bottom edge.
    int LeaveRoomForOne();

    std::unique_ptr<QTemporaryDir> m_dir;
    RecordingFactory m_factory;
    TestSupport::CountingTally m_tally;
    // The popups' clock, in milliseconds: it stands still unless a test moves it.
    qint64 m_llNow = 0;
    QStringList m_openedUrls;
};

void tst_frmKestro::initTestCase()
{
    QVERIFY(AlertStyle::ScreenWidth() > 0);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    modHttp::SetUrlOpener([this](const QUrl& url) {
        m_openedUrls.append(url.toString());
        return true;
    });
    PluginHost::SetFormFactory(&m_factory);
    frmKestro::SetClock([this] { return m_llNow; });
    previousHandler = qInstallMessageHandler(DropRaiseWarning);
}

void tst_frmKestro::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
    frmKestro::SetClock({});
    PluginHost::SetFormFactory(nullptr);
    modHttp::SetUrlOpener({});
}

void tst_frmKestro::init()
{
    modKestro::ResetForTesting();
    UseWorkArea(WorkAreaBottom());
    m_tally.lCount = 0;
    m_openedUrls.clear();
    m_llNow = 1000000;
}

void tst_frmKestro::cleanup()
{
    DeleteClosedWindows();
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmKestro*>(pWidget))
            delete pWidget;
    }
    m_factory.popups.clear();
    modKestro::SetWorkAreaProvider({});
    modKestro::ResetForTesting();
}

frmKestro* tst_frmKestro::NewPopup(const QString& sTitle, int iRows)
{
    auto* pPopup = new frmKestro(&m_tally);
    pPopup->SetTitle(sTitle);
    pPopup->SetGoURL(QStringLiteral("https://shop.example.com/prices"));
    for (int i = 0; i < iRows; ++i)
        pPopup->AddItem(QStringLiteral("Item %1").arg(i), QStringLiteral("%1.99").arg(i), static_cast<qint16>(i));
    return pPopup;
}

void tst_frmKestro::UseWorkArea(int lBottom)
{
    modKestro::SetWorkAreaProvider([lBottom] { return QRect(0, 0, AlertStyle::ScreenWidth(), lBottom); });
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
}

int tst_frmKestro::LeaveRoomForOne()
{
    frmKestro* pProbe = NewPopup();
    pProbe->animate();
    const int lHeight = pProbe->Geometry().lWindowHeight;
    delete pProbe;
    modKestro::ResetForTesting();
    m_tally.lCount = 0;
    UseWorkArea(lHeight + lHeight / 2);
    return lHeight + lHeight / 2;
}

void tst_frmKestro::textsArePlain()
{
    frmKestro* pPopup = NewPopup(QStringLiteral("<b>x</b> & Co"));
    pPopup->SetExtraText(QStringLiteral("<i>sold</i> & gone"));
    pPopup->animate();
    auto* pTitle = pPopup->findChild<QLabel*>(QStringLiteral("lblTitle"));
    auto* pExtra = pPopup->findChild<QLabel*>(QStringLiteral("lblExtraText"));
    QVERIFY(pTitle && pExtra);
    QCOMPARE(pTitle->text(), QStringLiteral("<b>x</b> & Co"));
    QCOMPARE(pExtra->text(), QStringLiteral("<i>sold</i> & gone"));
    // Shown as written: the tags take room, and the title label is as wide as the literal text.
    for (QLabel* pLabel : {pTitle, pExtra}) {
        QCOMPARE(pLabel->textFormat(), Qt::PlainText);
        QVERIFY(pLabel->sizeHint().width() >= QFontMetrics(pLabel->font()).horizontalAdvance(pLabel->text()));
    }
    QCOMPARE(pPopup->Geometry().lTitleLabelWidth, AlertStyle::TextWidth(AlertStyle::WindowFont(), pTitle->text()));
    QVERIFY(pExtra->isVisible());
}

void tst_frmKestro::placedAtTheRightAboveTheTaskbar()
{
    const qint32 lShownBefore = m_tally.lCount;
    frmKestro* pPopup = NewPopup();
    pPopup->animate();

    QCOMPARE(pPopup->State(), frmKestro::PopupState::Shown);
    QVERIFY(pPopup->isVisible());
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));
    QCOMPARE(m_tally.lCount, lShownBefore + 1);

    const int lScreenWidth = AlertStyle::ScreenWidth();
    const AnimatedPopupGeometry& geometry = pPopup->Geometry();
    QCOMPARE(pPopup->LeftTwips(), lScreenWidth - geometry.lWindowWidth - lScreenWidth / 100);
    QCOMPARE(pPopup->Slide().lTargetTop, WorkAreaBottom() - geometry.lWindowHeight);
    QCOMPARE(pPopup->Slide().lStartLine, WorkAreaBottom());
    QCOMPARE(modKestro::GetStackingLine(), WorkAreaBottom() - geometry.lWindowHeight);
    // It waits below the screen for its first tick; the window is the size of its layout.
    QCOMPARE(pPopup->pos(),
             QPoint(AlertStyle::ToPixels(pPopup->LeftTwips()), AlertStyle::ToPixels(AlertStyle::ScreenHeight())));
    QCOMPARE(pPopup->size(),
             QSize(AlertStyle::ToPixels(geometry.lWindowWidth), AlertStyle::ToPixels(geometry.lWindowHeight)));
    auto* pTimer = pPopup->findChild<QTimer*>(QStringLiteral("tmrAnimate"));
    QVERIFY(pTimer && pTimer->isActive());
    QCOMPARE(pTimer->interval(), frmKestro::kTickMilliseconds);
}

void tst_frmKestro::framedApartFromAWhiteBackground()
{
    frmKestro* pPopup = NewPopup();
    pPopup->SetProgressBar(true);
    pPopup->animate();
    const QImage image = pPopup->grab().toImage();
    const QRect outer = pPopup->rect();
    QCOMPARE(image.size(), outer.size() * image.devicePixelRatio());
    const QColor frame = pPopup->palette().color(QPalette::Dark);
    QVERIFY(frame != QColor(Qt::white));

    // A line all round the edge, in the darker shade.
    const int w = image.width();
    const int h = image.height();
    for (const QPoint& edge : {QPoint(0, 0), QPoint(w / 2, 0), QPoint(w - 1, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2),
                               QPoint(0, h - 1), QPoint(w / 2, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(image.pixel(edge), frame.rgb());
    // Inside it: the title strip along the top, the white body below.
    QCOMPARE(image.pixel(1, 1), AlertStyle::kTitleStripColour.rgb());
    QCOMPARE(image.pixel(w - 2, 1), AlertStyle::kTitleStripColour.rgb());
    QCOMPARE(image.pixel(w - 2, h - 2), QColor(Qt::white).rgb());

    // Every part lies inside the frame; the title strip is cut off by it.
    const QRect inside = outer.adjusted(1, 1, -1, -1);
    for (const char* pName : {"flxGrid", "pgbTimeRemaining", "lblTitle"}) {
        const auto* pPart = pPopup->findChild<QWidget*>(QLatin1StringView(pName));
        QVERIFY2(pPart, pName);
        QVERIFY2(inside.contains(QRect(pPart->mapTo(pPopup, QPoint(0, 0)), pPart->size())), pName);
    }
}

void tst_frmKestro::stacksAboveTheOnesShown()
{
    frmKestro* pLower = NewPopup();
    frmKestro* pUpper = NewPopup(QStringLiteral("Stock"), 4);
    pLower->animate();
    pUpper->animate();
    QCOMPARE(pUpper->Slide().lStartLine, pLower->Slide().lTargetTop);
    QCOMPARE(pUpper->Slide().lTargetTop, pLower->Slide().lTargetTop - pUpper->Geometry().lWindowHeight);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(2));
}

void tst_frmKestro::slidesInThenGoes()
{
    // A second popup stays on screen, so that a second PopupClosed would show in the count.
    frmKestro* pOther = NewPopup(QStringLiteral("Other"));
    pOther->SetProgressBar(true);
    pOther->animate();
    frmKestro* pPopup = NewPopup();
    pPopup->SetProgressBar(true);
    pPopup->animate();
    QPointer<frmKestro> popup(pPopup);
    const int lTarget = pPopup->Slide().lTargetTop;

    pPopup->Tick();
    QCOMPARE(pPopup->Slide().lTop, pPopup->Slide().lStartLine - 120);
    QCOMPARE(pPopup->y(), AlertStyle::ToPixels(pPopup->Slide().lTop));
    TickUntilArrived(pPopup);
    QVERIFY(pPopup->Slide().lTop <= lTarget && lTarget - pPopup->Slide().lTop <= 14);
    QCOMPARE(pPopup->y(), AlertStyle::ToPixels(pPopup->Slide().lTop));

    // Arrived, it sleeps until its bar has to move: no tick runs.
    auto* pTimer = pPopup->findChild<QTimer*>(QStringLiteral("tmrAnimate"));
    QVERIFY(pTimer->isActive() && pTimer->isSingleShot());
    QVERIFY(pTimer->interval() > frmKestro::kTickMilliseconds);

    auto* pBar = pPopup->findChild<QProgressBar*>(QStringLiteral("pgbTimeRemaining"));
    QVERIFY(pBar && pBar->isVisible());
    QCOMPARE(pBar->maximum(), 400);
    QCOMPARE(pBar->value(), 400);
    for (int i = 0; i < 20; ++i)
        pPopup->Tick();
    QCOMPARE(pBar->value(), 380);

    // 20 ticks of 400 were shown; the 380th more ends it.
    QCOMPARE(TickUntilGone(pPopup), 380);
    QCOMPARE(pBar->value(), 0);
    QCOMPARE(pPopup->State(), frmKestro::PopupState::Closed);
    QVERIFY(!pPopup->isVisible());
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));
    DeleteClosedWindows();
    QVERIFY(popup.isNull());
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));

    // The last one going puts the stacking line back on the taskbar.
    TickUntilGone(pOther);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(0));
    QCOMPARE(modKestro::GetStackingLine(), WorkAreaBottom());
}

void tst_frmKestro::timeMultiplier()
{
    frmKestro* pPopup = NewPopup();
    pPopup->TimeMultiplier = 3;
    pPopup->animate();
    QCOMPARE(pPopup->Display().iDisplayTicks, qint16(1200));
    TickUntilArrived(pPopup);
    QCOMPARE(TickUntilGone(pPopup), 1200);
}

void tst_frmKestro::wakesOnlyForChanges_data()
{
    QTest::addColumn<bool>("bProgressBar");
    QTest::addColumn<qint16>("iTimeMultiplier");
    QTest::newRow("no bar") << false << qint16(0);
    QTest::newRow("bar") << true << qint16(0);
    QTest::newRow("bar, twice as long") << true << qint16(2);
}

void tst_frmKestro::wakesOnlyForChanges()
{
    // The timer is woken exactly when it asked to be: it slides tick by tick, then wakes once for
    // the end when there is no bar, or at each change of the bar's filled length. It goes when its
    // display time has passed since it arrived, to the millisecond.
    QFETCH(bool, bProgressBar);
    QFETCH(qint16, iTimeMultiplier);
    frmKestro* pPopup = NewPopup();
    pPopup->SetProgressBar(bProgressBar);
    pPopup->TimeMultiplier = iTimeMultiplier;
    pPopup->animate();
    QPointer<frmKestro> popup(pPopup);
    auto* pTimer = pPopup->findChild<QTimer*>(QStringLiteral("tmrAnimate"));
    auto* pBar = pPopup->findChild<QProgressBar*>(QStringLiteral("pgbTimeRemaining"));

    int iSlideTicks = 0;
    while (!pPopup->HasArrived() && iSlideTicks < 1000) {
        QVERIFY(pTimer->isActive() && !pTimer->isSingleShot());
        QCOMPARE(pTimer->interval(), frmKestro::kTickMilliseconds);
        m_llNow += pTimer->interval();
        pPopup->Wake();
        ++iSlideTicks;
    }
    QVERIFY(iSlideTicks > 1);
    const qint64 llArrived = m_llNow;
    const int iBarPixels = bProgressBar ? pBar->width() : 0;
    QVERIFY(!bProgressBar || iBarPixels > 0);

    int iWakes = 0;
    int iValue = pBar->value();
    while (popup && pPopup->State() == frmKestro::PopupState::Shown && iWakes < 100000) {
        QVERIFY(pTimer->isActive() && pTimer->isSingleShot());
        m_llNow += pTimer->interval();
        pPopup->Wake();
        ++iWakes;
        if (pPopup->State() == frmKestro::PopupState::Shown) {
            QVERIFY(ProgressLength(pBar->value(), pBar->maximum(), iBarPixels) !=
                    ProgressLength(iValue, pBar->maximum(), iBarPixels));
            iValue = pBar->value();
        }
    }
    QCOMPARE(pPopup->State(), frmKestro::PopupState::Closed);
    QCOMPARE(m_llNow - llArrived, qint64(DisplayTicks(iTimeMultiplier)) * frmKestro::kTickMilliseconds);
    QCOMPARE(pBar->value(), 0);
    if (bProgressBar)
        QVERIFY(iWakes > 1 && iWakes <= iBarPixels + 1);
    else
        QCOMPARE(iWakes, 1);
    QVERIFY(!pTimer->isActive());
    DeleteClosedWindows();
    QVERIFY(popup.isNull());
}

void tst_frmKestro::click_data()
{
    QTest::addColumn<QString>("sPart"); // object name, or empty for the window itself
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("iTicksFirst"); // ticks before the click
    QTest::newRow("grid, left, arrived") << QStringLiteral("flxGrid") << Qt::LeftButton << 100;
    QTest::newRow("grid, left, sliding") << QStringLiteral("flxGrid") << Qt::LeftButton << 1;
    QTest::newRow("grid, middle") << QStringLiteral("flxGrid") << Qt::MiddleButton << 100;
    QTest::newRow("window") << QString() << Qt::LeftButton << 100;
    QTest::newRow("title strip") << QStringLiteral("fraTitle") << Qt::LeftButton << 100;
    QTest::newRow("title label") << QStringLiteral("lblTitle") << Qt::LeftButton << 0;
    QTest::newRow("logo") << QStringLiteral("picLogo") << Qt::MiddleButton << 100;
    QTest::newRow("extra text") << QStringLiteral("lblExtraText") << Qt::LeftButton << 100;
    QTest::newRow("progress bar") << QStringLiteral("pgbTimeRemaining") << Qt::LeftButton << 100;
}

void tst_frmKestro::click()
{
    QFETCH(QString, sPart);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, iTicksFirst);

    QImage logo(32, 32, QImage::Format_RGB32);
    logo.fill(Qt::red);
    frmKestro* pPopup = NewPopup();
    pPopup->SetExtraText(QStringLiteral("More"));
    pPopup->SetLogoPicture(LogoImage::FromImage(logo));
    pPopup->SetProgressBar(true);
    pPopup->animate();
    QPointer<frmKestro> popup(pPopup);
    for (int i = 0; i < iTicksFirst; ++i)
        pPopup->Tick();

    QWidget* pTarget = pPopup;
    if (!sPart.isEmpty()) {
        pTarget = pPopup->findChild<QWidget*>(sPart);
        QVERIFY(pTarget);
        QVERIFY(pTarget->isVisible());
        if (auto* pGrid = qobject_cast<PopupGrid*>(pTarget))
            pTarget = pGrid->viewport();
    }
    QTest::mouseClick(pTarget, button, {}, QPoint(2, 2));

    QCOMPARE(m_openedUrls, QStringList{QStringLiteral("https://shop.example.com/prices")});
    QVERIFY(m_factory.popups.empty());
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(0));
    QCOMPARE(modKestro::GetStackingLine(), WorkAreaBottom());
    DeleteClosedWindows();
    QVERIFY(popup.isNull());
}

void tst_frmKestro::rightClickMakesOneStickyCopy()
{
    const qint32 lShownBefore = m_tally.lCount;
    frmKestro* pPopup = NewPopup(QStringLiteral("Prices & stock"), 3);
    pPopup->iPluginID = 42;
    pPopup->TimeMultiplier = 2;
    pPopup->SetExtraText(QStringLiteral("See all"));
    pPopup->animate();
    QPointer<frmKestro> popup(pPopup);
    for (int i = 0; i < 30; ++i)
        pPopup->Tick();

    QTest::mouseClick(pPopup->findChild<PopupGrid*>(QStringLiteral("flxGrid"))->viewport(), Qt::RightButton, {},
                      QPoint(2, 2));

    QCOMPARE(m_factory.popups.size(), size_t(1));
    const HeadlessPopup& copy = *m_factory.popups.front();
    QVERIFY(copy.IsSticky());
    QCOMPARE(copy.AnimateCount(), 1);
    QVERIFY(copy.DoNotCountAsDisplayedAlert);
    QCOMPARE(copy.GetTitle(), QStringLiteral("Prices & stock"));
    QCOMPARE(copy.GetExtraText(), QStringLiteral("See all"));
    QCOMPARE(copy.numberOfItems(), qint16(3));
    QCOMPARE(copy.TimeMultiplier, qint16(2));

    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(0));
    // The alert was counted when it was shown, and not again when it became sticky.
    QCOMPARE(m_tally.lCount, lShownBefore + 1);
    DeleteClosedWindows();
    QVERIFY(popup.isNull());
}

void tst_frmKestro::waitsWhileTheScreenIsFull()
{
    const int lBottom = LeaveRoomForOne();
    frmKestro* pFirst = NewPopup();
    pFirst->animate();
    frmKestro* pWaiting = NewPopup(QStringLiteral("Later"));
    pWaiting->animate();
    QCOMPARE(pWaiting->State(), frmKestro::PopupState::Queued);
    QVERIFY(!pWaiting->isVisible());
    QCOMPARE(modKestro::QueuedPopups(), QList<PopupContent*>{pWaiting});
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));

    // Only once the first has gone does it come in, from the bottom of the work area.
    TickUntilGone(pFirst);
    QCOMPARE(pWaiting->State(), frmKestro::PopupState::Shown);
    QVERIFY(pWaiting->isVisible());
    QCOMPARE(pWaiting->Slide().lStartLine, lBottom);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));
    QVERIFY(modKestro::QueuedPopups().isEmpty());
    QCOMPARE(m_tally.lCount, 2);
}

void tst_frmKestro::floodWaitsBoundedBehindOneSummary()
{
    // The summary is a real animated popup, made by the program's forms.
    AlertForms forms;
    PluginHost::SetFormFactory(&forms);
    int iHistoryShown = 0;
    modKestro::SetHistoryOpener([&iHistoryShown] { ++iHistoryShown; });
    const auto restore = qScopeGuard([this] {
        modKestro::SetHistoryOpener({});
        PluginHost::SetFormFactory(&m_factory);
    });
    const auto newAlert = [this](int iPluginID) {
        frmKestro* pPopup = NewPopup(QStringLiteral("Plugin %1").arg(iPluginID));
        pPopup->iPluginID = static_cast<qint16>(iPluginID);
        pPopup->animate();
        return pPopup;
    };
    const auto openPopups = [] {
        DeleteClosedWindows();
        int iCount = 0;
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            iCount += qobject_cast<frmKestro*>(pWidget) ? 1 : 0;
        return iCount;
    };

    LeaveRoomForOne();
    QPointer<frmKestro> shown = newAlert(1);
    QCOMPARE(shown->State(), frmKestro::PopupState::Shown);
    for (int i = 2; i <= 40; ++i)
        newAlert(i);
    // The plugin on screen gets one popup waiting, with its newer values.
    QPointer<frmKestro> again = newAlert(1);
    QCOMPARE(again->State(), frmKestro::PopupState::Queued);
    QCOMPARE(modKestro::QueuedPopups().size(), 40);
    QPointer<frmKestro> second = dynamic_cast<frmKestro*>(modKestro::QueuedPopups().first());
    QCOMPARE(second->iPluginID, qint16(2));
    for (int i = 41; i <= 120; ++i)
        newAlert(i);
    // A newer alert of a waiting plugin takes its place, even with the queue full.
    QPointer<frmKestro> newer = newAlert(2);

    const QList<PopupContent*> waiting = modKestro::QueuedPopups();
    QCOMPARE(waiting.size(), 50);
    QCOMPARE(waiting.first(), static_cast<PopupContent*>(newer.data()));
    QVERIFY(waiting.contains(again.data()));
    QCOMPARE(modKestro::FoldedCount(), 70);
    QPointer<frmKestro> summary = dynamic_cast<frmKestro*>(modKestro::WaitingSummary());
    QVERIFY(summary);
    QCOMPARE(summary->State(), frmKestro::PopupState::Queued);
    QCOMPARE(summary->GetExtraText(), QStringLiteral("70 more alerts"));
    QVERIFY(!summary->isVisible());
    // The replaced and the folded popups are gone: one shown, fifty waiting and the summary are left.
    QCOMPARE(openPopups(), 52);
    QVERIFY(!second);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));
    // Only the alerts that were shown are counted, not the ones the summary stands for.
    QCOMPARE(m_tally.lCount, 1);

    // The screen makes room for one: the rest wait again, the summary still behind them.
    TickUntilGone(shown);
    QCOMPARE(modKestro::QueuedPopups().size(), 49);
    QCOMPARE(modKestro::WaitingSummary(), static_cast<PopupContent*>(summary.data()));
    QCOMPARE(modKestro::FoldedCount(), 70);
    QCOMPARE(summary->GetExtraText(), QStringLiteral("70 more alerts"));

    // With the others gone, the summary comes in; a click shows the history and no page.
    for (PopupContent* pWaiting : modKestro::QueuedPopups())
        delete dynamic_cast<frmKestro*>(pWaiting);
    QVERIFY(newer);
    QCOMPARE(newer->State(), frmKestro::PopupState::Shown);
    TickUntilGone(newer);
    QVERIFY(summary);
    QCOMPARE(summary->State(), frmKestro::PopupState::Shown);
    QTest::mouseClick(summary.data(), Qt::LeftButton);
    QCOMPARE(iHistoryShown, 1);
    QVERIFY(m_openedUrls.isEmpty());
    DeleteClosedWindows();
    QVERIFY(!summary);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(0));
}

void tst_frmKestro::destroyedWhileWaitingLeavesTheQueue()
{
    LeaveRoomForOne();
    frmKestro* pFirst = NewPopup();
    pFirst->animate();
    frmKestro* pWaiting = NewPopup(QStringLiteral("Later"));
    pWaiting->animate();
    QCOMPARE(modKestro::QueuedPopups().size(), 1);

    delete pWaiting;
    QVERIFY(modKestro::QueuedPopups().isEmpty());
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));
    TickUntilGone(pFirst);
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(0));
}

void tst_frmKestro::destroyedWhileSlidingFreesItsPlace()
{
    const int lBottom = LeaveRoomForOne();
    frmKestro* pFirst = NewPopup();
    pFirst->animate();
    pFirst->Tick();
    frmKestro* pWaiting = NewPopup(QStringLiteral("Later"));
    pWaiting->animate();

    // The one shown is destroyed without closing: it leaves the count and lets the waiting one in.
    delete pFirst;
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));
    QCOMPARE(pWaiting->State(), frmKestro::PopupState::Shown);
    QCOMPARE(pWaiting->Slide().lStartLine, lBottom);
    delete pWaiting;
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(0));
    QCOMPARE(modKestro::GetStackingLine(), lBottom);
}

void tst_frmKestro::neverAnimatedIsNeverCounted()
{
    frmKestro* pShown = NewPopup();
    pShown->animate();
    // A copy kept for the history is never shown; destroying it, or asking it to go, leaves the
    // popups on screen alone.
    auto pKept = std::make_unique<frmKestro>();
    pKept->SetGoURL(QStringLiteral("https://example.com/"));
    pKept->goURL();
    QCOMPARE(m_openedUrls.size(), 1);
    pKept.reset();
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(1));
    QCOMPARE(pShown->State(), frmKestro::PopupState::Shown);
}

void tst_frmKestro::manyRowsAndNoContent()
{
    frmKestro* pBig = NewPopup(QStringLiteral("Big"), 200);
    pBig->animate();
    QCOMPARE(pBig->State(), frmKestro::PopupState::Shown);
    QCOMPARE(pBig->numberOfItems(), qint16(200));
    QCOMPARE(pBig->findChild<PopupGrid*>(QStringLiteral("flxGrid"))->rowCount(), 200);
    const int lRowHeight = pBig->findChild<PopupGrid*>(QStringLiteral("flxGrid"))->RowHeightTwips();
    QCOMPARE(pBig->Geometry().lGridHeight, 200 * lRowHeight);
    // Taller than the work area and alone: shown all the same, its top above the screen.
    QVERIFY(pBig->Slide().lTargetTop < 0);
    QVERIFY(TickUntilGone(pBig) > 400);

    frmKestro* pEmpty = new frmKestro();
    pEmpty->animate();
    QCOMPARE(pEmpty->State(), frmKestro::PopupState::Shown);
    QCOMPARE(pEmpty->Geometry().lWindowHeight, 360 + kNoLogoHeight + 210);
    QVERIFY(!pEmpty->findChild<QLabel*>(QStringLiteral("lblExtraText"))->isVisible());
    QVERIFY(!pEmpty->findChild<QProgressBar*>(QStringLiteral("pgbTimeRemaining"))->isVisible());
    pEmpty->goURL();
    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(modKestro::GetActivePopupCount(), qint16(0));
}

void tst_frmKestro::logo()
{
    const QString sPicture = m_dir->filePath(QStringLiteral("logo.png"));
    QImage picture(40, 24, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(sPicture));

    frmKestro* pWith = NewPopup(QStringLiteral("L"), 0);
    pWith->SetLogo(sPicture);
    pWith->animate();
    auto* pLogo = pWith->findChild<QLabel*>(QStringLiteral("picLogo"));
    QVERIFY(pLogo->isVisible());
    QCOMPARE(pLogo->size(), QSize(40, 24));
    QCOMPARE(pWith->Geometry().lLogoHeight, 24 * AlertStyle::TwipsPerPixel());
    QCOMPARE(pWith->Geometry().lWindowHeight, 360 + 24 * AlertStyle::TwipsPerPixel() + 210);

    // A logo that cannot be loaded: laid out as if there were none.
    frmKestro* pWithout = NewPopup(QStringLiteral("L"), 0);
    pWithout->SetLogo(m_dir->filePath(QStringLiteral("missing.png")));
    pWithout->animate();
    QVERIFY(!pWithout->findChild<QLabel*>(QStringLiteral("picLogo"))->isVisible());
    QCOMPARE(pWithout->Geometry().lLogoHeight, kNoLogoHeight);
    QCOMPARE(pWithout->Geometry().lWindowHeight, 360 + kNoLogoHeight + 210);
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmKestro)
#include "tst_frmKestro.moc"
