#pragma once

// The date and time picker with which a plugin's author sets its final update time. It is modeless
// and exists once: Instance() gives the same window every time until it is deleted. Ok hands the
// chosen time to the owner window given to Display; an owner that is gone by then is not called.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <concepts>
#include <memory>

namespace Ui {
class frmCalendar;
}

class QDateTime;

// What the owner of the picker offers: it takes the chosen time in Unix seconds.
class ITimestampOwner
{
public:
    virtual void SetTimestamp(qint64 lTimestamp) = 0;

protected:
    ~ITimestampOwner() = default;
};

// The number the text begins with (its whole part; 0 when it begins with no number), kept between
// 0 and iMaximum, in decimal with a leading "0" below 10.
QString ClampTimeField(const QString& sText, int iMaximum);

class frmCalendar final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmCalendar)

public:
    // The largest hour, minute and second the three boxes take.
    static constexpr int kMaxHour = 23;
    static constexpr int kMaxMinute = 59;
    static constexpr int kMaxSecond = 59;

    explicit frmCalendar(QWidget* parent = nullptr);
    ~frmCalendar() override;

    // The one picker of the program, made when first asked for.
    static frmCalendar* Instance();

    // Remembers the owner and shows the picker, not modal. The owner is a window that takes the
    // chosen time.
    template <typename Form>
    requires std::derived_from<Form, QWidget> && std::derived_from<Form, ITimestampOwner>
    void Display(Form* OwnerForm) { DisplayFor(OwnerForm, OwnerForm); }

    // Sets the calendar and the three boxes to the local date and time of the Unix seconds.
    void SetTimestamp(qint64 lTimestamp);
    // The calendar's date at the time of the three boxes (each read by ClampTimeField), in Unix seconds.
    qint64 GetChosenTimestamp() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DisplayFor(QWidget* pOwnerForm, ITimestampOwner* pOwner);
    void OnOk();

    std::unique_ptr<Ui::frmCalendar> ui;
    QPointer<QWidget> m_ownerForm;
    ITimestampOwner* m_pOwner = nullptr;
};
