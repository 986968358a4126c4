/*
 * Drives the find dialog as a user would, typing into its txtFind box and clicking cmdFindNext,
 * then checks where the selection lands in a plain or rich text box. MessageRecorder swaps in its
 * own information-message handler for the life of a test, so a test can see which messages the
 * dialog would show and can act while one is up. SearchedBox puts either kind of box behind one
 * interface, and Search is the one-step search the tests share. Each test builds its box and
 * dialog, calls Display to open the dialog over the box, then searches; the dialog hiding is how a
 * test sees that the search has ended. The last test works on the shared window that Instance
 * returns and deletes it before returning.
 */
#include "frmFind.h"

#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "modUtilities.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Records what the information message would show, and runs an action while it is "open".
class MessageRecorder
{
public:
    // Installs the recording handler and keeps the one it replaces, so the destructor can put it
    // back for later tests.
    MessageRecorder()
    {
        m_previous = modUtilities::SetInfoMessageHandler([this](const QString& sMessage) {
            messages << sMessage;
            // whileShown runs inside the handler, while the dialog's search call is still running,
            // so a test can check or change state at that exact moment; an empty function is
            // skipped.
            if (whileShown)
                whileShown();
        });
    }
    ~MessageRecorder() { modUtilities::SetInfoMessageHandler(m_previous); }
    // The installed handler holds this pointer, so a copy or a move would leave it bound to the
    // wrong object.
    Q_DISABLE_COPY_MOVE(MessageRecorder)

    QStringList messages;
    // Set by a test before searching; it runs once for each message.
    std::function<void()> whileShown;

private:
    // The handler in force before construction, restored on destruction.
    modUtilities::InfoMessageHandler m_previous;
};

// Either kind of text box the dialog searches, behind one face.
struct SearchedBox
{
    // Exactly one of the two pointers is set, chosen by bRich; the members below test pRich to
    // pick the box.
    explicit SearchedBox(bool bRich, const QString& sText)
    {
        if (bRich) {
            pRich = std::make_unique<QTextEdit>();
            pRich->setPlainText(sText);
        } else {
            pPlain = std::make_unique<QPlainTextEdit>();
            pPlain->setPlainText(sText);
        }
    }
    QWidget* widget() const { return pRich ? static_cast<QWidget*>(pRich.get()) : pPlain.get(); }
    QTextCursor cursor() const { return pRich ? pRich->textCursor() : pPlain->textCursor(); }
    // Placing the caret at iStart and then moving it to iEnd with KeepAnchor leaves the anchor at
    // iStart, so iStart > iEnd gives a backwards selection: select(5, 2) has anchor 5 and position
    // 2, and selectionStart() is still 2. The cursor is a copy, so it has to be written back with
    // setTextCursor.
    void select(int iStart, int iEnd)
    {
        QTextCursor c = cursor();
        c.setPosition(iStart);
        c.setPosition(iEnd, QTextCursor::KeepAnchor);
        pRich ? pRich->setTextCursor(c) : pPlain->setTextCursor(c);
    }
    // Passes the box as its own type, so the Display overload for that widget type is the one
    // called.
    void display(frmFind& dialog)
    {
        if (pRich)
            dialog.Display(pRich.get());
        else
            dialog.Display(pPlain.get());
    }

    std::unique_ptr<QPlainTextEdit> pPlain;
    std::unique_ptr<QTextEdit> pRich;
};

// Fills the find box and clicks Find Next; QTest delivers the click synchronously, so the search
// has run when this returns.
void Search(frmFind& dialog, const QString& sFind)
{
    TestSupport::Child<QLineEdit>(&dialog, "txtFind")->setText(sFind);
    QTest::mouseClick(TestSupport::Child<QPushButton>(&dialog, "cmdFindNext"), Qt::LeftButton);
}

} // namespace

class tst_frmFind : public QObject
{
    Q_OBJECT

private slots:
    void controlsAsDesigned();
    void findNext_data();
    void findNext();
    void walksEveryOccurrenceThenEnds();
    void richTextWithTableAndPicture();
    void enterInTheFindBoxFindsNext();
    void foundTextGetsTheFocus();
    void noBoxToSearch_data();
    void noBoxToSearch();
    void dialogDeletedWhileTheMessageIsShown();
    void cancelCloses_data();
    void cancelCloses();
    void oneWindowReused();
};

