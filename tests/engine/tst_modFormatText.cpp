/*
 * Tests modFormatText's text routines in two ways: fixed rows with hand-worked results for each
 * routine, and comparison with the Reference namespace over chosen tricky texts and seeded random
 * texts. FirstDifference is the shared check. It runs the four routines and all four FormatValue
 * flag combinations on one text and reports the first result that differs from its reference.
 * Random texts are built from lists of pieces rather than single characters, so entities, tag
 * markers and CR LF pairs turn up often. Escaped turns texts with control characters into readable
 * row names and failure messages.
 */
#include "modFormatText.h"

#include "TestSupport.h"

#include <QRandomGenerator>
#include <QtTest>

#include <array>

// The routines read each text once. Their results must be exactly those of the plain rules: the
// entities replaced one after the other over the whole text, pairs of blanks replaced by one blank
// again and again. The Reference namespace writes those rules down as directly as possible, and
// the tests hold the routines to it over tricky texts and thousands of random ones.

namespace {

// Names in code-point order: the name at index i decodes to code point 160 + i, so nbsp is 160 and
// yuml is 160 + 95 = 255. The reference decoder and everyNamedEntity both depend on this order.
constexpr std::array<const char*, 96> Latin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Wraps a bare name as an entity, e.g. "copy" becomes "&copy;".
QString EntityText(const char* sName)
{
    return QString(QLatin1Char('&') + QLatin1StringView(sName) + QLatin1Char(';'));
}

namespace Reference {

// Four-state scan. Outside a tag, characters are kept and a '<' starts a tag. Inside a tag only
// '>' ends it, while a double or single quote opens a quoted run that only the same quote closes,
// so a '>' in an attribute value does not end the tag. A tag or quote that never closes drops the
// rest of the text. Example "<<b>>x": the second '<' is ignored inside the tag, the first '>'
// closes it, and the second '>' is kept, giving ">x".
QString StripHTMLTags(const QString& sText)
{
    enum { Outside, InTag, InDoubleQuotes, InSingleQuotes } state = Outside;
    QString sResult;
    for (const QChar c : sText) {
        if (state == Outside && c == u'<')
            state = InTag;
        else if (state == Outside)
            sResult += c;
        else if (state == InTag && c == u'>')
            state = Outside;
        else if (state == InTag && c == u'"')
            state = InDoubleQuotes;
        else if (state == InTag && c == u'\'')
            state = InSingleQuotes;
        else if (state == InDoubleQuotes && c == u'"')
            state = InTag;
        else if (state == InSingleQuotes && c == u'\'')
            state = InTag;
    }
    return sResult;
}

// Replaces each entity over the whole text in a fixed order, and QString::replace does not rescan
// what it inserts. So "&amp;quot;" stays "&quot;" because the quot rule already ran, while
// "&amp;lt;" becomes "&lt;" and then "<" because the lt rule runs after the amp rule; "&amp;amp;"
// gives "&amp;" and nothing more.
QString DecodeHTMLEntities(const QString& sText)
{
    QString s = sText;
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&#176;"), QString(QChar(176)));
    // Named Latin-1 entities come last, so an "&amp;" followed by a name, such as "&amp;nbsp;",
    // also decodes to the character.
    for (int i = 0; i < int(Latin1Names.size()); ++i)
        s.replace(EntityText(Latin1Names[i]), QString(QChar(160 + i)));
    return s;
}

// Only CR LF pairs become a blank; a lone CR or LF stays, and a CR before a CR LF pair is left in
// front of the new blank.
QString LineBreaksToBlanks(const QString& sText)
{
    return QString(sText).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

bool IsWhitespace(QChar c)
{
    // The view spans seven characters by explicit count, the leading NUL included: NUL, backspace,
    // tab, LF, CR, blank and no-break space.
    return QStringView(u"\u0000\b\t\n\r \u00A0", 7).contains(c);
}

// Trims these seven whitespace characters from both ends, but when the text is all whitespace it
// keeps the last character, so three tabs give one tab. Inside, only runs of blanks shrink to one
// blank; tabs and other whitespace stay and split runs.
QString CollapseWhitespace(const QString& sText)
{
    if (sText.isEmpty())
        return {};
    const qsizetype iLast = sText.size() - 1;
    qsizetype iStart = 0;
    while (iStart < sText.size() && IsWhitespace(sText[iStart]))
        ++iStart;
    // Reaching iLast means every character before the last is whitespace; clamping keeps just the
    // last one. For two blanks and a no-break space, iStart reaches 3, is clamped to 2, and the
    // slice is the no-break space.
    if (iStart >= iLast)
        iStart = iLast;
    qsizetype iEnd = iLast;
    // Stops at iStart at the latest, so the slice taken next is never empty.
    while (iEnd > iStart && IsWhitespace(sText[iEnd]))
        --iEnd;
    QString s = sText.mid(iStart, iEnd - iStart + 1);
    // Repeated because one replace pass does not rescan its output: three blanks become two, then
    // one.
    while (s.contains(QStringLiteral("  ")))
        s.replace(QStringLiteral("  "), QStringLiteral(" "));
    // After the trims the slice starts and ends with non-whitespace unless it is the single kept
    // last character, so these loops only act when that character is a blank. For a tab, a
    // no-break space and a blank, they turn the kept blank into an empty text.
    while (s.startsWith(u' '))
        s.remove(0, 1);
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

QString FormatValue(const QString& sText, bool bStripHTML, bool bTrim)
{
    // Tags are stripped before decoding, so tags written as entities survive as text.
    QString s = DecodeHTMLEntities(bStripHTML ? StripHTMLTags(sText) : sText);
    // CR LF pairs become blanks before the optional collapse, so blanks around a line break merge
    // into one.
    s = LineBreaksToBlanks(s);
    return bTrim ? CollapseWhitespace(s) : s;
}

} // namespace Reference

// A printable form of a text that may hold control characters, for row names and messages.
QByteArray Escaped(const QString& sText)
{
    // Printable ASCII stays. Every other character, and the backslash itself, becomes a backslash,
    // an x and the code in unpadded lowercase hex, so CR is written \xd and NUL \x0, and a literal
    // backslash cannot be mistaken for an escape.
    QByteArray tag;
    for (const QChar c : sText) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            tag += char(c.unicode());
        else
            tag += "\\x" + QByteArray::number(c.unicode(), 16);
    }
    return tag;
}

// Pieces of random texts: characters that matter to one of the routines, and pieces of entities
// and line breaks, which single characters would almost never put together.
QStringList RandomPieces()
{
    QStringList pieces;
    // The count 28 covers the whole literal, including the NUL near its end, and each character
    // becomes a one-character piece. The letters let random texts spell entity names piece by
    // piece.
    for (const QChar c : QStringView(u"&;ampltquo#176nbs<>\"' \t\r\n\u00A0\u0000\b", 28))
        pieces << QString(c);
    // "&amp;" is listed twice so it is drawn twice as often. Tails such as "amp;" and "lt;" can
    // follow an '&' or an "&amp;" piece to form entities, and "&AMP;", "&#39;" and "&amp" are near
    // misses that must stay as they are.
    pieces << QStringLiteral("&amp;") << QStringLiteral("&amp;") << QStringLiteral("&quot;") << QStringLiteral("&lt;")
           << QStringLiteral("&gt;") << QStringLiteral("&#176;") << QStringLiteral("&nbsp;") << QStringLiteral("&yuml;")
           << QStringLiteral("&Agrave;") << QStringLiteral("&frac14;") << QStringLiteral("amp;")
           << QStringLiteral("quot;") << QStringLiteral("lt;") << QStringLiteral("gt;") << QStringLiteral("#176;")
           << QStringLiteral("nbsp;") << QStringLiteral("yuml;") << QStringLiteral("agrave;") << QStringLiteral("&AMP;")
           << QStringLiteral("&#39;") << QStringLiteral("&amp") << QStringLiteral("\r\n") << QStringLiteral("  ")
           << QStringLiteral("<b>") << QStringLiteral("</a>");
    return pieces;
}

// Mostly whitespace, so that texts of whitespace alone and short texts are frequent.
QStringList WhitespacePieces()
{
    QStringList pieces;
    // Twelve of the fourteen pieces are whitespace, with blanks the commonest; a and b are the
    // only other characters.
    for (const QChar c : QStringView(u"   \t\r\n\u00A0\u0000\bab", 12))
        pieces << QString(c);
    pieces << QStringLiteral("\r\n") << QStringLiteral("  ");
    return pieces;
}

QString RandomText(QRandomGenerator& random, const QStringList& pieces, int iMaxPieces)
{
    QString sText;
    // bounded(n) yields 0 to n - 1, so a text has 0 to iMaxPieces pieces, and empty texts occur.
    const int iPieces = random.bounded(iMaxPieces + 1);
    for (int i = 0; i < iPieces; ++i)
        sText += pieces[random.bounded(int(pieces.size()))];
    return sText;
}

// Every routine against its reference on one text: a description of the first difference, or an
// empty text when there is none.
QString FirstDifference(const QString& sText)
{
    // Builds a one-line message with all three texts passed through Escaped, so control characters
    // show.
    const auto describe = [&sText](const char* sRoutine, const QString& sActual, const QString& sExpected) {
        return QString(QLatin1StringView(sRoutine) + QLatin1StringView(" of \"") + QLatin1StringView(Escaped(sText)) +
                       QLatin1StringView("\" gives \"") + QLatin1StringView(Escaped(sActual)) +
                       QLatin1StringView("\", expected \"") + QLatin1StringView(Escaped(sExpected)) + QLatin1Char('"'));
    };
    struct Result
    {
        const char* sRoutine;
        QString sActual;
        QString sExpected;
    };
    // All eight results are computed before any comparison; the first mismatch in this order is
    // the one reported.
    const Result results[] = {
        {"StripHTMLTags", modFormatText::StripHTMLTags(sText), Reference::StripHTMLTags(sText)},
        {"DecodeHTMLEntities", modFormatText::DecodeHTMLEntities(sText), Reference::DecodeHTMLEntities(sText)},
        {"LineBreaksToBlanks", modFormatText::LineBreaksToBlanks(sText), Reference::LineBreaksToBlanks(sText)},
        {"CollapseWhitespace", modFormatText::CollapseWhitespace(sText), Reference::CollapseWhitespace(sText)},
        {"FormatValue(no strip, no trim)", modFormatText::FormatValue(sText, false, false),
         Reference::FormatValue(sText, false, false)},
        {"FormatValue(no strip, trim)", modFormatText::FormatValue(sText, false, true),
         Reference::FormatValue(sText, false, true)},
        {"FormatValue(strip, no trim)", modFormatText::FormatValue(sText, true, false),
         Reference::FormatValue(sText, true, false)},
        {"FormatValue(strip, trim)", modFormatText::FormatValue(sText, true, true),
         Reference::FormatValue(sText, true, true)},
    };
    for (const Result& result : results) {
        if (result.sActual != result.sExpected)
            return describe(result.sRoutine, result.sActual, result.sExpected);
    }
    return {};
}

} // namespace

class tst_modFormatText : public QObject
{
    Q_OBJECT

private slots:
    void formatValue_data();
    void formatValue();
    void stripHTMLTags_data();
    void stripHTMLTags();
    void decodeHTMLEntities_data();
    void decodeHTMLEntities();
    void everyNamedEntity();
    void lineBreaksToBlanks_data();
    void lineBreaksToBlanks();
    void collapseWhitespace_data();
    void collapseWhitespace();
    void matchesReference_data();
    void matchesReference();
    void randomTextsMatchReference_data();
    void randomTextsMatchReference();
    void longRuns();
};

void tst_modFormatText::formatValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("expected");

