#pragma once

// The options dialog: the history options, the update style, saving alert content, starting with the
// user's session and the idle monitor. It fills its controls from the settings each time it opens and
// holds nothing else; Ok and Apply store the controls into the settings, hand them to the parts that
// act on them and write them to the store; Cancel closes without storing.

#include <QDialog>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <limits>
#include <memory>

namespace Ui {
class frmOptions;
}

class QLineEdit;
class Settings;

// The arithmetic of the two number fields. A field's numeric value is the leading number of its
// text (the user's decimal separator read as a period); out-of-range numbers are clamped into what
// the setting holds.
namespace OptionsFields {

// History size: a 16-bit setting; a negative size means nothing.
inline constexpr double dMinHistorySize = 0;
inline constexpr double dMaxHistorySize = std::numeric_limits<qint16>::max();
// Idle minutes: negative counts as 0 (the idle monitor off); the seconds fit a signed 32-bit number.
inline constexpr double dMinIdleMinutes = 0;
inline constexpr double dMaxIdleMinutes = std::numeric_limits<qint32>::max() / 60;

// The leading number of the text; 0 when it has none.
double NumericValue(QStringView sText, const QLocale& locale = QLocale());
// The number as the user writes it: digits without grouping, the user's decimal separator.
QString FormatNumber(double dValue, const QLocale& locale = QLocale());
// Rounds to the nearest whole number, halves to the even neighbour.
double RoundHalfEven(double dValue);

double ClampHistorySize(double dValue);
double ClampIdleMinutes(double dMinutes);

// What leaving the field leaves in it: the clamped numeric value of the text.
QString LeftHistorySize(QStringView sText, const QLocale& locale = QLocale());
QString LeftIdleMinutes(QStringView sText, const QLocale& locale = QLocale());

// The values stored from the fields' texts.
qint16 HistorySizeToStore(QStringView sText, const QLocale& locale = QLocale());
qint32 IdleSecondsToStore(QStringView sText, const QLocale& locale = QLocale());

// The minutes shown for a stored idle threshold: whole minutes, 0 when the monitor is off.
qint32 IdleMinutesShown(qint32 lIdleSeconds);

} // namespace OptionsFields

class frmOptions final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmOptions)

public:
    // The caption of chkStartWhenWindowsStarts where the system is not Windows.
    static inline const QString sStartWhenLoggingIn = QStringLiteral("Start &Kestro when I log in");

    explicit frmOptions(Settings& settings, QWidget* parent = nullptr);
    ~frmOptions() override;

    // Opens the options dialog, not modal, centred on the screen; when it is already open, brings
    // it to the front as it is. Gives the dialog, which deletes itself when it closes.
    static frmOptions* ShowOptions(Settings& settings, QWidget* pParent = nullptr);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void FillControls();
    void Changed();
    void LeaveField(QLineEdit* pField);
    // Stores the controls into the settings; false when the dialog went away on the way (a message
    // shown while storing waits with the event loop running).
    bool Store();
    void Ok();
    void Apply();

    Settings& m_settings;
    std::unique_ptr<Ui::frmOptions> ui;
};
