// The alert definition window walked by its controls' object names against a page served on
// 127.0.0.1: a new alert defined by selecting its value and the text around it, an alert edited in
// place, the advanced options and words, the numeric boxes, pages that fail and what the window says
// about them, double clicks in the page, the find dialog, and the window closed while its page is
// still on its way.

#include "FakePluginStore.h"
#include "LocalHttpServer.h"
#include "PageBoxSelection.h"
#include "PluginDraft.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "WizardInterfaces.h"
#include "WizardRunCut.h"
#include "WizardSelection.h"
#include "clsWizardAlert.h"
#include "clsWizardURLOptions.h"
#include "frmFind.h"
#include "frmWizardAdvancedAlerts.h"
#include "modKestro.h"
#include "modUtilities.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

#include <memory>

using TestSupport::Child;
using TestSupport::LocalHttpServer;

namespace {

// Only a bound for "did not hang": nothing here depends on how fast the machine is.
constexpr int kHangMs = 60000;

// The page served at /page unless a test replaces it. Its lines end in CR LF, which the page box
// shows as plain line breaks, and its value "1" sits between "New email: <b>" and "</b>".
const QByteArray kMailPage = "<html>\r\n<body>New email: <b>1</b></body>\r\n</html>\r\n";

// The wizard as the alert window sees it: the page's URL and request options, and the alerts.
class FakeOwner final : public IWizardAlertOwner, public IWizardPreviewSource
{
public:
    // Serves as both the owner window and the lifetime object, so the alert window is placed
    // against it and tied to its life.
    QWidget window;
    QString sURL;
    std::shared_ptr<clsWizardURLOptions> urlOptions;
    // Collects every alert passed to AddAlert. It is also what GetAlerts returns, so an alert
    // added here shows up as an existing one.
    QList<std::shared_ptr<clsWizardAlert>> added;
    // Counts DoneEditAlert calls. Editing an existing alert bumps it instead of appending to
    // added.
    int iDoneEdit = 0;

    FakePluginStore store;
    // Built from a reference to store, so it has to be declared after store; members are built in
    // declaration order.
    PluginDraft fetcher{store}; // downloads the page

    QWidget* OwnerWindow() override { return &window; }
    IWizardPreviewSource& PreviewSource() override { return *this; }
    IPageFetcher& PageFetcher() override { return fetcher; }
    QObject* LifetimeObject() override { return &window; }
    QString GetVendor() const override { return {}; }
    QString GetDescription() const override { return {}; }
    QString GetURLText() const override { return sURL; }
    QString GetLogoURL() const override { return {}; }
    bool IsStickyChecked() const override { return false; }
    QList<std::shared_ptr<clsWizardAlert>> GetAlerts() const override { return added; }
    std::shared_ptr<clsWizardURLOptions> GetURLOptions() const override { return urlOptions; }
    void AddAlert(std::shared_ptr<clsWizardAlert> oAlert) override { added.append(std::move(oAlert)); }
    void DoneEditAlert() override { ++iDoneEdit; }
};

// Box 0 holds the whole page, box 1 the text before the chosen value and box 2 the text after it.
// findChild gives null when no child has that name.
QPlainTextEdit* Box(const QWidget* pWindow, int i)
{
    return pWindow->findChild<QPlainTextEdit*>(QStringLiteral("txtHTML%1").arg(i));
}

QPushButton* Next(const QWidget* pWindow)
{
    return Child<QPushButton>(pWindow, "cmdNext");
}

// Reads the selection through the cursor's start and end. Nothing selected gives an empty string.
QString SelectedBoxText(const QPlainTextEdit* pBox)
{
    const QTextCursor cursor = pBox->textCursor();
    return pBox->toPlainText().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

// Sends the focus-out event directly, so the box's focus-out handling runs even when the test
// window is not active and holds no real focus.
void LoseFocus(QWidget* pBox)
{
    QFocusEvent event(QEvent::FocusOut);
    QApplication::sendEvent(pBox, &event);
}

} // namespace

// init and cleanup run around each slot. Every test therefore starts with a new local server, a
// new owner and the default fetch limits.
class tst_frmWizardAdvancedAlerts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newAlertBySelection();
    void keptInsideTheScreenBesideTheWizard_data();
    void keptInsideTheScreenBesideTheWizard();
    void buttonsStandApart();
    void repeatedMarkersShowTheOccurrenceBoxes();
    void markerUnderAnEarlierAppearanceIsRefused_data();
    void markerUnderAnEarlierAppearanceIsRefused();
    void advancedOptionsAndWords();
    void numericBoxes_data();
    void numericBoxes();
    void editInPlace();
    void keptOccurrencesAreShownWhenEditing();
    void cancelKeepsOnlyTheWords();
    void pagesThatFail_data();
    void pagesThatFail();
    void downloadSaysWhatHappened_data();
    void downloadSaysWhatHappened();
    void downloadInProgressIsShown();
    void cancelledQuestionsAreSaid();
    void doubleClickSelectsTheWholeValue_data();
    void doubleClickSelectsTheWholeValue();
    void postAndCredentials();
    void findDialogAndEscape();
    void closedWhileTheDownloadWaits();
    void secondDisplayReplacesTheFirst();

private:
    // Opens the window and waits until its page is in.
    frmWizardAdvancedAlerts* Open(const std::shared_ptr<clsWizardAlert>& oEditAlert = nullptr);
    // Selects the value, the text before and the text after, ending on step 4.
    void SelectThree(frmWizardAdvancedAlerts* pWindow, const QString& sValue, const QString& sBefore,
                     const QString& sAfter);

    // Serves the page on 127.0.0.1. The tests also read its request log to count fetches and
    // inspect the method and body.
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<FakeOwner> m_owner;
};

void tst_frmWizardAdvancedAlerts::init()
{
    // The server has to be listening before its URL is handed to the owner, or every fetch would
    // fail.
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    m_server->setPage("/page", kMailPage);
    m_owner = std::make_unique<FakeOwner>();
    m_owner->sURL = m_server->url(QStringLiteral("/page"));
    // A fixed, shown owner window gives a known frame for the placement checks. The alert window
    // is positioned from the owner's frame.
    m_owner->window.setGeometry(100, 80, 400, 300);
    m_owner->window.show();
}

void tst_frmWizardAdvancedAlerts::cleanup()
{
    // The window is a single instance that outlives a failed test, so it is deleted here to keep
    // it from leaking into the next slot.
    if (frmWizardAdvancedAlerts* pWindow = frmWizardAdvancedAlerts::Instance())
        delete pWindow;
    // The find dialog is also a single shared instance. A test that stops midway can leave it
    // open.
    if (frmFind* pFind = frmFind::Instance(); pFind->isVisible())
        pFind->close();
    // The owner is dropped before the server. Then the timeout and body limits, which are
    // process-wide and changed by some rows, are put back.
    m_owner.reset();
    m_server.reset();
    modHttp::SetTimeoutForTesting(modHttp::kDefaultTimeout);
    modHttp::SetMaxBodyBytesForTesting(modHttp::kMaxBodyBytes);
}