    const QString sNbsp(QChar(0xA0));
    QTest::newRow("bold 5, nbsp, EUR") << QStringLiteral("<b>5</b>&nbsp;EUR") << true << false
                                       << QString(QStringLiteral("5") + sNbsp + QStringLiteral("EUR"));
    // The quoted href holds a '>', which does not end the tag.
    QTest::newRow("href holding >") << QStringLiteral("<a href=\"/list?a>b\">Price list</a>") << true << false
                                    << QStringLiteral("Price list");
    // The '<' opens a tag that never closes, so " b" is dropped while the blank after a stays.
    QTest::newRow("a < b is an unclosed tag") << QStringLiteral("a < b") << true << false << QStringLiteral("a ");
    QTest::newRow("a < b trimmed") << QStringLiteral("a < b") << true << true << QStringLiteral("a");
    // Tags stay; "&amp;" and "&nbsp;" decode, and the CR LF becomes a blank.
    QTest::newRow("without strip tags stay") << QStringLiteral("<b>5</b>&amp;&nbsp;x\r\ny") << false << false
                                             << QString(QStringLiteral("<b>5</b>&") + sNbsp + QStringLiteral("x y"));
    QTest::newRow("without strip, trimmed")
        << QStringLiteral("  <td>7 &lt;  9</td>\r\n  ") << false << true << QStringLiteral("<td>7 < 9</td>");
    QTest::newRow("CR LF joins lines") << QStringLiteral("first line\r\nsecond line") << false << false
                                       << QStringLiteral("first line second line");
    QTest::newRow("blanks around a line break") << QStringLiteral("a \r\n b") << false << true << QStringLiteral("a b");
    QTest::newRow("collapse") << QStringLiteral("  a  b\t") << false << true << QStringLiteral("a b");
    // Two rules in sequence: the amp rule gives "&lt;", which the later lt rule turns into "<".
    QTest::newRow("&amp;lt;") << QStringLiteral("&amp;lt;") << false << false << QStringLiteral("<");
    // Decoding runs after stripping, so the '<' and '>' it produces are kept.
    QTest::newRow("decoded tags are not stripped")
        << QStringLiteral("&lt;b&gt;x&amp;lt;/b&amp;gt;") << true << true << QStringLiteral("<b>x</b>");
    // Stripping leaves CR LF, two blanks, "Price:&nbsp;12 EUR" and CR LF. The nbsp decodes, both
    // CR LF pairs become blanks, and the trim removes the three leading blanks and the trailing
    // one.
    QTest::newRow("table cell") << QStringLiteral("<p>\r\n  Price:&nbsp;<b>12</b> EUR\r\n</p>") << true << true
                                << QString(QStringLiteral("Price:") + sNbsp + QStringLiteral("12 EUR"));
    QTest::newRow("empty") << QString() << true << true << QString();
}

