/*
 * Drives the frmCalendar date and time picker through its calendar, its hour, minute and second
 * boxes and its buttons. ClampTimeField is also tested alone. Each case sets seconds with
 * SetTimestamp, shows the dialog for an ITimestampOwner with Display, and closes it with Ok,
 * Enter, Cancel or Esc. Times run in fixed zones through ScopedTimeZone, so local dates and hours
 * can be worked out. Further cases cover an owner destroyed before Ok, an owner that deletes the
 * dialog inside its SetTimestamp, and the one shared window that Instance returns.
 */
#include "frmCalendar.h"

#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "modUtilities.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <ctime>
#include <functional>
#include <limits>
#include <memory>

namespace {

// A window that takes the chosen time, as the wizard's request options do.
class TimestampOwner final : public QWidget, public ITimestampOwner
{
public:
    // Records each timestamp handed over, in order, then runs onSet so a test can act inside the
    // callback.
    void SetTimestamp(qint64 lTimestamp) override
    {
        received << lTimestamp;
        if (onSet)
            onSet();
    }

    QList<qint64> received;
    std::function<void()> onSet;
};

// Leaving a box as the Tab key does.
void Leave(QLineEdit* pBox)
{
    // The focus-out is sent straight to the box, so the box reacts as if Tab had moved on even
    // though no other widget takes focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(pBox, &focusOut);
}

} // namespace

class tst_frmCalendar : public QObject
{
    Q_OBJECT

private slots:
    void ClampTimeField_data();
    void ClampTimeField();
    void controlsAsDesigned();
    void roundTrip_data();
    void roundTrip();
    void showsTheLocalDateAndTime();
    void okReadsCalendarAndBoxes();
    void timesOutOfRange();
    void leavingABoxClampsIt_data();
    void leavingABoxClampsIt();
    void enterInABoxNotLeftStillClamps();
    void cancelDoesNotCallTheOwner_data();
    void cancelDoesNotCallTheOwner();
    void ownerDestroyedWhileOpen();
    void ownerDeletesThePickerWhenCalled();
    void oneWindowReused();
};

void tst_frmCalendar::ClampTimeField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hour 24") << "24" << 23 << "23";
    QTest::newRow("hour 99") << "99" << 23 << "23";
    QTest::newRow("hour 23 stays") << "23" << 23 << "23";
    QTest::newRow("minute 60") << "60" << 59 << "59";
    QTest::newRow("minute 59 stays") << "59" << 59 << "59";
    QTest::newRow("ten keeps no zero") << "10" << 59 << "10";
    // Every result is two zero-padded digits from 00 to maximum, so anything below zero becomes
    // 00.
    QTest::newRow("negative") << "-5" << 23 << "00";
    QTest::newRow("minus zero") << "-0" << 59 << "00";
    QTest::newRow("single digit") << "7" << 59 << "07";
    QTest::newRow("zero") << "0" << 23 << "00";
    QTest::newRow("already padded") << "05" << 59 << "05";
    QTest::newRow("letters") << "ab" << 59 << "00";
    QTest::newRow("empty") << "" << 59 << "00";
    // Only leading digits count, after an optional blank or sign: "5a" gives 5, "12.9" gives 12,
    // and ".5" has none, so 00.
    QTest::newRow("digit then letter") << "5a" << 59 << "05";
    QTest::newRow("leading blank") << " 8" << 23 << "08";
    QTest::newRow("plus sign") << "+3" << 59 << "03";
    QTest::newRow("fraction dropped") << "12.9" << 23 << "12";
    QTest::newRow("fraction only") << ".5" << 59 << "00";
    QTest::newRow("negative fraction") << "-0.5" << 59 << "00";
    // A number far past int range still clamps to the maximum rather than wrapping.
    QTest::newRow("huge number") << "99999999999999999999999999" << 59 << "59";
    QTest::newRow("sign alone") << "-" << 23 << "00";
    // A digit from outside 0 to 9 counts as no number.
    QTest::newRow("not arabic digits") << QStringLiteral("\u0663") << 59 << "00";
}

void tst_frmCalendar::ClampTimeField()
{
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(QString, expected);
    QCOMPARE(::ClampTimeField(text, maximum), expected);
}