frmWizardAdvancedAlerts* tst_frmWizardAdvancedAlerts::Open(const std::shared_ptr<clsWizardAlert>& oEditAlert)
{
    // Display may start the download and return before the page arrives.
    frmWizardAdvancedAlerts* pWindow = frmWizardAdvancedAlerts::Display(*m_owner, oEditAlert);
    // Next is enabled only once the page is in. The QTRY macro returns void when it fails, which
    // is why it runs inside a lambda: Open itself returns a pointer.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(Next(pWindow)->isEnabled(), kHangMs); }();
    return pWindow;
}

void tst_frmWizardAdvancedAlerts::SelectThree(frmWizardAdvancedAlerts* pWindow, const QString& sValue,
                                              const QString& sBefore, const QString& sAfter)
{
    QPlainTextEdit* pPage = Box(pWindow, 0);
    // The third argument is the offset just past the first appearance of sBefore. In kMailPage
    // that first "<b>" comes right before "1".
    SelectText(pPage, sValue, pPage->toPlainText().indexOf(sBefore) + sBefore.size());
    Next(pWindow)->click();
    QCOMPARE(pWindow->CurrentStep(), 2);
    QPlainTextEdit* pBefore = Box(pWindow, 1);
    // lastIndexOf takes the appearance nearest the value. In "<b>a</b><b>" that is the second
    // "<b>", at offset 8.
    SelectText(pBefore, sBefore, pBefore->toPlainText().lastIndexOf(sBefore));
    Next(pWindow)->click();
    QCOMPARE(pWindow->CurrentStep(), 3);
    SelectText(Box(pWindow, 2), sAfter);
    Next(pWindow)->click();
    QCOMPARE(pWindow->CurrentStep(), 4);
}

void tst_frmWizardAdvancedAlerts::newAlertBySelection()
{
    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    QCOMPARE(pWindow->windowTitle(), QStringLiteral("Add Alert"));
    // The offset is 315 twips turned into pixels. At 15 twips per pixel, for example, the window
    // opens 21 pixels right of and below the owner's frame corner.
    const int iOffset = 315 / modKestro::TwipsPerPixel();
    QCOMPARE(pWindow->pos(), m_owner->window.frameGeometry().topLeft() + QPoint(iOffset, iOffset));
    QCOMPARE(Child<QLabel>(pWindow, "lblTitle")->text(),
             QStringLiteral("1. Select the current value of the text you would like to monitor using your mouse and "
                            "then click the Next button:"));
    // The box shows the page as ToBoxText turns it; this check compares against that, not the raw
    // bytes.
    QCOMPARE(Box(pWindow, 0)->toPlainText(), WizardSelection::ToBoxText(QString::fromLatin1(kMailPage)));
    QVERIFY(!Child<QPushButton>(pWindow, "cmdBack")->isEnabled());
    QVERIFY(Child<QPushButton>(pWindow, "cmdFind")->isEnabled());
    // At step 1 the window can grow wide without limit, unlike at step 4 below.
    QCOMPARE(pWindow->maximumWidth(), QWIDGETSIZE_MAX);

    SelectText(Box(pWindow, 0), QStringLiteral("1"));
    Next(pWindow)->click();
    // The before-box holds only the page text ahead of the selected "1", with CR LF shown as a
    // line break.
    QCOMPARE(Box(pWindow, 1)->toPlainText(), QStringLiteral("<html>\n<body>New email: <b>"));
    // The cursor sits at the end of the before-box, next to the value.
    QCOMPARE(Box(pWindow, 1)->textCursor().position(), Box(pWindow, 1)->toPlainText().size());
    SelectText(Box(pWindow, 1), QStringLiteral("New email: <b>"));
    Next(pWindow)->click();
    QCOMPARE(Box(pWindow, 2)->toPlainText(), QStringLiteral("</b></body>\n</html>\n"));
    // The after-box starts its cursor at 0, right after the value.
    QCOMPARE(Box(pWindow, 2)->textCursor().position(), 0);
    SelectText(Box(pWindow, 2), QStringLiteral("</b>"));
    Next(pWindow)->click();

    QCOMPARE(pWindow->CurrentStep(), 4);
    QVERIFY(!Child<QWidget>(pWindow, "picMultOcc")->isVisibleTo(pWindow));
    // Find is enabled while a page box is shown and disabled from step 4 on.
    QVERIFY(!Child<QPushButton>(pWindow, "cmdFind")->isEnabled());
    QCOMPARE(Next(pWindow)->text(), QStringLiteral("&Finish"));
    // At step 4 the window is held at its minimum size: its maximum equals lMinWidth by
    // lMinHeight, so it cannot be resized.
    QCOMPARE(pWindow->maximumSize(), QSize(pWindow->lMinWidth, pWindow->lMinHeight));
    QCOMPARE(pWindow->size(), QSize(pWindow->lMinWidth, pWindow->lMinHeight));
    Child<QLineEdit>(pWindow, "txtDescription")->setText(QStringLiteral("New mail"));
    Next(pWindow)->click();

    // Finishing a new alert hands it to AddAlert once and never calls DoneEditAlert.
    QCOMPARE(m_owner->added.size(), 1);
    QCOMPARE(m_owner->iDoneEdit, 0);
    const clsWizardAlert& alert = *m_owner->added.first();
    QCOMPARE(alert.sDescription, QStringLiteral("New mail"));
    QCOMPARE(alert.sDataStartHTML, QStringLiteral("New email: <b>"));
    QCOMPARE(alert.lDataStartOccurrence, 1);
    QCOMPARE(alert.sDataEndHTML, QStringLiteral("</b>"));
    QCOMPARE(alert.lDataEndOccurrence, 1);
    // These checks record the flags a new alert gets when none of the later options are touched.
    QVERIFY(alert.bStripHTML && alert.bTrimWhitespace && alert.bAlwaysItem);
    QVERIFY(!alert.bDataStartIncluded && !alert.bDataEndIncluded && !alert.bAlert && !alert.bAlertInterval &&
            !alert.bAlertNextUpdate);
    QVERIFY(alert.bAlertChange);
    QVERIFY(!alert.bAlertChangeMinimum);
    // The minimum-change amount is 10 even though its check box is off.
    QCOMPARE(alert.lAlertChangeMinimum, 10);
    QVERIFY(!alert.bDisplay && !alert.bAlertContains);
    QCOMPARE(alert.CurrentValueForPreviewOnly(), QStringLiteral("1"));
    // The stored markers and their occurrence counts are run against the raw page, CR LF included.
    // They must cut out exactly "1", as a plugin run would.
    QCOMPARE(WizardRunCut::RunCut(QString::fromLatin1(kMailPage), alert.sDataStartHTML, alert.lDataStartOccurrence,
                                  alert.sDataEndHTML, alert.lDataEndOccurrence),
             std::optional<QString>(QStringLiteral("1")));
    // Finish closes the window and it deletes itself later. The QPointer becomes null once that
    // happens.
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
    QVERIFY(!frmWizardAdvancedAlerts::Instance());
}