// Checks the window kind, labels, mnemonics and default button, then opens the dialog to check its
// fixed size, placement and first focus.
void tst_frmFind::controlsAsDesigned()
{
    frmFind dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Find"));
    QVERIFY(!dialog.isModal());
    // Above other windows, and as a tool window not in the taskbar.
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(dialog.windowType(), Qt::Tool);
    QCOMPARE(TestSupport::Child<QLabel>(&dialog, "lblFindWhat")->text(), QStringLiteral("Find what:"));
    QVERIFY(TestSupport::Child<QLineEdit>(&dialog, "txtFind"));
    auto* pFindNext = TestSupport::Child<QPushButton>(&dialog, "cmdFindNext");
    QCOMPARE(pFindNext->text(), QStringLiteral("&Find Next"));
    // Being the default button is what lets Enter in the find box start a search, as
    // enterInTheFindBoxFindsNext checks.
    QVERIFY(pFindNext->isDefault());
    QCOMPARE(TestSupport::Child<QPushButton>(&dialog, "cmdCancel")->text(), QStringLiteral("&Cancel"));

    QPlainTextEdit box;
    dialog.Display(&box);
    QVERIFY(dialog.isVisible());
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // Centred on the screen (to the pixel that integer halving allows).
    const QPoint offCentre = TestSupport::OffCentre(dialog);
    // Halving an odd width or height can leave one pixel in each direction, so two in total are
    // allowed.
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
    // Focus arrives through the event loop after showing, hence the retrying compare.
    QTRY_COMPARE(QApplication::focusWidget(), TestSupport::Child<QLineEdit>(&dialog, "txtFind"));
}

void tst_frmFind::findNext_data()
{
    QTest::addColumn<bool>("rich");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("find");
    // Where the match is selected; -1 when the search ends with the message, -2 when it ends silently.
    QTest::addColumn<int>("foundAt");

    // Together the cases fix where a search starts. It starts one character past the selection's
    // start, so caret 0 in "abcabc" skips the match at 0 and finds 3, and "aaaa" selected 0 to 2
    // finds 1. A caret at the very end is the exception: it still examines the last character, so
    // position 4 in "abcx" finds 3. Caret 3 in "abxx" finds nothing, and nothing before the start
    // is ever reached.
    const struct
    {
        const char* pName;
        const char* pText;
        int iSelectionStart;
        int iSelectionEnd;
        const char* pFind;
        int iFoundAt;
    } cases[] = {
        {"starts after the caret's character", "abcabc", 0, 0, "abc", 3},
        {"ignores case", "Hello HELLO", 0, 0, "hello", 6},
        {"finds an overlapping match", "aaaa", 0, 2, "aa", 1},
        {"counts from the selection's start", "abcabcabc", 2, 5, "abc", 3},
        {"selection made backwards", "abcabcabc", 5, 2, "abc", 3},
        {"caret at the end looks at the last character", "abcx", 4, 4, "x", 3},
        {"caret at the end sees nothing earlier", "xabc", 4, 4, "x", -1},
        {"last character before the end", "abxx", 3, 3, "x", -1},
        {"not found", "abc", 0, 0, "zzz", -1},
        {"across lines", "line one\nline two\nfind me", 0, 0, "FIND", 18},
        {"a no-break space reads as a blank", " a\u00a0b", 0, 0, "a b", 1},
        {"empty text ends silently", "", 0, 0, "a", -2},
        {"an empty search text is met where the search starts", "abc", 0, 0, "", 1},
    };
    // Every case runs against both box types, so the 13 cases give 26 rows, named for example
    // "QPlainTextEdit: ignores case".
    for (bool bRich : {false, true})
        for (const auto& c : cases)
            QTest::addRow("%s: %s", bRich ? "QTextEdit" : "QPlainTextEdit", c.pName)
                << bRich << QString::fromUtf8(c.pText) << c.iSelectionStart << c.iSelectionEnd
                << QString::fromUtf8(c.pFind) << c.iFoundAt;
}

// Found rows need the dialog still open, the match selected from foundAt over the search text's
// length, and no message; the other rows need the dialog closed, with the finished message only
// for -1.
void tst_frmFind::findNext()
{
    QFETCH(bool, rich);
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QString, find);
    QFETCH(int, foundAt);

    MessageRecorder recorder;
    SearchedBox box(rich, text);
    box.select(selectionStart, selectionEnd);
    frmFind dialog;
    box.display(dialog);
    Search(dialog, find);

    if (foundAt >= 0) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(box.cursor().selectionStart(), foundAt);
        // For the empty search text the selection is empty, with start and end both at 1.
        QCOMPARE(box.cursor().selectionEnd(), foundAt + find.size());
        QVERIFY(recorder.messages.isEmpty());
    } else {
        QVERIFY(!dialog.isVisible());
        const QStringList expected =
            foundAt == -1 ? QStringList{QStringLiteral("Finished searching HTML document.")} : QStringList{};
        QCOMPARE(recorder.messages, expected);
    }
}

