/*
 * Checks how popup content orders and stores its rows, that setters report each change, and what a
 * copy of a popup keeps. Each test has a `_data` table whose rows QtTest feeds to the test one at
 * a time. `HeadlessPopup` stands in for a real window. `CountingPopup` only counts
 * `ContentChanged` calls. `Labels` and `Values` flatten `Items()` so a whole list can be compared
 * in one check.
 */
#include "PopupContent.h"

#include "HeadlessForms.h"
#include "LogoImage.h"
#include "TestSupport.h"
#include "modKestro.h"

#include <QtTest>

#include <functional>

namespace {

// A popup that counts the changes it is told of, as a shown window would lay itself out again.
class CountingPopup final : public PopupContent
{
public:
    // The remaining overrides do nothing, so a test that uses this class sees only the change
    // count.
    bool IsSticky() const override { return false; }
    void animate() override {}
    void goURL() override {}

    // Starts at 0 for each new object; `settersTellTheWindow` expects exactly 1 after a single
    // setter call.
    int iChanges = 0;

protected:
    // Called by `PopupContent` when content changes, which is the hook a shown window would use to
    // lay itself out again.
    void ContentChanged() override { ++iChanges; }
};

using Change = std::function<void(PopupContent&)>;

// Gives the labels in the order `Items()` returns them, so the comparisons check both the ordering
// and the text.
QStringList Labels(const PopupContent& popup)
{
    QStringList labels;
    for (const PopupItem& item : popup.Items())
        labels << item.sLabel;
    return labels;
}

// Gives the values in the same row order as `Labels`, so a value that moved away from its label
// shows as a mismatch.
QStringList Values(const PopupContent& popup)
{
    QStringList values;
    for (const PopupItem& item : popup.Items())
        values << item.sValue;
    return values;
}

} // namespace

class tst_PopupContent : public QObject
{
    Q_OBJECT

private slots:
    void addItem_data();
    void addItem();
    void settersTellTheWindow_data();
    void settersTellTheWindow();
    void copyPopup_data();
    void copyPopup();
};

void tst_PopupContent::addItem_data()
{
    // Rows are given as name=position; each value is the name in capitals, so values must follow
    // their labels.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("expectedLabels");
    // "=0" splits into an empty name at position 0. The expected label is the empty string, not a
    // lone ":", so an empty name gets no colon.
    QTest::newRow("empty name has no colon") << QStringList{QStringLiteral("=0")} << QStringList{QString()};
    // "a" at position 2 arrives first and "b" at position 1 second. Ordering goes by position, not
    // arrival, so "b:" comes out on top.
    QTest::newRow("lower position added later goes above") << QStringList{QStringLiteral("a=2"), QStringLiteral("b=1")}
                                                           << QStringList{QStringLiteral("b:"), QStringLiteral("a:")};
    // Ties keep arrival order within their position: b and d (position 0) come out as b, d, then a
    // and c (position 1) as a, c.
    QTest::newRow("shared positions keep arrival order")
        << QStringList{QStringLiteral("a=1"), QStringLiteral("b=0"), QStringLiteral("c=1"), QStringLiteral("d=0")}
        << QStringList{QStringLiteral("b:"), QStringLiteral("d:"), QStringLiteral("a:"), QStringLiteral("c:")};
    // Positions pass through `toInt`, so ordering is numeric: -3, 9, 10. In text order "10" would
    // sort before "9".
    QTest::newRow("numeric, not text order")
        << QStringList{QStringLiteral("ten=10"), QStringLiteral("nine=9"), QStringLiteral("minus=-3")}
        << QStringList{QStringLiteral("minus:"), QStringLiteral("nine:"), QStringLiteral("ten:")};
    // The name already ends in a colon and still gets another one, giving "Price::".
    QTest::newRow("name with colon keeps it")
        << QStringList{QStringLiteral("Price:=0")} << QStringList{QStringLiteral("Price::")};
}

void tst_PopupContent::addItem()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expectedLabels);

    HeadlessPopup popup(false);
    for (const QString& sRow : rows) {
        // The text before the first '=' is the name; "Price:=0" gives "Price:".
        const QString sName = sRow.section(QLatin1Char('='), 0, 0);
        // The value is the name in capitals. The position is the text after '=' read by `toInt`,
        // which gives 0 for text that is not a number, then narrowed to `qint16`.
        popup.AddItem(sName, sName.toUpper(), static_cast<qint16>(sRow.section(QLatin1Char('='), 1).toInt()));
    }
    QCOMPARE(Labels(popup), expectedLabels);
    QStringList expectedValues;
    for (const QString& sLabel : expectedLabels)
        expectedValues << sLabel.chopped(sLabel.isEmpty() ? 0 : 1).toUpper();
    QCOMPARE(Values(popup), expectedValues);
    // `numberOfItems` must agree with the number of rows, including the row with the empty name.
    QCOMPARE(popup.numberOfItems(), qint16(expectedLabels.size()));
}