void tst_frmWizardAdvancedAlerts::keptInsideTheScreenBesideTheWizard_data()
{
    // The edges of the available area the wizard's frame stands near, and how far from them.
    QTest::addColumn<Qt::Alignment>("edge");
    QTest::addColumn<QPoint>("gap");

    // A gap of 30,60 from the top right puts the owner near, but not on, the edges. The other rows
    // press it into a corner.
    QTest::newRow("towards the top right") << Qt::Alignment(Qt::AlignTop | Qt::AlignRight) << QPoint(30, 60);
    QTest::newRow("bottom right corner") << Qt::Alignment(Qt::AlignBottom | Qt::AlignRight) << QPoint(0, 0);
    QTest::newRow("bottom left corner") << Qt::Alignment(Qt::AlignBottom | Qt::AlignLeft) << QPoint(0, 0);
    QTest::newRow("top left corner") << Qt::Alignment(Qt::AlignTop | Qt::AlignLeft) << QPoint(0, 0);
}

void tst_frmWizardAdvancedAlerts::keptInsideTheScreenBesideTheWizard()
{
    QFETCH(Qt::Alignment, edge);
    QFETCH(QPoint, gap);
    const QRect area = m_owner->window.screen()->availableGeometry();
    const QSize ownerFrame = m_owner->window.frameGeometry().size();
    // right() + 1 is one past the area. For example, with an area 1920 wide starting at 0, a
    // 400-pixel frame and a gap of 30: 1920 - 30 - 400 = 1490.
    const int x = edge & Qt::AlignRight ? area.right() + 1 - gap.x() - ownerFrame.width() : area.left() + gap.x();
    const int y = edge & Qt::AlignBottom ? area.bottom() + 1 - gap.y() - ownerFrame.height() : area.top() + gap.y();
    m_owner->window.move(x, y);
    // The window system moves windows asynchronously, so the test waits until the frame really is
    // where it was sent.
    QTRY_COMPARE(m_owner->window.frameGeometry().topLeft(), QPoint(x, y));

    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    QVERIFY(QTest::qWaitForWindowExposed(pWindow));
    const QRect frame = pWindow->frameGeometry();
    // The failure message gives the frame's place and size against the area's size.
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())
                                                  .arg(area.width())
                                                  .arg(area.height())));
    // Next and Finish are on screen.
    const QPushButton* pNext = Next(pWindow);
    // The button is mapped to global coordinates so its own rectangle, not just the window frame,
    // can be tested against the area.
    QVERIFY(area.contains(QRect(pNext->mapToGlobal(QPoint(0, 0)), pNext->size())));
}

void tst_frmWizardAdvancedAlerts::buttonsStandApart()
{
    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    const auto gap = [&](const char* pLeft, const char* pRight) {
        const auto* pFirst = Child<QPushButton>(pWindow, pLeft);
        // QRect::right() is left + width - 1, so the extra -1 makes buttons that touch give 0. A
        // button from 10 to 84 followed by one at 85 gives 85 - 84 - 1 = 0.
        return Child<QPushButton>(pWindow, pRight)->geometry().left() - pFirst->geometry().right() - 1;
    };
    QVERIFY(gap("cmdCancel", "cmdFind") > 0);
    QVERIFY(gap("cmdBack", "cmdNext") > 0);
}

void tst_frmWizardAdvancedAlerts::repeatedMarkersShowTheOccurrenceBoxes()
{
    // The opening bold tag twice before the value, a line break inside the end marker.
    const QByteArray page = "<b>a</b><b>7</b>\r\n<b>8</b>\r\n";
    // "<b>" appears at offsets 0 and 8 before the value "7", so the start marker's occurrence
    // comes out as 2.
    m_server->setPage("/page", page);
    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    // The end marker is selected with the box's single line break. The page has CR LF there.
    SelectThree(pWindow, QStringLiteral("7"), QStringLiteral("<b>"), QStringLiteral("</b>\n<b>"));
    // The occurrence panel appears only when a marker repeats. With kMailPage it stays hidden.
    QVERIFY(Child<QWidget>(pWindow, "picMultOcc")->isVisibleTo(pWindow));
    QCOMPARE(Child<QLabel>(pWindow, "lblMultOcc0")->text(),
             QStringLiteral("The HTML document contains multiple occurences of your preceding and/or trailing text:"));
    QCOMPARE(Child<QLineEdit>(pWindow, "txtMultOccBefore")->text(), QStringLiteral("2"));
    // "</b>\r\n<b>" appears once after the "7", so the trailing count is 1.
    QCOMPARE(Child<QLineEdit>(pWindow, "txtMultOccAfter")->text(), QStringLiteral("1"));
    Next(pWindow)->click();

    // Finish is clicked at step 4 without touching the occurrence boxes, so their numbers are
    // stored as shown.
    QCOMPARE(m_owner->added.size(), 1);
    const clsWizardAlert& alert = *m_owner->added.first();
    QCOMPARE(alert.lDataStartOccurrence, 2);
    // Stored with the page's line breaks, as a run reads the page.
    QCOMPARE(alert.sDataEndHTML, QStringLiteral("</b>\r\n<b>"));
    QCOMPARE(WizardRunCut::RunCut(QString::fromLatin1(page), alert.sDataStartHTML, alert.lDataStartOccurrence,
                                  alert.sDataEndHTML, alert.lDataEndOccurrence),
             std::optional<QString>(QStringLiteral("7")));
}

void tst_frmWizardAdvancedAlerts::markerUnderAnEarlierAppearanceIsRefused_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("iStep");         // the step whose selection cannot be found again
    QTest::addColumn<qsizetype>("iAt");     // where that selection starts in its box
    QTest::addColumn<QString>("sSelected"); // and what it holds
    QTest::addColumn<QString>("sBetter");   // a selection that can be found again
    QTest::addColumn<qsizetype>("iBetterAt");

    // "aa" at the second letter of "aaa" lies under the first appearance, counted from the top.
    QTest::newRow("before the value") << QByteArray("aaa7") << 2 << qsizetype(1) << QStringLiteral("aa")
                                      << QStringLiteral("aaa") << qsizetype(0);
    // Counted from the value's first character, "aa" begins inside the value "xa" and runs over the
    // selected one.
    QTest::newRow("after the value") << QByteArray("<xaaab") << 3 << qsizetype(0) << QStringLiteral("aa")
                                     << QStringLiteral("aab") << qsizetype(0);
}

