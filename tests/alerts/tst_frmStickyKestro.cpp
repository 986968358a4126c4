/*
 * Tests a sticky alert popup, frmStickyKestro, with Qt Test. Each test builds a popup through
 * MakePopup the way a plugin run fills it, calls animate to show it, then checks its window flags,
 * plain-text display, placement, size, the shared display tally, and what clicks, closing and
 * TransferDataFrom do. initTestCase swaps in a URL opener that only records addresses, a clock
 * fixed at kNow, and a work area narrower than the screen; cleanupTestCase removes them again.
 * Track records each popup so cleanup can delete those still alive once deferred deletes have run.
 */
#include "frmStickyKestro.h"

#include "AlertStyle.h"
#include "CountingTally.h"
#include "LogoImage.h"
#include "PluginHost.h"
#include "PopupGrid.h"
#include "TestSupport.h"
#include "modHttp.h"
#include "modKestro.h"
#include "modXPTheme.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cmath>

namespace {

using Rows = QList<std::pair<QString, QString>>;

// Every popup from MakePopup gets this address, so tests compare recorded openings and
// post-transfer values against it.
const QString kGoURL = QStringLiteral("https://example.org/watched?page=1");
// Fixed time returned by the clock installed in initTestCase, so the expected last-update text
// after a transfer is known in advance.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7));

QString NowText()
{
    // Formats kNow with the system locale's short format, the text the tests expect GetLastUpdate
    // and the status bar to show after a transfer.
    return QLocale::system().toString(kNow, QLocale::ShortFormat);
}

// Where the popups count themselves when shown.
TestSupport::CountingTally g_tally;

// The popup as a plugin run fills it, not shown.
frmStickyKestro* MakePopup(const QString& sTitle, const Rows& rows, qint16 iFirstPosition = 10)
{
    // Each popup reports to g_tally, whose lCount init resets to 0 before every test, so a test's
    // count covers only its own popups.
    auto* pPopup = new frmStickyKestro(&g_tally);
    // Plugin ID 7 is what the transfer test expects the open window to keep when the incoming
    // popup has ID 9.
    pPopup->iPluginID = 7;
    pPopup->SetTitle(sTitle);
    pPopup->SetGoURL(kGoURL);
    pPopup->SetLastUpdate(QStringLiteral("earlier"));
    // Positions are consecutive from iFirstPosition: with the default 10 and three rows they are
    // 10, 11 and 12, which a transfer is expected to renumber from 0.
    for (qsizetype i = 0; i < rows.size(); ++i)
        pPopup->AddItem(rows.at(i).first, rows.at(i).second, static_cast<qint16>(iFirstPosition + i));
    return pPopup;
}

Rows GridRows(frmStickyKestro& popup)
{
    // Reads the grid named flxGrid; it assumes the grid exists and every cell of both columns has
    // an item, so call it only after animate has filled the grid.
    auto* pGrid = popup.findChild<PopupGrid*>(QStringLiteral("flxGrid"));
    Rows rows;
    for (int i = 0; i < pGrid->rowCount(); ++i)
        rows.append({pGrid->item(i, 0)->text(), pGrid->item(i, 1)->text()});
    return rows;
}

// Scans every top-level widget, so it finds any visible popup, including one a transfer might have
// shown by mistake.
QList<frmStickyKestro*> VisiblePopups()
{
    QList<frmStickyKestro*> popups;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pPopup = qobject_cast<frmStickyKestro*>(pWidget); pPopup && pPopup->isVisible())
            popups.append(pPopup);
    return popups;
}

// Where the rule puts a window of the given size, in pixels.
QPoint CentredPosition(const StickyGeometry& g)
{
    // Horizontal centring uses the work-area right, not the screen width: with a work-area right
    // of 1000 and a window width of 400 the left edge is 1000/2 - 400/2 = 300, before conversion
    // to pixels; lround rounds halves away from zero.
    const int lLeft = static_cast<int>(std::lround(modKestro::GetWorkAreaRight() / 2.0 - g.lWindowWidth / 2.0));
    const int lTop = static_cast<int>(std::lround(AlertStyle::ScreenHeight() / 2.0 - g.lWindowHeight / 2.0));
    return {AlertStyle::ToPixels(lLeft), AlertStyle::ToPixels(lTop)};
}