void tst_PopupContent::settersTellTheWindow_data()
{
    QTest::addColumn<Change>("change");
    // Every setter is called with an empty or default value. Even that must count as one change,
    // so a setter that skips the notice on empty input fails its row.
    QTest::newRow("SetTitle") << Change([](PopupContent& p) { p.SetTitle({}); });
    QTest::newRow("AddItem") << Change([](PopupContent& p) { p.AddItem({}, {}, 0); });
    QTest::newRow("SetExtraText") << Change([](PopupContent& p) { p.SetExtraText({}); });
    QTest::newRow("SetGoURL") << Change([](PopupContent& p) { p.SetGoURL({}); });
    QTest::newRow("SetLastUpdate") << Change([](PopupContent& p) { p.SetLastUpdate({}); });
    QTest::newRow("SetLogo") << Change([](PopupContent& p) { p.SetLogo({}); });
    QTest::newRow("SetLogoPicture") << Change([](PopupContent& p) { p.SetLogoPicture({}); });
    QTest::newRow("SetProgressBar") << Change([](PopupContent& p) { p.SetProgressBar(true); });
}

void tst_PopupContent::settersTellTheWindow()
{
    QFETCH(Change, change);
    // A fresh popup for each row, so the count starts at 0.
    CountingPopup popup;
    change(popup);
    // Exactly one, so a setter that reports twice (for example through another setter) fails just
    // as one that reports nothing.
    QCOMPARE(popup.iChanges, 1);
}

void tst_PopupContent::copyPopup_data()
{
    QTest::addColumn<bool>("bSticky");
    QTest::newRow("animated") << false;
    QTest::newRow("sticky") << true;
}

void tst_PopupContent::copyPopup()
{
    QFETCH(bool, bSticky);

    // The source is built with the opposite flag to the one the copy is asked for, so `IsSticky`
    // on the copy can only match if `CopyPopup`'s argument decides it.
    HeadlessPopup source(!bSticky);
    // The plugin ID (42) and the progress bar are set on the source but expected back as 0 and
    // false, so the copy takes neither.
    source.iPluginID = 42;
    source.TimeMultiplier = 3;
    source.DoNotCountAsDisplayedAlert = true;
    source.SetProgressBar(true);
    source.SetTitle(QStringLiteral("Weather"));
    source.SetGoURL(QStringLiteral("https://example.org/go"));
    source.SetExtraText(QStringLiteral("3 new"));
    source.SetLastUpdate(QStringLiteral("01/02/2024 10:00:00"));
    // A 7 by 5 green picture becomes the logo, and the copy must hold a logo equal to it.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::green);
    const LogoPicture logo = LogoImage::FromImage(image);
    QVERIFY(!logo.isNull());
    source.SetLogoPicture(logo);
    // The positions are 9, 5 and 9, so the source orders the rows as Sooner, Later, then the
    // unnamed row, which arrived after Later at the same position.
    source.AddItem(QStringLiteral("Later"), QStringLiteral("b"), 9);
    source.AddItem(QStringLiteral("Sooner"), QStringLiteral("a"), 5);
    source.AddItem(QString(), QStringLiteral("c"), 9);

    const std::unique_ptr<PopupContent> copy = modKestro::CopyPopup(source, bSticky);
    QVERIFY(copy);
    QCOMPARE(copy->IsSticky(), bSticky);
    QCOMPARE(Labels(*copy), Labels(source));
    QCOMPARE(Values(*copy), Values(source));
    QList<qint16> positions;
    for (const PopupItem& item : copy->Items())
        positions << item.iPosition;
    // The copy numbers its rows 0, 1, 2 in the source's order instead of keeping 5, 9, 9.
    QCOMPARE(positions, (QList<qint16>{0, 1, 2}));

    QCOMPARE(copy->GetTitle(), source.GetTitle());
    QCOMPARE(copy->GetGoURL(), source.GetGoURL());
    QCOMPARE(copy->GetExtraText(), source.GetExtraText());
    QCOMPARE(copy->GetLastUpdate(), source.GetLastUpdate());
    QCOMPARE(copy->Logo(), logo);
    QCOMPARE(copy->TimeMultiplier, qint16(3));
    QCOMPARE(copy->DoNotCountAsDisplayedAlert, true);
    QCOMPARE(copy->iPluginID, qint16(0));
    QCOMPARE(copy->HasProgressBar(), false);
    // `CopyPopup` only builds the popup; it must not show it.
    QVERIFY(!static_cast<HeadlessPopup&>(*copy).WasShown());
}

KESTRO_TEST_MAIN(tst_PopupContent)
#include "tst_PopupContent.moc"
