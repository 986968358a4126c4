#include "frmOptions.h"

#include "AlertStyle.h"
#include "Platform.h"
#include "ProductInfo.h"
#include "Settings.h"
#include "WindowPlacement.h"
#include "modXMLUtilities.h"
#include "modXPTheme.h"
#include "ui_frmOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace OptionsFields {

double NumericValue(QStringView sText, const QLocale& locale)
{
    const QString sDecimalPoint = locale.decimalPoint();
    if (sDecimalPoint == QLatin1StringView("."))
        return modXMLUtilities::LeadingNumber(sText);
    // The user's decimal separator stands for the period; a period stops the number as any other
    // character outside it.
    QString sRead = sText.toString();
    sRead.replace(QLatin1Char('.'), QLatin1Char('x'));
    sRead.replace(sDecimalPoint, QLatin1StringView("."));
    return modXMLUtilities::LeadingNumber(sRead);
}

QString FormatNumber(double dValue, const QLocale& locale)
{
    if (std::isnan(dValue))
        dValue = 0;
    // Whole numbers within 64 bits as plain digits; other numbers in the shortest form that reads
    // back the same.
    if (dValue == std::trunc(dValue) && std::abs(dValue) < 9.0e18)
        return QString::number(static_cast<qint64>(dValue));
    QString sText = QString::number(dValue, 'g', QLocale::FloatingPointShortest);
    sText.replace(QLatin1Char('.'), locale.decimalPoint());
    return sText;
}

double RoundHalfEven(double dValue)
{
    if (!std::isfinite(dValue))
        return dValue;
    // std::round takes halves away from zero; a half goes to the even neighbour instead.
    if (std::abs(dValue - std::trunc(dValue)) == 0.5)
        return 2.0 * std::round(dValue / 2.0);
    return std::round(dValue);
}

namespace {

double clampFinite(double dValue, double dMin, double dMax)
{
    if (std::isnan(dValue))
        return dMin;
    return std::clamp(dValue, dMin, dMax);
}

} // namespace

double ClampHistorySize(double dValue)
{
    return clampFinite(dValue, dMinHistorySize, dMaxHistorySize);
}

double ClampIdleMinutes(double dMinutes)
{
    return clampFinite(dMinutes, dMinIdleMinutes, dMaxIdleMinutes);
}

QString LeftHistorySize(QStringView sText, const QLocale& locale)
{
    return FormatNumber(ClampHistorySize(NumericValue(sText, locale)), locale);
}

QString LeftIdleMinutes(QStringView sText, const QLocale& locale)
{
    return FormatNumber(ClampIdleMinutes(NumericValue(sText, locale)), locale);
}

qint16 HistorySizeToStore(QStringView sText, const QLocale& locale)
{
    return static_cast<qint16>(ClampHistorySize(RoundHalfEven(NumericValue(sText, locale))));
}

qint32 IdleSecondsToStore(QStringView sText, const QLocale& locale)
{
    const double dSeconds = RoundHalfEven(ClampIdleMinutes(NumericValue(sText, locale)) * 60.0);
    return static_cast<qint32>(std::clamp<double>(dSeconds, 0, std::numeric_limits<qint32>::max()));
}

qint32 IdleMinutesShown(qint32 lIdleSeconds)
{
    return lIdleSeconds > 0 ? lIdleSeconds / 60 : 0;
}

} // namespace OptionsFields

namespace {

// The dialog's design size, in twips.
constexpr int kDesignWidth = 6420;
constexpr int kDesignHeight = 5220;

// The picture stretched across the bottom strip behind the buttons: white fading into a light grey.
QPixmap bottomGradient()
{
    QImage image(1, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(214, 218, 226));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    return QPixmap::fromImage(image);
}

bool isTypedCharacterAllowed(const QKeyEvent& event)
{
    // Shortcuts and keys that type nothing (arrows, Backspace, Tab, Return) pass; of the typed
    // characters only the digits do.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    const QString sText = event.text();
    if (sText.isEmpty())
        return true;
    return std::all_of(sText.cbegin(), sText.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.category() == QChar::Other_Control;
    });
}

} // namespace

frmOptions::frmOptions(Settings& settings, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_settings(settings), ui(std::make_unique<Ui::frmOptions>())
{
    ui->setupUi(this);
    modXPTheme::ApplyVisualTheme(this);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, Qt::white);
    setPalette(windowPalette);
    setAutoFillBackground(true);
    ui->imgBGradient->setPixmap(bottomGradient());

    if (!Platform::IsWindows())
        ui->chkStartWhenWindowsStarts->setText(sStartWhenLoggingIn);
    setWindowTitle(ProductInfo::sProductName + QLatin1StringView(" Options"));

    ui->optUpdateStyle->setId(ui->optUpdateStyle0, 0);
    ui->optUpdateStyle->setId(ui->optUpdateStyle1, 1);
    ui->optUpdateStyle->setId(ui->optUpdateStyle2, 2);

    // Not smaller than its design size, and fixed.
    layout()->activate();
    setFixedSize(sizeHint().expandedTo(QSize(AlertStyle::ToPixels(kDesignWidth), AlertStyle::ToPixels(kDesignHeight))));

    FillControls();

    for (QCheckBox* pBox : {ui->chkHistoryTrack, ui->chkHistoryStyle, ui->chkStartWhenWindowsStarts,
                            ui->chkMiscRememberPreviousValue, ui->chkIdleMinutes})
        connect(pBox, &QCheckBox::toggled, this, &frmOptions::Changed);
    connect(ui->chkIdleMinutes, &QCheckBox::toggled, ui->txtIdleMinutes, &QLineEdit::setEnabled);
    connect(ui->optUpdateStyle, &QButtonGroup::idToggled, this, &frmOptions::Changed);
    for (QLineEdit* pField : {ui->txtHistorySize, ui->txtIdleMinutes}) {
        connect(pField, &QLineEdit::textChanged, this, &frmOptions::Changed);
        pField->installEventFilter(this);
    }
    connect(ui->cmdOK, &QPushButton::clicked, this, &frmOptions::Ok);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cmdApply, &QPushButton::clicked, this, &frmOptions::Apply);

    // Filling the controls counts as a change.
    Changed();
}

