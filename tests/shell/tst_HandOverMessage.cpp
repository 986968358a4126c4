/*
 * Tests the byte format used to hand a list of texts to a running instance. Frame gives a 32-bit
 * big-endian body length, then each text's UTF-8 bytes behind a count of the same kind. Texts
 * reads a body, without its header, back into the list and refuses any body that does not parse
 * exactly. Pieces splits a list into runs whose bodies each fit a byte limit. counted builds the
 * expected bytes by hand, so the format is checked independently of the code under test.
 */
#include "HandOverMessage.h"
#include "TestSupport.h"

#include <QTest>
#include <QtEndian>

#include <optional>

namespace {

// The bytes with their 32-bit big-endian count before them.
QByteArray counted(const QByteArray& bytes)
{
    // Four bytes for the count, filled in big-endian: "abc" becomes 00 00 00 03 followed by the
    // three bytes, seven in all.
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(bytes.size()), header.data());
    return header + bytes;
}

} // namespace

class tst_HandOverMessage : public QObject
{
    Q_OBJECT

private slots:
    void listsComeBackAsTheyWent_data();
    void listsComeBackAsTheyWent();
    void brokenBodiesAreRefused_data();
    void brokenBodiesAreRefused();
    void piecesHoldEveryTextInOrder_data();
    void piecesHoldEveryTextInOrder();
};

void tst_HandOverMessage::listsComeBackAsTheyWent_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("frame");

    // An empty list has an empty body, so the frame is only a zero count.
    QTest::newRow("empty list") << QStringList() << counted({});
    // One empty text still takes its four-byte zero count, making an eight-byte frame.
    QTest::newRow("one empty text") << QStringList{QString()} << counted(counted({}));
    QTest::newRow("_OPEN") << QStringList{QStringLiteral("_OPEN")} << counted(counted("_OPEN"));
    QTest::newRow("quotes, spaces, separators")
        << QStringList{QStringLiteral("/x/a\" \"b.kst"), QStringLiteral("c\nd\te\\f")}
        << counted(counted("/x/a\" \"b.kst") + counted("c\nd\te\\f"));
    // Counts are of UTF-8 bytes, so non-ASCII characters make them larger than the number of
    // characters.
    QTest::newRow("non-ASCII, counted in bytes")
        << QStringList{QStringLiteral("/tmp/Prüfung €.kst"), QStringLiteral("日本")}
        << counted(counted("/tmp/Pr\xc3\xbc"
                           "fung \xe2\x82\xac.kst") +
                   counted("\xe6\x97\xa5\xe6\x9c\xac"));
}

void tst_HandOverMessage::listsComeBackAsTheyWent()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, frame);
    QCOMPARE(HandOverMessage::Frame(texts), frame);
    // Texts is given the body only, so the header is skipped first.
    const std::optional<QStringList> back = HandOverMessage::Texts(frame.mid(HandOverMessage::HeaderBytes));
    QVERIFY(back);
    QCOMPARE(*back, texts);
}

void tst_HandOverMessage::brokenBodiesAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");

    // Two bytes cannot hold a four-byte count.
    QTest::newRow("count cut short") << QByteArray("\0\0", 2);
    // Seven bytes cut to six: the count promises three bytes where only two remain.
    QTest::newRow("text longer than what is left") << counted("abc").left(6);
    QTest::newRow("bytes after the last text") << counted("abc") + QByteArray(1, 'x');
    // The count is far larger than the three bytes that follow it.
    QTest::newRow("count near 4 GiB") << QByteArray("\xff\xff\xff\xff"
                                                    "abc",
                                                    7);
    QTest::newRow("not UTF-8") << counted("\xc3\x28");
    QTest::newRow("UTF-8 cut inside a character") << counted("a\xe2\x82");
    // One bad text refuses the whole body, even after a good one.
    QTest::newRow("good text, then a bad one") << counted("/x/a.kst") + counted("\xff");
}

void tst_HandOverMessage::brokenBodiesAreRefused()
{
    QFETCH(QByteArray, body);
    QVERIFY(!HandOverMessage::Texts(body));
}

void tst_HandOverMessage::piecesHoldEveryTextInOrder_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<qsizetype>("iMaxBodyBytes");
    QTest::addColumn<QList<qsizetype>>("sizes"); // texts in each piece; empty when it cannot be done

    // Six ASCII bytes plus a four-byte count take 10 bytes of body.
    const QString s6 = QStringLiteral("abcdef"); // 10 bytes with its count
    // An empty list gives one empty piece, so sending nothing still sends one message.
    QTest::newRow("nothing is one empty message") << QStringList() << qsizetype(100) << QList<qsizetype>{0};
    QTest::newRow("all in one") << QStringList{s6, s6, s6} << qsizetype(30) << QList<qsizetype>{3};
    // With a limit of 29, two texts fit in 20 bytes but a third would need 30, so it starts a
    // second piece.
    QTest::newRow("one byte short of the third") << QStringList{s6, s6, s6} << qsizetype(29) << QList<qsizetype>{2, 1};
    QTest::newRow("one each") << QStringList{s6, s6, s6} << qsizetype(10) << QList<qsizetype>{1, 1, 1};
    // Seven x's need 11 bytes with their count, more than the 10 allowed, so no split exists and
    // Pieces gives nothing.
    QTest::newRow("one text too long for any")
        << QStringList{s6, QString(7, QLatin1Char('x'))} << qsizetype(10) << QList<qsizetype>();
    QTest::newRow("counted in UTF-8 bytes, not characters")
        << QStringList{QStringLiteral("€€"), QStringLiteral("€€")} << qsizetype(10) << QList<qsizetype>{1, 1};
}

void tst_HandOverMessage::piecesHoldEveryTextInOrder()
{
    QFETCH(QStringList, texts);
    QFETCH(qsizetype, iMaxBodyBytes);
    QFETCH(QList<qsizetype>, sizes);
    const std::optional<QList<QStringList>> pieces = HandOverMessage::Pieces(texts, iMaxBodyBytes);
    if (sizes.isEmpty()) {
        QVERIFY(!pieces);
        return;
    }
    QVERIFY(pieces);
    QList<qsizetype> actual;
    QStringList joined;
    for (const QStringList& piece : *pieces) {
        actual.append(piece.size());
        joined += piece;
        // Each piece's body, its frame minus the header, stays within the limit.
        QVERIFY(HandOverMessage::Frame(piece).size() - HandOverMessage::HeaderBytes <= iMaxBodyBytes);
    }
    QCOMPARE(actual, sizes);
    // Joined back together, the pieces give the original list, with nothing lost or reordered.
    QCOMPARE(joined, texts);
}

KESTRO_TEST_MAIN(tst_HandOverMessage)
#include "tst_HandOverMessage.moc"
