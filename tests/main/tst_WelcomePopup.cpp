/*
 * Checks the welcome popup in two ways: whether it appears for a given start-up or menu request,
 * plugin count and alert count, and what it holds when it does. RecordingPopup stands in for the
 * real popup content and counts animate() calls, so the tests can show that filling the popup
 * never starts its animation. Each data-driven pair calls WelcomePopup::ShouldShow and
 * FillWelcomePopup with the same inputs. The pair then compares the result and the popup's fields
 * against the expected values.
 */
#include "WelcomePopup.h"

#include "LogoImage.h"
#include "MainWindowPictures.h"
#include "PopupContent.h"
#include "TestSupport.h"

#include <QLocale>
#include <QtTest>

#include <limits>

namespace {

// The content the popup window would show; it is never shown here.
class RecordingPopup final : public PopupContent
{
public:
    bool IsSticky() const override { return false; }
    // Counting calls lets both tests assert that filling the popup leaves animation to the caller.
    void animate() override { ++iAnimated; }
    void goURL() override {}

    int iAnimated = 0;
};

// A fixed time makes the expected last-update text the same on every run.
const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 26, 53));

} // namespace

class tst_WelcomePopup final : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void content_data();
    void content();
};

void tst_WelcomePopup::decision_data()
{
    QTest::addColumn<bool>("bFromMenu");
    QTest::addColumn<int>("iActivePlugins");
    QTest::addColumn<qint32>("lAlertsDisplayed");
    QTest::addColumn<bool>("bShown");

    // At start-up only a user who has seen alerts and has a plugin running is welcomed.
    QTest::newRow("start-up, no alert yet") << false << 1 << 0 << false;
    // One alert is below the threshold, even with three plugins active. Two alerts and one plugin,
    // in the next row, is enough.
    QTest::newRow("start-up, one alert") << false << 3 << 1 << false;
    QTest::newRow("start-up, two alerts") << false << 1 << 2 << true;
    QTest::newRow("start-up, many alerts") << false << 7 << 123456 << true;
    // Enough alerts still gives no popup while no plugin is running.
    QTest::newRow("start-up, two alerts, nothing active") << false << 0 << 2 << false;
    QTest::newRow("start-up, nothing at all") << false << 0 << 0 << false;
    // A negative count is treated as below the threshold, not as a large unsigned value.
    QTest::newRow("start-up, negative count") << false << 1 << -5 << false;
    // "&Statistics" always shows it.
    QTest::newRow("menu, no alert yet") << true << 1 << 0 << true;
    QTest::newRow("menu, one alert") << true << 1 << 1 << true;
    QTest::newRow("menu, two alerts") << true << 1 << 2 << true;
    QTest::newRow("menu, nothing active") << true << 0 << 2 << true;
    QTest::newRow("menu, nothing at all") << true << 0 << 0 << true;
}

// Both the pure decision and the filler must give the same answer for each row.
void tst_WelcomePopup::decision()
{
    QFETCH(bool, bFromMenu);
    QFETCH(int, iActivePlugins);
    QFETCH(qint32, lAlertsDisplayed);
    QFETCH(bool, bShown);

    QCOMPARE(WelcomePopup::ShouldShow(bFromMenu, iActivePlugins, lAlertsDisplayed), bShown);

    RecordingPopup popup;
    QCOMPARE(FillWelcomePopup(popup, bFromMenu, iActivePlugins, lAlertsDisplayed, kNow), bShown);
    QCOMPARE(popup.iAnimated, 0);
    // When the popup is not shown, every field must still hold its default value.
    if (!bShown) {
        // Nothing to show leaves the popup as it was.
        QVERIFY(popup.GetTitle().isEmpty());
        QCOMPARE(popup.numberOfItems(), qint16(0));
        QVERIFY(popup.Logo().isNull());
        QVERIFY(popup.GetLastUpdate().isEmpty());
        QVERIFY(!popup.HasProgressBar());
        QCOMPARE(popup.TimeMultiplier, qint16(0));
        QVERIFY(!popup.DoNotCountAsDisplayedAlert);
    }
}

void tst_WelcomePopup::content_data()
{
    QTest::addColumn<bool>("bFromMenu");
    QTest::addColumn<int>("iActivePlugins");
    QTest::addColumn<qint32>("lAlertsDisplayed");

    QTest::newRow("start-up") << false << 4 << 17;
    QTest::newRow("menu") << true << 4 << 17;
    QTest::newRow("menu, empty") << true << 0 << 0;
    // The largest qint32 checks that the count is printed in full, here "2147483647", with no
    // overflow or truncation.
    QTest::newRow("start-up, largest count") << false << 1 << std::numeric_limits<qint32>::max();
}

void tst_WelcomePopup::content()
{
    QFETCH(bool, bFromMenu);
    QFETCH(int, iActivePlugins);
    QFETCH(qint32, lAlertsDisplayed);

    RecordingPopup popup;
    // Every row here is one that decision() expects to be shown, so the filler must return true.
    QVERIFY(FillWelcomePopup(popup, bFromMenu, iActivePlugins, lAlertsDisplayed, kNow));

    QCOMPARE(popup.GetTitle(), QStringLiteral("Welcome to Kestro"));
    QCOMPARE(popup.numberOfItems(), qint16(2));
    const QList<PopupItem>& items = popup.Items();
    QCOMPARE(items.at(0).sLabel, QStringLiteral("Active plugins:"));
    QCOMPARE(items.at(0).sValue, QString::number(iActivePlugins));
    QCOMPARE(items.at(0).iPosition, qint16(0));
    QCOMPARE(items.at(1).sLabel, QStringLiteral("Alerts displayed so far:"));
    QCOMPARE(items.at(1).sValue, QString::number(lAlertsDisplayed));
    QCOMPARE(items.at(1).iPosition, qint16(1));

    // Shown at start-up it stays twice as long and shows the time left; asked for, it does neither.
    QCOMPARE(popup.HasProgressBar(), !bFromMenu);
    // A multiplier of 2 doubles the display time at start-up. From the menu it stays 0.
    QCOMPARE(popup.TimeMultiplier, qint16(bFromMenu ? 0 : 2));
    // The expected text is built with the system locale, so the check holds on any machine.
    QCOMPARE(popup.GetLastUpdate(), QLocale::system().toString(kNow, QLocale::ShortFormat));
    // The welcome popup must not add to the count of alerts displayed, which drives the threshold
    // above.
    QVERIFY(popup.DoNotCountAsDisplayedAlert);
    QVERIFY(popup.GetGoURL().isEmpty());
    QVERIFY(popup.GetExtraText().isEmpty());

    // The compiled-in logo, drawn at the popup's size.
    const QImage logo = LogoImage::ToImage(popup.Logo());
    QCOMPARE(logo.size(), QSize(MainWindowPictures::kPopupLogoSize, MainWindowPictures::kPopupLogoSize));
    const QImage expected = MainWindowPictures::Logo();
    // Converting to the expected format first means only the pixels are compared, not the storage
    // format.
    QCOMPARE(logo.convertToFormat(expected.format()), expected);
    QCOMPARE(popup.iAnimated, 0);
}

KESTRO_GUI_TEST_MAIN(tst_WelcomePopup)
#include "tst_WelcomePopup.moc"
