#include "frmAbout.h"

#include "ProductInfo.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// Only a bound for "did not hang": nothing here depends on how fast the machine is.
constexpr int kHangMs = 60000;

// Counts the visits to the home page.
struct HomePage
{
    int iVisits = 0;
    std::function<void()> action()
    {
        return [this] { ++iVisits; };
    }
};

// Closes the about box left open by a test.
void CloseOpenAbout()
{
    if (QPointer<frmAbout> pOpen = frmAbout::OpenInstance()) {
        pOpen->close();
        QTRY_VERIFY_WITH_TIMEOUT(!pOpen, kHangMs);
    }
}

} // namespace

class tst_frmAbout final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CloseOpenAbout(); }
    void texts();
    void linkRunsTheAction_data();
    void linkRunsTheAction();
    void linkMayCloseTheBox();
    void closes_data();
    void closes();
    void focusIsOutOfSight();
    void secondShowRaisesTheSameBox();
};

void tst_frmAbout::texts()
{
    HomePage home;
    frmAbout* pAbout = frmAbout::ShowAbout(home.action());
    QCOMPARE(pAbout->windowTitle(), QStringLiteral("About Kestro"));
    QCOMPARE(TestSupport::Child<QLabel>(pAbout, "lblTitle")->text(), QStringLiteral("Kestro"));
    QVERIFY(TestSupport::Child<QLabel>(pAbout, "lblTitle")->font().bold());
    const QString sVersion =
        QStringLiteral("%1.%2.%3").arg(KESTRO_VERSION_MAJOR).arg(KESTRO_VERSION_MINOR).arg(KESTRO_VERSION_REVISION);
    QCOMPARE(TestSupport::Child<QLabel>(pAbout, "lblVersion")->text(), QStringLiteral("Version ") + sVersion);
    QCOMPARE(ProductInfo::VersionText(), sVersion);
    QCOMPARE(TestSupport::Child<QLabel>(pAbout, "lblCopyright")->text(), ProductInfo::sLegalNotice);
    QCOMPARE(TestSupport::Child<QLabel>(pAbout, "lblLink")->text(), QStringLiteral("Go to the Kestro web site"));
    for (const char* pLabel : {"lblTitle", "lblVersion", "lblCopyright", "lblLink"})
        QCOMPARE(TestSupport::Child<QLabel>(pAbout, pLabel)->textFormat(), Qt::PlainText);
    QVERIFY(TestSupport::Child<QLabel>(pAbout, "picLogo")->pixmap().deviceIndependentSize().toSize() == QSize(64, 64));
    QVERIFY(!TestSupport::Child<QLabel>(pAbout, "picLink")->pixmap().isNull());

    auto* cmdClose = TestSupport::Child<QPushButton>(pAbout, "cmdClose");
    QCOMPARE(cmdClose->text(), QStringLiteral("&Close"));
    QVERIFY(cmdClose->isDefault());

    // A fixed dialog, not modal, centred on the screen.
    QVERIFY(!pAbout->isModal());
    QCOMPARE(pAbout->minimumSize(), pAbout->maximumSize());
    QVERIFY(pAbout->isVisible());
    const QPoint offCentre = TestSupport::OffCentre(*pAbout);
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    QCOMPARE(home.iVisits, 0);
}

void tst_frmAbout::linkRunsTheAction_data()
{
    QTest::addColumn<QString>("sControl");
    QTest::newRow("text") << QStringLiteral("lblLink");
    QTest::newRow("icon") << QStringLiteral("picLink");
}