void tst_frmFind::walksEveryOccurrenceThenEnds()
{
    MessageRecorder recorder;
    // The matches sit at 0, 10 and 20, because each line is nine characters plus a line feed.
    QPlainTextEdit box(QStringLiteral("Price: 10\nprice: 12\nPRICE: 15"));
    frmFind dialog;
    dialog.Display(&box);
    QStringList selections;
    // The dialog hides while the message is up, so the message sees it closed already.
    recorder.whileShown = [&] { QVERIFY(!dialog.isVisible()); };
    Search(dialog, QStringLiteral("price"));
    // If the dialog stays open, the loop ends after ten rounds and the compare below fails instead
    // of the test running on.
    while (dialog.isVisible() && selections.size() < 10) {
        // Records the start and text of each selection before clicking again, so the last click is
        // the one that ends the search.
        selections << QString::number(box.textCursor().selectionStart()) + u':' + box.textCursor().selectedText();
        QTest::mouseClick(TestSupport::Child<QPushButton>(&dialog, "cmdFindNext"), Qt::LeftButton);
    }
    // Starting at the caret's first character passes over the match at the very start.
    QCOMPARE(selections, (QStringList{QStringLiteral("10:price"), QStringLiteral("20:PRICE")}));
    // One finished message, shown by the click that found nothing more.
    QCOMPARE(recorder.messages, QStringList{frmFind::sFinishedMessage});
    QVERIFY(!dialog.isVisible());
}

void tst_frmFind::richTextWithTableAndPicture()
{
    // Tables and pictures take positions of their own in the document; every match is still
    // selected where it stands.
    MessageRecorder recorder;
    QTextEdit box;
    // The expected list is the paragraph's "Two", the second cell's "two", and then the "two"
    // joined to "words" by a no-break space; "one" in the first cell never matches.
    box.setHtml(QStringLiteral("<p>x <img src='none.png'> Two</p><table><tr><td>one</td><td>two</td></tr></table>"
                               "<p>two&nbsp;words</p>"));
    frmFind dialog;
    dialog.Display(&box);
    QStringList selections;
    Search(dialog, QStringLiteral("TWO"));
    // The same cap of ten rounds as in walksEveryOccurrenceThenEnds.
    while (dialog.isVisible() && selections.size() < 10) {
        selections << box.textCursor().selectedText();
        QTest::mouseClick(TestSupport::Child<QPushButton>(&dialog, "cmdFindNext"), Qt::LeftButton);
    }
    QCOMPARE(selections, (QStringList{QStringLiteral("Two"), QStringLiteral("two"), QStringLiteral("two")}));
    QCOMPARE(recorder.messages, QStringList{frmFind::sFinishedMessage});
}

void tst_frmFind::enterInTheFindBoxFindsNext()
{
    QPlainTextEdit box(QStringLiteral("one two two"));
    frmFind dialog;
    dialog.Display(&box);
    auto* pFind = TestSupport::Child<QLineEdit>(&dialog, "txtFind");
    QTest::keyClicks(pFind, QStringLiteral("two"));
    // Return in the line edit triggers the default Find Next button; the search starts at 1, and
    // the first "two" at 4 is selected.
    QTest::keyClick(pFind, Qt::Key_Return);
    QCOMPARE(box.textCursor().selectionStart(), 4);
    QCOMPARE(box.textCursor().selectedText(), QStringLiteral("two"));
}

void tst_frmFind::foundTextGetsTheFocus()
{
    QPlainTextEdit box(QStringLiteral("needle in a haystack, needle"));
    // Shown so that the box can take focus when a match is selected in it.
    box.show();
    frmFind dialog;
    dialog.Display(&box);
    QTRY_COMPARE(QApplication::focusWidget(), TestSupport::Child<QLineEdit>(&dialog, "txtFind"));
    Search(dialog, QStringLiteral("needle"));
    // The needle at 0 sits under the caret and is passed over, so the second one at 22 is found.
    QCOMPARE(box.textCursor().selectionStart(), 22);
    // Focus moves from the find box to the searched box while the dialog stays open.
    QTRY_COMPARE(QApplication::focusWidget(), &box);
    QVERIFY(dialog.isVisible());
}