void tst_frmCalendar::controlsAsDesigned()
{
    frmCalendar dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Date / Time"));
    QVERIFY(!dialog.isModal());
    QVERIFY(TestSupport::Child<QCalendarWidget>(&dialog, "cldDate"));
    const struct
    {
        const char* pName;
        const char* pText;
    } boxes[] = {{"txtHour", "12"}, {"txtMinute", "00"}, {"txtSecond", "00"}};
    for (const auto& box : boxes) {
        auto* pBox = TestSupport::Child<QLineEdit>(&dialog, box.pName);
        QCOMPARE(pBox->text(), QLatin1StringView(box.pText));
        QCOMPARE(pBox->maxLength(), 2);
        QCOMPARE(pBox->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
    QCOMPARE(TestSupport::Child<QLabel>(&dialog, "lblTime")->text(), QStringLiteral("Time:"));
    auto* pFormat = TestSupport::Child<QLabel>(&dialog, "lblTimeFormat");
    QCOMPARE(pFormat->text(), QStringLiteral("(hh:mm:ss)"));
    QVERIFY(pFormat->font().italic());
    QCOMPARE(TestSupport::Child<QLabel>(&dialog, "lblColon1")->text(), QStringLiteral(":"));
    QCOMPARE(TestSupport::Child<QLabel>(&dialog, "lblColon2")->text(), QStringLiteral(":"));
    auto* pOk = TestSupport::Child<QPushButton>(&dialog, "cmdOk");
    QCOMPARE(pOk->text(), QStringLiteral("&Ok"));
    QVERIFY(pOk->isDefault());
    QCOMPARE(TestSupport::Child<QPushButton>(&dialog, "cmdCancel")->text(), QStringLiteral("&Cancel"));

    // A fixed dialog: shown, it cannot be resized.
    TimestampOwner owner;
    dialog.Display(&owner);
    QVERIFY(dialog.isVisible());
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // Centred on the screen (to the pixel that integer halving allows).
    const QPoint offCentre = TestSupport::OffCentre(dialog);
    // Halving an odd size can leave a pixel on each axis, hence the limit of 2.
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
}

void tst_frmCalendar::roundTrip_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("timestamp");

    // Zones with different offsets, from UTC through +5:30 and New York to +14, so the local date
    // and time must convert back to the same seconds in each.
    const QList<QByteArray> zones{"UTC", "Asia/Kolkata", "America/New_York", "Pacific/Kiritimati"};
    const struct
    {
        const char* pName;
        qint64 lTimestamp;
    } times[] = {
        {"epoch", 0},
        {"first day of 1970", 3600},
        {"last second of 1969", -1},
        {"1969", -86400 * 200},
        {"summer 2023", 1690000000},
        {"winter 2023", 1700000000},
        {"last 32-bit second", 2147483647},
        {"first second past 32 bits", 2147483648LL},
        {"2038-01-19 in the evening", 2147547600LL},
        {"2100", 4102444800LL},
        {"year 3000", 32503680000LL},
    };
    // Every zone with every time: 4 x 11 = 44 rows.
    for (const QByteArray& zone : zones)
        for (const auto& time : times)
            QTest::addRow("%s, %s", zone.constData(), time.pName) << zone << time.lTimestamp;
}

void tst_frmCalendar::roundTrip()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, timestamp);
    TestSupport::ScopedTimeZone timeZone(zone);

    frmCalendar dialog;
    TimestampOwner owner;
    dialog.SetTimestamp(timestamp);
    dialog.Display(&owner);
    // GetChosenTimestamp reads the calendar and the boxes back, so it must give the seconds that
    // were set. Ok must then pass exactly those, once, and hide the dialog.
    QCOMPARE(dialog.GetChosenTimestamp(), timestamp);
    QTest::mouseClick(TestSupport::Child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
    QCOMPARE(owner.received, QList<qint64>{timestamp});
    QVERIFY(!dialog.isVisible());
}

