// Finding markers in a page: the same answers as searching with indexOf from the top each time, in
// whatever order the questions come.

#include "PageSearch.h"

#include "TestSupport.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The n-th appearance as a run would find it without the search: indexOf again and again.
qsizetype plainAppearance(QStringView page, const QString& sMarker, qint64 n)
{
    // Starts at -1 so that an n of 0 or less, where the loop never runs, gives -1.
    qsizetype at = -1;
    qsizetype from = 0;
    // Each search resumes after the whole previous match, so appearances never overlap.
    for (qint64 k = 0; k < n; ++k) {
        at = page.indexOf(sMarker, from);
        // Fewer than n appearances gives -1.
        if (at < 0)
            return -1;
        from = at + sMarker.size();
    }
    return at;
}

} // namespace

class tst_PageSearch : public QObject
{
    Q_OBJECT

private slots:
    void appearances_data();
    void appearances();
    void firstAppearances_data();
    void firstAppearances();
    void indexOfInAnyOrder();
    void randomPagesAgreeWithIndexOf();
};

void tst_PageSearch::appearances_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("prepared");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<qsizetype>("expected");

    // Each "<b>x</b>" group is eight characters long, so "<b>" is at 0 and 8 and "<i>" is at 16.
    const QString sPage = QStringLiteral("<b>1</b><b>2</b><i>3</i>");
    const QStringList all = {QStringLiteral("<b>"), QStringLiteral("<i>"), QStringLiteral("</b>")};
    QTest::newRow("first, prepared") << sPage << all << QStringLiteral("<b>") << qint64(1) << qsizetype(0);
    QTest::newRow("second, prepared") << sPage << all << QStringLiteral("<b>") << qint64(2) << qsizetype(8);
    QTest::newRow("beyond the last") << sPage << all << QStringLiteral("<b>") << qint64(3) << qsizetype(-1);
    // Even the largest qint32 value as n must give -1 rather than a position.
    QTest::newRow("far beyond the last") << sPage << all << QStringLiteral("<b>") << qint64(2147483647)
                                         << qsizetype(-1);
    // A marker that was not prepared is still found by a search of its own.
    QTest::newRow("not prepared") << sPage << QStringList() << QStringLiteral("<i>") << qint64(1) << qsizetype(16);
    QTest::newRow("absent, prepared") << sPage << QStringList{QStringLiteral("<u>")} << QStringLiteral("<u>")
                                      << qint64(1) << qsizetype(-1);
    // Appearances do not overlap: "aa" in "aaaaa" is at 0 and 2, not at 1.
    QTest::newRow("no overlap") << QStringLiteral("aaaaa") << QStringList{QStringLiteral("aa")} << QStringLiteral("aa")
                                << qint64(2) << qsizetype(2);
    // Markers that end inside one another, or are suffixes of each other, are each found first.
    QTest::newRow("suffix of another") << QStringLiteral("xabcd")
                                       << QStringList{QStringLiteral("abcd"), QStringLiteral("bc"), QStringLiteral("c")}
                                       << QStringLiteral("bc") << qint64(1) << qsizetype(2);
    // In "ababac", matching "abac" from 0 fails at the fourth character; the search must try again
    // at 2 rather than jump past what it has read.
    QTest::newRow("after a false start") << QStringLiteral("ababac")
                                         << QStringList{QStringLiteral("abac"), QStringLiteral("bab")}
                                         << QStringLiteral("abac") << qint64(1) << qsizetype(2);
    // Positions count UTF-16 code units and each emoji takes two, so the second one is at 4, after
    // a, the first pair and b.
    QTest::newRow("surrogate pair") << QStringLiteral("a\U0001F600b\U0001F600")
                                    << QStringList{QStringLiteral("\U0001F600")} << QStringLiteral("\U0001F600")
                                    << qint64(2) << qsizetype(4);
    // An empty page holds no appearance of any prepared marker.
    QTest::newRow("empty page") << QString() << all << QStringLiteral("<b>") << qint64(1) << qsizetype(-1);
}

void tst_PageSearch::appearances()
{
    QFETCH(QString, page);
    QFETCH(QStringList, prepared);
    QFETCH(QString, marker);
    QFETCH(qint64, n);
    QFETCH(qsizetype, expected);

    PageSearch search(page);
    search.PrepareFirstAppearances(prepared);
    QCOMPARE(search.Appearance(marker, n), expected);
    // Asked again, and after an earlier appearance, the answer is the same.
    QCOMPARE(search.Appearance(marker, 1), plainAppearance(page, marker, 1));
    QCOMPARE(search.Appearance(marker, n), expected);
}