void tst_frmWizardAdvancedAlerts::markerUnderAnEarlierAppearanceIsRefused()
{
    QFETCH(QByteArray, page);
    QFETCH(int, iStep);
    QFETCH(qsizetype, iAt);
    QFETCH(QString, sSelected);
    QFETCH(QString, sBetter);
    QFETCH(qsizetype, iBetterAt);
    QStringList messages;
    // The handler is swapped so the refusal is collected instead of shown. The scope guard
    // restores the old handler even when a failed QCOMPARE returns from the test early.
    const modUtilities::InfoMessageHandler previous =
        modUtilities::SetInfoMessageHandler([&messages](const QString& s) { messages.append(s); });
    const auto restore = qScopeGuard([&previous] { modUtilities::SetInfoMessageHandler(previous); });
    m_server->setPage("/page", page);
    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    // The step-2 row has "7" as its value. The step-3 row has "xa", which starts at offset 1 of
    // "<xaaab".
    const QString sValue = iStep == 2 ? QStringLiteral("7") : QStringLiteral("xa");
    SelectText(Box(pWindow, 0), sValue);
    Next(pWindow)->click();
    // Reaching step 3 first needs a before-text. "<" is the only text ahead of "xa".
    if (iStep == 3) {
        SelectText(Box(pWindow, 1), QStringLiteral("<"));
        Next(pWindow)->click();
    }
    QCOMPARE(pWindow->CurrentStep(), iStep);
    SelectText(Box(pWindow, iStep - 1), sSelected, iAt);
    Next(pWindow)->click();
    // A refused selection keeps the window on the same step.
    QCOMPARE(pWindow->CurrentStep(), iStep);
    QCOMPARE(messages, QStringList{QStringLiteral("The text you selected overlaps an earlier appearance of the same "
                                                  "text, so your plugin could not find it again. Please select a "
                                                  "longer or a different block of text.")});

    // Another selection goes on, and the finished item cuts the selected value.
    SelectText(Box(pWindow, iStep - 1), sBetter, iBetterAt);
    Next(pWindow)->click();
    // Here the page ends at the value, so nothing is selected at step 3 and Next is taken as it
    // stands.
    if (iStep == 2) {
        QCOMPARE(pWindow->CurrentStep(), 3);
        Next(pWindow)->click();
    }
    QCOMPARE(pWindow->CurrentStep(), 4);
    Next(pWindow)->click();
    QCOMPARE(m_owner->added.size(), 1);
    const clsWizardAlert& alert = *m_owner->added.first();
    // The replacement markers have to cut the row's own value out of the raw page.
    QCOMPARE(WizardRunCut::RunCut(QString::fromLatin1(page), alert.sDataStartHTML, alert.lDataStartOccurrence,
                                  alert.sDataEndHTML, alert.lDataEndOccurrence),
             std::optional<QString>(sValue));
    // The accepted selection adds no second message.
    QCOMPARE(messages.size(), 1);
}

void tst_frmWizardAdvancedAlerts::advancedOptionsAndWords()
{
    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    SelectThree(pWindow, QStringLiteral("1"), QStringLiteral("<b>"), QStringLiteral("</b>"));
    auto* pAdvanced = Child<QCheckBox>(pWindow, "chkDisplayAdvanced");
    // The main button reads Finish until advanced options are asked for. Checking the box makes
    // step 5 reachable and changes the caption to Next.
    QCOMPARE(Next(pWindow)->text(), QStringLiteral("&Finish"));
    pAdvanced->setChecked(true);
    QCOMPARE(Next(pWindow)->text(), QStringLiteral("&Next >"));
    Next(pWindow)->click();
    QCOMPARE(pWindow->CurrentStep(), 5);
    QCOMPARE(Next(pWindow)->text(), QStringLiteral("&Finish"));

    auto* pList = Child<QListWidget>(pWindow, "lstAdvanced");
    // The list holds eight options and starts with no current row.
    QCOMPARE(pList->count(), 8);
    QCOMPARE(pList->currentRow(), -1);
    QCOMPARE(pList->item(3)->text(), QStringLiteral("Remove any \"whitespace\" that appears before or after the "
                                                    "monitored text prior to displaying alert"));
    // Per the checks at the end, unticking item 2 clears bStripHTML and ticking item 6 sets
    // bAlertInterval.
    pList->item(2)->setCheckState(Qt::Unchecked);
    pList->item(6)->setCheckState(Qt::Checked);

    auto* pDisplay = Child<QCheckBox>(pWindow, "chkAlertDisplay");
    auto* pDisplayText = Child<QLineEdit>(pWindow, "txtAlertDisplay");
    // The display text box is enabled only while its check box is ticked. It then offers
    // "Updated!" as the text.
    QVERIFY(!pDisplayText->isEnabled());
    pDisplay->setChecked(true);
    QVERIFY(pDisplayText->isEnabled());
    QCOMPARE(pDisplayText->text(), QStringLiteral("Updated!"));

    auto* pContains = Child<QCheckBox>(pWindow, "chkAlertContains");
    auto* pPanel = Child<QWidget>(pWindow, "picAddWord");
    auto* pWords = Child<QListWidget>(pWindow, "lstAlertContains");
    auto* pAdd = Child<QPushButton>(pWindow, "cmdAddAlertContains");
    auto* pRemove = Child<QPushButton>(pWindow, "cmdRemoveAlertContains");
    auto* pWord = Child<QLineEdit>(pWindow, "txtWordAlertContains");
    auto* pWordDisplay = Child<QLineEdit>(pWindow, "txtDisplayAlertContains");
    auto* pAsk = Child<QCheckBox>(pWindow, "chkAskUserAlertContains");
    // The word panel is hidden and its list and Add button disabled until the contains box is
    // ticked. Remove waits for a word to exist.
    QVERIFY(!pPanel->isVisibleTo(pWindow) && !pWords->isEnabled() && !pAdd->isEnabled());
    pContains->setChecked(true);
    QVERIFY(pPanel->isVisibleTo(pWindow) && pWords->isEnabled() && pAdd->isEnabled() && !pRemove->isEnabled());
    // The "&" of the caption marks the button's key; the label does not show it.
    QCOMPARE(Child<QLabel>(pWindow, "lblAddWord")->text(),
             QStringLiteral("Enter the following details, and then click the Add button:"));

    // A word of only spaces is refused: nothing is added, and the box is cleared.
    pWord->setText(QStringLiteral("   "));
    pAdd->click();
    QCOMPARE(pWords->count(), 0);
    QVERIFY(pWord->text().isEmpty());

    pWord->setText(QStringLiteral("sold out"));
    pWordDisplay->setText(QStringLiteral("Gone!"));
    pAdd->click();
    // With Ask ticked, the label changes and the typed text is kept as the question. The word
    // itself stays empty, as the check near the end shows.
    pAsk->setChecked(true);
    QCOMPARE(Child<QLabel>(pWindow, "lblWordAlertContains")->text(), QStringLiteral("Question to ask:"));
    pWord->setText(QStringLiteral("Which word?"));
    pAdd->click();
    pAsk->setChecked(false);
    QCOMPARE(Child<QLabel>(pWindow, "lblWordAlertContains")->text(), QStringLiteral("Word to find:"));
    pWord->setText(QStringLiteral("third"));
    pAdd->click();
    QCOMPARE(pWords->count(), 3);
    // Each added word becomes the current row, so the last of the three is current.
    QCOMPARE(pWords->currentRow(), 2);
    QCOMPARE(pWords->item(1)->text(), QStringLiteral("Which word?"));
    // After an add, the display box goes back to "Word found!". The second and third words did not
    // keep "Gone!".
    QCOMPARE(pWordDisplay->text(), QStringLiteral("Word found!"));
    QVERIFY(pRemove->isEnabled());

    pRemove->click(); // the selected third word
    QCOMPARE(pWords->count(), 2);
    // Removing the last row moves the current row to 0.
    QCOMPARE(pWords->currentRow(), 0);
    Next(pWindow)->click();

    QCOMPARE(m_owner->added.size(), 1);
    const clsWizardAlert& alert = *m_owner->added.first();
    QVERIFY(!alert.bStripHTML && alert.bAlertInterval && alert.bTrimWhitespace);
    QVERIFY(alert.bDisplay);
    QCOMPARE(alert.sDisplay, QStringLiteral("Updated!"));
    QVERIFY(alert.bAlertContains);
    QCOMPARE(alert.cAlertContainsWords.size(), 2);
    QCOMPARE(alert.cAlertContainsWords[0].sWord, QStringLiteral("sold out"));
    QCOMPARE(alert.cAlertContainsWords[0].sDisplay, QStringLiteral("Gone!"));
    QVERIFY(alert.cAlertContainsWords[1].bAsk);
    QCOMPARE(alert.cAlertContainsWords[1].sQuestion, QStringLiteral("Which word?"));
    QVERIFY(alert.cAlertContainsWords[1].sWord.isEmpty());
    // The preview gives the first word's display text here, not the page value "1".
    QCOMPARE(alert.CurrentValueForPreviewOnly(), QStringLiteral("Gone!"));
}

