#include "QuestionDialogLayout.h"

#include "TestSupport.h"

#include <QApplication>
#include <QtTest>

namespace {

// The dialog as designed, with a 1215 x 495 logo, a 2000 twips caption and the given labels.
QuestionDialogMeasure DesignMeasure(const QList<int>& labelWidths)
{
    QuestionDialogMeasure m;
    m.lLogoWidth = 1215;
    m.lLogoHeight = 495;
    m.labelWidths = labelWidths;
    m.lCaptionWidth = 2000;
    m.lScreenWidth = 19200;
    m.lScreenHeight = 14400;
    return m;
}

// Every character 100 twips wide.
int HundredPerCharacter(const QString& sText)
{
    return static_cast<int>(sText.size()) * 100;
}

} // namespace

class tst_QuestionDialogLayout : public QObject
{
    Q_OBJECT

private slots:
    void twoQuestions();
    void noQuestions();
    void labelColumn_data();
    void labelColumn();
    void windowWidth_data();
    void windowWidth();
    void centredOnScreen_data();
    void centredOnScreen();
    void statusText_data();
    void statusText();
};

// "User name:" 1000 twips wide, "Password:" 900 (a masked answer is laid out like any other).
void tst_QuestionDialogLayout::twoQuestions()
{
    QuestionDialogGeometry expected;
    expected.lInstructionsTop = 735; // 2 x 120 + 495
    expected.lGridTop = 1080;        // 735 + 255 + 90
    expected.lLabelColumnWidth = 1180;
    expected.lAnswerColumnWidth = 3200;
    expected.lRowHeight = 390;
    expected.lGridWidth = 4380;
    expected.lGridHeight = 780;
    expected.lWindowWidth = 4860; // 4380 + 240 + 120, + 120
    expected.lWindowHeight = 3600;
    expected.lClientWidth = 4740;
    expected.lClientHeight = 3210;
    expected.lWindowLeft = 7170; // (19200 - 4860) / 2
    expected.lWindowTop = 5400;  // (14400 - 3600) / 2
    expected.lCheckBoxTop = 1980;
    expected.lSaveLeft = 120;
    expected.lSaveTop = 2385;
    expected.lOkLeft = 2730;
    expected.lOkTop = 2385;
    expected.lCancelLeft = 3735;
    expected.lCancelTop = 2385; // 1080 + 780 + 150 + 255 + 120
    expected.lStatusBarTop = 2910;
    expected.edits = {{1300, 1177, 3320, 195}, {1300, 1567, 3320, 195}};

    QCOMPARE(layoutQuestionDialog(DesignMeasure({1000, 900})), expected);
}

// No logo, no caption, no rows: the instructions, the check box and the buttons are still placed,
// under an empty grid of height 0.
void tst_QuestionDialogLayout::noQuestions()
{
    QuestionDialogMeasure m;
    m.lScreenWidth = 19200;
    m.lScreenHeight = 14400;

    QuestionDialogGeometry expected;
    expected.lInstructionsTop = 240;
    expected.lGridTop = 585;
    expected.lLabelColumnWidth = 0;
    expected.lAnswerColumnWidth = 3200;
    expected.lRowHeight = 390;
    expected.lGridWidth = 3200;
    expected.lGridHeight = 0;
    expected.lWindowWidth = 3680;
    expected.lWindowHeight = 2325; // 1110 + 375 + 150 + 270 + 120 + 300
    expected.lClientWidth = 3560;
    expected.lClientHeight = 1935;
    expected.lWindowLeft = 7760;
    expected.lWindowTop = 6037;
    expected.lCheckBoxTop = 705;
    expected.lSaveLeft = 120;
    expected.lSaveTop = 1110;
    expected.lOkLeft = 1550;
    expected.lOkTop = 1110;
    expected.lCancelLeft = 2555;
    expected.lCancelTop = 1110;
    expected.lStatusBarTop = 1635;

    QCOMPARE(layoutQuestionDialog(m), expected);
}

void tst_QuestionDialogLayout::labelColumn_data()
{
    QTest::addColumn<QList<int>>("labelWidths");
    QTest::addColumn<int>("column");
    QTest::newRow("one label") << QList<int>{1000} << 1180;
    QTest::newRow("wider later label") << QList<int>{1000, 1200} << 1380;
    QTest::newRow("narrower later label") << QList<int>{1200, 1000} << 1380;
    // A later label is compared with the padded width: 1150 fits into 1180, 1190 does not.
    QTest::newRow("slightly wider later label stays") << QList<int>{1000, 1150} << 1180;
    QTest::newRow("compared with the padded width") << QList<int>{1000, 1150, 1190} << 1370;
    QTest::newRow("empty labels") << QList<int>{0, 0} << 0;
}

void tst_QuestionDialogLayout::labelColumn()
{
    QFETCH(QList<int>, labelWidths);
    QFETCH(int, column);
    const QuestionDialogGeometry g = layoutQuestionDialog(DesignMeasure(labelWidths));
    QCOMPARE(g.lLabelColumnWidth, column);
    QCOMPARE(g.lGridWidth, column + 3200);
    QCOMPARE(g.edits.size(), labelWidths.size());
    QCOMPARE(g.edits.last().lLeft, 120 + column);
}