// Whichever way the first appearances are found (each marker on its own, or all in one pass that
// skips to the characters that can begin a marker), they are those indexOf finds.
void tst_PageSearch::firstAppearances_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("markers");

    const QString sPage = QStringLiteral("<p>x</p><b id=\"price\">12.50</b><i>y</i><b>z</b>");
    QTest::newRow("one marker") << sPage << QStringList{QStringLiteral("<b id=\"price\">")};
    QTest::newRow("two markers") << sPage << QStringList{QStringLiteral("</b>"), QStringLiteral("<i>")};
    // A marker named twice must get the same answer both times.
    QTest::newRow("two markers, one named twice")
        << sPage << QStringList{QStringLiteral("<b>"), QStringLiteral("</i>"), QStringLiteral("<b>")};
    // All three markers begin with '<', so the table of first characters holds a single entry.
    QTest::newRow("three markers, one first character")
        << sPage << QStringList{QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<i>")};
    // Here the first characters 'b', '<' and '5' all differ.
    QTest::newRow("three markers, several first characters")
        << sPage << QStringList{QStringLiteral("b>"), QStringLiteral("<i"), QStringLiteral("50<")};
    QTest::newRow("three markers, none appears")
        << sPage << QStringList{QStringLiteral("<u>"), QStringLiteral("zz"), QStringLiteral("\u013C")};
    // U+013C has the low byte of '<': it passes the table of first characters and must not match.
    QTest::newRow("a character sharing a first character's low byte")
        << QStringLiteral("\u013C\u013Cb>\u013C<b>y")
        << QStringList{QStringLiteral("<b>"), QStringLiteral("y"), QStringLiteral("b>")};
    // In a run of '<', "<<a" starts at 2 and "<a" at 3, and "<b" is absent.
    QTest::newRow("first character only, joint pass")
        << QStringLiteral("x<<<a") << QStringList{QStringLiteral("<a"), QStringLiteral("<<a"), QStringLiteral("<b")};
    // "bab" is at 1, "abac" at 2 and "c" at 5.
    QTest::newRow("after a false start, joint pass")
        << QStringLiteral("ababac") << QStringList{QStringLiteral("abac"), QStringLiteral("bab"), QStringLiteral("c")};
    // Both emoji share their high surrogate, so a match must also check the low one: U+1F601 is at
    // 4, "b" followed by it is at 3, and U+1F600 followed by "c" is absent.
    QTest::newRow("surrogate pairs, joint pass")
        << QStringLiteral("a\U0001F600b\U0001F601c")
        << QStringList{QStringLiteral("\U0001F601"), QStringLiteral("b\U0001F601"), QStringLiteral("\U0001F600c")};
    // "yz" at 4 and "z" at 5 both end with the page, and "q" is absent.
    QTest::newRow("marker at the very end, joint pass")
        << QStringLiteral("xxxxyz") << QStringList{QStringLiteral("yz"), QStringLiteral("z"), QStringLiteral("q")};
    QTest::newRow("empty page, joint pass")
        << QString() << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void tst_PageSearch::firstAppearances()
{
    QFETCH(QString, page);
    QFETCH(QStringList, markers);

    PageSearch search(page);
    search.PrepareFirstAppearances(markers);
    // Every marker, duplicates included, is checked against indexOf over the whole page.
    for (const QString& sMarker : std::as_const(markers))
        QCOMPARE(search.Appearance(sMarker, 1), QStringView(page).indexOf(sMarker));
}

void tst_PageSearch::indexOfInAnyOrder()
{
    // The page is 18 characters long, with "</b>" at 1, 7 and 14.
    const QString sPage = QStringLiteral("x</b>yy</b>zzz</b>");
    PageSearch search(sPage);
    const QString sEnd = QStringLiteral("</b>");
    // Starting points go back and forth: from 2, 5 or 6 the answer is 7, and from 15 or from 18,
    // the page's length, it is -1.
    const QList<qsizetype> from = {0, 1, 2, 6, 5, 12, 14, 15, 0, 18, 3};
    for (const qsizetype iFrom : from)
        QCOMPARE(search.IndexOf(sEnd, iFrom), QStringView(sPage).indexOf(sEnd, iFrom));
}

// Pages over a small alphabet, so markers appear often and overlap; questions in random order.
void tst_PageSearch::randomPagesAgreeWithIndexOf()
{
    // A fixed seed makes every run ask the same questions.
    QRandomGenerator random(20261213);
    const auto text = [&random](int iLength) {
        QString sText;
        for (int i = 0; i < iLength; ++i)
            sText.append(QChar(u'a' + random.bounded(3)));
        return sText;
    };
    for (int iRound = 0; iRound < 200; ++iRound) {
        // Pages of 0 to 59 characters, empty pages included.
        const QString sPage = text(random.bounded(0, 60));
        QStringList markers;
        for (int k = 0; k < 8; ++k)
            markers.append(text(random.bounded(1, 5)));
        PageSearch search(sPage);
        search.PrepareFirstAppearances(markers);
        for (int q = 0; q < 30; ++q) {
            const QString& sMarker = markers.at(random.bounded(markers.size()));
            if (random.bounded(2) == 0) {
                // n runs from 1 to 5, often more than the page holds.
                const qint64 n = random.bounded(1, 6);
                QCOMPARE(search.Appearance(sMarker, n), plainAppearance(sPage, sMarker, n));
            } else {
                // Starting points run from 0 up to and including the page's length.
                const qsizetype iFrom = random.bounded(sPage.size() + 1);
                QCOMPARE(search.IndexOf(sMarker, iFrom), QStringView(sPage).indexOf(sMarker, iFrom));
            }
        }
    }
}

KESTRO_TEST_MAIN(tst_PageSearch)
#include "tst_PageSearch.moc"
