/*
 * Tests CrOps, which turns text into a marker-framed, line-wrapped Base64 body and back, and the
 * Windows-1252 codec the text goes through on the way. B64Encode writes a body between kBegin and
 * kEnd in one of two alphabets: stage 1 is standard Base64, and stage 2 uses other symbols and
 * gives the same length. Wrap and Unwrap add and strip the markers and line breaks, and B64Decode
 * reads a body back even when it is damaged. ArmourText with false adds the markers and with true
 * takes them off, and the pair must return its input. Windows1252::Decode maps all 256 bytes, so
 * allWindows1252Characters yields every character the codec can carry.
 */
#include "CrOps.h"

#include "TestSupport.h"
#include "Windows1252.h"

#include <QtTest>

namespace {

// The begin marker carries its CRLF and the end marker none, so the tests build texts as kBegin,
// body, CRLF, kEnd.
const QString kBegin = QStringLiteral("----- BEGIN KESTRO PLUGIN -----\r\n");
const QString kEnd = QStringLiteral("----- END KESTRO PLUGIN -----");

// Byte i becomes character i of the result, so index 0x80 holds the character that byte 0x80
// stands for.
QString allWindows1252Characters()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return Windows1252::Decode(bytes);
}

} // namespace

class tst_CrOps : public QObject
{
    Q_OBJECT

private slots:
    void roundTrips_data();
    void roundTrips();
    void stage1IsStandardBase64_data();
    void stage1IsStandardBase64();
    void stage2UsesItsOwnAlphabet();
    void wrapCutsLines_data();
    void wrapCutsLines();
    void unwrap_data();
    void unwrap();
    void decodeToleratesDamage_data();
    void decodeToleratesDamage();
    void windows1252Codec();
};

void tst_CrOps::roundTrips_data()
{
    QTest::addColumn<QString>("text");
    // A null QString, the empty input.
    QTest::newRow("0 characters") << QString();
    QTest::newRow("1 character") << "a";
    QTest::newRow("2 characters") << "ab";
    QTest::newRow("3 characters") << "abc";
    QTest::newRow("4 characters") << "abcd";
    QTest::newRow("every Windows-1252 character") << allWindows1252Characters();
    QTest::newRow("above 127") << QStringLiteral("\u20ac\u201a\u0192\u0153\u00a0\u00ff\u0081\u009d");
    QTest::newRow("plugin text") << QStringLiteral("<?xml version=\"1.0\"?>\r\n<kestro><plugin/></kestro>");
}

void tst_CrOps::roundTrips()
{
    QFETCH(QString, text);
    // Each stage must decode what it encoded; stage2UsesItsOwnAlphabet tests the two alphabets
    // against each other.
    for (int iStage : {1, 2})
        QCOMPARE(CrOps::B64Decode(CrOps::B64Encode(text, iStage), iStage), text);
    const QString sArmoured = ArmourText(text, false);
    QVERIFY(sArmoured.startsWith(kBegin));
    QVERIFY(sArmoured.endsWith(kEnd));
    QCOMPARE(ArmourText(sArmoured, true), text);
    // The file writer may add a line break after the end marker.
    QCOMPARE(ArmourText(sArmoured + QStringLiteral("\r\n"), true), text);
}

void tst_CrOps::stage1IsStandardBase64_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("body");
    // Empty input is written as four fill characters, not as an empty body.
    QTest::newRow("empty") << QByteArray() << "====";
    QTest::newRow("one byte") << QByteArray("M") << "TQ==";
    QTest::newRow("two bytes") << QByteArray("Ma") << "TWE=";
    // Standard grouping: "Man" is 0x4D 0x61 0x6E, split into the six-bit values 19, 22, 5 and 46,
    // which are T, W, F and u.
    QTest::newRow("three bytes") << QByteArray("Man") << "TWFu";
    QTest::newRow("high bytes") << QByteArray("\xFF\xFE\x80") << "//6A";
}

