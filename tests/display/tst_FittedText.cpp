/*
 * Checks ShortenToFit against a measure that charges ten twips for every character, so each row's
 * result can be worked out by hand. Text that fits comes back whole; otherwise it is cut and ended
 * with three dots so that the whole result fits in the width.
 */
#include "FittedText.h"

#include "TestSupport.h"

#include <QtTest>

namespace {

// Ten twips per character, whatever the character.
int TenPerCharacter(const QString& sText)
{
    return int(sText.size()) * 10;
}

} // namespace

class tst_FittedText : public QObject
{
    Q_OBJECT

private slots:
    void ShortenToFit_data();
    void ShortenToFit();
};

void tst_FittedText::ShortenToFit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fits") << QStringLiteral("abcdef") << 100 << QStringLiteral("abcdef");
    QTest::newRow("exactly as wide") << QStringLiteral("abcdef") << 60 << QStringLiteral("abcdef");
    // At 59 twips, "abc..." would take 60, so only "ab..." at 50 fits.
    QTest::newRow("one twip too wide") << QStringLiteral("abcdef") << 59 << QStringLiteral("ab...");
    // Ten characters fill the 100 exactly: seven x's and the three dots.
    QTest::newRow("far too wide") << QString(200, u'x') << 100 << QStringLiteral("xxxxxxx...");
    QTest::newRow("empty") << QString() << 0 << QString();
    // Zero and negative widths still give the dots rather than an empty string. A three-character
    // text is left whole even at zero, being no wider than the dots.
    QTest::newRow("very narrow") << QStringLiteral("abcdefgh") << 0 << QStringLiteral("...");
    QTest::newRow("negative width") << QStringLiteral("abcdefgh") << -120 << QStringLiteral("...");
    QTest::newRow("short text left whole") << QStringLiteral("abc") << 0 << QStringLiteral("abc");
    // "a", a surrogate pair, "bcd": the cut would fall inside the pair, so the pair goes too.
    QTest::newRow("surrogate pair kept whole")
        << (QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("bcd")) << 50
        << QStringLiteral("a...");
}

void tst_FittedText::ShortenToFit()
{
    QFETCH(QString, text);
    QFETCH(int, maxWidth);
    QFETCH(QString, expected);
    QCOMPARE(::ShortenToFit(text, maxWidth, TenPerCharacter), expected);
}

KESTRO_TEST_MAIN(tst_FittedText)
#include "tst_FittedText.moc"
