// The options dialog: filling from the settings, the number fields, storing through Ok and Apply,
// the start-with-the-session entry, and the one dialog at a time.

#include "frmOptions.h"

#include "Platform.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "modUtilities.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using TestSupport::Child;

namespace {

// What the tray and the idle monitor heard of the changes; each notes what the store held then.
struct Heard
{
    // Each value starts at a marker that no announcement produces (true, or -99), so a value still
    // at its marker shows that nothing was heard.
    bool bHistoryTrack = true;
    qint32 lIdleThreshold = -99;
    // The IdleSeconds value read from the file at the moment HistoryEnabled was announced. It
    // shows whether the announcement came before or after the file was written.
    qint32 lStoredIdleSecondsWhenApplied = -99;
};

// Lies under the user's configuration folder, which initTestCase points at a temporary home.
QString autostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/kestro.desktop");
}

} // namespace

class tst_frmOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndTexts();
    void fillsFromTheSettings_data();
    void fillsFromTheSettings();
    void anyChangeEnablesApply_data();
    void anyChangeEnablesApply();
    void idleBoxEnablesItsField();

    void numberFields_data();
    void numberFields();
    void numberFieldsInTheUsersFormat_data();
    void numberFieldsInTheUsersFormat();
    void leavingAField_data();
    void leavingAField();

    void okStoresAppliesSavesInOrder();
    void enterInAFieldPressesOk();
    void clearedIdleBoxStoresZero();
    void historyStyleActsFromTheNextStart();
    void applyThenCancelKeepsWhatApplyStored();
    void startWithTheSession();
    void failedSaveShowsItsMessageAndGoesOn();
    void dialogClosedWhileAMessageWaits();
    void oneDialogAtATime();

private:
    frmOptions* open();
    // A fresh temporary folder for each test, so every test starts from a new store file.
    QString storePath() const { return m_dir->filePath(QStringLiteral("Kestro.conf")); }
    qint32 stored(const char* pName) const;
    // New settings over the store at sPath, at their defaults and stored; what they announce is heard.
    void useStore(const QString& sPath);

    // Lives for the whole run, so the autostart entry and other configuration never leave the
    // temporary home.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
    Heard m_heard;
    // Every message passed to the info message handler, in order.
    QStringList m_messages;
    // Runs inside the handler after the message is recorded, while the code that showed it is
    // still waiting.
    std::function<void()> m_onMessage;
};

void tst_frmOptions::initTestCase()
{
    // The autostart entry goes under the user's configuration folder, which the test points at a
    // temporary home (test mode puts it under $HOME/.qttest/config; XDG_CONFIG_HOME serves otherwise).
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("config"))));
    // Stops the run if the path escaped the temporary home, before any test can write an autostart
    // entry.
    QVERIFY2(autostartFile().startsWith(m_home->path()), qPrintable(autostartFile()));
}

void tst_frmOptions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A new store at its defaults is ready before the message handler goes in and before any
    // dialog opens.
    useStore(storePath());
    m_messages.clear();
    m_onMessage = nullptr;
    modUtilities::SetInfoMessageHandler([this](const QString& s) {
        m_messages.append(s);
        if (m_onMessage)
            m_onMessage();
    });
    // Removes any start entry, so startWithTheSession can require that the file is absent at
    // first.
    Settings::SetStartWithWindows(false);
}

void tst_frmOptions::useStore(const QString& sPath)
{
    // Replacing the pointer destroys the previous Settings object and, with it, its connection to
    // this test.
    m_settings = std::make_unique<Settings>(Platform::SettingsLocation{sPath, QSettings::IniFormat});
    m_settings->SetDefaults();
    // Writing the defaults at once puts known values in the file. The 1800 idle seconds are what
    // okStoresAppliesSavesInOrder expects to find while the announcements come in.
    m_settings->Save();
    m_heard = Heard();
    // Stands in for the tray and the idle monitor. A HistoryEnabled change also records what the
    // file held for IdleSeconds at that moment.
    connect(m_settings.get(), &Settings::changed, this, [this](Setting key) {
        if (key == Setting::HistoryEnabled) {
            m_heard.bHistoryTrack = m_settings->Flag(Setting::HistoryEnabled);
            m_heard.lStoredIdleSecondsWhenApplied = stored("IdleSeconds");
        }
        if (key == Setting::IdleSeconds)
            m_heard.lIdleThreshold = m_settings->Value(Setting::IdleSeconds);
    });
}

