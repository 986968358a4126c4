// A page's text as the plugin file can keep it: every character an XML document cannot hold reads
// as U+FFFD wherever it stands, everything else is kept.

#include "PageCharset.h"

#include "TestSupport.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtTest>

namespace {

// The UTF-16LE bytes of these code units, after a byte order mark, so that they are read as they
// are, lone surrogates included.
QByteArray utf16Page(const QList<char16_t>& units)
{
    QByteArray bytes("\xFF\xFE");
    for (const char16_t unit : units) {
        bytes.append(char(unit & 0xFF));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

// The same text cleaned one character at a time, to compare with.
QString plainCleaned(const QList<char16_t>& units)
{
    QString sText = QStringDecoder(QStringDecoder::Utf16LE).decode(utf16Page(units).sliced(2));
    for (qsizetype i = 0; i < sText.size(); ++i) {
        const char16_t c = sText.at(i).unicode();
        bool bStorable = true;
        if (c < 0x20)
            bStorable = c == u'\t' || c == u'\n' || c == u'\r';
        else if (c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c))
            bStorable = false;
        else if (QChar::isHighSurrogate(c))
            bStorable = i + 1 < sText.size() && QChar::isLowSurrogate(sText.at(i + 1).unicode()) && (++i, true);
        if (!bStorable)
            sText[i] = QChar::ReplacementCharacter;
    }
    return sText;
}

QList<char16_t> units(const QString& sText)
{
    QList<char16_t> list;
    for (const QChar c : sText)
        list.append(c.unicode());
    return list;
}

} // namespace

class tst_PageCharset : public QObject
{
    Q_OBJECT

private slots:
    void unstorableAnywhere_data();
    void unstorableAnywhere();
    void unstorableInRandomPages();
};

// The text is tested eight characters at a time: what must change, and what must not, at either
// edge of such a group, in a short tail, and a surrogate pair split between two groups.
void tst_PageCharset::unstorableAnywhere_data()
{
    QTest::addColumn<QList<char16_t>>("page");
    QTest::addColumn<QString>("expected");

    const QString sSeven = QStringLiteral("abcdefg");
    const QString sFffd(QChar::ReplacementCharacter);
    QTest::newRow("nothing to change") << units(QString(40, u'x')) << QString(40, u'x');
    QTest::newRow("tab and line breaks stay") << units(QStringLiteral("a\tb\r\nc") + sSeven + QStringLiteral("\n"))
                                              << QStringLiteral("a\tb\r\nc") + sSeven + QStringLiteral("\n");
    QTest::newRow("control first in a group") << QList<char16_t>{u'a', 1, u'b'} << QStringLiteral("a") + sFffd + u'b';
    QTest::newRow("control last in a group")
        << units(sSeven + QChar(0x1F) + QStringLiteral("12345678")) << sSeven + sFffd + QStringLiteral("12345678");
    QTest::newRow("control in the short tail") << units(QString(16, u'q') + QStringLiteral("ab") + QChar(0x0B))
                                               << QString(16, u'q') + QStringLiteral("ab") + sFffd;
    QTest::newRow("space and U+D7FF stay")
        << units(QStringLiteral(" \uD7FF \uE000\uFFFD") + sSeven) << QStringLiteral(" \uD7FF \uE000\uFFFD") + sSeven;
    QTest::newRow("U+FFFE and U+FFFF") << QList<char16_t>{u'a', 0xFFFE, u'b', 0xFFFF, u'c', u'd', u'e', u'f', u'g'}
                                       << QStringLiteral("a") + sFffd + u'b' + sFffd + QStringLiteral("cdefg");
    QTest::newRow("pair split over two groups")
        << units(sSeven + QStringLiteral("\U0001F600") + sSeven) << sSeven + QStringLiteral("\U0001F600") + sSeven;
    QTest::newRow("high surrogate last of the page")
        << QList<char16_t>{u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', 0xD83D}
        << QStringLiteral("abcdefgh") + sFffd;
    QTest::newRow("lone low surrogate") << QList<char16_t>{0xDE00, u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h'}
                                        << sFffd + QStringLiteral("abcdefgh");
    QTest::newRow("two high surrogates, then a low one")
        << QList<char16_t>{u'a', u'b', u'c', u'd', u'e', u'f', u'g', 0xD83D, 0xD83D, 0xDE00, u'x'}
        << QStringLiteral("abcdefg") + sFffd + QStringLiteral("\U0001F600x");
}

void tst_PageCharset::unstorableAnywhere()
{
    QFETCH(QList<char16_t>, page);
    QFETCH(QString, expected);

    const QString sText = PageCharset::DecodePage(utf16Page(page), QByteArray());
    QCOMPARE(sText, expected);
    QCOMPARE(sText, plainCleaned(page));
}

// Pages of characters near every edge of the test, in random order and length.
void tst_PageCharset::unstorableInRandomPages()
{
    const char16_t alphabet[] = {u'a',   u' ',   u'\t',  u'\n',  u'\r',  0x00,   0x01,   0x1F,   0x7F,
                                 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFE, 0xFFFF};
    QRandomGenerator random(1213);
    for (int iRound = 0; iRound < 300; ++iRound) {
        QList<char16_t> page;
        const int iLength = random.bounded(0, 50);
        for (int i = 0; i < iLength; ++i)
            page.append(alphabet[random.bounded(int(std::size(alphabet)))]);
        QCOMPARE(PageCharset::DecodePage(utf16Page(page), QByteArray()), plainCleaned(page));
    }
}

KESTRO_TEST_MAIN(tst_PageCharset)
#include "tst_PageCharset.moc"
