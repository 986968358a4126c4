// The selection arithmetic of the alert window: the markers and appearance numbers taken from the
// author's selections, and where a stored item puts its value back. Each case is also cut the way a
// plugin run cuts a value, with the page as the run gets it (line breaks as CR LF).

#include "WizardRunCut.h"
#include "WizardSelection.h"

#include <QtTest>

#include <optional>

using WizardSelection::Selection;

namespace {

// Builds "<td>0</td><td>1</td>…<td>299</td>", so "<td>" appears 300 times and the last value,
// "299", follows the 300th appearance.
QString ManyCells()
{
    QString sPage;
    for (int i = 0; i < 300; ++i)
        sPage += QStringLiteral("<td>%1</td>").arg(i);
    return sPage;
}

} // namespace

// Each slot pair is a Qt data-driven test: the _data slot adds named rows, and the slot of the
// same name runs once per row, reading its columns with QFETCH.
class tst_WizardSelection : public QObject
{
    Q_OBJECT

private slots:
    void markers_data();
    void markers();
    void findOccurrence_data();
    void findOccurrence();
    void lineEnds();
    void putBackWithTooFewAppearances();
    void runAt_data();
    void runAt();
};

void tst_WizardSelection::markers_data()
{
    QTest::addColumn<QString>("page"); // as downloaded: line breaks may be CR LF
    // Value, before and after selections are positions in the box text (every line break one
    // position), not in the CR LF page; before and after are offsets into the text on their own
    // side of the value.
    QTest::addColumn<qsizetype>("valueStart");
    QTest::addColumn<qsizetype>("valueLength");
    QTest::addColumn<qsizetype>("beforeStart"); // in the text before the value
    QTest::addColumn<qsizetype>("beforeLength");
    QTest::addColumn<qsizetype>("afterStart"); // in the text after the value
    QTest::addColumn<qsizetype>("afterLength");
    QTest::addColumn<QString>("start");
    // Appearance numbers count from 1; the start marker is counted from the page's top, the end
    // marker from the value's first character onward.
    QTest::addColumn<int>("startOccurrence");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("endOccurrence");
    // The two flags say whether a plugin-style cut and the put-back for editing recover exactly
    // this value from the computed markers.
    QTest::addColumn<bool>("runFindsValue");
    QTest::addColumn<bool>("putBackFindsValue");

    const QString sExample = QStringLiteral("<html><body>New email: <b>1</b></body></html>");
    // Value "1" sits at 26 after "<html><body>New email: <b>"; the before-selection 12..26 is "New
    // email: <b>" and the after-selection 0..4 is "</b>".
    QTest::newRow("one of each") << sExample << qsizetype(26) << qsizetype(1) << qsizetype(12) << qsizetype(14)
                                 << qsizetype(0) << qsizetype(4) << "New email: <b>" << 1 << "</b>" << 1 << true
                                 << true;
    // "<b>" is at 0 and 8 in the text before the value, so the selection at 8 is the second
    // appearance.
    QTest::newRow("start marker also before the value")
        << "<b>a</b><b>7</b>" << qsizetype(11) << qsizetype(1) << qsizetype(8) << qsizetype(3) << qsizetype(0)
        << qsizetype(4) << "<b>" << 2 << "</b>" << 1 << true << true;
    // The page is rebuilt for each index call; the before-selection is the last "<td>" and the
    // after-selection is "</td>", five characters.
    QTest::newRow("hundreds of start markers")
        << ManyCells() << qsizetype(ManyCells().lastIndexOf(QLatin1StringView("299"))) << qsizetype(3)
        << qsizetype(ManyCells().lastIndexOf(QLatin1StringView("<td>"))) << qsizetype(4) << qsizetype(0) << qsizetype(5)
        << "<td>" << 300 << "</td>" << 1 << true << true;
    // The value is "3123", which holds "12" again; the start marker "12" is still its first
    // appearance, at 1, before the value.
    QTest::newRow("start marker repeats inside the value")
        << "x123123"
           "45"
        << qsizetype(3) << qsizetype(4) << qsizetype(1) << qsizetype(2) << qsizetype(0) << qsizetype(1) << "12" << 1
        << "4" << 1 << true << true;
    // Value "a,b" has one comma of its own, so the comma after it is the second counted from the
    // value's start.
    QTest::newRow("end marker repeats inside the value")
        << "[a,b,c]" << qsizetype(1) << qsizetype(3) << qsizetype(0) << qsizetype(1) << qsizetype(0) << qsizetype(1)
        << "[" << 1 << "," << 2 << true << true;
    // In "abab." the value "ab" is itself the first "ab" from its start, so the end marker is the
    // second.
    QTest::newRow("end marker as the value's own text")
        << "<i>abab." << qsizetype(3) << qsizetype(2) << qsizetype(0) << qsizetype(3) << qsizetype(0) << qsizetype(2)
        << "<i>" << 1 << "ab" << 2 << true << true;
    QTest::newRow("markers at the page's start and end")
        << "<b>v</b>" << qsizetype(3) << qsizetype(1) << qsizetype(0) << qsizetype(3) << qsizetype(0) << qsizetype(4)
        << "<b>" << 1 << "</b>" << 1 << true << true;
    // With nothing before the value the start marker is empty and numbered 1.
    QTest::newRow("value at the page's start")
        << "42 items" << qsizetype(0) << qsizetype(2) << qsizetype(0) << qsizetype(0) << qsizetype(0) << qsizetype(1)
        << "" << 1 << " " << 1 << true << true;
    QTest::newRow("value at the page's end")
        << "total: 42" << qsizetype(7) << qsizetype(2) << qsizetype(5) << qsizetype(2) << qsizetype(0) << qsizetype(0)
        << ": " << 1 << "" << 1 << true << true;
    // The box text is "<td>\n5\n</td>"; the markers come back with plain LF, and the test turns
    // them into CR LF for the cut and the put-back.
    QTest::newRow("CR LF around the value") << "<td>\r\n5\r\n</td>" << qsizetype(5) << qsizetype(1) << qsizetype(0)
                                            << qsizetype(5) << qsizetype(0) << qsizetype(6) << "<td>\n"
                                            << 1 << "\n</td>" << 1 << true << true;
    // Box text "a\n\nb\n\nc": "\n\n" appears at 1 and at 4, so the selection at 4 is the second
    // appearance and the value "c" is at 6.
    QTest::newRow("CR LF blank lines as the marker")
        << "a\r\n\r\nb\r\n\r\nc" << qsizetype(6) << qsizetype(1) << qsizetype(4) << qsizetype(2) << qsizetype(0)
        << qsizetype(0) << "\n\n"
        << 2 << "" << 1 << true << true;
    // Box text "a\nb\nc\nd": the lone CR becomes a line break too, so the "\n" just before "c" is
    // the second one.
    QTest::newRow("lone CR and LF mixed") << "a\rb\nc\r\nd" << qsizetype(4) << qsizetype(1) << qsizetype(3)
                                          << qsizetype(1) << qsizetype(0) << qsizetype(1) << "\n"
                                          << 2 << "\n"
                                          << 1 << true << true;
    QTest::newRow("whole page") << "abc" << qsizetype(0) << qsizetype(3) << qsizetype(0) << qsizetype(0) << qsizetype(0)
                                << qsizetype(0) << "" << 1 << "" << 1 << true << true;
    QTest::newRow("empty value") << "ab" << qsizetype(1) << qsizetype(0) << qsizetype(0) << qsizetype(1) << qsizetype(0)
                                 << qsizetype(1) << "a" << 1 << "b" << 1 << true << true;
    // An empty page gives empty markers and an empty value, and both ways of finding it still
    // succeed.
    QTest::newRow("empty page") << "" << qsizetype(0) << qsizetype(0) << qsizetype(0) << qsizetype(0) << qsizetype(0)
                                << qsizetype(0) << "" << 1 << "" << 1 << true << true;
    // An empty start marker with text before the value: a run starts the value at the top.
    QTest::newRow("empty before-selection") << "a1b" << qsizetype(1) << qsizetype(1) << qsizetype(1) << qsizetype(0)
                                            << qsizetype(0) << qsizetype(1) << "" << 1 << "b" << 1 << false << false;
    // Appearances are counted as a run counts them, each search going on after the last one's end,
    // so a marker that overlaps itself still finds the value; a selection that an earlier counted
    // appearance runs over (or, for the end marker, one that begins inside the value) is no
    // appearance a run can count: it is not findable, and the author has to choose other text.
    QTest::newRow("overlapping start markers")
        << "aaaa7" << qsizetype(4) << qsizetype(1) << qsizetype(2) << qsizetype(2) << qsizetype(0) << qsizetype(0)
        << "aa" << 2 << "" << 1 << true << true;
    // In "aaa" the run counts "aa" at 0 and then searches on from 2, where only "a" is left, so
    // the selection at 1 lies under the first appearance and gets kNotFindable.
    QTest::newRow("start marker under an earlier appearance")
        << "aaa7" << qsizetype(3) << qsizetype(1) << qsizetype(1) << qsizetype(2) << qsizetype(0) << qsizetype(0)
        << "aa" << WizardSelection::kNotFindable << "" << 1 << false << false;
    // From the value's start the text is "xaaab" and "aa" first appears at its second character,
    // inside the value "xa", so no appearance a run counts is the selected one.
    QTest::newRow("end marker overlapping the value's end")
        << "<xaaab" << qsizetype(1) << qsizetype(2) << qsizetype(0) << qsizetype(1) << qsizetype(0) << qsizetype(2)
        << "<" << 1 << "aa" << WizardSelection::kNotFindable << false << false;
}