void tst_modFormatText::formatValue()
{
    QFETCH(QString, text);
    QFETCH(bool, strip);
    QFETCH(bool, trim);
    QFETCH(QString, expected);
    QCOMPARE(modFormatText::FormatValue(text, strip, trim), expected);
}

void tst_modFormatText::stripHTMLTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("no tags > here") << QStringLiteral("no tags > here");
    QTest::newRow("tags") << QStringLiteral("<b>bold</b> <i>it</i>") << QStringLiteral("bold it");
    QTest::newRow("> in double quotes") << QStringLiteral("<a href=\"x>y\">link</a>") << QStringLiteral("link");
    QTest::newRow("> in single quotes") << QStringLiteral("<a href='x>y'>link</a>") << QStringLiteral("link");
    QTest::newRow("\" inside single quotes") << QStringLiteral("<a title='say \"hi'>x</a>") << QStringLiteral("x");
    QTest::newRow("' inside double quotes") << QStringLiteral("<a title=\"it's\">x</a>") << QStringLiteral("x");
    QTest::newRow("quotes outside tags stay") << QStringLiteral("\"it's\"") << QStringLiteral("\"it's\"");
    QTest::newRow("< always starts a tag") << QStringLiteral("a < b") << QStringLiteral("a ");
    QTest::newRow("< inside a tag") << QStringLiteral("<<b>>x") << QStringLiteral(">x");
    QTest::newRow("empty tag") << QStringLiteral("x<>y") << QStringLiteral("xy");
    // The first '>' inside the comment ends it, leaving the rest of the comment as text.
    QTest::newRow("comment ends at first >") << QStringLiteral("<!-- a > b -->c") << QStringLiteral(" b -->c");
    // The script body is kept as text; only the "<b>" inside its string is removed.
    QTest::newRow("script") << QStringLiteral("<script>var s = \"<b>\";</script>after")
                            << QStringLiteral("var s = \"\";after");
    QTest::newRow("unclosed tag") << QStringLiteral("before<div class=x") << QStringLiteral("before");
    // The double quote after href= never closes, so nothing after it is kept, not even the closing
    // tag's '>', and the result is empty.
    QTest::newRow("unclosed quote") << QStringLiteral("<a href=\"x>text</a> more") << QString();
}