void tst_frmOptions::cleanup()
{
    // Closes any options dialog still open and handles the deferred deletes. Otherwise ShowOptions
    // would hand the next test the old dialog instead of a new one.
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmOptions*>(pWidget))
            pWidget->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An empty handler takes the place of the test's handler, which captures this.
    modUtilities::SetInfoMessageHandler({});
    Settings::SetStartWithWindows(false);
    m_settings.reset();
}

frmOptions* tst_frmOptions::open()
{
    // qFatal ends the whole run, because every caller goes on to use the dialog.
    frmOptions* pDialog = frmOptions::ShowOptions(*m_settings);
    if (!pDialog || !pDialog->isVisible())
        qFatal("the options dialog did not open");
    return pDialog;
}

qint32 tst_frmOptions::stored(const char* pName) const
{
    const QSettings store(storePath(), QSettings::IniFormat);
    // A new QSettings on the file bypasses m_settings, so this reads what was actually written. An
    // absent key gives -1.
    return store.value(QLatin1StringView(pName), -1).toInt();
}

void tst_frmOptions::windowAndTexts()
{
    frmOptions* pDialog = open();
    QCOMPARE(pDialog->windowTitle(), QStringLiteral("Kestro Options"));
    const Qt::WindowFlags flags = pDialog->windowFlags();
    // A tool window stays out of the taskbar; no minimize or maximize button, and a fixed size.
    QCOMPARE(pDialog->windowType(), Qt::Tool);
    // The dialog is a tool window with neither minimize nor maximize buttons, and its size is
    // fixed because its minimum and maximum sizes are equal.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(pDialog->minimumSize(), pDialog->maximumSize());
    QVERIFY(!pDialog->isModal());
    QCOMPARE(pDialog->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(!Child<QLabel>(pDialog, "imgBGradient")->pixmap().isNull());

    const QRect screen = pDialog->screen()->geometry();
    const QPoint offCentre = pDialog->frameGeometry().center() - screen.center();
    // Centred on the screen to within one pixel, which allows for rounding when the frame is
    // halved.
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    const QList<std::pair<const char*, QString>> texts = {
        {"chkHistoryTrack", QStringLiteral("&Track history in system tray")},
        {"chkHistoryStyle", QStringLiteral("System tray history items should launch URL immediately")},
        {"chkMiscRememberPreviousValue", QStringLiteral("&Save alert content to plugin file")},
        {"chkIdleMinutes", QStringLiteral("Attempt to set me as '&away' when idle for")},
        {"chkStartWhenWindowsStarts", Platform::IsWindows() ? QStringLiteral("Start &Kestro when Windows starts")
                                                            : QStringLiteral("Start &Kestro when I log in")},
    };
    for (const auto& [pName, sText] : texts)
        QCOMPARE(Child<QCheckBox>(pDialog, pName)->text(), sText);
    const QList<std::pair<const char*, QString>> labels = {
        {"lblHistory", QStringLiteral("History Options")},
        {"lblHistorySize", QStringLiteral("Number of history items to track (requires restart):")},
        {"lblMyUpdates", QStringLiteral("My Alerts")},
        {"lblMiscellaneous", QStringLiteral("Miscellaneous Options")},
        {"Label1", QStringLiteral("(content changes will be monitored between sessions)")},
        {"lblIdleMinutes", QStringLiteral("minutes")},
    };
    for (const auto& [pName, sText] : labels)
        QCOMPARE(Child<QLabel>(pDialog, pName)->text(), sText);
    for (const char* pHeading : {"lblHistory", "lblMyUpdates", "lblMiscellaneous"})
        QVERIFY(Child<QLabel>(pDialog, pHeading)->font().bold());
    QCOMPARE(Child<QRadioButton>(pDialog, "optUpdateStyle0")->text(), QStringLiteral("Animated"));
    QCOMPARE(Child<QRadioButton>(pDialog, "optUpdateStyle1")->text(), QStringLiteral("Sticky"));
    QCOMPARE(Child<QRadioButton>(pDialog, "optUpdateStyle2")->text(), QStringLiteral("Mixed"));
    QCOMPARE(Child<QPushButton>(pDialog, "cmdOK")->text(), QStringLiteral("&Ok"));
    QVERIFY(Child<QPushButton>(pDialog, "cmdOK")->isDefault());
    QCOMPARE(Child<QPushButton>(pDialog, "cmdCancel")->text(), QStringLiteral("&Cancel"));
    QCOMPARE(Child<QPushButton>(pDialog, "cmdApply")->text(), QStringLiteral("&Apply"));
    // Both number fields align their text to the right.
    for (const char* pField : {"txtHistorySize", "txtIdleMinutes"})
        QVERIFY(Child<QLineEdit>(pDialog, pField)->alignment() & Qt::AlignRight);

    // Esc cancels.
    QTest::keyClick(pDialog, Qt::Key_Escape);
    QVERIFY(!pDialog->isVisible());
}

void tst_frmOptions::fillsFromTheSettings_data()
{
    QTest::addColumn<qint32>("lIdleSeconds");
    QTest::addColumn<qint16>("iHistoryStyle");
    QTest::addColumn<qint16>("iUpdateStyle");
    QTest::addColumn<bool>("bFlags");
    QTest::addColumn<bool>("bIdleTicked");
    QTest::addColumn<QString>("sIdleMinutes");
    QTest::addColumn<bool>("bHistoryStyleTicked");
    QTest::addColumn<int>("iCheckedStyle");

    // Idle seconds are shown as whole minutes, truncated: 90 shows 1, and 59 shows 0 but stays
    // ticked because it is above zero. Zero or negative seconds untick the box. 2147483647 / 60 =
    // 35791394.45 shows 35791394. A history style of 2 ticks chkHistoryStyle, while 0 and 1 leave
    // it unticked. An update style of 0 to 2 selects that radio button, and 7 or -1 select none
    // (checkedId -1).
    QTest::newRow("defaults") << 1800 << qint16(1) << qint16(2) << true << true << "30" << false << 2;
    QTest::newRow("90 s shows 1") << 90 << qint16(2) << qint16(0) << false << true << "1" << true << 0;
    QTest::newRow("59 s shows 0 ticked") << 59 << qint16(2) << qint16(1) << true << true << "0" << true << 1;
    QTest::newRow("monitor off") << 0 << qint16(1) << qint16(1) << true << false << "0" << false << 1;
    QTest::newRow("negative seconds") << -600 << qint16(1) << qint16(1) << true << false << "0" << false << 1;
    QTest::newRow("largest seconds") << 2147483647 << qint16(1) << qint16(1) << true << true << "35791394" << false
                                     << 1;
    QTest::newRow("style 0 opens URLs") << 1800 << qint16(0) << qint16(2) << true << true << "30" << false << 2;
    QTest::newRow("update style out of range") << 1800 << qint16(1) << qint16(7) << true << true << "30" << false << -1;
    QTest::newRow("update style negative") << 1800 << qint16(1) << qint16(-1) << true << true << "30" << false << -1;
}

void tst_frmOptions::fillsFromTheSettings()
{
    QFETCH(qint32, lIdleSeconds);
    QFETCH(qint16, iHistoryStyle);
    QFETCH(qint16, iUpdateStyle);
    QFETCH(bool, bFlags);
    QFETCH(bool, bIdleTicked);
    QFETCH(QString, sIdleMinutes);
    QFETCH(bool, bHistoryStyleTicked);
    QFETCH(int, iCheckedStyle);

    m_settings->SetValue(Setting::IdleSeconds, lIdleSeconds);
    m_settings->SetValue(Setting::HistoryStyle, iHistoryStyle);
    m_settings->SetValue(Setting::KestroStyle, iUpdateStyle);
    // The two flags are set opposite each other, so each box is shown to follow its own setting.
    m_settings->SetFlag(Setting::HistoryEnabled, bFlags);
    m_settings->SetFlag(Setting::RememberPreviousValue, !bFlags);
    m_settings->SetValue(Setting::HistorySize, 17);

    frmOptions* pDialog = open();
    QCOMPARE(Child<QCheckBox>(pDialog, "chkIdleMinutes")->isChecked(), bIdleTicked);
    QCOMPARE(Child<QLineEdit>(pDialog, "txtIdleMinutes")->isEnabled(), bIdleTicked);
    QCOMPARE(Child<QLineEdit>(pDialog, "txtIdleMinutes")->text(), sIdleMinutes);
    QCOMPARE(Child<QCheckBox>(pDialog, "chkHistoryStyle")->isChecked(), bHistoryStyleTicked);
    QCOMPARE(Child<QButtonGroup>(pDialog, "optUpdateStyle")->checkedId(), iCheckedStyle);
    QCOMPARE(Child<QCheckBox>(pDialog, "chkHistoryTrack")->isChecked(), bFlags);
    QCOMPARE(Child<QCheckBox>(pDialog, "chkMiscRememberPreviousValue")->isChecked(), !bFlags);
    QCOMPARE(Child<QLineEdit>(pDialog, "txtHistorySize")->text(), QStringLiteral("17"));
    QVERIFY(!Child<QCheckBox>(pDialog, "chkStartWhenWindowsStarts")->isChecked());
    // Filling counts as a change.
    QVERIFY(Child<QPushButton>(pDialog, "cmdApply")->isEnabled());

    // Storing with no update style selected leaves it as it was.
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdOK"), Qt::LeftButton);
    // With no radio button selected, Ok keeps the out-of-range style, in memory and on disk.
    QCOMPARE(m_settings->Value(Setting::KestroStyle), iUpdateStyle);
    QCOMPARE(stored("KestroStyle"), iUpdateStyle);
}

void tst_frmOptions::anyChangeEnablesApply_data()
{
    QTest::addColumn<QString>("sControl");
    for (const char* pName :
         {"chkHistoryTrack", "chkHistoryStyle", "chkStartWhenWindowsStarts", "chkMiscRememberPreviousValue",
          "chkIdleMinutes", "optUpdateStyle0", "txtHistorySize", "txtIdleMinutes"})
        QTest::newRow(pName) << QString::fromLatin1(pName);
}

void tst_frmOptions::anyChangeEnablesApply()
{
    QFETCH(QString, sControl);
    frmOptions* pDialog = open();
    auto* cmdApply = Child<QPushButton>(pDialog, "cmdApply");
    // Apply is pressed first, because filling the dialog leaves it enabled.
    QTest::mouseClick(cmdApply, Qt::LeftButton);
    QVERIFY(!cmdApply->isEnabled());

    QWidget* pControl = pDialog->findChild<QWidget*>(sControl);
    QVERIFY(pControl);
    // Fields get new text and buttons are toggled, and any of these must enable Apply again.
    if (auto* pEdit = qobject_cast<QLineEdit*>(pControl))
        pEdit->setText(QStringLiteral("4"));
    else
        qobject_cast<QAbstractButton*>(pControl)->toggle();
    QVERIFY(cmdApply->isEnabled());
}

void tst_frmOptions::idleBoxEnablesItsField()
{
    frmOptions* pDialog = open();
    auto* chkIdleMinutes = Child<QCheckBox>(pDialog, "chkIdleMinutes");
    auto* txtIdleMinutes = Child<QLineEdit>(pDialog, "txtIdleMinutes");
    QTest::mouseClick(chkIdleMinutes, Qt::LeftButton);
    QVERIFY(!chkIdleMinutes->isChecked());
    QVERIFY(!txtIdleMinutes->isEnabled());
    // Unticking disables the field but keeps its text, 30 minutes from the default 1800 s.
    QCOMPARE(txtIdleMinutes->text(), QStringLiteral("30"));
    QTest::mouseClick(chkIdleMinutes, Qt::LeftButton);
    QVERIFY(txtIdleMinutes->isEnabled());
}

void tst_frmOptions::numberFields_data()
{
    QTest::addColumn<QString>("sText");
    QTest::addColumn<QString>("sHistoryLeft");
    QTest::addColumn<int>("iHistoryStored");
    QTest::addColumn<QString>("sMinutesLeft");
    QTest::addColumn<qint32>("lSecondsStored");

    // Only the number at the start of the text counts; what follows is ignored and a bad start
    // gives 0. The history size rounds half to even (2.5 gives 2, 3.5 gives 4), and so do the idle
    // seconds: 0.375 min is 22.5 s and gives 22, while 0.125 min is 7.5 s and gives 8. The text
    // left in the field keeps any fraction.
    QTest::newRow("whole number") << "12"
                                  << "12" << 12 << "12" << 720;
    QTest::newRow("number and a word") << "12 apples"
                                       << "12" << 12 << "12" << 720;
    QTest::newRow("letters only") << "apples"
                                  << "0" << 0 << "0" << 0;
    QTest::newRow("empty") << ""
                           << "0" << 0 << "0" << 0;
    QTest::newRow("leading zeros and blanks") << " 007 "
                                              << "7" << 7 << "7" << 420;
    QTest::newRow("half rounds to even, down") << "2.5"
                                               << "2.5" << 2 << "2.5" << 150;
    QTest::newRow("half rounds to even, up") << "3.5"
                                             << "3.5" << 4 << "3.5" << 210;
    QTest::newRow("seconds half to even, down") << "0.375"
                                                << "0.375" << 0 << "0.375" << 22;
    QTest::newRow("seconds half to even, up") << "0.125"
                                              << "0.125" << 0 << "0.125" << 8;
    QTest::newRow("exponent") << "1e3"
                              << "1000" << 1000 << "1000" << 60000;
    QTest::newRow("largest history size") << "32767"
                                          << "32767" << 32767 << "32767" << 1966020;
    // 32768 is too large for the 16-bit history size and is clamped to 32767, but the minutes
    // field still takes it (32768 x 60 = 1966080 s).
    QTest::newRow("history size too large") << "32768"
                                            << "32767" << 32767 << "32768" << 1966080;
    // 35791394 is the largest whole number of minutes whose seconds fit in a signed 32-bit value:
    // 35791394 x 60 = 2147483640.
    QTest::newRow("huge") << "99999999999999999999"
                          << "32767" << 32767 << "35791394" << 2147483640;
    QTest::newRow("just over the seconds") << "35791395"
                                           << "32767" << 32767 << "35791394" << 2147483640;
    // Negative values and a lone sign clamp to 0 in both fields.
    QTest::newRow("negative") << "-5"
                              << "0" << 0 << "0" << 0;
    QTest::newRow("negative fraction") << "-0.4"
                                       << "0" << 0 << "0" << 0;
    QTest::newRow("sign only") << "-"
                               << "0" << 0 << "0" << 0;
}

void tst_frmOptions::numberFields()
{
    QFETCH(QString, sText);
    QFETCH(QString, sHistoryLeft);
    QFETCH(int, iHistoryStored);
    QFETCH(QString, sMinutesLeft);
    QFETCH(qint32, lSecondsStored);
    const QLocale c = QLocale::c();
    QCOMPARE(OptionsFields::LeftHistorySize(sText, c), sHistoryLeft);
    QCOMPARE(int(OptionsFields::HistorySizeToStore(sText, c)), iHistoryStored);
    QCOMPARE(OptionsFields::LeftIdleMinutes(sText, c), sMinutesLeft);
    QCOMPARE(OptionsFields::IdleSecondsToStore(sText, c), lSecondsStored);
    // What leaving a field leaves stores the same.
    QCOMPARE(OptionsFields::HistorySizeToStore(sHistoryLeft, c), OptionsFields::HistorySizeToStore(sText, c));
    QCOMPARE(OptionsFields::IdleSecondsToStore(sMinutesLeft, c), lSecondsStored);
}

void tst_frmOptions::numberFieldsInTheUsersFormat_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("sText");
    QTest::addColumn<QString>("sLeft");
    QTest::addColumn<qint32>("lSecondsStored");

    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Only the locale's decimal separator is read. The other mark ends the number, and group
    // separators are not accepted, so "1,234" in English reads as 1 minute, which is 60 s.
    QTest::newRow("comma decimal") << german << "2,5"
                                   << "2,5" << 150;
    QTest::newRow("period ends the number where the comma is decimal") << german << "1.5"
                                                                       << "1" << 60;
    QTest::newRow("no grouping") << german << "1234"
                                 << "1234" << 74040;
    QTest::newRow("period decimal") << english << "2.5"
                                    << "2.5" << 150;
    QTest::newRow("comma ends the number where the period is decimal") << english << "1,234"
                                                                       << "1" << 60;
    QTest::newRow("no grouping in English") << english << "12345"
                                            << "12345" << 740700;
}