// Checks the markers against the expected row, then cuts the value back out of the CR LF page with
// those markers, as a plugin run would, and finally checks that editing selects the same box
// positions again.
void tst_WizardSelection::markers()
{
    QFETCH(QString, page);
    QFETCH(qsizetype, valueStart);
    QFETCH(qsizetype, valueLength);
    QFETCH(qsizetype, beforeStart);
    QFETCH(qsizetype, beforeLength);
    QFETCH(qsizetype, afterStart);
    QFETCH(qsizetype, afterLength);
    QFETCH(QString, start);
    QFETCH(int, startOccurrence);
    QFETCH(QString, end);
    QFETCH(int, endOccurrence);
    QFETCH(bool, runFindsValue);
    QFETCH(bool, putBackFindsValue);

    // All selections in the row are box positions, so markers are computed on the converted text.
    const QString sBox = WizardSelection::ToBoxText(page);
    const Selection value{valueStart, valueLength};
    const WizardSelection::Markers markers = WizardSelection::ComputeMarkers(
        sBox, value, Selection{beforeStart, beforeLength}, Selection{afterStart, afterLength});
    QCOMPARE(markers.sStart, start);
    QCOMPARE(markers.lStartOccurrence, startOccurrence);
    QCOMPARE(markers.sEnd, end);
    QCOMPARE(markers.lEndOccurrence, endOccurrence);
    // The stored value must be the box text at the value selection, so it holds LF line breaks.
    QCOMPARE(markers.sValue, sBox.mid(valueStart, valueLength));

    // The run works on the page with CR LF line breaks and reads the markers the same way.
    const QString sRunPage = WizardSelection::ToPageText(page);
    // The run gets CR LF text on both sides; markers in box form would not match the page's line
    // breaks.
    const std::optional<QString> cut =
        WizardRunCut::RunCut(sRunPage, WizardSelection::ToPageText(markers.sStart), markers.lStartOccurrence,
                             WizardSelection::ToPageText(markers.sEnd), markers.lEndOccurrence);
    const QString sExpected = WizardSelection::ToPageText(markers.sValue);
    // A cut that succeeds but returns other text counts as not finding the value, as in the empty
    // before-selection row, where the cut starts at the top.
    QCOMPARE(cut.has_value() && *cut == sExpected, runFindsValue);

    // Editing the item selects the value again from the stored (CR LF) markers.
    const std::optional<Selection> putBack = WizardSelection::StoredValueSelection(
        sBox, WizardSelection::ToPageText(markers.sStart), markers.lStartOccurrence,
        WizardSelection::ToPageText(markers.sEnd), markers.lEndOccurrence);
    // The put-back must return exactly the original box selection, start and length.
    QCOMPARE(putBack.has_value() && *putBack == value, putBackFindsValue);
}

