/*
 * Tests the plugin activation dialog by building it directly, setting its fields through its
 * setters, showing it with Display() and driving it with real clicks and keys. The dialog gets an
 * ActivationLog handler. Pressing "&Activate now" calls that handler once with the file name, the
 * sticky choice, the copy choice, the copy name and the import flag, and each call is stored as an
 * Activation for a whole-list comparison. The log's onActivate hook runs inside that call, so a
 * test can close or delete the dialog, or press the button again, while the activation is still
 * under way. The dialog deletes itself when it closes, so heap instances are held in a QPointer
 * and the test waits until the pointer is null.
 */
#include "frmActivatePlugin.h"

#include "AlertStyle.h"
#include "LibraryDialogSupport.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// What "&Activate now" handed on.
struct Activation
{
    // The file name exactly as given to SetFilename, spaces and parentheses included.
    QString sFilename;
    // The state of the sticky check box when the button is pressed.
    bool bStickyUpdates = false;
    // True when the copy box was ticked by hand or locked on by SetDuplicate(true).
    bool bCreateAsCopy = false;
    // The text of the copy name box as typed, handed on even when the copy box is not ticked.
    QString sCopyName;
    // The flag given to SetImport.
    bool bImport = false;

    // The defaulted comparison checks all five fields in order, so comparing QList<Activation>
    // fails on any difference in any recorded call.
    bool operator==(const Activation&) const = default;
};

// Records every activation; onActivate runs inside the call.
struct ActivationLog
{
    // The lambda captures this, so the log must live until the dialog holding the handler is gone;
    // each test waits for the dialog's deletion before the log leaves scope.
    frmActivatePlugin::ActivateHandler handler()
    {
        return [this](const QString& sFilename, bool bStickyUpdates, bool bCreateAsCopy, const QString& sCopyName,
                      bool bImport) {
            // The call is recorded before onActivate runs, so inside the hook calls.size() already
            // counts the current call; the re-entry test relies on seeing 1 there on the first
            // call.
            calls.append({sFilename, bStickyUpdates, bCreateAsCopy, sCopyName, bImport});
            // The hook is optional; an empty std::function is skipped, not called.
            if (onActivate)
                onActivate();
        };
    }

    // One entry per handler call, in call order; an empty list means nothing was activated.
    QList<Activation> calls;
    // Runs inside the handler, after the call is recorded, while the dialog is still in its
    // activation.
    std::function<void()> onActivate;
};

// The status text is a QLabel inside the status bar named stbStatus, not the status bar's own
// message.
QLabel* StatusLabel(const QWidget* pDialog)
{
    return TestSupport::Child<QLabel>(TestSupport::Child<QStatusBar>(pDialog, "stbStatus"), "lblStatus");
}

} // namespace

// Registers Activation with Qt's meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(Activation)

class tst_frmActivatePlugin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared, and each _data slot supplies
    // the rows for the test of the same name.
    void windowTitleShowsThePluginTitleAsItIs_data();
    void windowTitleShowsThePluginTitleAsItIs();
    void controlsAsDesigned();
    void duplicateLocksTheCopyBox();
    void stickyFollowsThePlugin();
    void statusTextFitsTheWindow_data();
    void statusTextFitsTheWindow();
    void shownCentredOnItsOwner();
    void keptInsideTheScreenBesideItsOwner_data();
    void keptInsideTheScreenBesideItsOwner();
    void activateHandsOnTheChoices_data();
    void activateHandsOnTheChoices();
    void cancelActivatesNothing_data();
    void cancelActivatesNothing();
    void dialogGoneWhileActivating_data();
    void dialogGoneWhileActivating();
    void secondPressWhileActivatingIsIgnored();
};

// The rows hold a plain title, one with the "[*]" placeholder that Qt treats specially in window
// titles, and one that looks like HTML.
void tst_frmActivatePlugin::windowTitleShowsThePluginTitleAsItIs_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << QStringLiteral("Vendor - Price (Copy 1)");
    QTest::newRow("modified mark") << QStringLiteral("Deals [*] of the day");
    QTest::newRow("markup") << QStringLiteral("<b>Bold</b> & more");
}