void tst_modFormatText::stripHTMLTags()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(modFormatText::StripHTMLTags(text), expected);
}

void tst_modFormatText::decodeHTMLEntities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString sNbsp(QChar(0xA0));
    QTest::newRow("first four") << QStringLiteral("&quot;&amp;&lt;&gt;") << QStringLiteral("\"&<>");
    QTest::newRow("degree") << QStringLiteral("20&#176;C") << QString(QStringLiteral("20") + QChar(176) + u'C');
    // Matching is case-sensitive: upper- and lower-case names decode to different characters.
    QTest::newRow("latin-1 names, case matters")
        << QStringLiteral("&Agrave;&agrave;&AElig;&aelig;&ETH;&eth;&THORN;&thorn;&szlig;&yuml;")
        << QStringLiteral("\u00C0\u00E0\u00C6\u00E6\u00D0\u00F0\u00DE\u00FE\u00DF\u00FF");
    QTest::newRow("&amp;lt;") << QStringLiteral("&amp;lt;") << QStringLiteral("<");
    QTest::newRow("&amp;gt;") << QStringLiteral("&amp;gt;") << QStringLiteral(">");
    QTest::newRow("&amp;#176;") << QStringLiteral("&amp;#176;") << QString(QChar(176));
    QTest::newRow("&amp;nbsp;") << QStringLiteral("&amp;nbsp;") << sNbsp;
    QTest::newRow("&amp;yuml;") << QStringLiteral("&amp;yuml;") << QStringLiteral("\u00FF");
    QTest::newRow("&amp;quot; was replaced before") << QStringLiteral("&amp;quot;") << QStringLiteral("&quot;");
    QTest::newRow("&amp;amp; is not replaced twice") << QStringLiteral("&amp;amp;") << QStringLiteral("&amp;");
    // The single amp pass leaves "&amp;lt;", which holds no "&lt;" for the lt rule to match.
    QTest::newRow("&amp;amp;lt;") << QStringLiteral("&amp;amp;lt;") << QStringLiteral("&amp;lt;");
    // The amp pass gives "&lt;lt;", and the lt rule replaces only its first entity.
    QTest::newRow("&amp;lt;lt;") << QStringLiteral("&amp;lt;lt;") << QStringLiteral("<lt;");
    QTest::newRow("&amp;&amp;") << QStringLiteral("&amp;&amp;") << QStringLiteral("&&");
    QTest::newRow("&amp;&lt;") << QStringLiteral("&amp;&lt;") << QStringLiteral("&<");
    QTest::newRow("&&lt;") << QStringLiteral("&&lt;") << QStringLiteral("&<");
    QTest::newRow("&quot;&amp;quot;") << QStringLiteral("&quot;&amp;quot;") << QStringLiteral("\"&quot;");
    QTest::newRow("&amp; at the end") << QStringLiteral("a&amp;") << QStringLiteral("a&");
    QTest::newRow("&amp;lt without ;") << QStringLiteral("&amp;lt") << QStringLiteral("&lt");
    // Only the exact text "&#176;" is decoded; other numeric forms stay, including other spellings
    // of the same code point.
    QTest::newRow("other numbers stay") << QStringLiteral("&#39;&#0176;&#xB0;") << QStringLiteral("&#39;&#0176;&#xB0;");
    // Names that differ only by case, names outside the table and "&ampamp;", which holds no
    // "&amp;", all stay.
    QTest::newRow("other names stay") << QStringLiteral("&NBSP;&Nbsp;&apos;&euro;&ampamp;")
                                      << QStringLiteral("&NBSP;&Nbsp;&apos;&euro;&ampamp;");
    // Nothing is replaced without the exact '&', name, ';' spelling.
    QTest::newRow("broken entities stay")
        << QStringLiteral("&nbsp &nbsp ;& nbsp;&;&&") << QStringLiteral("&nbsp &nbsp ;& nbsp;&;&&");
    QTest::newRow("empty") << QString() << QString();
}