// FindOccurrence returns a one-based position of the nth appearance, or 0 when there is none.
void tst_WizardSelection::findOccurrence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<qsizetype>("position");

    // "bc" starts at index 1, reported as 2.
    QTest::newRow("first") << "abcabc"
                           << "bc" << qint64(1) << qsizetype(2);
    QTest::newRow("second") << "abcabc"
                            << "bc" << qint64(2) << qsizetype(5);
    QTest::newRow("too few") << "abcabc"
                             << "bc" << qint64(3) << qsizetype(0);
    // "aa" at 0, then the search goes on from 2 and finds it there, reported as 3; a third search
    // finds nothing.
    QTest::newRow("overlapping, counted as a run counts") << "aaaa"
                                                          << "aa" << qint64(2) << qsizetype(3);
    QTest::newRow("overlapping, too few") << "aaaa"
                                          << "aa" << qint64(3) << qsizetype(0);
    // Matching is case-sensitive, so "ab" is not found in "AbAb".
    QTest::newRow("case counts") << "AbAb"
                                 << "ab" << qint64(1) << qsizetype(0);
    // Zero or negative appearance numbers give 0, not a match.
    QTest::newRow("zero") << "abc"
                          << "a" << qint64(0) << qsizetype(0);
    QTest::newRow("negative") << "abc"
                              << "a" << qint64(-4) << qsizetype(0);
    // In "abc" the second empty-marker appearance is reported at position 2.
    QTest::newRow("empty marker") << "abc"
                                  << "" << qint64(2) << qsizetype(2);
    // An appearance number far past the text's length gives 0.
    QTest::newRow("empty marker past the end") << "abc"
                                               << "" << qint64(2000000000) << qsizetype(0);
    QTest::newRow("empty text") << ""
                                << "a" << qint64(1) << qsizetype(0);
}