void tst_frmFind::noBoxToSearch_data()
{
    QTest::addColumn<bool>("boxGiven");
    QTest::addColumn<bool>("deleteWhileOpen");
    QTest::newRow("none given") << false << false;
    QTest::newRow("box destroyed while open") << true << true;
}

void tst_frmFind::noBoxToSearch()
{
    QFETCH(bool, boxGiven);
    QFETCH(bool, deleteWhileOpen);

    MessageRecorder recorder;
    auto pBox = std::make_unique<QPlainTextEdit>(QStringLiteral("text to search"));
    frmFind dialog;
    // The cast picks the QPlainTextEdit overload of Display for the null case.
    dialog.Display(boxGiven ? pBox.get() : static_cast<QPlainTextEdit*>(nullptr));
    // Destroying the box after Display must lead to the same outcome as giving no box: the search
    // closes the dialog and shows no message.
    if (deleteWhileOpen)
        pBox.reset();
    QVERIFY(dialog.isVisible());
    Search(dialog, QStringLiteral("text"));
    QVERIFY(!dialog.isVisible());
    QVERIFY(recorder.messages.isEmpty());
}

void tst_frmFind::dialogDeletedWhileTheMessageIsShown()
{
    MessageRecorder recorder;
    auto pBox = std::make_unique<QPlainTextEdit>(QStringLiteral("abc"));
    // Created on the heap and tracked by QPointer, which turns null when the dialog is deleted.
    QPointer<frmFind> pDialog = new frmFind();
    pDialog->Display(pBox.get());
    // Deleting both the dialog and the box from inside the message handler requires the search to
    // use neither of them once the message returns.
    recorder.whileShown = [&] {
        delete pDialog.data();
        pBox.reset();
    };
    // A search text with no match forces the finished message.
    Search(*pDialog, QStringLiteral("zzz"));
    QCOMPARE(recorder.messages, QStringList{frmFind::sFinishedMessage});
    // Confirms that the deletion inside the handler took place.
    QVERIFY(!pDialog);
}

void tst_frmFind::cancelCloses_data()
{
    QTest::addColumn<bool>("escKey");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc key") << true;
}

void tst_frmFind::cancelCloses()
{
    QFETCH(bool, escKey);
    QPlainTextEdit box(QStringLiteral("abc"));
    frmFind dialog;
    dialog.Display(&box);
    // Esc goes to the find box, which has focus.
    if (escKey)
        QTest::keyClick(TestSupport::Child<QLineEdit>(&dialog, "txtFind"), Qt::Key_Escape);
    else
        QTest::mouseClick(TestSupport::Child<QPushButton>(&dialog, "cmdCancel"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // The caret never moved, so no search ran on the way out.
    QCOMPARE(box.textCursor().position(), 0);
}

void tst_frmFind::oneWindowReused()
{
    // Instance keeps returning the same window until that window is deleted.
    QPointer<frmFind> pFirst = frmFind::Instance();
    QCOMPARE(frmFind::Instance(), pFirst.data());

    QPlainTextEdit firstBox(QStringLiteral("xx first"));
    QTextEdit secondBox;
    secondBox.setPlainText(QStringLiteral("xx second"));
    pFirst->Display(&firstBox);
    // Cancel hides the window without destroying it, so pFirst stays valid.
    QTest::mouseClick(TestSupport::Child<QPushButton>(pFirst, "cmdCancel"), Qt::LeftButton);

    // Opened again over another box: the same window searches the new box.
    frmFind::Instance()->Display(&secondBox);
    // Display over the second box shows the same hidden window again.
    QVERIFY(pFirst->isVisible());
    Search(*pFirst, QStringLiteral("second"));
    QCOMPARE(secondBox.textCursor().selectedText(), QStringLiteral("second"));
    // The first box gets no selection: the window searches only the box it was last displayed
    // over.
    QVERIFY(!firstBox.textCursor().hasSelection());

    // After the deletion Instance builds a fresh window, which is deleted here so that no window
    // outlives the test.
    delete pFirst.data();
    QPointer<frmFind> pSecond = frmFind::Instance();
    QVERIFY(pSecond);
    QCOMPARE(frmFind::Instance(), pSecond.data());
    delete pSecond.data();
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmFind)
#include "tst_frmFind.moc"