void tst_frmCalendar::showsTheLocalDateAndTime()
{
    // The standard offset all year: India has none to apply, New York stays five hours behind in July.
    {
        TestSupport::ScopedTimeZone timeZone("Asia/Kolkata");
        // India is five and a half hours ahead of UTC, which this bias gives as -330 minutes.
        QCOMPARE(modUtilities::GetTimeZoneBias(), -330);
        frmCalendar dialog;
        dialog.SetTimestamp(2147483647); // 2038-01-19 03:14:07 UTC
        QCOMPARE(TestSupport::Child<QCalendarWidget>(&dialog, "cldDate")->selectedDate(), QDate(2038, 1, 19));
        // 03:14:07 UTC plus 5:30 is 08:44:07 on the same day.
        QCOMPARE(TestSupport::Child<QLineEdit>(&dialog, "txtHour")->text(), QStringLiteral("08"));
        QCOMPARE(TestSupport::Child<QLineEdit>(&dialog, "txtMinute")->text(), QStringLiteral("44"));
        QCOMPARE(TestSupport::Child<QLineEdit>(&dialog, "txtSecond")->text(), QStringLiteral("07"));
    }
    {
        TestSupport::ScopedTimeZone timeZone("America/New_York");
        frmCalendar dialog;
        dialog.SetTimestamp(1688184000); // 2023-07-01 04:00:00 UTC
        // 04:00 UTC less five hours is 23:00, on 30 June rather than 1 July.
        QCOMPARE(TestSupport::Child<QCalendarWidget>(&dialog, "cldDate")->selectedDate(), QDate(2023, 6, 30));
        QCOMPARE(TestSupport::Child<QLineEdit>(&dialog, "txtHour")->text(), QStringLiteral("23"));
        QCOMPARE(TestSupport::Child<QLineEdit>(&dialog, "txtMinute")->text(), QStringLiteral("00"));
        QCOMPARE(TestSupport::Child<QLineEdit>(&dialog, "txtSecond")->text(), QStringLiteral("00"));
    }
}

void tst_frmCalendar::okReadsCalendarAndBoxes()
{
    TestSupport::ScopedTimeZone timeZone("UTC");
    frmCalendar dialog;
    TimestampOwner owner;
    dialog.Display(&owner);
    TestSupport::Child<QCalendarWidget>(&dialog, "cldDate")->setSelectedDate(QDate(2038, 1, 19));
    TestSupport::Child<QLineEdit>(&dialog, "txtHour")->setText(QStringLiteral("03"));
    TestSupport::Child<QLineEdit>(&dialog, "txtMinute")->setText(QStringLiteral("14"));
    TestSupport::Child<QLineEdit>(&dialog, "txtSecond")->setText(QStringLiteral("08"));
    QTest::mouseClick(TestSupport::Child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
    // 03:14:08 on that day is one second past 2147483647, the last 32-bit second, so the seconds
    // from Ok need more than 32 bits.
    QCOMPARE(owner.received, QList<qint64>{2147483648LL});
}

void tst_frmCalendar::timesOutOfRange()
{
    TestSupport::ScopedTimeZone timeZone("UTC");
    frmCalendar dialog;
    auto* pCalendar = TestSupport::Child<QCalendarWidget>(&dialog, "cldDate");
    auto* pHour = TestSupport::Child<QLineEdit>(&dialog, "txtHour");

    // Past the calendar's last day (9999-12-31) the calendar stays on that day; the time is kept.
    dialog.SetTimestamp(253402300800LL + 3 * 3600); // 10000-01-01 03:00:00
    QCOMPARE(pCalendar->selectedDate(), QDate(9999, 12, 31));
    QCOMPARE(pHour->text(), QStringLiteral("03"));
    // The calendar holds 9999-12-31 and the hour box holds 03. 10000-01-01 00:00 is 253402300800,
    // and 9999-12-31 03:00 lies 21 hours before that.
    QCOMPARE(dialog.GetChosenTimestamp(), 253402300800LL - 21 * 3600);

    // Seconds no date can hold leave the picker as it was.
    dialog.SetTimestamp(1700000000);
    // 1700000000 is set first, so a change made by either extreme of qint64 would show.
    for (qint64 lTimestamp : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        dialog.SetTimestamp(lTimestamp);
        QCOMPARE(dialog.GetChosenTimestamp(), 1700000000);
    }
}

void tst_frmCalendar::leavingABoxClampsIt_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hour too large") << QByteArray("txtHour") << "30"
                                    << "23";
    QTest::newRow("hour one digit") << QByteArray("txtHour") << "4"
                                    << "04";
    QTest::newRow("minute too large") << QByteArray("txtMinute") << "75"
                                      << "59";
    QTest::newRow("minute negative") << QByteArray("txtMinute") << "-3"
                                     << "00";
    QTest::newRow("second letters") << QByteArray("txtSecond") << "xy"
                                    << "00";
    // With a maxLength of 2 the box keeps only "59" of the typed "598", which is already in range.
    QTest::newRow("second cut to two characters") << QByteArray("txtSecond") << "598"
                                                  << "59";
}