void tst_frmOptions::numberFieldsInTheUsersFormat()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, sText);
    QFETCH(QString, sLeft);
    QFETCH(qint32, lSecondsStored);
    QCOMPARE(OptionsFields::LeftIdleMinutes(sText, locale), sLeft);
    QCOMPARE(OptionsFields::IdleSecondsToStore(sText, locale), lSecondsStored);
    QCOMPARE(OptionsFields::IdleSecondsToStore(sLeft, locale), lSecondsStored);
}

void tst_frmOptions::leavingAField_data()
{
    QTest::addColumn<QString>("sField");
    QTest::addColumn<QString>("sTyped");
    QTest::addColumn<QString>("sPasted");
    QTest::addColumn<QString>("sShownWhileTyping");
    QTest::addColumn<QString>("sShownAfter");

    for (const QString& sField : {QStringLiteral("txtHistorySize"), QStringLiteral("txtIdleMinutes")}) {
        const QByteArray field = sField.toLatin1();
        const char* pField = field.constData();
        // Typing refuses everything but digits, even the decimal mark, so "1a2-b.3" becomes "123".
        // Pasting skips that filter, and leaving the field reduces the text to its leading number.
        QTest::addRow("%s: letters typed are refused", pField) << sField << "1a2-b.3"
                                                               << ""
                                                               << "123"
                                                               << "123";
        QTest::addRow("%s: pasted number and word", pField) << sField << ""
                                                            << "12 apples"
                                                            << "12 apples"
                                                            << "12";
        QTest::addRow("%s: pasted letters", pField) << sField << ""
                                                    << "apples"
                                                    << "apples"
                                                    << "0";
        QTest::addRow("%s: pasted negative", pField) << sField << ""
                                                     << "-5"
                                                     << "-5"
                                                     << "0";
        // After "4 x" is pasted, a typed 7 is still accepted, giving "4 x7". Leaving the field
        // keeps only the 4, because the blank ends the number.
        QTest::addRow("%s: typed after pasted", pField) << sField << "7"
                                                        << "4 x"
                                                        << "4 x7"
                                                        << "4";
    }
    QTest::newRow("txtHistorySize: pasted huge") << "txtHistorySize"
                                                 << ""
                                                 << "99999999999"
                                                 << "99999999999"
                                                 << "32767";
    QTest::newRow("txtIdleMinutes: pasted huge") << "txtIdleMinutes"
                                                 << ""
                                                 << "99999999999"
                                                 << "99999999999"
                                                 << "35791394";
    // Only the minutes field keeps a fraction when left.
    QTest::newRow("txtIdleMinutes: pasted fraction") << "txtIdleMinutes"
                                                     << ""
                                                     << "2.5 min"
                                                     << "2.5 min"
                                                     << "2.5";
}