void tst_QuestionDialogLayout::windowWidth_data()
{
    QTest::addColumn<int>("captionWidth");
    QTest::addColumn<int>("logoWidth");
    QTest::addColumn<int>("instructionsWidth");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("okLeft");
    QTest::addColumn<int>("cancelLeft");
    // Grid 4380 wide (labels 1000 and 900): the grid's width alone makes 4860.
    QTest::newRow("grid") << 2000 << 1215 << 3015 << 4860 << 2730 << 3735;
    QTest::newRow("caption as wide as the grid's room") << 4740 << 1215 << 3015 << 4860 << 2730 << 3735;
    // The caption's width is taken without margins.
    QTest::newRow("caption wider than the grid") << 6000 << 1215 << 3015 << 6120 << 3990 << 4995;
    QTest::newRow("logo wider than the grid") << 2000 << 5000 << 3015 << 5480 << 3350 << 4355;
    QTest::newRow("instructions wider than the grid") << 2000 << 1215 << 4700 << 5180 << 3050 << 4055;
    QTest::newRow("caption beats a narrower logo") << 6000 << 5000 << 3015 << 6120 << 3990 << 4995;
    QTest::newRow("logo beats a narrower caption") << 5000 << 5500 << 3015 << 5980 << 3850 << 4855;
}

void tst_QuestionDialogLayout::windowWidth()
{
    QFETCH(int, captionWidth);
    QFETCH(int, logoWidth);
    QFETCH(int, instructionsWidth);
    QFETCH(int, windowWidth);
    QFETCH(int, okLeft);
    QFETCH(int, cancelLeft);
    QuestionDialogMeasure m = DesignMeasure({1000, 900});
    m.lCaptionWidth = captionWidth;
    m.lLogoWidth = logoWidth;
    m.lInstructionsWidth = instructionsWidth;
    const QuestionDialogGeometry g = layoutQuestionDialog(m);
    QCOMPARE(g.lWindowWidth, windowWidth);
    QCOMPARE(g.lClientWidth, windowWidth - 120);
    QCOMPARE(g.lOkLeft, okLeft);
    QCOMPARE(g.lCancelLeft, cancelLeft);
    // The grid and its edit boxes do not follow the window's width.
    QCOMPARE(g.lGridWidth, 4380);
    QCOMPARE(g.edits.first().lWidth, 3320);
}

void tst_QuestionDialogLayout::centredOnScreen_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::newRow("1280 x 960") << 19200 << 14400 << 7170 << 5400;
    QTest::newRow("odd room halves down") << 4861 << 3601 << 0 << 0;
    QTest::newRow("screen smaller than the window") << 3000 << 2000 << 0 << 0;
    QTest::newRow("no screen") << 0 << 0 << 0 << 0;
}

void tst_QuestionDialogLayout::centredOnScreen()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    QFETCH(int, left);
    QFETCH(int, top);
    QuestionDialogMeasure m = DesignMeasure({1000, 900}); // 4860 x 3600
    m.lScreenWidth = screenWidth;
    m.lScreenHeight = screenHeight;
    const QuestionDialogGeometry g = layoutQuestionDialog(m);
    QCOMPARE(g.lWindowLeft, left);
    QCOMPARE(g.lWindowTop, top);
}

void tst_QuestionDialogLayout::statusText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QString>("fitted");
    // At 100 twips a character, a 1000 twips window holds 8 characters (800 + 120 <= 1000).
    QTest::newRow("fits") << "http://a/" << 1020 << "http://a/";
    QTest::newRow("exactly fits") << "http://a" << 1000 << "http://a";
    QTest::newRow("one too many") << "http://ab" << 1000 << "http:...";
    QTest::newRow("long address") << "http://example.com/plugins/page" << 1000 << "http:...";
    QTest::newRow("nothing fits: the dots stay") << "http://example.com/" << 100 << "...";
    QTest::newRow("too short to cut") << "abc" << 100 << "abc";
    QTest::newRow("four characters") << "abcd" << 100 << "...";
    QTest::newRow("empty") << "" << 0 << "";
    // A character outside the basic plane is two code units; it is kept whole or cut whole.
    QTest::newRow("no half characters") << QStringLiteral("a\U0001F600bcdef") << 700 << "a...";
    QTest::newRow("whole character kept")
        << QStringLiteral("a\U0001F600bcdefg") << 820 << QStringLiteral("a\U0001F600b...");
}

void tst_QuestionDialogLayout::statusText()
{
    QFETCH(QString, text);
    QFETCH(int, windowWidth);
    QFETCH(QString, fitted);
    QCOMPARE(fitStatusText(text, windowWidth, HundredPerCharacter), fitted);
}

KESTRO_WIDGETS_TEST_MAIN(tst_QuestionDialogLayout)
#include "tst_QuestionDialogLayout.moc"