void tst_WizardSelection::findOccurrence()
{
    QFETCH(QString, text);
    QFETCH(QString, marker);
    QFETCH(qint64, n);
    QFETCH(qsizetype, position);
    QCOMPARE(WizardSelection::FindOccurrence(text, marker, n), position);
}

// ToBoxText turns CR LF, lone CR and LF each into one LF; ToPageText turns each LF into CR LF.
void tst_WizardSelection::lineEnds()
{
    // The box counts every line break as one position, whatever it was in the page.
    QCOMPARE(WizardSelection::ToBoxText(QStringLiteral("a\r\nb\rc\nd\r\n")), QStringLiteral("a\nb\nc\nd\n"));
    QCOMPARE(WizardSelection::ToPageText(QStringLiteral("a\nb\n")), QStringLiteral("a\r\nb\r\n"));
    // A stored CR LF marker is found in the box text.
    QCOMPARE(WizardSelection::OccurrenceSelection(QStringLiteral("x\ny\nz"), QStringLiteral("y\r\n"), 1),
             std::optional<Selection>(Selection{2, 2}));
}

// Each call must give no selection: a second "<b>" or "</b>" that is missing, a start marker not
// on the page, appearance 0, and an empty page.
void tst_WizardSelection::putBackWithTooFewAppearances()
{
    const QString sPage = QStringLiteral("<b>1</b>");
    QVERIFY(!WizardSelection::StoredValueSelection(sPage, QStringLiteral("<b>"), 2, QStringLiteral("</b>"), 1));
    QVERIFY(!WizardSelection::StoredValueSelection(sPage, QStringLiteral("<b>"), 1, QStringLiteral("</b>"), 2));
    QVERIFY(!WizardSelection::StoredValueSelection(sPage, QStringLiteral("<i>"), 1, QStringLiteral("</b>"), 1));
    QVERIFY(!WizardSelection::StoredValueSelection(sPage, QStringLiteral("<b>"), 0, QStringLiteral("</b>"), 1));
    QVERIFY(!WizardSelection::StoredValueSelection(QString(), QStringLiteral("<b>"), 1, QStringLiteral("</b>"), 1));
}