frmOptions::~frmOptions() = default;

frmOptions* frmOptions::ShowOptions(Settings& settings, QWidget* pParent)
{
    static QPointer<frmOptions> s_pOpen;
    if (s_pOpen && !s_pOpen->isVisible()) {
        // Closed (and about to be deleted), or hidden: a new opening fills the controls afresh.
        s_pOpen->deleteLater();
        s_pOpen.clear();
    }
    if (!s_pOpen) {
        s_pOpen = new frmOptions(settings, pParent);
        s_pOpen->show();
        // Centred on the whole screen once shown, when the frame around the window is known, and
        // kept clear of the panels.
        QScreen* pScreen = pParent ? pParent->screen() : QGuiApplication::primaryScreen();
        if (pScreen)
            WindowPlacement::centreWindow(s_pOpen, pScreen->geometry().center(), pParent);
    }
    s_pOpen->raise();
    s_pOpen->activateWindow();
    return s_pOpen;
}

void frmOptions::FillControls()
{
    // The history's style and size as they are to be stored; those in effect stay until the next start.
    ui->chkHistoryTrack->setChecked(m_settings.Flag(Setting::HistoryEnabled));
    ui->chkHistoryStyle->setChecked(m_settings.Value(Setting::HistoryStyle) == 2);
    ui->txtHistorySize->setText(OptionsFields::FormatNumber(m_settings.Value(Setting::HistorySize)));
    // An update style outside 0 to 2 selects no button, and storing then leaves it as it is.
    if (QAbstractButton* pStyle = ui->optUpdateStyle->button(m_settings.Value(Setting::KestroStyle)))
        pStyle->setChecked(true);
    ui->chkMiscRememberPreviousValue->setChecked(m_settings.Flag(Setting::RememberPreviousValue));
    const qint32 lIdleSeconds = m_settings.Value(Setting::IdleSeconds);
    const bool bIdle = lIdleSeconds > 0;
    ui->chkIdleMinutes->setChecked(bIdle);
    ui->txtIdleMinutes->setEnabled(bIdle);
    ui->txtIdleMinutes->setText(OptionsFields::FormatNumber(OptionsFields::IdleMinutesShown(lIdleSeconds)));
    ui->chkStartWhenWindowsStarts->setChecked(Settings::IsStartWithWindows());
}

void frmOptions::Changed()
{
    ui->cmdApply->setEnabled(true);
}

bool frmOptions::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    auto* pField = qobject_cast<QLineEdit*>(pWatched);
    if (pField && (pField == ui->txtHistorySize || pField == ui->txtIdleMinutes)) {
        if (pEvent->type() == QEvent::KeyPress && !isTypedCharacterAllowed(*static_cast<QKeyEvent*>(pEvent)))
            return true;
        if (pEvent->type() == QEvent::FocusOut)
            LeaveField(pField);
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void frmOptions::LeaveField(QLineEdit* pField)
{
    // Pasted or dropped text may hold anything: the field keeps its numeric value.
    pField->setText(pField == ui->txtHistorySize ? OptionsFields::LeftHistorySize(pField->text())
                                                 : OptionsFields::LeftIdleMinutes(pField->text()));
}

bool frmOptions::Store()
{
    const bool bStart = ui->chkStartWhenWindowsStarts->isChecked();
    const std::pair<Setting, qint32> values[] = {
        {Setting::HistoryEnabled, ui->chkHistoryTrack->isChecked() ? 1 : 0},
        {Setting::HistorySize, OptionsFields::HistorySizeToStore(ui->txtHistorySize->text())},
        {Setting::HistoryStyle, ui->chkHistoryStyle->isChecked() ? 2 : 1},
        {Setting::KestroStyle, ui->optUpdateStyle->checkedId()},
        {Setting::RememberPreviousValue, ui->chkMiscRememberPreviousValue->isChecked() ? 1 : 0},
        {Setting::IdleSeconds,
         ui->chkIdleMinutes->isChecked() ? OptionsFields::IdleSecondsToStore(ui->txtIdleMinutes->text()) : 0}};
    // The parts that act on a value hear of its change; a failed write shows its message and waits
    // for the user, and the dialog may be closed meanwhile.
    QPointer<frmOptions> self(this);
    for (const auto& [key, lValue] : values) {
        // No style chosen (one stored outside 0 to 2 selects no button) leaves the style as it is.
        if (key != Setting::KestroStyle || lValue >= 0)
            m_settings.SetValue(key, lValue);
    }
    // The user asked for the store: a failure is told even if it was told before.
    m_settings.ReportNextStoreFailure();
    m_settings.Save();
    Settings::SetStartWithWindows(bStart);
    return !self.isNull();
}

void frmOptions::Ok()
{
    if (Store())
        close();
}

void frmOptions::Apply()
{
    if (Store())
        ui->cmdApply->setEnabled(false);
}
