// The logo options window driven by its controls' object names (offscreen): the proposal for a
// logo URL, the record shown and changed on Ok only, the file name made safe, the keys, and the
// window's texts.

#include "PluginWriter.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "clsWizardLogoOptions.h"
#include "frmWizardAdvancedLogo.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using TestSupport::Child;

namespace {

// Only a bound for "did not hang": nothing here depends on how fast the machine is.
constexpr int kHangMs = 60000;

// Looks up the radio button named optOption0, optOption1 or optOption2, so index i stands for the
// record's option number i, as display() checks for 0 to 2.
QRadioButton* option(const QWidget* pWindow, int i)
{
    return Child<QRadioButton>(pWindow, QStringLiteral("optOption%1").arg(i).toLatin1().constData());
}

// The filename box is enabled only while option 2 is selected, which display() and
// optionEnablesFilename() check.
QLineEdit* filenameBox(const QWidget* pWindow)
{
    return Child<QLineEdit>(pWindow, "txtFilename");
}

// Sends a focus-out straight to the box instead of moving real focus. The cleaning that runs when
// the box is left therefore happens even when the window is not active.
void leave(QLineEdit* pBox)
{
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(pBox, &focusOut);
}

// Builds the shared record in the form the window receives it. The test keeps this pointer to see
// whether the window wrote into it, and when.
std::shared_ptr<clsWizardLogoOptions> record(int iOption, const QString& sFilename)
{
    return std::make_shared<clsWizardLogoOptions>(clsWizardLogoOptions{iOption, sFilename});
}

} // namespace

// Each slot creates its window with new and never deletes it. cleanup() removes whatever is left,
// whether Ok or Cancel already closed the window or it is still open.
class tst_frmWizardAdvancedLogo final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void texts();
    void proposal_data();
    void proposal();
    void display_data();
    void display();
    void optionEnablesFilename();
    void leavingBoxCleans_data();
    void leavingBoxCleans();
    void okKeepsFilenameUnderOtherOption();
    void cancelLeavesRecord_data();
    void cancelLeavesRecord();
    void enterIsOk();
    void displayAgainDiscardsEdit();
    void recordOutlivesWindow();
};

// Deletes every window of this type still alive after a test, so no window left open by one test
// receives keys or focus in the next. qobject_cast gives null for other top-level widgets, and
// deleting null does nothing.
void tst_frmWizardAdvancedLogo::cleanup()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        delete qobject_cast<frmWizardAdvancedLogo*>(pWidget);
}