void tst_frmOptions::leavingAField()
{
    QFETCH(QString, sField);
    QFETCH(QString, sTyped);
    QFETCH(QString, sPasted);
    QFETCH(QString, sShownWhileTyping);
    QFETCH(QString, sShownAfter);

    frmOptions* pDialog = open();
    // The window must be active before focus moves, because moving focus to another control is
    // what normalises the field.
    QVERIFY(QTest::qWaitForWindowActive(pDialog));
    auto* pField = pDialog->findChild<QLineEdit*>(sField);
    QVERIFY(pField);
    pField->setFocus();
    pField->clear();
    if (!sPasted.isEmpty()) {
        QApplication::clipboard()->setText(sPasted);
        pField->paste();
    }
    QTest::keyClicks(pField, sTyped);
    QCOMPARE(pField->text(), sShownWhileTyping);

    // Leaving the field for another control.
    Child<QCheckBox>(pDialog, "chkHistoryTrack")->setFocus();
    QCOMPARE(pField->text(), sShownAfter);
}

void tst_frmOptions::okStoresAppliesSavesInOrder()
{
    frmOptions* pDialog = open();
    // Watches whether Ok's close also deletes the dialog once deferred deletes are handled.
    QPointer<frmOptions> guard(pDialog);
    Child<QCheckBox>(pDialog, "chkHistoryTrack")->setChecked(false);
    Child<QLineEdit>(pDialog, "txtHistorySize")->setText(QStringLiteral("12 apples"));
    Child<QRadioButton>(pDialog, "optUpdateStyle1")->setChecked(true);
    Child<QCheckBox>(pDialog, "chkMiscRememberPreviousValue")->setChecked(false);
    Child<QLineEdit>(pDialog, "txtIdleMinutes")->setText(QStringLiteral("2.5"));

    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdOK"), Qt::LeftButton);
    QVERIFY(!pDialog->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());

    // In memory: the history size and style to store, not those in effect.
    QCOMPARE(m_settings->Flag(Setting::HistoryEnabled), false);
    QCOMPARE(m_settings->Value(Setting::HistorySize), 12);
    // The history size in effect stays at 5, because a new size acts only after a restart, as the
    // field's label says.
    QCOMPARE(m_settings->HistorySizeInEffect(), qint16(5));
    // chkHistoryStyle stays unticked, which stores style 1.
    QCOMPARE(m_settings->Value(Setting::HistoryStyle), 1);
    QCOMPARE(m_settings->Value(Setting::KestroStyle), 1);
    QCOMPARE(m_settings->Flag(Setting::RememberPreviousValue), false);
    // 2.5 minutes become 150 s.
    QCOMPARE(m_settings->Value(Setting::IdleSeconds), 150);

    // Handed to the tray and the idle monitor before the store was written.
    QCOMPARE(m_heard.bHistoryTrack, false);
    QCOMPARE(m_heard.lIdleThreshold, 150);
    // The file still held the default 1800 when HistoryEnabled was announced, so the announcement
    // came before the save.
    QCOMPARE(m_heard.lStoredIdleSecondsWhenApplied, 1800);

    // And written.
    QCOMPARE(stored("HistoryEnabled"), 0);
    QCOMPARE(stored("HistorySize"), 12);
    QCOMPARE(stored("HistoryStyle"), 1);
    QCOMPARE(stored("KestroStyle"), 1);
    QCOMPARE(stored("RememberPreviousValue"), 0);
    QCOMPARE(stored("IdleSeconds"), 150);
    QVERIFY(m_messages.isEmpty());
}