void tst_frmWizardAdvancedAlerts::numericBoxes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // after the box loses the focus
    QTest::addColumn<int>("stored");

    // The boxes round half to even, so 2.5 becomes 2 and 3.5 becomes 4.
    QTest::newRow("two and a half") << "2.5"
                                    << "2.5" << 2;
    QTest::newRow("three and a half") << "3.5"
                                      << "3.5" << 4;
    // Leading digits are kept and trailing letters dropped. Text with no number shows 0.
    QTest::newRow("trailing letters") << "12abc"
                                      << "12" << 12;
    QTest::newRow("no number") << "abc"
                               << "0" << 0;
    QTest::newRow("negative") << "-7"
                              << "-7" << -7;
    // "1e12" is read as a number and shown in full on focus loss. The stored value is clamped to
    // the largest int.
    QTest::newRow("beyond int") << "1e12"
                                << "1000000000000" << std::numeric_limits<int>::max();
}

void tst_frmWizardAdvancedAlerts::numericBoxes()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, stored);

    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    SelectThree(pWindow, QStringLiteral("1"), QStringLiteral("<b>"), QStringLiteral("</b>"));
    auto* pChangeValue = Child<QLineEdit>(pWindow, "txtAlertChangeValue");
    // The change-value box is enabled only by its check box. Ticking it also makes
    // bAlertChangeMinimum true.
    QVERIFY(!pChangeValue->isEnabled());
    Child<QCheckBox>(pWindow, "chkAlertChangeValue")->setChecked(true);
    QVERIFY(pChangeValue->isEnabled());
    // All three numeric boxes follow the same reading rules.
    for (const char* pName : {"txtAlertChangeValue", "txtMultOccBefore", "txtMultOccAfter"}) {
        auto* pBox = Child<QLineEdit>(pWindow, pName);
        pBox->setText(typed);
        LoseFocus(pBox);
        QCOMPARE(pBox->text(), shown);
        pBox->setText(typed); // stored as typed, rounded at the finish
    }
    // Finish reads each box's text as typed and rounds it then.
    Next(pWindow)->click();

    QCOMPARE(m_owner->added.size(), 1);
    const clsWizardAlert& alert = *m_owner->added.first();
    QVERIFY(alert.bAlertChangeMinimum);
    QCOMPARE(alert.lAlertChangeMinimum, stored);
    QCOMPARE(alert.lDataStartOccurrence, stored);
    QCOMPARE(alert.lDataEndOccurrence, stored);
}

void tst_frmWizardAdvancedAlerts::editInPlace()
{
    auto alert = std::make_shared<clsWizardAlert>();
    alert->sDescription = QStringLiteral("Mail");
    alert->sDataStartHTML = QStringLiteral("New email: <b>");
    alert->lDataStartOccurrence = 1;
    // Stored with the page's CR LF. The box shows it with a plain line break.
    alert->sDataEndHTML = QStringLiteral("</b></body>\r\n");
    alert->lDataEndOccurrence = 1;
    alert->bAlertChange = false;
    alert->bAlertChangeMinimum = true;
    alert->lAlertChangeMinimum = 5;
    alert->bAlert = true;
    alert->bAlertContains = true;
    // Only the word is filled; its ask flag is false and the other two fields are empty.
    alert->cAlertContainsWords.append(clsWizardAlertContainsWord{QStringLiteral("urgent"), false, {}, {}});

    QPointer<frmWizardAdvancedAlerts> pWindow = Open(alert);
    QCOMPARE(pWindow->windowTitle(), QStringLiteral("Edit Alert (Mail)"));
    QVERIFY(pWindow->IsEditing());
    // The window works on the very object passed in, not a copy. Finish changes this alert in
    // place.
    QCOMPARE(pWindow->Alert(), alert);
    // The stored markers find "1" in the page, and that text is selected when the window opens.
    QCOMPARE(SelectedBoxText(Box(pWindow, 0)), QStringLiteral("1"));
    auto* pWords = Child<QListWidget>(pWindow, "lstAlertContains");
    QCOMPARE(pWords->count(), 1);
    QVERIFY(Child<QCheckBox>(pWindow, "chkAlertContains")->isChecked());
    // Per the alert's bAlert set above, item 5 of the advanced list starts ticked.
    QCOMPARE(Child<QListWidget>(pWindow, "lstAdvanced")->item(5)->checkState(), Qt::Checked);

    Next(pWindow)->click();
    QCOMPARE(SelectedBoxText(Box(pWindow, 1)), QStringLiteral("New email: <b>"));
    Next(pWindow)->click();
    // The stored end marker is found in the box text even though the box has no CR.
    QCOMPARE(SelectedBoxText(Box(pWindow, 2)), QStringLiteral("</b></body>\n"));
    Next(pWindow)->click();
    QCOMPARE(Child<QLineEdit>(pWindow, "txtDescription")->text(), QStringLiteral("Mail"));
    QVERIFY(!Child<QCheckBox>(pWindow, "chkAlertChange")->isChecked());
    QVERIFY(Child<QCheckBox>(pWindow, "chkAlertChangeValue")->isChecked());
    // The saved minimum fills the box and ticks its check box. The unticked change box follows
    // bAlertChange being false.
    QCOMPARE(Child<QLineEdit>(pWindow, "txtAlertChangeValue")->text(), QStringLiteral("5"));

    // Back to the page and forward again: the words are listed once, the page is not fetched again.
    for (int i = 0; i < 3; ++i)
        Child<QPushButton>(pWindow, "cmdBack")->click();
    QCOMPARE(pWindow->CurrentStep(), 1);
    QCOMPARE(pWords->count(), 1);
    // Going back to step 1 reuses the page already fetched, so the server has seen one request.
    QCOMPARE(m_server->requests().size(), 1);
    SelectThree(pWindow, QStringLiteral("1"), QStringLiteral("<b>"), QStringLiteral("</b>"));
    Child<QLineEdit>(pWindow, "txtDescription")->setText(QStringLiteral("Mail count"));
    Next(pWindow)->click();

    // Editing calls DoneEditAlert once and adds nothing. The new description and markers are
    // written into the same alert.
    QCOMPARE(m_owner->iDoneEdit, 1);
    QVERIFY(m_owner->added.isEmpty());
    QCOMPARE(alert->sDescription, QStringLiteral("Mail count"));
    QCOMPARE(alert->sDataStartHTML, QStringLiteral("<b>"));
    QCOMPARE(alert->sDataEndHTML, QStringLiteral("</b>"));
    // The existing word is not listed twice after going back and forward.
    QCOMPARE(alert->cAlertContainsWords.size(), 1);
    QVERIFY(alert->bAlert);
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
}