// Display both fills and shows the window, as the isVisible check at the end confirms, so the
// texts are read from the window as the user sees it.
void tst_frmWizardAdvancedLogo::texts()
{
    auto* pWindow = new frmWizardAdvancedLogo;
    pWindow->Display(record(0, {}));
    QCOMPARE(pWindow->windowTitle(), QStringLiteral("Logo Advanced Options"));
    QCOMPARE(Child<QLabel>(pWindow, "lblHeading")->text(),
             QStringLiteral("Select from the following available advanced options for logo images: "));
    QCOMPARE(option(pWindow, 0)->text(), QStringLiteral("Do not use either of these options:"));
    QCOMPARE(option(pWindow, 1)->text(), QStringLiteral("Alert me when this image changes."));
    QCOMPARE(option(pWindow, 2)->text(), QStringLiteral("This image never changes."));
    QCOMPARE(Child<QLabel>(pWindow, "lblFilename")->text(),
             QStringLiteral("To reduce bandwidth use, save it locally using the following unique filename:"));
    // Plain text keeps the heading from ever being read as rich text.
    QCOMPARE(Child<QLabel>(pWindow, "lblHeading")->textFormat(), Qt::PlainText);
    // The box accepts at most 255 characters of filename.
    QCOMPARE(filenameBox(pWindow)->maxLength(), 255);
    QCOMPARE(Child<QPushButton>(pWindow, "cmdOk")->text(), QStringLiteral("&Ok"));
    QCOMPARE(Child<QPushButton>(pWindow, "cmdCancel")->text(), QStringLiteral("&Cancel"));
    QVERIFY(pWindow->isWindow());
    // There is no close button in the title bar, so the window ends only through Ok, Cancel or the
    // keys tested below.
    QVERIFY(!(pWindow->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(pWindow->windowModality(), Qt::NonModal);
    QVERIFY(pWindow->isVisible());
}

// Each row gives a logo URL and an anchored pattern the proposed name must match. An empty pattern
// means the proposal must be an empty name.
void tst_frmWizardAdvancedLogo::proposal_data()
{
    QTest::addColumn<QString>("sLogoURL");
    QTest::addColumn<QString>("sNamePattern");

    QTest::newRow("logo URL") << QStringLiteral("http://a.example/img/logo.gif")
                              << QStringLiteral("\\d{1,4}\\.logo\\.gif");
    // With no slash there is no segment to take, so no name is proposed. An empty URL is handled
    // the same way in the next row.
    QTest::newRow("no slash") << QStringLiteral("logo.gif") << QString();
    QTest::newRow("empty") << QString() << QString();
    // A backslash separates segments too: "C:\pictures\sun.png" yields the digits, a full stop,
    // then "sun.png".
    QTest::newRow("local path") << QStringLiteral("C:\\pictures\\sun.png") << QStringLiteral("\\d{1,4}\\.sun\\.png");
    // A URL that ends in a slash leaves an empty segment. The name is then the digits alone, with
    // no full stop after them.
    QTest::newRow("ends in slash") << QStringLiteral("http://a.example/") << QStringLiteral("\\d{1,4}");
    // The characters ? and the double quotes are dropped from the last segment, while = and &
    // stay: the segment becomes "lv=1&x=2".
    QTest::newRow("unsafe characters") << QStringLiteral("http://a.example/l?v=1&x=\"2\"")
                                       << QStringLiteral("\\d{1,4}\\.lv=1&x=2");
}

void tst_frmWizardAdvancedLogo::proposal()
{
    QFETCH(QString, sLogoURL);
    QFETCH(QString, sNamePattern);

    const QRegularExpression pattern(QRegularExpression::anchoredPattern(sNamePattern));
    // The digits vary between calls, so fifty calls check that every proposal fits the pattern,
    // not just one value. The proposed option is 2 for every URL, including an empty one.
    for (int i = 0; i < 50; ++i) {
        const clsWizardLogoOptions proposed = ProposedLogoOptions(sLogoURL);
        QCOMPARE(proposed.iLogoAdvancedOption, 2);
        if (sNamePattern.isEmpty())
            QCOMPARE(proposed.sLogoSaveFilename, QString());
        else
            QVERIFY2(pattern.match(proposed.sLogoSaveFilename).hasMatch(), qPrintable(proposed.sLogoSaveFilename));
    }

    // An empty proposed name writes no filename attribute.
    PluginDefinition definition;
    definition.sLogoURL = sLogoURL;
    definition.LogoOptions = ProposedLogoOptions(sLogoURL);
    // The written plugin text carries a " filename=" attribute exactly when a name was proposed.
    QCOMPARE(WritePluginText(definition).contains(QStringLiteral(" filename=")), !sNamePattern.isEmpty());
}

// Option numbers outside 0 to 2, here 7 and -1, select option 0.
void tst_frmWizardAdvancedLogo::display_data()
{
    QTest::addColumn<int>("iOption");
    QTest::addColumn<int>("iSelected");

    QTest::newRow("neither") << 0 << 0;
    QTest::newRow("alert on change") << 1 << 1;
    QTest::newRow("never changes") << 2 << 2;
    QTest::newRow("unknown number") << 7 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void tst_frmWizardAdvancedLogo::display()
{
    QFETCH(int, iOption);
    QFETCH(int, iSelected);

    auto* pWindow = new frmWizardAdvancedLogo;
    pWindow->Display(record(iOption, QStringLiteral("12.logo.gif")));
    // Focus moves only within an active window, so the window must be active before the focus
    // checks below.
    QVERIFY(QTest::qWaitForWindowActive(pWindow));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(option(pWindow, i)->isChecked(), i == iSelected);
    QLineEdit* pBox = filenameBox(pWindow);
    QCOMPARE(pBox->text(), QStringLiteral("12.logo.gif"));
    // The box and its label are enabled only under option 2, whatever text the box holds.
    QCOMPARE(pBox->isEnabled(), iSelected == 2);
    QCOMPARE(Child<QLabel>(pWindow, "lblFilename")->isEnabled(), iSelected == 2);
    if (iSelected == 2) {
        QTRY_VERIFY_WITH_TIMEOUT(pBox->hasFocus(), kHangMs);
        // Under option 2 the box gets focus with the cursor at the end. "12.logo.gif" has 11
        // characters, so the cursor is at 11.
        QCOMPARE(pBox->cursorPosition(), 11);
    }
}

void tst_frmWizardAdvancedLogo::optionEnablesFilename()
{
    auto* pWindow = new frmWizardAdvancedLogo;
    pWindow->Display(record(0, QStringLiteral("a.gif")));
    QVERIFY(QTest::qWaitForWindowActive(pWindow));
    QLineEdit* pBox = filenameBox(pWindow);
    QVERIFY(!pBox->isEnabled());

    // Clicking option 2 enables the box, focuses it and places the cursor at the end: 5 for
    // "a.gif".
    option(pWindow, 2)->click();
    QVERIFY(pBox->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(pBox->hasFocus(), kHangMs);
    QCOMPARE(pBox->cursorPosition(), 5);

    // Leaving option 2 disables the box and its label but keeps their text, so switching back
    // loses nothing.
    option(pWindow, 1)->click();
    QVERIFY(!pBox->isEnabled());
    QVERIFY(!Child<QLabel>(pWindow, "lblFilename")->isEnabled());
    QCOMPARE(pBox->text(), QStringLiteral("a.gif"));
}

// Each row pairs the text typed into the box with the text it holds after focus leaves it.
void tst_frmWizardAdvancedLogo::leavingBoxCleans_data()
{
    QTest::addColumn<QString>("sTyped");
    QTest::addColumn<QString>("sClean");

    QTest::newRow("colon and question mark") << QStringLiteral("lo:go?.gif") << QStringLiteral("logo.gif");
    QTest::newRow("every unsafe character")
        << QStringLiteral("a\\b/c:d*e?f\"g<h>i|j.gif") << QStringLiteral("abcdefghij.gif");
    // Only one trailing full stop is removed per pass: "logo.gif.." becomes "logo.gif.".
    QTest::newRow("one trailing full stop") << QStringLiteral("logo.gif..") << QStringLiteral("logo.gif.");
    // Every leading full stop goes: "..hidden" becomes "hidden".
    QTest::newRow("leading full stops") << QStringLiteral("..hidden") << QStringLiteral("hidden");
    QTest::newRow("safe already") << QStringLiteral("4711.logo.gif") << QStringLiteral("4711.logo.gif");
}

void tst_frmWizardAdvancedLogo::leavingBoxCleans()
{
    QFETCH(QString, sTyped);
    QFETCH(QString, sClean);

    auto options = record(2, {});
    auto* pWindow = new frmWizardAdvancedLogo;
    pWindow->Display(options);
    QLineEdit* pBox = filenameBox(pWindow);
    pBox->setText(sTyped);
    leave(pBox);
    QCOMPARE(pBox->text(), sClean);
    QCOMPARE(options->sLogoSaveFilename, QString()); // the record changes on Ok only

    // Ok writes both the selected option and the cleaned text into the record.
    Child<QPushButton>(pWindow, "cmdOk")->click();
    QCOMPARE(options->iLogoAdvancedOption, 2);
    QCOMPARE(options->sLogoSaveFilename, sClean);
}

// The disabled box's text is still written on Ok, so a stored name survives a switch away from
// option 2. Ok also emits LogoOptionsChanged once and ends the window.
void tst_frmWizardAdvancedLogo::okKeepsFilenameUnderOtherOption()
{
    auto options = record(2, QStringLiteral("99.logo.gif"));
    QPointer<frmWizardAdvancedLogo> pWindow = new frmWizardAdvancedLogo;
    // The spy is attached before Display, so an emission during Display would be counted too.
    QSignalSpy changed(pWindow.data(), &frmWizardAdvancedLogo::LogoOptionsChanged);
    pWindow->Display(options);
    option(pWindow, 1)->click();
    QVERIFY(!filenameBox(pWindow)->isEnabled());
    Child<QPushButton>(pWindow, "cmdOk")->click();

    QCOMPARE(options->iLogoAdvancedOption, 1);
    QCOMPARE(options->sLogoSaveFilename, QStringLiteral("99.logo.gif"));
    QCOMPARE(changed.count(), 1);
    // The QPointer becomes null once the window is deleted. The wait allows for a deletion posted
    // to the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(pWindow.isNull(), kHangMs);
}

void tst_frmWizardAdvancedLogo::cancelLeavesRecord_data()
{
    QTest::addColumn<bool>("bEscape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape") << true;
}

// Both routes, the Cancel button and Escape, leave the record untouched, emit no change and end
// the window.
void tst_frmWizardAdvancedLogo::cancelLeavesRecord()
{
    QFETCH(bool, bEscape);

    auto options = record(2, QStringLiteral("1.a.gif"));
    QPointer<frmWizardAdvancedLogo> pWindow = new frmWizardAdvancedLogo;
    QSignalSpy changed(pWindow.data(), &frmWizardAdvancedLogo::LogoOptionsChanged);
    pWindow->Display(options);
    QVERIFY(QTest::qWaitForWindowActive(pWindow));
    // Both the box and the option are changed before cancelling, so a write of either one into the
    // record would show.
    filenameBox(pWindow)->setText(QStringLiteral("other.gif"));
    option(pWindow, 0)->click();
    if (bEscape)
        QTest::keyClick(pWindow, Qt::Key_Escape);
    else
        Child<QPushButton>(pWindow, "cmdCancel")->click();

    QCOMPARE(options->iLogoAdvancedOption, 2);
    QCOMPARE(options->sLogoSaveFilename, QStringLiteral("1.a.gif"));
    QCOMPARE(changed.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pWindow.isNull(), kHangMs);
}

void tst_frmWizardAdvancedLogo::enterIsOk()
{
    // Enter while the box still has the focus: the name is made safe all the same.
    auto options = record(2, {});
    QPointer<frmWizardAdvancedLogo> pWindow = new frmWizardAdvancedLogo;
    pWindow->Display(options);
    QVERIFY(QTest::qWaitForWindowActive(pWindow));
    QLineEdit* pBox = filenameBox(pWindow);
    QTRY_VERIFY_WITH_TIMEOUT(pBox->hasFocus(), kHangMs);
    QTest::keyClicks(pBox, QStringLiteral("my:logo?.gif"));
    // Return in the box acts as Ok. The cleaning still runs before the commit, so "my:logo?.gif"
    // is stored as "mylogo.gif" although focus never left the box.
    QTest::keyClick(pBox, Qt::Key_Return);

    QCOMPARE(options->iLogoAdvancedOption, 2);
    QCOMPARE(options->sLogoSaveFilename, QStringLiteral("mylogo.gif"));
    QTRY_VERIFY_WITH_TIMEOUT(pWindow.isNull(), kHangMs);

    // Enter on an option button is Ok too.
    auto second = record(0, {});
    // The same QPointer is reused for a new window; the first window is already gone, as checked
    // just above.
    pWindow = new frmWizardAdvancedLogo;
    pWindow->Display(second);
    QVERIFY(QTest::qWaitForWindowActive(pWindow));
    // Focus goes to the button first so the key event reaches it; the keypad Enter there commits
    // option 1.
    option(pWindow, 1)->setFocus();
    option(pWindow, 1)->setChecked(true);
    QTest::keyClick(option(pWindow, 1), Qt::Key_Enter);
    QCOMPARE(second->iLogoAdvancedOption, 1);
}

// A second Display rebinds the window to the second record and reloads every control from it,
// dropping the edits made under the first. Ok then writes only the second record.
void tst_frmWizardAdvancedLogo::displayAgainDiscardsEdit()
{
    auto first = record(1, QStringLiteral("first.gif"));
    auto second = record(2, QStringLiteral("second.gif"));
    auto* pWindow = new frmWizardAdvancedLogo;
    pWindow->Display(first);
    option(pWindow, 2)->click();
    filenameBox(pWindow)->setText(QStringLiteral("edited.gif"));

    pWindow->Display(second);
    QVERIFY(option(pWindow, 2)->isChecked());
    QCOMPARE(filenameBox(pWindow)->text(), QStringLiteral("second.gif"));
    Child<QPushButton>(pWindow, "cmdOk")->click();
    QCOMPARE(first->iLogoAdvancedOption, 1);
    QCOMPARE(first->sLogoSaveFilename, QStringLiteral("first.gif"));
    QCOMPARE(second->iLogoAdvancedOption, 2);
    QCOMPARE(second->sLogoSaveFilename, QStringLiteral("second.gif"));
}

// The window holds its own reference to the record. After the caller resets its pointer the record
// is still alive, and Ok writes into it there.
void tst_frmWizardAdvancedLogo::recordOutlivesWindow()
{
    // The wizard may drop its record while the window is open, and close the window by deleting it.
    std::weak_ptr<clsWizardLogoOptions> held;
    {
        auto options = record(0, {});
        held = options;
        QPointer<frmWizardAdvancedLogo> pWindow = new frmWizardAdvancedLogo;
        pWindow->Display(options);
        options.reset();
        // Only the window's reference keeps the record alive at this point.
        QVERIFY(!held.expired());
        option(pWindow, 1)->click();
        Child<QPushButton>(pWindow, "cmdOk")->click();
        QCOMPARE(held.lock()->iLogoAdvancedOption, 1);
        QTRY_VERIFY_WITH_TIMEOUT(pWindow.isNull(), kHangMs);
    }
    // Once the window is gone nothing holds the record, so the window released it when it was
    // deleted.
    QVERIFY(held.expired());

    QPointer<frmWizardAdvancedLogo> pWindow = new frmWizardAdvancedLogo;
    // Display with no record still shows the window; Ok then only closes it.
    pWindow->Display(nullptr);
    Child<QPushButton>(pWindow, "cmdOk")->click(); // no record: nothing to change, no crash
    QTRY_VERIFY_WITH_TIMEOUT(pWindow.isNull(), kHangMs);
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmWizardAdvancedLogo)
#include "tst_frmWizardAdvancedLogo.moc"