void ProcessDeletes()
{
    // Delivers pending DeferredDelete events so widgets queued with deleteLater are destroyed now
    // and QPointers to them turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class tst_frmStickyKestro : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void isAnOrdinaryWindow();
    void showsPageTextsAsPlainText();
    void firstAnimateCentresTheWindow();
    void transferReplacesTheRowsInTheOpenWindow();
    void transferWithNarrowerRowsMakesTheWindowNarrower();
    void countsTheAlertUnlessToldNotTo_data();
    void countsTheAlertUnlessToldNotTo();
    void clickOnTheContentOpensTheGoURL_data();
    void clickOnTheContentOpensTheGoURL();
    void closingOpensNothing_data();
    void closingOpensNothing();
    void minimizedWindowKeepsItsSizeThroughATransfer();
    void manyRowsOrNone_data();
    void manyRowsOrNone();
    void titleWiderThanTheScreen();

private:
    QTemporaryDir m_dir;
    // Collects each URL handed to the opener installed in initTestCase; init clears it before
    // every test.
    QStringList m_opened;
    // QPointer entries turn null when a popup deletes itself, so cleanup never deletes one twice.
    QList<QPointer<frmStickyKestro>> m_popups;

    frmStickyKestro* Track(frmStickyKestro* pPopup)
    {
        m_popups.append(pPopup);
        return pPopup;
    }
};

void tst_frmStickyKestro::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The opener reports success without opening anything, so clicks can be checked by the
    // recorded address alone.
    modHttp::SetUrlOpener([this](const QUrl& url) {
        m_opened.append(url.toString());
        return true;
    });
    PluginHost::SetClock([] { return kNow; });
    // A work area with a taskbar at the right edge, so that the work-area right is not the screen's.
    const int lRight = AlertStyle::ScreenWidth() - 1200;
    QVERIFY(lRight > 0);
    modKestro::SetWorkAreaProvider([lRight] { return QRect(0, 0, lRight, AlertStyle::ScreenHeight()); });
    // Refresh has to follow the provider change, otherwise GetWorkAreaRight keeps its earlier
    // value, which the comparison after it would catch.
    modKestro::RefreshWorkAreaRight();
    QCOMPARE(modKestro::GetWorkAreaRight(), lRight);
}

void tst_frmStickyKestro::init()
{
    m_opened.clear();
    g_tally.lCount = 0;
}

void tst_frmStickyKestro::cleanup()
{
    // Deferred deletes run first, so popups that closed themselves are gone and their null
    // QPointers make the deletes below do nothing.
    ProcessDeletes();
    for (const QPointer<frmStickyKestro>& pPopup : std::as_const(m_popups))
        delete pPopup.data();
    m_popups.clear();
}

void tst_frmStickyKestro::cleanupTestCase()
{
    modHttp::SetUrlOpener({});
    PluginHost::SetClock({});
    modKestro::SetWorkAreaProvider({});
    // Resetting follows clearing the provider so no later code sees the narrowed work area.
    modKestro::ResetForTesting();
}

void tst_frmStickyKestro::isAnOrdinaryWindow()
{
    frmStickyKestro* pPopup =
        Track(MakePopup(QStringLiteral("Weather"), {{QStringLiteral("Today"), QStringLiteral("Sun")}}));
    QVERIFY(pPopup->IsSticky());
    QVERIFY(pPopup->isWindow());
    QVERIFY(!pPopup->isVisible()); // hidden until animate
    const Qt::WindowFlags flags = pPopup->windowFlags();
    // Masking the type bits checks the type is exactly Qt::Window, not a tool or popup type that
    // the flag tests below would not rule out.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window); // a normal window, shown in the taskbar
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(pPopup->palette().color(QPalette::Window), QColor(Qt::white));
    // The visual-theme step ran over the window's button.
    auto* pCancel = pPopup->findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    QVERIFY(pCancel);
    // The button is flat exactly when no visual theme is active.
    QCOMPARE(pCancel->isFlat(), !modXPTheme::IsVisualThemeActive());

    pPopup->animate();
    // The size is fixed and the cancel button lies outside the window.
    QCOMPARE(pPopup->minimumSize(), pPopup->maximumSize());
    // The cancel button still exists outside the visible area, which closingOpensNothing relies on
    // when it clicks it.
    QVERIFY(!pPopup->rect().intersects(pCancel->geometry()));
}