// The window's title must stay the fixed question, while the title given through SetTitle must
// reach the native window unchanged.
void tst_frmActivatePlugin::windowTitleShowsThePluginTitleAsItIs()
{
    QFETCH(QString, title);
    frmActivatePlugin dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Activate plugin?"));
    dialog.SetTitle(title);
    dialog.show();
    // windowHandle() is only created once the widget is shown, so show() has to come first;
    // reading the native title shows whatever Qt passed to the window system, after any "[*]"
    // handling.
    QCOMPARE(dialog.windowHandle()->title(), title);
}

void tst_frmActivatePlugin::controlsAsDesigned()
{
    // Created on the heap and watched through a QPointer because WA_DeleteOnClose makes the dialog
    // delete itself; a stack object would be deleted twice.
    QPointer<frmActivatePlugin> pDialog = new frmActivatePlugin();
    QVERIFY(!pDialog->isModal());
    QVERIFY(pDialog->testAttribute(Qt::WA_DeleteOnClose));
    // A caption without a close box.
    QVERIFY(pDialog->windowFlags() & Qt::WindowTitleHint);
    QVERIFY(!(pDialog->windowFlags() & Qt::WindowCloseButtonHint));

    auto* pWarning = TestSupport::Child<QLabel>(pDialog, "lblWarning");
    QCOMPARE(pWarning->text(), QStringLiteral("Warning:  Never activate a plugin unless you trust the author, the "
                                              "source, and the URL displayed in the status bar below."));
    QCOMPARE(pWarning->textFormat(), Qt::PlainText);
    QVERIFY(pWarning->font().bold());
    auto* pSticky = TestSupport::Child<QCheckBox>(pDialog, "chkStickyUpdates");
    QCOMPARE(pSticky->text(), QStringLiteral("Display alerts as '&sticky'"));
    auto* pCopy = TestSupport::Child<QCheckBox>(pDialog, "chkCreateAsCopy");
    QCOMPARE(pCopy->text(), QStringLiteral("Create as copy, &named:"));
    QVERIFY(!pCopy->isChecked());
    auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
    QCOMPARE(pCopyName->text(), QStringLiteral("Copy 1"));
    // The cursor stands at the end of the default name: "Copy 1" is 6 characters long.
    QCOMPARE(pCopyName->cursorPosition(), 6);
    auto* pActivate = TestSupport::Child<QPushButton>(pDialog, "cmdActivate");
    QCOMPARE(pActivate->text(), QStringLiteral("&Activate now"));
    QVERIFY(pActivate->isDefault());
    QCOMPARE(TestSupport::Child<QPushButton>(pDialog, "cmdCancel")->text(), QStringLiteral("&Cancel"));
    QCOMPARE(StatusLabel(pDialog)->textFormat(), Qt::PlainText);
    // The status text is shown in the face it is fitted in.
    QCOMPARE(StatusLabel(pDialog)->font(), AlertStyle::StatusFont());

    // Fixed size, however long the status text.
    pDialog->SetStatusBarText(QString(500, u'w'));
    pDialog->Display();
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(pDialog->minimumSize(), pDialog->maximumSize());
    QCOMPARE(pDialog->size(), pDialog->minimumSize());

    // Esc is the cancel button: the dialog closes and deletes itself.
    QTest::keyClick(pDialog, Qt::Key_Escape);
    // The dialog is hidden at once, but the deletion is deferred, so the next check waits for the
    // QPointer to clear.
    QVERIFY(!pDialog->isVisible());
    QTRY_VERIFY(!pDialog);
}

// SetDuplicate(true) forces the copy choice: the box is ticked and greyed out while the name stays
// editable; SetDuplicate(false) gives the box back unticked.
void tst_frmActivatePlugin::duplicateLocksTheCopyBox()
{
    frmActivatePlugin dialog;
    auto* pCopy = TestSupport::Child<QCheckBox>(&dialog, "chkCreateAsCopy");
    auto* pCopyName = TestSupport::Child<QLineEdit>(&dialog, "txtCopyName");
    dialog.SetDuplicate(true);
    QVERIFY(pCopy->isChecked());
    QVERIFY(!pCopy->isEnabled());
    QVERIFY(pCopyName->isEnabled());
    QCOMPARE(pCopyName->text(), QStringLiteral("Copy 1"));
    dialog.SetDuplicate(false);
    QVERIFY(!pCopy->isChecked());
    QVERIFY(pCopy->isEnabled());
    // The name box stays editable whatever the check box shows.
    QVERIFY(pCopyName->isEnabled() && !pCopyName->isReadOnly());
}