void tst_frmOptions::enterInAFieldPressesOk()
{
    frmOptions* pDialog = open();
    QVERIFY(QTest::qWaitForWindowActive(pDialog));
    auto* txtHistorySize = Child<QLineEdit>(pDialog, "txtHistorySize");
    txtHistorySize->setFocus();
    txtHistorySize->selectAll();
    // The typed "x" is refused, so the field holds 7, and Return presses the default Ok button.
    QTest::keyClicks(txtHistorySize, QStringLiteral("7x"));
    QTest::keyClick(txtHistorySize, Qt::Key_Return);
    QVERIFY(!pDialog->isVisible());
    QCOMPARE(stored("HistorySize"), 7);
}

void tst_frmOptions::clearedIdleBoxStoresZero()
{
    frmOptions* pDialog = open();
    // An unticked box stores 0 seconds, whatever minutes the field shows.
    Child<QCheckBox>(pDialog, "chkIdleMinutes")->setChecked(false);
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdOK"), Qt::LeftButton);
    QCOMPARE(stored("IdleSeconds"), 0);
    QCOMPARE(m_heard.lIdleThreshold, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    pDialog = open();
    QVERIFY(!Child<QCheckBox>(pDialog, "chkIdleMinutes")->isChecked());
    QCOMPARE(Child<QLineEdit>(pDialog, "txtIdleMinutes")->text(), QStringLiteral("0"));
    QVERIFY(!Child<QLineEdit>(pDialog, "txtIdleMinutes")->isEnabled());

    // Ticked with 0 minutes, or negative ones, the monitor stays off.
    Child<QCheckBox>(pDialog, "chkIdleMinutes")->setChecked(true);
    // Ticked with negative minutes, the box stores 0 seconds, the same as unticked.
    Child<QLineEdit>(pDialog, "txtIdleMinutes")->setText(QStringLiteral("-20"));
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdApply"), Qt::LeftButton);
    QCOMPARE(stored("IdleSeconds"), 0);
    QCOMPARE(m_heard.lIdleThreshold, 0);
}

void tst_frmOptions::historyStyleActsFromTheNextStart()
{
    frmOptions* pDialog = open();
    QVERIFY(!Child<QCheckBox>(pDialog, "chkHistoryStyle")->isChecked());
    Child<QCheckBox>(pDialog, "chkHistoryStyle")->setChecked(true);
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdOK"), Qt::LeftButton);
    // Ticking the box stores style 2, but the style in effect stays 1 until the settings are
    // loaded again.
    QCOMPARE(stored("HistoryStyle"), 2);
    QCOMPARE(m_settings->Value(Setting::HistoryStyle), 2);
    QCOMPARE(m_settings->HistoryStyleInEffect(), qint16(1));

    // The next start reads it into effect.
    m_settings->Load();
    QCOMPARE(m_settings->HistoryStyleInEffect(), qint16(2));
}

void tst_frmOptions::applyThenCancelKeepsWhatApplyStored()
{
    frmOptions* pDialog = open();
    auto* txtHistorySize = Child<QLineEdit>(pDialog, "txtHistorySize");
    auto* cmdApply = Child<QPushButton>(pDialog, "cmdApply");
    txtHistorySize->setText(QStringLiteral("9"));
    QTest::mouseClick(cmdApply, Qt::LeftButton);
    QVERIFY(pDialog->isVisible());
    // Apply stores and then disables itself until the next change.
    QVERIFY(!cmdApply->isEnabled());
    QCOMPARE(stored("HistorySize"), 9);

    txtHistorySize->setText(QStringLiteral("40"));
    Child<QCheckBox>(pDialog, "chkHistoryTrack")->setChecked(false);
    // Cancel drops the 40 and the unticked history, leaving both memory and file at what Apply
    // stored.
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdCancel"), Qt::LeftButton);
    QVERIFY(!pDialog->isVisible());
    QCOMPARE(stored("HistorySize"), 9);
    QCOMPARE(stored("HistoryEnabled"), 1);
    QCOMPARE(m_settings->Value(Setting::HistorySize), 9);
    QCOMPARE(m_settings->Flag(Setting::HistoryEnabled), true);
}

void tst_frmOptions::startWithTheSession()
{
    QVERIFY(!QFile::exists(autostartFile()));
    frmOptions* pDialog = open();
    QVERIFY(!Child<QCheckBox>(pDialog, "chkStartWhenWindowsStarts")->isChecked());
    Child<QCheckBox>(pDialog, "chkStartWhenWindowsStarts")->setChecked(true);
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdOK"), Qt::LeftButton);
    const QByteArray entry = TestSupport::ReadBytes(autostartFile());
    // The entry's Exec line runs the application's own path, quoted.
    const QByteArray exec = "\nExec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\"\n";
    QVERIFY2(entry.contains(exec), entry.constData());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    pDialog = open();
    QVERIFY(Child<QCheckBox>(pDialog, "chkStartWhenWindowsStarts")->isChecked());
    Child<QCheckBox>(pDialog, "chkStartWhenWindowsStarts")->setChecked(false);
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdOK"), Qt::LeftButton);
    // Unticking the box and pressing Ok removes the entry file.
    QVERIFY(!QFile::exists(autostartFile()));
}

void tst_frmOptions::failedSaveShowsItsMessageAndGoesOn()
{
    // The store's folder is a file: nothing can be written. The entry is made after the save.
    TestSupport::WriteBytes(m_dir->filePath(QStringLiteral("blocker")), "x");
    // Part of the store's path is a plain file, so the folder cannot be created and the save
    // fails.
    useStore(m_dir->filePath(QStringLiteral("blocker/Kestro.conf")));
    m_messages.clear();
    bool bEntryAtMessage = true;
    // Records whether the autostart entry already existed when the failure message appeared. Its
    // absence then shows that the entry is written after the failed save.
    m_onMessage = [&bEntryAtMessage] { bEntryAtMessage = QFile::exists(autostartFile()); };

    frmOptions* pDialog = open();
    Child<QCheckBox>(pDialog, "chkStartWhenWindowsStarts")->setChecked(true);
    Child<QLineEdit>(pDialog, "txtIdleMinutes")->setText(QStringLiteral("5"));
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdApply"), Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to save configuration")});
    QVERIFY(!bEntryAtMessage);
    QVERIFY(QFile::exists(autostartFile()));
    QVERIFY(pDialog->isVisible());
    QVERIFY(!Child<QPushButton>(pDialog, "cmdApply")->isEnabled());
    // The 5 minutes (300 s) were still announced to the idle monitor, and Apply still disabled
    // itself, although the save failed.
    QCOMPARE(m_heard.lIdleThreshold, 300);

    // Ok closes all the same, and the user who asked for the store is told again.
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdOK"), Qt::LeftButton);
    // Ok saves again and shows the failure a second time before it closes.
    QCOMPARE(m_messages.size(), 2);
    QVERIFY(!pDialog->isVisible());
}