void tst_CrOps::stage1IsStandardBase64()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, body);
    // The bytes pass through Windows1252::Decode, so the encoder sees the characters that stand
    // for them.
    QCOMPARE(CrOps::B64Encode(Windows1252::Decode(bytes), 1), kBegin + body + QStringLiteral("\r\n") + kEnd);
}

void tst_CrOps::stage2UsesItsOwnAlphabet()
{
    const QString sText = QStringLiteral("The quick brown fox");
    // Unwrap drops the markers and line breaks, leaving only the bodies to compare.
    const QString sStage1 = CrOps::Unwrap(CrOps::B64Encode(sText, 1));
    const QString sStage2 = CrOps::Unwrap(CrOps::B64Encode(sText, 2));
    // The lengths match but the texts do not, so only the symbols differ between the stages.
    QCOMPARE(sStage2.size(), sStage1.size());
    QVERIFY(sStage2 != sStage1);
    // A stage-2 text read with the other alphabet gives other text.
    QVERIFY(CrOps::B64Decode(CrOps::B64Encode(sText, 2), 1) != sText);
}

void tst_CrOps::wrapCutsLines_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("4") << 4 << QList<int>{4};
    QTest::newRow("60") << 60 << QList<int>{60};
    QTest::newRow("64") << 64 << QList<int>{60, 4};
    QTest::newRow("120: two full lines") << 120 << QList<int>{60, 60};
    QTest::newRow("124: two full lines and 4") << 124 << QList<int>{60, 60, 4};
}

void tst_CrOps::wrapCutsLines()
{
    QFETCH(int, length);
    QFETCH(QList<int>, lines);
    // A run of 'A's shows only where the breaks fall: lines of at most 60 characters, each ending
    // in CRLF.
    const QString sWrapped = CrOps::Wrap(QString(length, QLatin1Char('A')));
    QVERIFY(sWrapped.startsWith(kBegin));
    QVERIFY(sWrapped.endsWith(QStringLiteral("\r\n") + kEnd));
    // The body runs from after kBegin to just before kEnd, so it ends with the CRLF of its last
    // line.
    const QString sBody = sWrapped.mid(kBegin.size(), sWrapped.size() - kBegin.size() - kEnd.size());
    QStringList parts = sBody.split(QStringLiteral("\r\n"));
    // That final CRLF leaves an empty last part after splitting; 64 characters split as 60, 4 and
    // an empty string.
    QCOMPARE(parts.takeLast(), QString());
    QList<int> sizes;
    for (const QString& sLine : parts)
        sizes.append(sLine.size());
    QCOMPARE(sizes, lines);
}

void tst_CrOps::unwrap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lines joined") << kBegin + QStringLiteral("AB\r\nCD\r\n") + kEnd << "ABCD";
    // Blanks at each end of a line are removed, so "  AB" and "CD  " join as "ABCD".
    QTest::newRow("blanks trimmed") << kBegin + QStringLiteral("  AB\r\nCD  \r\n") + kEnd << "ABCD";
    // Lines before the begin marker and after the end marker are ignored.
    QTest::newRow("text around is ignored")
        << QStringLiteral("junk\r\n") + kBegin + QStringLiteral("AB\r\n") + kEnd + QStringLiteral("\r\nmore") << "AB";
    // Without both markers, Unwrap returns an empty string.
    QTest::newRow("no end marker") << kBegin + QStringLiteral("ABCD\r\n") << QString();
    QTest::newRow("no begin marker") << QStringLiteral("ABCD\r\n") + kEnd << QString();
    // The begin marker must be followed by CRLF; a bare LF does not count.
    QTest::newRow("begin line ends in LF alone")
        << QStringLiteral("----- BEGIN KESTRO PLUGIN -----\nABCD\r\n") + kEnd << QString();
    QTest::newRow("markers are case-sensitive") << kBegin.toLower() + QStringLiteral("ABCD\r\n") + kEnd << QString();
    // The end marker is only looked for after the begin marker.
    QTest::newRow("end marker only before the begin")
        << kEnd + QStringLiteral("\r\n") + kBegin + QStringLiteral("ABCD\r\n") << QString();
    // Only CRLF pairs are removed; a lone LF stays in the body.
    QTest::newRow("lone LF stays") << kBegin + QStringLiteral("AB\nCD\r\n") + kEnd << "AB\nCD";
}