void tst_frmStickyKestro::showsPageTextsAsPlainText()
{
    // The title mixes markup, an ampersand and a window-title placeholder, all of which must come
    // through unchanged.
    const QString sTitle = QStringLiteral("<b>News</b> & [*] more");
    frmStickyKestro* pPopup = Track(MakePopup(
        sTitle, {{QStringLiteral("<i>x</i>"), QStringLiteral("A & B")}, {QString(), QStringLiteral("<br>no label")}}));
    pPopup->SetExtraText(QStringLiteral("<a href=\"x\">R&D</a>"));
    pPopup->animate();

    QCOMPARE(pPopup->GetTitle(), sTitle);
    QCOMPARE(pPopup->windowHandle()->title(), sTitle);
    // A colon is appended to a non-empty label; an empty label stays empty, and markup in either
    // column stays literal text.
    QCOMPARE(GridRows(*pPopup), (Rows{{QStringLiteral("<i>x</i>:"), QStringLiteral("A & B")},
                                      {QString(), QStringLiteral("<br>no label")}}));
    auto* pExtra = pPopup->findChild<QLabel*>(QStringLiteral("lblExtraText"));
    QVERIFY(pExtra->isVisible());
    QCOMPARE(pExtra->textFormat(), Qt::PlainText);
    QCOMPARE(pExtra->text(), QStringLiteral("<a href=\"x\">R&D</a>"));
    // The status text is the first QLabel inside the status bar named statBar, shown with an
    // "Update: " prefix.
    auto* pStatus = pPopup->findChild<QStatusBar*>(QStringLiteral("statBar"))->findChild<QLabel*>();
    QCOMPARE(pStatus->textFormat(), Qt::PlainText);
    QCOMPARE(pStatus->text(), QStringLiteral("Update: earlier"));
}

void tst_frmStickyKestro::firstAnimateCentresTheWindow()
{
    frmStickyKestro* pPopup =
        Track(MakePopup(QStringLiteral("Prices"), {{QStringLiteral("Bread"), QStringLiteral("2.10")},
                                                   {QStringLiteral("Milk"), QStringLiteral("0.99")}}));
    pPopup->animate();
    QVERIFY(pPopup->isVisible());
    // Only the first animate places the window, at the centre computed from its own geometry.
    QCOMPARE(pPopup->pos(), CentredPosition(pPopup->Geometry()));
    QCOMPARE(pPopup->Geometry().lWindowWidth, pPopup->SizeSoFar().lWidth);
    QCOMPARE(pPopup->Geometry().lWindowHeight, pPopup->SizeSoFar().lHeight);
    QCOMPARE(g_tally.lCount, 1);

    // Moved by the user, it stays where it was put when it is shown again.
    pPopup->move(pPopup->pos() + QPoint(40, -30));
    const QPoint moved = pPopup->pos();
    pPopup->animate();
    QCOMPARE(pPopup->pos(), moved);
}