// The sticky box simply mirrors the value passed to SetSticky, both ways.
void tst_frmActivatePlugin::stickyFollowsThePlugin()
{
    frmActivatePlugin dialog;
    auto* pSticky = TestSupport::Child<QCheckBox>(&dialog, "chkStickyUpdates");
    dialog.SetSticky(true);
    QVERIFY(pSticky->isChecked());
    dialog.SetSticky(false);
    QVERIFY(!pSticky->isChecked());
}

// The second column says whether the shown text must be cut. An empty QString shows that an empty
// status is shown as empty, not cut.
void tst_frmActivatePlugin::statusTextFitsTheWindow_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short") << QStringLiteral("http://127.0.0.1/a") << false;
    QTest::newRow("far too wide") << (QStringLiteral("http://127.0.0.1/") + QString(400, u'm')) << true;
    QTest::newRow("markup stays text") << QStringLiteral("<b>http://127.0.0.1/</b>") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_frmActivatePlugin::statusTextFitsTheWindow()
{
    QFETCH(QString, url);
    QFETCH(bool, shortened);
    frmActivatePlugin dialog;
    const QSize before = dialog.size();
    dialog.SetStatusBarText(url);
    const QString sShown = StatusLabel(&dialog)->text();
    // The limit is the dialog's width in twips less the dialog's own padding; the cut text
    // measured in the status font must fit inside it.
    const int lLimit = AlertStyle::ToTwips(dialog.width()) - frmActivatePlugin::kStatusTextPadding;
    if (shortened) {
        // A cut text ends in "...", and what stands before the dots is a prefix of the URL, so the
        // text is only cut at its end.
        QVERIFY(sShown.endsWith(QStringLiteral("...")));
        QVERIFY(url.startsWith(sShown.chopped(3)));
        QVERIFY(AlertStyle::TextWidth(AlertStyle::StatusFont(), sShown) <= lLimit);
    } else {
        // Text that fits is shown unchanged, markup included, since the label shows plain text.
        QCOMPARE(sShown, url);
    }
    dialog.Display();
    // Setting a long status text and then showing the dialog leaves its size as it was built.
    QCOMPARE(dialog.size(), before);
}

void tst_frmActivatePlugin::shownCentredOnItsOwner()
{
    QWidget owner;
    owner.setGeometry(40, 60, 900, 700);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // The owner is passed as parent, yet the dialog must still be a top-level window so that it
    // can be centred over the owner.
    QPointer<frmActivatePlugin> pDialog = new frmActivatePlugin({}, &owner);
    pDialog->Display();
    QVERIFY(pDialog->isWindow());
    const QPoint offCentre = pDialog->frameGeometry().center() - owner.frameGeometry().center();
    // Centres may differ by rounding only: at most 2 pixels in x and y together.
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));

    // Without an owner on screen: the middle of the screen.
    frmActivatePlugin lone;
    lone.Display();
    QVERIFY(TestSupport::OffCentre(lone).manhattanLength() <= 2);
}

// Each row places the owner against one or two edges of the work area, with that gap in pixels
// between the frame and those edges.
void tst_frmActivatePlugin::keptInsideTheScreenBesideItsOwner_data()
{
    // Where the owner's frame stands in the screen's available area, by its corner nearest that edge.
    QTest::addColumn<Qt::Alignment>("edge");
    QTest::addColumn<QPoint>("gap");

    // The main window's first place: near the right edge, towards the top.
    QTest::newRow("first place, top right") << Qt::Alignment(Qt::AlignTop | Qt::AlignRight) << QPoint(30, 60);
    // Against the left edge with no gap, 200 pixels down from the top.
    QTest::newRow("left edge") << Qt::Alignment(Qt::AlignTop | Qt::AlignLeft) << QPoint(0, 200);
    QTest::newRow("bottom left corner") << Qt::Alignment(Qt::AlignBottom | Qt::AlignLeft) << QPoint(0, 0);
    QTest::newRow("bottom right corner") << Qt::Alignment(Qt::AlignBottom | Qt::AlignRight) << QPoint(0, 0);
}

