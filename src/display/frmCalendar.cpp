#include "frmCalendar.h"

#include "WindowPlacement.h"
#include "modUtilities.h"
#include "modXPTheme.h"
#include "ui_frmCalendar.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

QString ClampTimeField(const QString& sText, int iMaximum)
{
    // The number the text begins with: blanks, a sign, digits, and a fraction that is dropped.
    // Digits past the maximum do not matter, so the value stops growing there.
    qsizetype i = 0;
    const qsizetype n = sText.size();
    while (i < n && IsBlank(sText[i]))
        ++i;
    bool bNegative = false;
    if (i < n && (sText[i] == u'-' || sText[i] == u'+')) {
        bNegative = sText[i] == u'-';
        ++i;
    }
    qint64 llValue = 0;
    for (; i < n && sText[i] >= u'0' && sText[i] <= u'9'; ++i) {
        if (llValue <= iMaximum)
            llValue = llValue * 10 + (sText[i].unicode() - u'0');
    }
    int iValue = 0;
    if (!bNegative)
        iValue = int(qMin<qint64>(llValue, qMax(iMaximum, 0)));
    return iValue < 10 ? QString(QLatin1Char('0') + QString::number(iValue)) : QString::number(iValue);
}

frmCalendar::frmCalendar(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), ui(std::make_unique<Ui::frmCalendar>())
{
    ui->setupUi(this);
    modXPTheme::ApplyVisualTheme(this);
    setModal(false);

    for (QLineEdit* pBox : {ui->txtHour, ui->txtMinute, ui->txtSecond})
        pBox->installEventFilter(this);
    connect(ui->cmdOk, &QPushButton::clicked, this, &frmCalendar::OnOk);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmCalendar::~frmCalendar() = default;

frmCalendar* frmCalendar::Instance()
{
    static QPointer<frmCalendar> s_pInstance;
    if (!s_pInstance)
        s_pInstance = new frmCalendar();
    return s_pInstance;
}

void frmCalendar::DisplayFor(QWidget* pOwnerForm, ITimestampOwner* pOwner)
{
    m_ownerForm = pOwnerForm;
    m_pOwner = pOwner;
    const bool bOpening = !isVisible();
    show();
    // Shown first, so that the frame around the window is known.
    if (bOpening)
        WindowPlacement::centreOnScreen(this, pOwnerForm);
    raise();
    activateWindow();
}

void frmCalendar::SetTimestamp(qint64 lTimestamp)
{
    const QDateTime dtLocal = modUtilities::UnixTimeToDate(lTimestamp);
    if (!dtLocal.isValid())
        return;
    ui->cldDate->setSelectedDate(dtLocal.date());
    const QTime time = dtLocal.time();
    ui->txtHour->setText(ClampTimeField(QString::number(time.hour()), kMaxHour));
    ui->txtMinute->setText(ClampTimeField(QString::number(time.minute()), kMaxMinute));
    ui->txtSecond->setText(ClampTimeField(QString::number(time.second()), kMaxSecond));
}

qint64 frmCalendar::GetChosenTimestamp() const
{
    // A box the user has not left yet (Enter pressed in it) is read by the same rule as one left.
    const QTime time(ClampTimeField(ui->txtHour->text(), kMaxHour).toInt(),
                     ClampTimeField(ui->txtMinute->text(), kMaxMinute).toInt(),
                     ClampTimeField(ui->txtSecond->text(), kMaxSecond).toInt());
    // Only the wall-clock date and time count; UTC keeps a daylight-saving gap from moving them.
    return modUtilities::DateToUnixTime(QDateTime(ui->cldDate->selectedDate(), time, Qt::UTC));
}

bool frmCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (watched == ui->txtHour)
            ui->txtHour->setText(ClampTimeField(ui->txtHour->text(), kMaxHour));
        else if (watched == ui->txtMinute)
            ui->txtMinute->setText(ClampTimeField(ui->txtMinute->text(), kMaxMinute));
        else if (watched == ui->txtSecond)
            ui->txtSecond->setText(ClampTimeField(ui->txtSecond->text(), kMaxSecond));
    }
    return QDialog::eventFilter(watched, event);
}

void frmCalendar::OnOk()
{
    const qint64 lTimestamp = GetChosenTimestamp();
    // The owner may close windows, this one included, while it takes the time.
    QPointer<frmCalendar> self(this);
    if (m_ownerForm && m_pOwner)
        m_pOwner->SetTimestamp(lTimestamp);
    if (self)
        accept();
}