void tst_frmWizardAdvancedAlerts::keptOccurrencesAreShownWhenEditing()
{
    m_server->setPage("/page", "<b>a</b><b>7</b>\r\n<b>8</b>\r\n");
    auto alert = std::make_shared<clsWizardAlert>();
    alert->sDescription = QStringLiteral("Seven");
    alert->sDataStartHTML = QStringLiteral("<b>");
    alert->lDataStartOccurrence = 2;
    alert->sDataEndHTML = QStringLiteral("</b>");
    alert->lDataEndOccurrence = 1;
    QPointer<frmWizardAdvancedAlerts> pWindow = Open(alert);
    // The stored occurrence 2 of "<b>" leads past "a" to "7", so "7" is selected on opening.
    QCOMPARE(SelectedBoxText(Box(pWindow, 0)), QStringLiteral("7"));
    Next(pWindow)->click();
    // The author picks a text before the value that appears once: its own count is 1.
    QPlainTextEdit* pBefore = Box(pWindow, 1);
    // "</b><b>" appears once before the value.
    SelectText(pBefore, QStringLiteral("</b><b>"), pBefore->toPlainText().indexOf(QStringLiteral("</b><b>")));
    Next(pWindow)->click();
    // Step 3 keeps the selection that the stored end marker made.
    Next(pWindow)->click();
    QCOMPARE(pWindow->CurrentStep(), 4);
    // The number the alert keeps is shown, so the author sees what will be stored.
    QCOMPARE(Child<QLineEdit>(pWindow, "txtMultOccBefore")->text(), QStringLiteral("2"));
    QVERIFY(Child<QWidget>(pWindow, "picMultOcc")->isVisibleTo(pWindow));
}

void tst_frmWizardAdvancedAlerts::cancelKeepsOnlyTheWords()
{
    auto alert = std::make_shared<clsWizardAlert>();
    alert->sDescription = QStringLiteral("Mail");
    QPointer<frmWizardAdvancedAlerts> pWindow = Open(alert);
    SelectThree(pWindow, QStringLiteral("1"), QStringLiteral("<b>"), QStringLiteral("</b>"));
    Child<QLineEdit>(pWindow, "txtDescription")->setText(QStringLiteral("changed"));
    Child<QCheckBox>(pWindow, "chkDisplayAdvanced")->setChecked(true);
    Next(pWindow)->click();
    Child<QCheckBox>(pWindow, "chkAlertContains")->setChecked(true);
    Child<QLineEdit>(pWindow, "txtWordAlertContains")->setText(QStringLiteral("kept"));
    // A word added at step 5 goes straight into the alert's list, before Finish.
    Child<QPushButton>(pWindow, "cmdAddAlertContains")->click();
    Child<QPushButton>(pWindow, "cmdCancel")->click();

    // Cancel closes the window without calling AddAlert or DoneEditAlert.
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
    QCOMPARE(m_owner->iDoneEdit, 0);
    QVERIFY(m_owner->added.isEmpty());
    // The description and the contains flag keep their old values, but the word added before
    // Cancel stays in the list.
    QCOMPARE(alert->sDescription, QStringLiteral("Mail"));
    QVERIFY(!alert->bAlertContains);
    QCOMPARE(alert->cAlertContainsWords.size(), 1);
    QCOMPARE(alert->cAlertContainsWords.first().sWord, QStringLiteral("kept"));
}

void tst_frmWizardAdvancedAlerts::pagesThatFail_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");

    // For an error status the body is still put in the page box, and the user can select from it.
    QTest::newRow("error status: its body is the page") << 404 << QByteArray("Gone") << "/page"
                                                        << "Gone";
    // The fetch reads a NUL and other control characters as replacement characters.
    QTest::newRow("binary") << 200 << QByteArray("\x00\x01x", 3) << "/page" << QStringLiteral("\uFFFD\uFFFDx");
    // 4096 bytes is more than the 1024-byte cap set below, so the box stays empty.
    QTest::newRow("larger than the fetch takes") << 200 << QByteArray(4096, 'x') << "/page"
                                                 << "";
    QTest::newRow("not http") << 200 << QByteArray("x") << "ftp://127.0.0.1/page"
                              << "";
    // Status 0 makes the server stall, so the fetch ends by timing out.
    QTest::newRow("time-out") << 0 << QByteArray() << "/page"
                              << "";
}

void tst_frmWizardAdvancedAlerts::pagesThatFail()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, path);
    QFETCH(QString, shown);

    LocalHttpServer::Response response;
    response.iStatus = status;
    response.body = body;
    response.bStall = status == 0;
    m_server->setResponse("/page", response);
    // Lowering the cap is what makes the 4096-byte row too large.
    modHttp::SetMaxBodyBytesForTesting(1024);
    // Only the stalled page waits for the deadline; a page that comes is never cut short by a slow machine.
    modHttp::SetTimeoutForTesting(status == 0 ? std::chrono::milliseconds(300) : modHttp::kDefaultTimeout);
    // Paths starting with "/" go to the local server. Any other text is used as the URL itself.
    if (path.startsWith(u'/'))
        m_owner->sURL = m_server->url(path);
    else
        m_owner->sURL = path;

    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    QCOMPARE(Box(pWindow, 0)->toPlainText(), shown);
    // After a failed fetch, Cancel and Find stay usable.
    QVERIFY(Child<QPushButton>(pWindow, "cmdCancel")->isEnabled());
    QVERIFY(Child<QPushButton>(pWindow, "cmdFind")->isEnabled());

    // An empty page is fetched again when step 1 is shown again.
    if (shown.isEmpty()) {
        modHttp::SetTimeoutForTesting(modHttp::kDefaultTimeout);
        m_server->setPage("/page", kMailPage);
        m_owner->sURL = m_server->url(QStringLiteral("/page"));
        // Next then Back shows step 1 again. That fetch uses the good page and URL set just above.
        Next(pWindow)->click();
        Child<QPushButton>(pWindow, "cmdBack")->click();
        // 60000 is the same bound as kHangMs.
        QTRY_COMPARE_WITH_TIMEOUT(Box(pWindow, 0)->toPlainText(),
                                  WizardSelection::ToBoxText(QString::fromLatin1(kMailPage)), 60000);
    }
}

