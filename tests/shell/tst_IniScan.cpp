/*
 * Checks IniScan::PlainValues against QSettings on hand-made INI files: for each file the scan
 * must either decline, by returning an empty optional, or return for each asked name exactly the
 * text QSettings reads for it, and leave out any name QSettings finds no value for. Each data row
 * pairs the raw file bytes with whether a scan is expected. Accepted files are then written to a
 * temporary folder and read back through QSettings in INI format for the comparison; declined rows
 * end after the has_value check.
 */
#include "IniScan.h"

#include "TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The scan either reads what QSettings reads, or declines.
class tst_IniScan : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithQSettingsOrDeclines_data();
    void agreesWithQSettingsOrDeclines();
};

namespace {

// The names asked of both readers; a file that lacks one, as in "a name missing" where only
// KestroStyle is present, must give a hash without IdleSeconds and WindowX, because QSettings
// returns an invalid value for them.
const QList<QByteArray> kNames = {"KestroStyle", "IdleSeconds", "WindowX"};

} // namespace

void tst_IniScan::agreesWithQSettingsOrDeclines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("bScanned");
    // The rows down to "too large" must be scanned; every row after them must be declined.
    QTest::newRow("as written") << QByteArray("[General]\nIdleSeconds=1800\nKestroStyle=2\nWindowX=-300\n") << true;
    QTest::newRow("before any group") << QByteArray("KestroStyle=1\n") << true;
    QTest::newRow("no last line feed") << QByteArray("[General]\nKestroStyle=1") << true;
    QTest::newRow("other values and empty lines")
        << QByteArray("\n[General]\nAlpha=some text = more\n\nKestroStyle=0\nvalue1=xxxx\n") << true;
    QTest::newRow("a name missing") << QByteArray("[General]\nKestroStyle=1\n") << true;
    // 5000000000 does not fit in 32 bits but is still plain digits, and QSettings hands back the
    // same text, so the scan accepts it; ranges are left to whoever uses the values.
    QTest::newRow("too large") << QByteArray("[General]\nIdleSeconds=5000000000\n") << true;
    QTest::newRow("not a number") << QByteArray("[General]\nIdleSeconds=soon\n") << false;
    QTest::newRow("empty value") << QByteArray("[General]\nIdleSeconds=\n") << false;
    QTest::newRow("plus sign") << QByteArray("[General]\nIdleSeconds=+5\n") << false;
    QTest::newRow("quoted") << QByteArray("[General]\nIdleSeconds=\"5\"\n") << false;
    // The quote opens in a value that is not asked for and runs past a line feed into a line that
    // looks like KestroStyle=1, so the scan must decline even though the asked names look plain.
    QTest::newRow("quotes elsewhere") << QByteArray("[General]\nText=\"a\nKestroStyle=1\"\nIdleSeconds=5\n") << false;
    QTest::newRow("escape") << QByteArray("[General]\nText=a\\\nKestroStyle=1\n") << false;
    QTest::newRow("comment") << QByteArray("[General]\n;KestroStyle=1\nKestroStyle=2\n") << false;
    QTest::newRow("carriage returns") << QByteArray("[General]\r\nKestroStyle=1\r\n") << false;
    QTest::newRow("other group") << QByteArray("[Other]\nKestroStyle=1\n") << false;
    QTest::newRow("general in lower case") << QByteArray("[general]\nKestroStyle=1\n") << false;
    QTest::newRow("name twice") << QByteArray("[General]\nKestroStyle=1\nKestroStyle=2\n") << false;
    QTest::newRow("name in other case") << QByteArray("[General]\nkestrostyle=1\n") << false;
    QTest::newRow("padded name") << QByteArray("[General]\nKestroStyle =1\n") << false;
    QTest::newRow("indented") << QByteArray("[General]\n KestroStyle=1\n") << false;
    QTest::newRow("escaped name") << QByteArray("[General]\nKestro%53tyle=1\n") << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbfKestroStyle=1\n") << false;
    QTest::newRow("line without a value") << QByteArray("[General]\nKestroStyle\n") << false;
    // The length 28 is given because the literal starts with a zero byte, which the const char*
    // constructor alone would take as the end of the data.
    QTest::newRow("damaged") << QByteArray("\x00\xff[General\nKestroStyle=\x01\x02\n\xfe\xfe=\n", 28) << false;
}

void tst_IniScan::agreesWithQSettingsOrDeclines()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, bScanned);
    // An empty optional means the scan declined this file; a filled one maps each name found to
    // its raw value text.
    const std::optional<QHash<QByteArray, QByteArray>> scanned = IniScan::PlainValues(file, kNames);
    QCOMPARE(scanned.has_value(), bScanned);
    if (!scanned)
        return;
    // Only files the scan accepted get this far; the .conf name does not matter because IniFormat
    // is passed explicitly.
    QTemporaryDir dir;
    const QString sPath = dir.filePath(QStringLiteral("Kestro.conf"));
    TestSupport::WriteBytes(sPath, file);
    const QSettings settings(sPath, QSettings::IniFormat);
    for (const QByteArray& name : kNames) {
        const QVariant value = settings.value(QLatin1StringView(name));
        // Presence must agree both ways: no extra names in the scan, none missing from it.
        QCOMPARE(scanned->contains(name), value.isValid());
        if (value.isValid())
            QCOMPARE(scanned->value(name), value.toString().toLatin1());
    }
}

KESTRO_TEST_MAIN(tst_IniScan)
#include "tst_IniScan.moc"