void tst_frmStickyKestro::transferReplacesTheRowsInTheOpenWindow()
{
    frmStickyKestro* pOpen =
        Track(MakePopup(QStringLiteral("Scores"), {{QStringLiteral("Home"), QStringLiteral("1")},
                                                   {QStringLiteral("Away"), QStringLiteral("0")},
                                                   {QStringLiteral("Minute"), QStringLiteral("12")}}));
    pOpen->SetExtraText(QStringLiteral("Live"));
    // TimeMultiplier 3 is checked later to show a transfer leaves it untouched.
    pOpen->TimeMultiplier = 3;
    pOpen->animate();
    const QPoint place = pOpen->pos();
    QCOMPARE(g_tally.lCount, 1);

    // The next alert of the plugin: filled, never shown, with its own title, address and update.
    frmStickyKestro* pNew =
        Track(MakePopup(QStringLiteral("Scores (new)"),
                        {{QStringLiteral("Home"), QStringLiteral("2")}, {QString(), QStringLiteral("Goal!")}}, 40));
    pNew->SetGoURL(QStringLiteral("https://example.org/other"));
    pNew->SetExtraText(QStringLiteral("Other"));
    QImage logo(24, 16, QImage::Format_RGB32);
    logo.fill(Qt::red);
    pNew->SetLogoPicture(LogoImage::FromImage(logo));
    pNew->iPluginID = 9;
    // The incoming popup's no-count flag is not carried over; the open window still counts, so the
    // tally reaches 2.
    pNew->DoNotCountAsDisplayedAlert = true;

    pOpen->TransferDataFrom(*pNew);
    // The source popup is destroyed before the second animate, so the open window must show what
    // it copied.
    delete pNew;
    pOpen->animate();

    QCOMPARE(VisiblePopups(), QList<frmStickyKestro*>{pOpen});
    QCOMPARE(pOpen->pos(), place);
    QCOMPARE(GridRows(*pOpen),
             (Rows{{QStringLiteral("Home:"), QStringLiteral("2")}, {QString(), QStringLiteral("Goal!")}}));
    QCOMPARE(pOpen->numberOfItems(), 2);
    // The incoming positions 40 and 41 come out renumbered as 0 and 1.
    QCOMPARE(pOpen->Items().at(0).iPosition, 0);
    QCOMPARE(pOpen->Items().at(1).iPosition, 1);
    QCOMPARE(LogoImage::ToImage(pOpen->Logo()), logo);
    // The logo label takes the logo's own size, 24 by 16.
    QCOMPARE(pOpen->findChild<QLabel*>(QStringLiteral("picLogo"))->size(), logo.size());
    // The update is now, not the new popup's; the rest of the open window stays.
    QCOMPARE(pOpen->GetLastUpdate(), NowText());
    QCOMPARE(pOpen->findChild<QStatusBar*>()->findChild<QLabel*>()->text(), QStringLiteral("Update: ") + NowText());
    QCOMPARE(pOpen->GetTitle(), QStringLiteral("Scores"));
    QCOMPARE(pOpen->GetGoURL(), kGoURL);
    QCOMPARE(pOpen->GetExtraText(), QStringLiteral("Live"));
    QCOMPARE(pOpen->iPluginID, qint16(7));
    QCOMPARE(pOpen->TimeMultiplier, qint16(3));
    QVERIFY(!pOpen->DoNotCountAsDisplayedAlert);
    QCOMPARE(g_tally.lCount, 2);
}

void tst_frmStickyKestro::transferWithNarrowerRowsMakesTheWindowNarrower()
{
    const QString sLong = QStringLiteral("a rather long value that makes the grid wide");
    frmStickyKestro* pOpen = Track(MakePopup(QStringLiteral("T"), {{QStringLiteral("Label"), sLong}}));
    pOpen->animate();
    const int iWideWidth = pOpen->width();

    // A narrow row added and shown again without a transfer leaves the window as wide as it was.
    frmStickyKestro* pSame =
        Track(MakePopup(QStringLiteral("T"), {{QStringLiteral("Label"), QStringLiteral("short")}}));
    pOpen->AddItem(QStringLiteral("More"), QStringLiteral("x"), 99);
    pOpen->animate();
    // Adding a narrower row and showing again without a transfer never shrinks the window.
    QCOMPARE(pOpen->width(), iWideWidth);

    pOpen->TransferDataFrom(*pSame);
    pOpen->animate();
    QVERIFY2(pOpen->width() < iWideWidth, qPrintable(QStringLiteral("%1 >= %2").arg(pOpen->width()).arg(iWideWidth)));
    // After the transfer the stored window width matches the freshly measured width again.
    QCOMPARE(pOpen->Geometry().lWindowWidth, pOpen->SizeSoFar().lWidth);
}

void tst_frmStickyKestro::countsTheAlertUnlessToldNotTo_data()
{
    QTest::addColumn<bool>("member");
    QTest::addColumn<bool>("argument");
    QTest::addColumn<int>("counted");
    // Only the row with neither the member nor the argument set is counted.
    QTest::newRow("counted") << false << false << 1;
    QTest::newRow("member set") << true << false << 0;
    QTest::newRow("argument set") << false << true << 0;
    QTest::newRow("both set") << true << true << 0;
}