// The dialog, wider than its owner, must move to stay wholly on the work area even when the owner
// touches an edge or a corner.
void tst_frmActivatePlugin::keptInsideTheScreenBesideItsOwner()
{
    QFETCH(Qt::Alignment, edge);
    QFETCH(QPoint, gap);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The main window's design size, narrower than the dialog.
    const QSize ownerSize(AlertStyle::ToPixels(4455), AlertStyle::ToPixels(5610));
    QWidget owner;
    owner.resize(ownerSize);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QSize ownerFrame = owner.frameGeometry().size();
    // area.right() + 1 is the first pixel past the work area, so the frame's right edge ends
    // gap.x() pixels inside it. Example: a work area from 0 to 1919, a gap of 30 and a 300-pixel
    // frame give x = 1920 - 30 - 300 = 1590, and the frame covers 1590 to 1889.
    const int x = edge & Qt::AlignRight ? area.right() + 1 - gap.x() - ownerFrame.width() : area.left() + gap.x();
    const int y = edge & Qt::AlignBottom ? area.bottom() + 1 - gap.y() - ownerFrame.height() : area.top() + gap.y();
    owner.move(x, y);
    // The window system may apply the move later, so the test waits for the frame to arrive there.
    QTRY_COMPARE(owner.frameGeometry().topLeft(), QPoint(x, y));

    QPointer<frmActivatePlugin> pDialog = new frmActivatePlugin({}, &owner);
    pDialog->Display();
    QVERIFY(QTest::qWaitForWindowExposed(pDialog));
    const QRect frame = pDialog->frameGeometry();
    // The dialog's whole frame, not only its client area, must lie inside the work area.
    QVERIFY2(
        area.contains(frame),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    // Away from the top and bottom edges it still stands level with the owner's middle.
    if (edge & Qt::AlignTop)
        QVERIFY(qAbs(frame.center().y() - owner.frameGeometry().center().y()) <= 2);
}

// copyName is null when the default name is to be left, and any other string, even an empty one,
// is typed into the box after clearing it.
void tst_frmActivatePlugin::activateHandsOnTheChoices_data()
{
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<bool>("tickCopy");
    QTest::addColumn<QString>("copyName");
    QTest::addColumn<bool>("import");

    QTest::newRow("plain activation") << false << false << false << QString() << false;
    QTest::newRow("sticky import") << true << false << false << QString() << true;
    QTest::newRow("named copy") << false << false << true << QStringLiteral("Evening") << false;
    // QStringLiteral("") is empty but not null, so this row clears the box and hands on an empty
    // name.
    QTest::newRow("copy with empty name") << false << false << true << QStringLiteral("") << true;
    // Duplicate locks the copy box on, so the row does not tick it; the flag handed on still comes
    // out true.
    QTest::newRow("duplicate") << true << true << false << QStringLiteral("Copy 2") << true;
    // The name is handed on as typed, even when the box is not ticked.
    QTest::newRow("name without copy") << false << false << false << QStringLiteral(" spaced ") << false;
}

void tst_frmActivatePlugin::activateHandsOnTheChoices()
{
    QFETCH(bool, sticky);
    QFETCH(bool, duplicate);
    QFETCH(bool, tickCopy);
    QFETCH(QString, copyName);
    QFETCH(bool, import);

    ActivationLog log;
    QPointer<frmActivatePlugin> pDialog = new frmActivatePlugin(log.handler());
    // A path with spaces and parentheses shows that the name passes through untouched.
    const QString sFile = QStringLiteral("/tmp/plugins/notactive/a (b).kst");
    pDialog->SetFilename(sFile);
    QCOMPARE(pDialog->GetFilename(), sFile);
    // All setters run before Display(), the order the program uses.
    pDialog->SetImport(import);
    pDialog->SetSticky(sticky);
    pDialog->SetDuplicate(duplicate);
    pDialog->Display();
    // A click on the check box toggles it, so it only ticks in rows where the box starts unticked
    // and enabled.
    if (tickCopy)
        QTest::mouseClick(TestSupport::Child<QCheckBox>(pDialog, "chkCreateAsCopy"), Qt::LeftButton);
    // With no name typed the default "Copy 1" is expected.
    const QString sName = copyName.isNull() ? QStringLiteral("Copy 1") : copyName;
    if (!copyName.isNull()) {
        auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
        // The box starts with "Copy 1", so it is cleared first; keyClicks then types each
        // character as a real key event.
        pCopyName->clear();
        QTest::keyClicks(pCopyName, copyName);
    }
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdActivate"), Qt::LeftButton);

    // Exactly one activation with the expected values; the copy flag is set by duplicate or by the
    // tick.
    QCOMPARE(log.calls, (QList<Activation>{{sFile, sticky, duplicate || tickCopy, sName, import}}));
    // After activation the dialog is already gone or at least hidden; its deletion may be
    // deferred, so the next line waits.
    QVERIFY(!pDialog || !pDialog->isVisible());
    QTRY_VERIFY(!pDialog);
}

void tst_frmActivatePlugin::cancelActivatesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("escape key") << true;
}