// Each row's text has its "|" removed before RunAt is called; the "|" index becomes the cursor
// position.
void tst_WizardSelection::runAt_data()
{
    // The text with "|" where the double click puts the cursor (taken out before the call), and the
    // run it selects ("" for none).
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("run");

    // A run here stops at '<', '>' and blanks, so "12.50" is cut out of the cell from anywhere in
    // it, its ends included.
    QTest::newRow("price in a cell, inside") << "<td>12.|50</td>"
                                             << "12.50";
    QTest::newRow("price, at its first character") << "<td>|12.50</td>"
                                                   << "12.50";
    QTest::newRow("price, after its last character") << "<td>12.50|</td>"
                                                     << "12.50";
    QTest::newRow("date between blanks") << "Due 2024-|01-05 at noon"
                                         << "2024-01-05";
    QTest::newRow("count with a thousands separator") << "<b>1,2|34 items</b>"
                                                      << "1,234";
    QTest::newRow("currency sign and decimal comma")
        << QStringLiteral("Price: €1|2,50 incl.") << QStringLiteral("€12,50");
    QTest::newRow("time") << "at 10:|45 PM"
                          << "10:45";
    // Quotes and '=' stay in the run; it ends at the blank after "td" and at '>'.
    QTest::newRow("attribute in a tag") << "<td class=\"pr|ice\">"
                                        << "class=\"price\"";
    QTest::newRow("tag name") << "<|b>1</b>"
                              << "b";
    // Line breaks, tabs and the no-break space each end a run like a blank does.
    QTest::newRow("line break ends a run") << "12\n|50"
                                           << "50";
    QTest::newRow("tab ends a run") << "a\tb|c"
                                    << "bc";
    QTest::newRow("no-break space ends a run") << QStringLiteral("12.5|0\u00A0EUR") << "12.50";
    QTest::newRow("whole text") << "ab|c"
                                << "abc";
    QTest::newRow("at the text's end") << "abc|"
                                       << "abc";
    // With separators on both sides of the cursor nothing is selected.
    QTest::newRow("between blanks") << "a | b"
                                    << "";
    QTest::newRow("between two tags") << "</b>|<i>"
                                      << "";
    QTest::newRow("empty text") << "|"
                                << "";
    // Each emoji is two UTF-16 units; the cursor at 5 sits between the pairs, and the run takes
    // both whole.
    QTest::newRow("characters outside the BMP") << QStringLiteral("<i>😀|😀</i>") << QStringLiteral("😀😀");
}

void tst_WizardSelection::runAt()
{
    QFETCH(QString, marked);
    QFETCH(QString, run);
    // The cursor index is the "|" position in the marked text, which is the same index once the
    // "|" is removed.
    const qsizetype iAt = marked.indexOf(u'|');
    const QString sText = QString(marked).remove(iAt, 1);

    const Selection selection = WizardSelection::RunAt(sText, iAt);
    QCOMPARE(WizardSelection::SelectedText(sText, selection), run);
    // No run means an empty selection at the cursor itself; otherwise the cursor may be anywhere
    // from the run's start to its end, as in "abc|", where it equals End().
    if (run.isEmpty())
        QCOMPARE(selection, (Selection{iAt, 0}));
    else
        QVERIFY(selection.iStart <= iAt && iAt <= selection.End());
}

// Runs the tests without a GUI application object; the .moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(tst_WizardSelection)
#include "tst_WizardSelection.moc"