void tst_frmStickyKestro::countsTheAlertUnlessToldNotTo()
{
    QFETCH(bool, member);
    QFETCH(bool, argument);
    QFETCH(int, counted);
    frmStickyKestro* pPopup = Track(MakePopup(QStringLiteral("T"), {{QStringLiteral("a"), QStringLiteral("b")}}));
    pPopup->DoNotCountAsDisplayedAlert = member;
    if (argument)
        pPopup->animate(5, true);
    else
        static_cast<PopupContent*>(pPopup)->animate(); // as the update cycle calls it
    QVERIFY(pPopup->isVisible());
    QCOMPARE(g_tally.lCount, counted);
}

void tst_frmStickyKestro::clickOnTheContentOpensTheGoURL_data()
{
    // Each row names the child clicked; an empty name means the popup's own background.
    QTest::addColumn<QString>("part"); // object name of the part clicked; empty: the background
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("opens");
    QTest::newRow("grid") << QStringLiteral("flxGrid") << Qt::LeftButton << true;
    QTest::newRow("logo") << QStringLiteral("picLogo") << Qt::LeftButton << true;
    QTest::newRow("extra line") << QStringLiteral("lblExtraText") << Qt::LeftButton << true;
    QTest::newRow("background") << QString() << Qt::LeftButton << true;
    // Clicks on the status panel, or with the right button, must neither open the address nor
    // close the popup.
    QTest::newRow("status bar") << QStringLiteral("statPanel") << Qt::LeftButton << false;
    QTest::newRow("grid, right button") << QStringLiteral("flxGrid") << Qt::RightButton << false;
}

void tst_frmStickyKestro::clickOnTheContentOpensTheGoURL()
{
    QFETCH(QString, part);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, opens);
    frmStickyKestro* pPopup = Track(MakePopup(QStringLiteral("T"), {{QStringLiteral("a"), QStringLiteral("b")}}));
    pPopup->SetExtraText(QStringLiteral("More"));
    QImage logo(32, 32, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    pPopup->SetLogoPicture(LogoImage::FromImage(logo));
    pPopup->animate();
    QPointer<frmStickyKestro> pAlive(pPopup);

    if (part.isEmpty()) {
        // A point two pixels in from the top-right corner; the check confirms no child is there,
        // so the click reaches the popup itself.
        const QPoint corner(pPopup->width() - 2, 2);
        QCOMPARE(pPopup->childAt(corner), nullptr);
        QTest::mouseClick(pPopup, button, {}, corner);
    } else {
        auto* pPart = pPopup->findChild<QWidget*>(part);
        QVERIFY(pPart && pPart->isVisible());
        auto* pGrid = qobject_cast<PopupGrid*>(pPart);
        // Mouse clicks on the grid go to its viewport, the widget that receives the grid's mouse
        // events.
        QWidget* pTarget = pGrid ? pGrid->viewport() : pPart;
        QTest::mouseClick(pTarget, button, {}, QPoint(3, 3));
    }
    ProcessDeletes();

    QCOMPARE(m_opened, opens ? QStringList{kGoURL} : QStringList{});
    // The popup deletes itself exactly when it opens the address, so pAlive is null exactly in the
    // rows that open.
    QCOMPARE(pAlive.isNull(), opens);
}

void tst_frmStickyKestro::closingOpensNothing_data()
{
    QTest::addColumn<int>("how");
    // 0 sends Esc, 1 closes the window directly, 2 clicks the cancel button.
    QTest::newRow("Esc") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("cancel button") << 2;
}

void tst_frmStickyKestro::closingOpensNothing()
{
    QFETCH(int, how);
    frmStickyKestro* pPopup = Track(MakePopup(QStringLiteral("T"), {{QStringLiteral("a"), QStringLiteral("b")}}));
    pPopup->animate();
    QPointer<frmStickyKestro> pAlive(pPopup);
    if (how == 0)
        QTest::keyClick(pPopup, Qt::Key_Escape);
    else if (how == 1)
        pPopup->close();
    else
        pPopup->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    ProcessDeletes();
    // Every way of closing destroys the popup once deferred deletes run, and no address is opened.
    QVERIFY(pAlive.isNull());
    QVERIFY(m_opened.isEmpty());
}