void tst_frmActivatePlugin::cancelActivatesNothing()
{
    QFETCH(bool, escape);
    ActivationLog log;
    QPointer<frmActivatePlugin> pDialog = new frmActivatePlugin(log.handler());
    pDialog->SetFilename(QStringLiteral("/tmp/x.kst"));
    // Even with duplicate set, cancelling must hand nothing on.
    pDialog->SetDuplicate(true);
    pDialog->Display();
    if (escape)
        QTest::keyClick(pDialog, Qt::Key_Escape);
    else
        QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdCancel"), Qt::LeftButton);
    // Neither Cancel nor Esc may call the handler.
    QVERIFY(log.calls.isEmpty());
    QTRY_VERIFY(!pDialog);
}

void tst_frmActivatePlugin::dialogGoneWhileActivating_data()
{
    QTest::addColumn<bool>("deleteIt");
    QTest::newRow("closed") << false;
    QTest::newRow("deleted") << true;
}

void tst_frmActivatePlugin::dialogGoneWhileActivating()
{
    QFETCH(bool, deleteIt);
    ActivationLog log;
    // The owner goes away (or closes its windows) while the activation shows a message.
    auto pOwner = std::make_unique<QWidget>();
    // The owner is the parent, so destroying the owner also destroys the dialog as its child.
    QPointer<frmActivatePlugin> pDialog = new frmActivatePlugin(log.handler(), pOwner.get());
    // Runs inside the handler: either the owner and with it the dialog are deleted, or the dialog
    // is closed, while the dialog's own click handling is still on the stack.
    log.onActivate = [&] {
        if (deleteIt)
            pOwner.reset();
        else
            pDialog->close();
    };
    pDialog->SetFilename(QStringLiteral("/tmp/x.kst"));
    pDialog->Display();
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdActivate"), Qt::LeftButton);
    QCOMPARE(log.calls.size(), 1);
    // Deleting the owner destroys its child at once, so the QPointer is null as soon as the click
    // returns; a close defers the deletion, which the next line waits for.
    if (deleteIt)
        QVERIFY(!pDialog);
    QTRY_VERIFY(!pDialog);
}

void tst_frmActivatePlugin::secondPressWhileActivatingIsIgnored()
{
    ActivationLog log;
    QPointer<frmActivatePlugin> pDialog = new frmActivatePlugin(log.handler());
    // The activation waits for the user, and meanwhile the button is pressed again.
    log.onActivate = [&] {
        // The size check limits the re-entry to the first call, so even a dialog that did not
        // ignore it could not recurse without end.
        if (log.calls.size() == 1)
            pDialog->Activate();
    };
    pDialog->Display();
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdActivate"), Qt::LeftButton);
    // The second request is ignored: the handler ran once.
    QCOMPARE(log.calls.size(), 1);
    QTRY_VERIFY(!pDialog);
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmActivatePlugin)
#include "tst_frmActivatePlugin.moc"