void tst_frmCalendar::leavingABoxClampsIt()
{
    QFETCH(QByteArray, box);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    frmCalendar dialog;
    TimestampOwner owner;
    dialog.Display(&owner);
    auto* pBox = TestSupport::Child<QLineEdit>(&dialog, box.constData());
    // Cleared first: the box starts with two characters, and maxLength 2 would drop what is typed.
    pBox->clear();
    QTest::keyClicks(pBox, typed);
    Leave(pBox);
    QCOMPARE(pBox->text(), expected);
}

void tst_frmCalendar::enterInABoxNotLeftStillClamps()
{
    TestSupport::ScopedTimeZone timeZone("UTC");
    frmCalendar dialog;
    TimestampOwner owner;
    dialog.SetTimestamp(0);
    dialog.Display(&owner);
    auto* pHour = TestSupport::Child<QLineEdit>(&dialog, "txtHour");
    pHour->setText(QStringLiteral("99"));
    // Return while focus is still in the box triggers the default Ok. The hour is clamped to 23
    // without any focus-out, giving 23 * 3600 seconds after the epoch in UTC.
    QTest::keyClick(pHour, Qt::Key_Return);
    QCOMPARE(owner.received, QList<qint64>{23 * 3600});
    QVERIFY(!dialog.isVisible());
}

void tst_frmCalendar::cancelDoesNotCallTheOwner_data()
{
    QTest::addColumn<bool>("escKey");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc key") << true;
}

void tst_frmCalendar::cancelDoesNotCallTheOwner()
{
    QFETCH(bool, escKey);
    frmCalendar dialog;
    TimestampOwner owner;
    dialog.SetTimestamp(1700000000);
    dialog.Display(&owner);
    // Esc is sent to a box rather than to the dialog, so the dialog sees it only if the box leaves
    // it unhandled.
    if (escKey)
        QTest::keyClick(TestSupport::Child<QLineEdit>(&dialog, "txtMinute"), Qt::Key_Escape);
    else
        QTest::mouseClick(TestSupport::Child<QPushButton>(&dialog, "cmdCancel"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(owner.received.isEmpty());
}

void tst_frmCalendar::ownerDestroyedWhileOpen()
{
    frmCalendar dialog;
    auto pOwner = std::make_unique<TimestampOwner>();
    dialog.SetTimestamp(1700000000);
    dialog.Display(pOwner.get());
    // The owner is destroyed while the dialog is open, and Ok must still close the dialog.
    pOwner.reset();
    QTest::mouseClick(TestSupport::Child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

void tst_frmCalendar::ownerDeletesThePickerWhenCalled()
{
    QPointer<frmCalendar> pDialog = new frmCalendar();
    TimestampOwner owner;
    // The owner deletes the dialog inside SetTimestamp. QPointer turns null once the dialog is
    // gone, which the last check relies on.
    owner.onSet = [&] { delete pDialog.data(); };
    pDialog->SetTimestamp(1700000000);
    pDialog->Display(&owner);
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);
    QCOMPARE(owner.received, QList<qint64>{1700000000});
    QVERIFY(!pDialog);
}

void tst_frmCalendar::oneWindowReused()
{
    // Instance must return the same window on every call while that window lives.
    QPointer<frmCalendar> pFirst = frmCalendar::Instance();
    QCOMPARE(frmCalendar::Instance(), pFirst.data());

    TimestampOwner firstOwner;
    TimestampOwner secondOwner;
    pFirst->SetTimestamp(1000);
    pFirst->Display(&firstOwner);
    QTest::mouseClick(TestSupport::Child<QPushButton>(pFirst, "cmdCancel"), Qt::LeftButton);
    // Cancel hides the shared window but leaves it alive.
    QCOMPARE(frmCalendar::Instance(), pFirst.data());

    // Opened again for another owner: the same window, and only the new owner hears of Ok.
    pFirst->SetTimestamp(2000);
    frmCalendar::Instance()->Display(&secondOwner);
    QVERIFY(pFirst->isVisible());
    QTest::mouseClick(TestSupport::Child<QPushButton>(pFirst, "cmdOk"), Qt::LeftButton);
    QVERIFY(firstOwner.received.isEmpty());
    QCOMPARE(secondOwner.received, QList<qint64>{2000});

    // Once the shared window is deleted, Instance must give a new, live one and then keep
    // returning that one.
    delete pFirst.data();
    QPointer<frmCalendar> pSecond = frmCalendar::Instance();
    QVERIFY(pSecond);
    QCOMPARE(frmCalendar::Instance(), pSecond.data());
    // Deleted so that the shared window does not outlive the test.
    delete pSecond.data();
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmCalendar)
#include "tst_frmCalendar.moc"