void tst_modFormatText::decodeHTMLEntities()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(modFormatText::DecodeHTMLEntities(text), expected);
}

void tst_modFormatText::everyNamedEntity()
{
    for (int i = 0; i < int(Latin1Names.size()); ++i) {
        const QString sEntity = EntityText(Latin1Names[i]);
        const QString sExpected(QChar(160 + i));
        QCOMPARE(modFormatText::DecodeHTMLEntities(sEntity), sExpected);
        // The same entity with its '&' written as "&amp;" must decode to the same character.
        QCOMPARE(modFormatText::DecodeHTMLEntities(QStringLiteral("&amp;") + sEntity.mid(1)), sExpected);
    }
}

void tst_modFormatText::lineBreaksToBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a b");
    // Adjacent pairs give one blank each, so two pairs in a row give two blanks.
    QTest::newRow("two") << QStringLiteral("\r\na\r\n\r\nb") << QStringLiteral(" a  b");
    QTest::newRow("lone LF") << QStringLiteral("a\nb") << QStringLiteral("a\nb");
    QTest::newRow("lone CR") << QStringLiteral("a\rb\r") << QStringLiteral("a\rb\r");
    QTest::newRow("LF CR") << QStringLiteral("a\n\rb") << QStringLiteral("a\n\rb");
    // Only the CR directly before the LF belongs to the pair; the first CR stays.
    QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\r b");
}