void tst_frmAbout::linkRunsTheAction()
{
    QFETCH(QString, sControl);
    HomePage home;
    QPointer<frmAbout> pAbout = frmAbout::ShowAbout(home.action());
    auto* pLink = TestSupport::Child<QLabel>(pAbout, qPrintable(sControl));
    QTest::mouseClick(pLink, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(home.iVisits, 1, kHangMs);
    // Another button does nothing, nor does a click on text that is no link; the box stays open.
    QTest::mouseClick(pLink, Qt::RightButton);
    QTest::mouseClick(TestSupport::Child<QLabel>(pAbout, "lblVersion"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(home.iVisits, 1);
    QVERIFY(pAbout && pAbout->isVisible());
}

void tst_frmAbout::linkMayCloseTheBox()
{
    // The action closes the box and lets events run, as a browser being opened may.
    QPointer<frmAbout> pAbout;
    int iVisits = 0;
    pAbout = frmAbout::ShowAbout([&] {
        ++iVisits;
        if (pAbout)
            pAbout->close();
        QCoreApplication::processEvents();
    });
    QTest::mouseClick(TestSupport::Child<QLabel>(pAbout, "lblLink"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!pAbout, kHangMs);
    QCOMPARE(iVisits, 1);
    QVERIFY(!frmAbout::OpenInstance());

    // The box goes between the click and the visit: the visit still happens, once.
    HomePage home;
    pAbout = frmAbout::ShowAbout(home.action());
    QTest::mouseClick(TestSupport::Child<QLabel>(pAbout, "picLink"), Qt::LeftButton);
    delete pAbout.data();
    QTRY_COMPARE_WITH_TIMEOUT(home.iVisits, 1, kHangMs);
    QCoreApplication::processEvents();
    QCOMPARE(home.iVisits, 1);
    QVERIFY(!frmAbout::OpenInstance());
}

void tst_frmAbout::closes_data()
{
    QTest::addColumn<QString>("sHow");
    QTest::newRow("Close") << QStringLiteral("click");
    QTest::newRow("Alt+C") << QStringLiteral("mnemonic");
    QTest::newRow("Esc") << QStringLiteral("escape");
    QTest::newRow("Return, the default button") << QStringLiteral("return");
    QTest::newRow("title bar") << QStringLiteral("close");
}

void tst_frmAbout::closes()
{
    QFETCH(QString, sHow);
    HomePage home;
    QPointer<frmAbout> pAbout = frmAbout::ShowAbout(home.action());
    QVERIFY(QTest::qWaitForWindowActive(pAbout));
    if (sHow == QLatin1String("click"))
        QTest::mouseClick(TestSupport::Child<QPushButton>(pAbout, "cmdClose"), Qt::LeftButton);
    else if (sHow == QLatin1String("mnemonic"))
        QTest::keyClick(pAbout, Qt::Key_C, Qt::AltModifier);
    else if (sHow == QLatin1String("escape"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else if (sHow == QLatin1String("return"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else
        pAbout->close();
    // Closed and gone: the next one is made afresh.
    QTRY_VERIFY_WITH_TIMEOUT(!pAbout, kHangMs);
    QVERIFY(!frmAbout::OpenInstance());
    QCOMPARE(home.iVisits, 0);
}

void tst_frmAbout::focusIsOutOfSight()
{
    HomePage home;
    QWidget other;
    other.show();
    QPointer<frmAbout> pAbout = frmAbout::ShowAbout(home.action());
    for (int iRound = 0; iRound < 2; ++iRound) {
        QVERIFY(QTest::qWaitForWindowActive(pAbout));
        auto* txtFocus = TestSupport::Child<QLineEdit>(pAbout, "txtFocus");
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), txtFocus, kHangMs);
        QVERIFY(!pAbout->rect().intersects(txtFocus->geometry()));
        // Tabbing to the Close button and going away and back puts the focus out of sight again.
        TestSupport::Child<QPushButton>(pAbout, "cmdClose")->setFocus();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        pAbout->activateWindow();
    }
}

void tst_frmAbout::secondShowRaisesTheSameBox()
{
    HomePage first;
    HomePage second;
    QPointer<frmAbout> pAbout = frmAbout::ShowAbout(first.action());
    QCOMPARE(frmAbout::OpenInstance(), pAbout.data());
    // The user moves the box; asked for again, the same box comes up where it is, with its first action.
    pAbout->move(pAbout->pos() + QPoint(30, 20));
    const QPoint moved = pAbout->pos();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(frmAbout::ShowAbout(second.action()), pAbout.data());
    QVERIFY(QTest::qWaitForWindowActive(pAbout));
    QCOMPARE(pAbout->pos(), moved);
    QCOMPARE(TestSupport::ShownWindows<frmAbout>().size(), 1);
    QTest::mouseClick(TestSupport::Child<QLabel>(pAbout, "lblLink"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(first.iVisits, 1, kHangMs);
    QCOMPARE(second.iVisits, 0);

    // Once closed, the next call makes a new box with the new action.
    pAbout->close();
    QTRY_VERIFY_WITH_TIMEOUT(!pAbout, kHangMs);
    QPointer<frmAbout> pNext = frmAbout::ShowAbout(second.action());
    QTest::mouseClick(TestSupport::Child<QLabel>(pNext, "lblLink"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(second.iVisits, 1, kHangMs);
    QCOMPARE(first.iVisits, 1);
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmAbout)
#include "tst_frmAbout.moc"