void tst_frmWizardAdvancedAlerts::downloadSaysWhatHappened_data()
{
    // The URL (PORT: the local server's, CLOSED: a port nothing listens on), what the server answers,
    // what the window says above the page box, and what the box holds.
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status"); // 0: the server reads the request and never answers
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    // CLOSED becomes a port nothing listens on, so the connection is refused before any HTTP
    // exchange.
    QTest::newRow("connection refused") << "http://127.0.0.1:CLOSED/page" << 200 << kMailPage
                                        << "Could not download the page: the connection was refused."
                                        << "";
    // The window's message is built from the status and the reason phrase set below, giving "404
    // Not Found".
    QTest::newRow("404") << "http://127.0.0.1:PORT/page" << 404 << QByteArray("<h1>No such page</h1>")
                         << "The server answered 404 Not Found; below is what it sent."
                         << "<h1>No such page</h1>";
    QTest::newRow("never answers") << "http://127.0.0.1:PORT/page" << 0 << QByteArray()
                                   << "Could not download the page: the server did not answer in time."
                                   << "";
    // An empty URL is reported without any request being made.
    QTest::newRow("no URL") << "" << 200 << kMailPage
                            << "Could not download the page: no URL was given. Enter the URL of the web page in "
                               "the wizard, then click Retry."
                            << "";
    QTest::newRow("not http") << "ftp://127.0.0.1:PORT/page" << 200 << kMailPage
                              << "Could not download the page: the URL is not an http or https address."
                              << "";
}

void tst_frmWizardAdvancedAlerts::downloadSaysWhatHappened()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    LocalHttpServer::Response response;
    response.iStatus = status;
    // The reason phrase goes on the status line and shows up in the 404 message.
    response.reason = status == 404 ? QByteArray("Not Found") : QByteArray("OK");
    response.body = body;
    response.bStall = status == 0;
    m_server->setResponse("/page", response);
    // Only the server that never answers waits for the deadline; nothing else is cut short by a slow machine.
    if (status == 0)
        modHttp::SetTimeoutForTesting(std::chrono::milliseconds(300));
    // The placeholders are swapped for real ports only now, because the server's port is known
    // only at run time.
    url.replace(QStringLiteral("PORT"), QString::number(m_server->port()));
    url.replace(QStringLiteral("CLOSED"), QString::number(TestSupport::ClosedPort()));
    m_owner->sURL = url;

    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    QVERIFY(Child<QWidget>(pWindow, "picDownloadStatus")->isVisible());
    QCOMPARE(Child<QLabel>(pWindow, "lblDownloadStatus")->text(), message);
    // Plain text format keeps any markup inside the message from being interpreted.
    QCOMPARE(Child<QLabel>(pWindow, "lblDownloadStatus")->textFormat(), Qt::PlainText);
    // The progress bar is shown only while a fetch is under way.
    QVERIFY(!Child<QProgressBar>(pWindow, "prgDownload")->isVisible());
    QCOMPARE(Box(pWindow, 0)->toPlainText(), shown);

    // Retry downloads again; once the page comes the window has nothing more to say.
    auto* pRetry = Child<QPushButton>(pWindow, "cmdRetry");
    // Retry shows alongside a failure message and is enabled.
    QVERIFY(pRetry->isVisible() && pRetry->isEnabled());
    modHttp::SetTimeoutForTesting(modHttp::kDefaultTimeout);
    m_server->setPage("/page", kMailPage);
    m_owner->sURL = m_server->url(QStringLiteral("/page"));
    pRetry->click();
    QTRY_COMPARE_WITH_TIMEOUT(Box(pWindow, 0)->toPlainText(),
                              WizardSelection::ToBoxText(QString::fromLatin1(kMailPage)), kHangMs);
    // A good fetch hides the status area and enables Next.
    QVERIFY(!Child<QWidget>(pWindow, "picDownloadStatus")->isVisible());
    QVERIFY(Next(pWindow)->isEnabled());
}

void tst_frmWizardAdvancedAlerts::downloadInProgressIsShown()
{
    // A server that takes the request and never answers: while the window waits for it, it shows
    // the download on its way. Closed by its close box meanwhile, it is gone once the wait ends.
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server->setResponse("/page", stall);

    // Display is called without waiting, because the page never comes.
    QPointer<frmWizardAdvancedAlerts> pWindow = frmWizardAdvancedAlerts::Display(*m_owner, nullptr);
    bool bInProgress = false;
    bool bHidden = false;
    bool bClosed = false;
    QTimer watch;
    watch.setInterval(5);
    // Polled every 5 ms: the in-progress state is read only once the server has logged the
    // request, so the fetch is really waiting when it is checked.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (bClosed || !pWindow || m_server->requests().isEmpty())
            return;
        bClosed = true;
        bInProgress =
            Child<QWidget>(pWindow, "picDownloadStatus")->isVisible() &&
            Child<QProgressBar>(pWindow, "prgDownload")->isVisible() &&
            Child<QLabel>(pWindow, "lblDownloadStatus")->text() == QStringLiteral("Downloading the page...") &&
            !Child<QPushButton>(pWindow, "cmdRetry")->isVisible() && !Next(pWindow)->isEnabled() &&
            Box(pWindow, 0)->toPlainText() == QStringLiteral("   Please wait while your web page is downloaded...\n");
        // close() returning true means the window accepted closing while the fetch was still
        // pending.
        bHidden = pWindow->close() && !pWindow->isVisible();
        modHttp::AbortAll(); // the wait ends, to a window that is closing
    });
    watch.start();
    QTRY_VERIFY_WITH_TIMEOUT(bClosed, kHangMs);
    watch.stop();
    QVERIFY(bInProgress);
    QVERIFY(bHidden);
    // The window is deleted only after the aborted wait ends. Until then the QPointer stays set.
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
    QVERIFY(!frmWizardAdvancedAlerts::Instance());
    QVERIFY(m_owner->added.isEmpty());
}

void tst_frmWizardAdvancedAlerts::cancelledQuestionsAreSaid()
{
    // The author cancelled the questions the request needs: the box is empty, and the window says why.
    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    // Called directly, as if the questions before the request had been cancelled.
    pWindow->DownloadDocument_Cancel();
    QCOMPARE(Box(pWindow, 0)->toPlainText(), QString());
    QCOMPARE(Child<QLabel>(pWindow, "lblDownloadStatus")->text(),
             QStringLiteral("The page was not downloaded because the questions were cancelled."));
    // Next stays enabled after a cancel, unlike during a download.
    QVERIFY(Next(pWindow)->isEnabled());
    Child<QPushButton>(pWindow, "cmdRetry")->click();
    QTRY_COMPARE_WITH_TIMEOUT(Box(pWindow, 0)->toPlainText(),
                              WizardSelection::ToBoxText(QString::fromLatin1(kMailPage)), kHangMs);
    // Retry makes a second request; the first came from Open.
    QCOMPARE(m_server->requests().size(), 2);
}

void tst_frmWizardAdvancedAlerts::doubleClickSelectsTheWholeValue_data()
{
    QTest::addColumn<QString>("clicked"); // the value, with "|" before the character double-clicked
    QTest::addColumn<QString>("selected");
    // In "12.|50" the "|" has index 3, so the click lands on the "5".
    QTest::newRow("price") << "12.|50"
                           << "12.50";
    QTest::newRow("date") << "2024-01-|05"
                          << "2024-01-05";
}