void tst_modFormatText::lineBreaksToBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(modFormatText::LineBreaksToBlanks(text), expected);
}

void tst_modFormatText::collapseWhitespace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one letter") << QStringLiteral("a") << QStringLiteral("a");
    QTest::newRow("blanks, a, blanks, b, tab") << QStringLiteral("  a  b\t") << QStringLiteral("a b");
    QTest::newRow("runs of blanks") << QStringLiteral("a    b     c") << QStringLiteral("a b c");
    QTest::newRow("three tabs") << QStringLiteral("\t\t\t") << QStringLiteral("\t");
    QTest::newRow("three blanks") << QStringLiteral("   ") << QString();
    QTest::newRow("one blank") << QStringLiteral(" ") << QString();
    QTest::newRow("whitespace ending in a tab") << QStringLiteral(" \r\n\t") << QStringLiteral("\t");
    // NUL counts as whitespace for trimming, and as the last character it is the one kept.
    QTest::newRow("whitespace ending in NUL") << QString(QStringLiteral("\t ") + QChar(0)) << QString(QChar(0));
    QTest::newRow("whitespace ending in nbsp") << QStringLiteral("  \u00A0") << QStringLiteral("\u00A0");
    QTest::newRow("whitespace ending in a blank") << QStringLiteral("\t\u00A0 ") << QString();
    QTest::newRow("all seven trimmed") << QString(QChar(0) + QStringLiteral("\b\t\n\r \u00A0x") + QChar(0) +
                                                  QStringLiteral("\b\t\n\r \u00A0"))
                                       << QStringLiteral("x");
    // Only blanks collapse; tabs, no-break spaces and CR LF inside the text are left as they are.
    QTest::newRow("other whitespace inside stays")
        << QStringLiteral("a\t\tb\u00A0\u00A0c\r\nd") << QStringLiteral("a\t\tb\u00A0\u00A0c\r\nd");
    // The tab breaks the run of blanks, so the single blank on each side stays.
    QTest::newRow("a tab splits a run") << QStringLiteral("a \t b") << QStringLiteral("a \t b");
}

void tst_modFormatText::collapseWhitespace()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(modFormatText::CollapseWhitespace(text), expected);
}