void tst_frmStickyKestro::minimizedWindowKeepsItsSizeThroughATransfer()
{
    frmStickyKestro* pOpen = Track(MakePopup(QStringLiteral("T"), {{QStringLiteral("a"), QStringLiteral("b")}}));
    pOpen->animate();
    const QSize size = pOpen->size();
    const QPoint place = pOpen->pos();
    // The window is minimized before the transfer arrives.
    pOpen->showMinimized();
    QVERIFY(pOpen->isMinimized());

    // Much wider rows arrive while it is minimized.
    frmStickyKestro* pNew =
        Track(MakePopup(QStringLiteral("T"),
                        {{QStringLiteral("label"), QStringLiteral("a value much wider than the one shown before")}}));
    pOpen->TransferDataFrom(*pNew);
    pOpen->animate();

    QVERIFY(pOpen->isMinimized());
    QVERIFY(pOpen->isVisible());
    QCOMPARE(pOpen->size(), size);
    QVERIFY(!pOpen->Geometry().bSetSize);
    // The layout measured the new rows all the same; only the window's size was left alone.
    QVERIFY(AlertStyle::ToPixels(pOpen->SizeSoFar().lWidth - 90) > size.width());
    // A transfer into a minimized window still counts as a displayed alert.
    QCOMPARE(g_tally.lCount, 2);

    pOpen->showNormal();
    QVERIFY(!pOpen->isMinimized());
    QCOMPARE(pOpen->size(), size);
    // Restoring brings back the same size and place as before minimizing.
    QCOMPARE(pOpen->pos(), place);
}

void tst_frmStickyKestro::manyRowsOrNone_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("title");
    QTest::newRow("200 rows") << 200 << QStringLiteral("Many");
    // The empty case has no rows and an empty title.
    QTest::newRow("empty popup") << 0 << QString();
}

void tst_frmStickyKestro::manyRowsOrNone()
{
    QFETCH(int, rows);
    QFETCH(QString, title);
    Rows content;
    for (int i = 0; i < rows; ++i)
        content.append({QStringLiteral("Item %1").arg(i), QStringLiteral("value %1").arg(i)});
    auto* pPopup = Track(new frmStickyKestro(&g_tally));
    pPopup->SetTitle(title);
    for (int i = 0; i < rows; ++i)
        pPopup->AddItem(content.at(i).first, content.at(i).second, static_cast<qint16>(rows - i)); // reversed
    pPopup->animate();

    QVERIFY(pPopup->isVisible());
    QCOMPARE(pPopup->numberOfItems(), rows);
    QCOMPARE(pPopup->findChild<PopupGrid*>()->rowCount(), rows);
    // Even with 200 rows the measured size stays within the screen.
    QVERIFY(pPopup->SizeSoFar().lHeight <= AlertStyle::ScreenHeight());
    QVERIFY(pPopup->SizeSoFar().lWidth <= AlertStyle::ScreenWidth());
    if (rows > 0)
        QCOMPARE(GridRows(*pPopup).first(), (std::pair{QStringLiteral("Item 199:"), QStringLiteral("value 199")}));
    else
        QCOMPARE(pPopup->Geometry().lGridHeight, 0);
}

void tst_frmStickyKestro::titleWiderThanTheScreen()
{
    frmStickyKestro* pPopup =
        Track(MakePopup(QString(3000, QLatin1Char('W')), {{QStringLiteral("a"), QStringLiteral("b")}}));
    pPopup->animate();
    const StickyGeometry& g = pPopup->Geometry();
    // The window width is clamped to the screen width.
    QCOMPARE(g.lWindowWidth, AlertStyle::ScreenWidth());
    // The whole window, frame included, is as wide as the screen. The centre rule would put its left
    // edge off the screen; it is moved in, whole, at the height the rule gives.
    QCOMPARE(pPopup->width(), AlertStyle::ToPixels(AlertStyle::ScreenWidth() - 90));
    const QRect area = pPopup->screen()->availableGeometry();
    // With the work-area right 1200 short of the screen, half of it minus half a screen-wide
    // window is negative, so the centre rule lands left of the available area.
    QVERIFY(CentredPosition(g).x() < area.left());
    QVERIFY(area.contains(pPopup->frameGeometry()));
    QCOMPARE(pPopup->frameGeometry().left(), area.left());
    QCOMPARE(pPopup->pos().y(), CentredPosition(g).y());
    // The grid gave up its margins.
    QCOMPARE(g.lGridWidth, g.lLabelColumnWidth + g.lValueColumnWidth - 330);
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmStickyKestro)
#include "tst_frmStickyKestro.moc"
