#pragma once

// The logo options window: how a plugin treats its logo picture. It is fetched as usual, watched
// for changes (an alert when the picture changes), or taken as never changing and kept in a local
// file. The window edits the wizard's record in place on Ok and leaves it as it was on Cancel.
//
// The window is modeless and has no close box; Enter is Ok and Escape is Cancel. It deletes itself
// when closed; the wizard keeps it in a QPointer and closes it when the author changes step.

#include "clsWizardLogoOptions.h"

#include <QString>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the wizard proposes when it first opens the window for a logo URL: option 2 and, when the
// URL holds a "/" (or a "\" of a local path), a random number below 10000, "." and the part after the
// last separator, made safe with CleanFileName. Without a separator the file name is empty.
clsWizardLogoOptions ProposedLogoOptions(const QString& sLogoURL);

class frmWizardAdvancedLogo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmWizardAdvancedLogo)

public:
    static inline const QString sCaption = QStringLiteral("Logo Advanced Options");
    // The heading's text ends in a blank, as it always has.
    static inline const QString sHeading =
        QStringLiteral("Select from the following available advanced options for logo images: ");
    static inline const QString sFilenameLabel =
        QStringLiteral("To reduce bandwidth use, save it locally using the following unique filename:");
    static constexpr int kFilenameMaxLength = 255;

    explicit frmWizardAdvancedLogo(QWidget* pParent = nullptr);
    ~frmWizardAdvancedLogo() override;

    // Shows the window on the record, which it shares with the wizard: the record's option selected
    // (an unknown number selects option 0), its file name in the box, and the box focused with the
    // caret at the end when it is enabled. A second call starts again on the record given.
    void Display(std::shared_ptr<clsWizardLogoOptions> LogoOptions);

    // Ok: the selected option and the box's text (made safe) go into the record; the window closes.
    void Ok();
    // Cancel: the window closes and the record stays as it was.
    void Cancel();

signals:
    // After Ok has changed the record.
    void LogoOptionsChanged();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void buildControls();
    void updateEnabled();
    void cleanFilename();

    std::shared_ptr<clsWizardLogoOptions> m_record;
    QString m_sCleanFilename; // the box's text as last made safe; null until then

    QLabel* lblHeading = nullptr;
    QButtonGroup* m_options = nullptr;
    QRadioButton* optOption[3] = {};
    QLabel* lblFilename = nullptr;
    QLineEdit* txtFilename = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};