void tst_modFormatText::matchesReference_data()
{
    QTest::addColumn<QString>("text");

    // Texts whose results are easy to get wrong in a single pass.
    const QStringList tricky = {
        QStringLiteral("&amp;amp;amp;lt;"),
        QStringLiteral("&amp;&amp;lt;&lt;"),
        QStringLiteral("&&amp;nbsp;;"),
        QStringLiteral("&amp;&quot;quot;"),
        QStringLiteral("&amp;#176;&#176;&amp;#1760;"),
        QStringLiteral("&amp;frac14;&amp;frac1;&amp;frac145;"),
        QStringLiteral("&lt;a href=&quot;x&gt;&quot;&gt;"),
        QStringLiteral("<a href=\"&amp;>\">&amp;lt;b&gt;</a>"),
        QStringLiteral("'<x '>'>'y"),
        QStringLiteral("\r\r\n\n\r\n"),
        QStringLiteral("&amp;\r\nlt;"),
        QStringLiteral(" \t  \t "),
        QStringLiteral("\u00A0  \u00A0"),
        QStringLiteral("  x  "),
        QString(QChar(0) + QStringLiteral("  ") + QChar(0)),
    };
    for (const QString& sText : tricky)
        QTest::newRow(Escaped(sText).constData()) << sText;
}

void tst_modFormatText::matchesReference()
{
    QFETCH(QString, text);
    const QString sDifference = FirstDifference(text);
    QVERIFY2(sDifference.isEmpty(), qPrintable(sDifference));
}

void tst_modFormatText::randomTextsMatchReference_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("texts");
    QTest::addColumn<int>("maxPieces");
    QTest::newRow("entities, tags, breaks") << RandomPieces() << 3000 << 24;
    QTest::newRow("whitespace, short") << WhitespacePieces() << 1000 << 8;
}

void tst_modFormatText::randomTextsMatchReference()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, texts);
    QFETCH(int, maxPieces);
    // The fixed seed draws the same texts on every run, so a failing text comes back each time.
    QRandomGenerator random(20240611);
    for (int i = 0; i < texts; ++i) {
        const QString sText = RandomText(random, pieces, maxPieces);
        const QString sDifference = FirstDifference(sText);
        // QVERIFY2 returns on its first failure, so each row reports at most one differing text.
        QVERIFY2(sDifference.isEmpty(), qPrintable(sDifference));
    }
}

// Long runs of what the rules replace again and again or one after the other give the right text.
void tst_modFormatText::longRuns()
{
    constexpr int iCount = 100000;
    const QString sBlanks(iCount, u' ');
    // A run of 100000 blanks inside the text collapses to one blank, and the run at the end
    // disappears.
    QCOMPARE(modFormatText::CollapseWhitespace(QLatin1Char('a') + sBlanks + QLatin1Char('b') + sBlanks),
             QStringLiteral("a b"));
    // All blanks, stripped and trimmed, give an empty text: the kept last character is a blank,
    // and the final loops remove it.
    QCOMPARE(modFormatText::FormatValue(sBlanks, true, true), QString());
    // Each "&amp;" gives one '&', and none of them is decoded further.
    QCOMPARE(modFormatText::DecodeHTMLEntities(QStringLiteral("&amp;").repeated(iCount)), QString(iCount, u'&'));
    QCOMPARE(modFormatText::DecodeHTMLEntities(QStringLiteral("&amp;nbsp;").repeated(iCount)),
             QString(iCount, QChar(0xA0)));
    // Every entity decodes to a no-break space, so the whole text is whitespace and the trim keeps
    // only the last one.
    QCOMPARE(modFormatText::FormatValue(QStringLiteral("&nbsp;").repeated(iCount), true, true),
             QStringLiteral("\u00A0"));
    // The '"' after '<' opens a quote that no later character closes, so every ">'" pair is
    // dropped.
    QCOMPARE(modFormatText::StripHTMLTags(QStringLiteral("x<\"") + QStringLiteral(">'").repeated(iCount)),
             QStringLiteral("x"));
}

KESTRO_TEST_MAIN(tst_modFormatText)
#include "tst_modFormatText.moc"