void tst_CrOps::unwrap()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CrOps::Unwrap(text), expected);
    // When unwrapping yields nothing, decoding yields an empty text too.
    if (expected.isEmpty())
        QCOMPARE(CrOps::B64Decode(text, 1), QString());
}

void tst_CrOps::decodeToleratesDamage_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("expected");
    // "TWF" gives the first two bytes of "Man", as "TWFu" would; the missing fourth symbol only
    // loses the third byte.
    QTest::newRow("missing symbols at the end") << "TWF" << QByteArray("Ma");
    // Fill characters end a group without ending the decoding, so the next group is read as well.
    QTest::newRow("fill in the middle") << "TQ==TWFu" << QByteArray("MMan");
    // A symbol outside the alphabet is read, not rejected; the expected bytes fix how it counts.
    QTest::newRow("symbol outside the alphabet") << "TW!u" << QByteArray("M\xEE");
    QTest::newRow("leading fill wraps modulo 256") << "=Q==" << QByteArray("\xFD");
    QTest::newRow("only fill") << "====" << QByteArray();
    // Bodies that are not in the written form (blanks, lone line breaks) give the same bytes as
    // unwrapping first and decoding afterwards.
    QTest::newRow("blanks at both ends are trimmed") << "  TWFu  " << QByteArray("Man");
    QTest::newRow("blank inside") << "TW Fu" << QByteArray("M\xC5");
    QTest::newRow("lone LF inside") << "TW\nFu" << QByteArray("M\xC5");
    QTest::newRow("lone CR at the end") << "TWFu\r" << QByteArray("Man");
    // CRLF between groups disappears, so the groups read as one body.
    QTest::newRow("line breaks between groups") << "TW\r\nFu\r\nTQ==" << QByteArray("ManM");
    // A blank, a lone LF, "é" and this astral character inside the same body all give the same two
    // bytes, so each is treated alike, and the astral one counts as a single character rather than
    // as two halves.
    QTest::newRow("character outside the basic plane") << QStringLiteral("TW\U0001F600Fu") << QByteArray("M\xC5");
    QTest::newRow("character above 127") << QStringLiteral("TW\u00e9Fu") << QByteArray("M\xC5");
}

void tst_CrOps::decodeToleratesDamage()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, expected);
    // Always stage 1, with the body framed by the markers; the expected bytes go through
    // Windows1252::Decode so the compare is done on text.
    QCOMPARE(CrOps::B64Decode(kBegin + body + QStringLiteral("\r\n") + kEnd, 1), Windows1252::Decode(expected));
}

void tst_CrOps::windows1252Codec()
{
    const QString sAll = allWindows1252Characters();
    // One character for each byte value.
    QCOMPARE(sAll.size(), 256);
    QCOMPARE(sAll[0x80], QChar(0x20AC));
    QCOMPARE(sAll[0x9F], QChar(0x0178));
    // A byte the code page leaves unassigned, such as 0x81, maps to the character with the same
    // number.
    QCOMPARE(sAll[0x81], QChar(0x0081));
    // Encoding every character and decoding it again returns it unchanged.
    QCOMPARE(Windows1252::Decode(Windows1252::Encode(sAll)), sAll);
    // Outside the set: one "?" per character, also for one outside the basic plane.
    QCOMPARE(Windows1252::Encode(QStringLiteral("a\u4e2d\U0001F600\u0080b")), QByteArray("a???b"));
}

KESTRO_TEST_MAIN(tst_CrOps)
#include "tst_CrOps.moc"