void tst_frmOptions::dialogClosedWhileAMessageWaits()
{
    TestSupport::WriteBytes(m_dir->filePath(QStringLiteral("blocker")), "x");
    useStore(m_dir->filePath(QStringLiteral("blocker/Kestro.conf")));
    m_messages.clear();
    for (const char* pButton : {"cmdApply", "cmdOK"}) {
        QPointer<frmOptions> pDialog = open();
        Child<QCheckBox>(pDialog, "chkStartWhenWindowsStarts")->setChecked(true);
        // The handler deletes the dialog while the click is still storing. Storing must still
        // reach its end and write the autostart entry.
        m_onMessage = [pDialog] { delete pDialog.data(); };
        Child<QPushButton>(pDialog, pButton)->click();
        QVERIFY(pDialog.isNull());
        // Storing went on to its end.
        QVERIFY(QFile::exists(autostartFile()));
        // Removes the entry so that the second pass has to write it afresh.
        Settings::SetStartWithWindows(false);
        m_onMessage = nullptr;
    }
}

void tst_frmOptions::oneDialogAtATime()
{
    frmOptions* pFirst = open();
    Child<QLineEdit>(pFirst, "txtHistorySize")->setText(QStringLiteral("8"));
    // While a dialog is open, ShowOptions returns that same dialog without filling it again, so
    // the unsaved "8" stays.
    QCOMPARE(frmOptions::ShowOptions(*m_settings), pFirst);
    // Brought forward as it was, not filled again.
    QCOMPARE(Child<QLineEdit>(pFirst, "txtHistorySize")->text(), QStringLiteral("8"));
    QCOMPARE(TestSupport::ShownWindows<frmOptions>().size(), 1);

    // Closed, and opened again before the closed one is gone: a new dialog, filled afresh.
    QPointer<frmOptions> first(pFirst);
    // Closing only schedules the deletion, so the old dialog still exists. ShowOptions must still
    // make a new dialog, filled from the settings, with 11.
    pFirst->close();
    m_settings->SetValue(Setting::HistorySize, 11);
    frmOptions* pSecond = open();
    QCOMPARE(Child<QLineEdit>(pSecond, "txtHistorySize")->text(), QStringLiteral("11"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    // Once the old dialog is gone, the new one is the one brought forward, and it is the only
    // options window shown.
    QCOMPARE(frmOptions::ShowOptions(*m_settings), pSecond);
    QCOMPARE(TestSupport::ShownWindows<frmOptions>().size(), 1);
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmOptions)
#include "tst_frmOptions.moc"