void tst_frmWizardAdvancedAlerts::doubleClickSelectsTheWholeValue()
{
    QFETCH(QString, clicked);
    QFETCH(QString, selected);
    // The value sits between "<td>" and "</td>", on a line of its own.
    m_server->setPage("/page",
                      "<html><body>\r\n<td>Total</td><td>" + selected.toUtf8() + "</td>\r\n</body></html>\r\n");
    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    QPlainTextEdit* pBox = Box(pWindow, 0);
    QVERIFY(QTest::qWaitForWindowExposed(pWindow));

    // The middle of the character clicked.
    QTextCursor cursor = pBox->textCursor();
    // The cursor is placed before the clicked character: where the value starts plus the index of
    // "|".
    cursor.setPosition(int(pBox->toPlainText().indexOf(selected) + clicked.indexOf(u'|')));
    const QRect before = pBox->cursorRect(cursor);
    cursor.movePosition(QTextCursor::NextCharacter);
    // Halfway between the character's left edge and the next one's gives a point inside the
    // clicked character.
    const QPoint point((before.left() + pBox->cursorRect(cursor).left()) / 2, before.center().y());
    QWidget* pViewport = pBox->viewport();
    // Press, release, double click, release: the same order of events a real double click
    // delivers.
    TestSupport::SendMouse(pViewport, QEvent::MouseButtonPress, Qt::LeftButton, point);
    TestSupport::SendMouse(pViewport, QEvent::MouseButtonRelease, Qt::LeftButton, point);
    TestSupport::SendMouse(pViewport, QEvent::MouseButtonDblClick, Qt::LeftButton, point);
    TestSupport::SendMouse(pViewport, QEvent::MouseButtonRelease, Qt::LeftButton, point);
    // The double click selects the whole value, dots and dashes included, and not only the digits
    // around the click.
    QCOMPARE(SelectedBoxText(pBox), selected);

    // The value taken is the whole one.
    Next(pWindow)->click();
    // The before-box ends right at "<td>", so no part of the value was left outside the selection.
    QVERIFY(Box(pWindow, 1)->toPlainText().endsWith(QStringLiteral("<td>")));
}

void tst_frmWizardAdvancedAlerts::postAndCredentials()
{
    // The plugin's request options: a POST parameter and a login that is not asked.
    m_owner->urlOptions = std::make_shared<clsWizardURLOptions>();
    // The default login is used as given, with no prompt, since the owner is set up so.
    m_owner->urlOptions->bAuthenticationEnabled = true;
    m_owner->urlOptions->sAuthenticationDefaultUsername = QStringLiteral("ann");
    m_owner->urlOptions->sAuthenticationDefaultPassword = QStringLiteral("secret");
    clsHTTPParameter parameter;
    // The parameter that the server must receive as the request body "q=mail".
    parameter.iParameterID = 1;
    parameter.iType = 1;
    parameter.sName = QStringLiteral("q");
    parameter.sValue = QStringLiteral("mail");
    m_owner->urlOptions->cHTTPParameters.append(parameter);
    LocalHttpServer::Response response;
    response.body = kMailPage;
    // The server expects these credentials for this page.
    response.requiredUser = "ann";
    response.requiredPassword = "secret";
    m_server->setResponse("/page", response);

    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    QCOMPARE(Box(pWindow, 0)->toPlainText(), WizardSelection::ToBoxText(QString::fromLatin1(kMailPage)));
    const QList<LocalHttpServer::Request> requests = m_server->requests();
    QVERIFY(!requests.isEmpty());
    // The last request is checked because more than one may reach the server before the page is
    // served.
    QCOMPARE(requests.last().method, QByteArray("POST"));
    QCOMPARE(requests.last().body, QByteArray("q=mail"));
}

void tst_frmWizardAdvancedAlerts::findDialogAndEscape()
{
    QPointer<frmWizardAdvancedAlerts> pWindow = Open();
    frmFind* pFind = frmFind::Instance();
    QVERIFY(!pFind->isVisible());
    // Ctrl+Shift+F in the page box opens the shared find dialog.
    QTest::keyClick(Box(pWindow, 0), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(pFind->isVisible());

    // Escape closes the find dialog first, then the window.
    QTest::keyClick(pWindow, Qt::Key_Escape);
    QVERIFY(!pFind->isVisible());
    // The first Escape only closed the find dialog; the window is still open.
    QVERIFY(pWindow && pWindow->isVisible());

    // From step 4 on there is nothing to search.
    SelectThree(pWindow, QStringLiteral("1"), QStringLiteral("<b>"), QStringLiteral("</b>"));
    // From step 4 on, Ctrl+F does not open the dialog.
    QTest::keyClick(pWindow, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!pFind->isVisible());
    Child<QPushButton>(pWindow, "cmdBack")->click();
    // Back to step 3, where there is a box again, and the Find button opens the dialog.
    Child<QPushButton>(pWindow, "cmdFind")->click();
    QVERIFY(pFind->isVisible());
    pFind->close();

    // With the dialog closed, Escape cancels the window, so nothing is added.
    QTest::keyClick(pWindow, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
    QVERIFY(m_owner->added.isEmpty());
}

void tst_frmWizardAdvancedAlerts::closedWhileTheDownloadWaits()
{
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server->setResponse("/page", stall);

    QPointer<frmWizardAdvancedAlerts> pWindow = frmWizardAdvancedAlerts::Display(*m_owner, nullptr);
    // The waiting text is in the box as soon as Display returns, before any answer.
    QCOMPARE(Box(pWindow, 0)->toPlainText(), QStringLiteral("   Please wait while your web page is downloaded...\n"));
    bool bDisabledWhileWaiting = false;
    bool bClosed = false;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (bClosed || !pWindow || m_server->requests().isEmpty())
            return;
        bClosed = true;
        // While the fetch waits, Next, Cancel and Find are all disabled.
        bDisabledWhileWaiting = !Next(pWindow)->isEnabled() && !Child<QPushButton>(pWindow, "cmdCancel")->isEnabled() &&
                                !Child<QPushButton>(pWindow, "cmdFind")->isEnabled();
        QTest::keyClick(pWindow, Qt::Key_Escape); // cancels the window
        // The window is deleted while its fetch is still pending; the QPointer becomes null.
        delete pWindow.data();
        modHttp::AbortAll(); // the wait ends
    });
    watch.start();
    QTRY_VERIFY_WITH_TIMEOUT(bClosed, kHangMs);
    watch.stop();
    QVERIFY(bDisabledWhileWaiting);
    QVERIFY(!pWindow);
    QVERIFY(!frmWizardAdvancedAlerts::Instance());
    // Gives the aborted fetch's late events time to arrive. They must not add or finish an alert
    // for the deleted window.
    QTest::qWait(20);
    QVERIFY(m_owner->added.isEmpty());
    QCOMPARE(m_owner->iDoneEdit, 0);
}

void tst_frmWizardAdvancedAlerts::secondDisplayReplacesTheFirst()
{
    QPointer<frmWizardAdvancedAlerts> pFirst = Open();
    // A second Open builds a new window while the first still exists.
    QPointer<frmWizardAdvancedAlerts> pSecond = Open();
    QVERIFY(pFirst != pSecond);
    // Instance now points to the newer window, and the older one is deleted after.
    QCOMPARE(frmWizardAdvancedAlerts::Instance(), pSecond.data());
    QTRY_VERIFY_WITH_TIMEOUT(!pFirst, kHangMs);
}

QTEST_MAIN(tst_frmWizardAdvancedAlerts)
#include "tst_frmWizardAdvancedAlerts.moc"
