#pragma once

// The controls of the wizard's window, built in code: a band across the top with the step's title and
// the progress, the six steps (introduction, title, logo, URL, alerts, finished) and the buttons.
// Their object names are the design's control names. The wizard holds them and binds them to its
// plugin draft; the links and the load picture report their clicks to the window's event filter.

#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

class WizardWindowControls
{
public:
    static constexpr int kStepCount = 6;
    static constexpr int kVendorMaxLength = 25;
    static constexpr int kDescriptionMaxLength = 75;

    // "You are currently monitoring N pieces of information."
    static QString CountText(qsizetype iCount);

protected:
    // Builds every control into pForm, which watches the links' clicks.
    void buildWindow(QDialog* pForm);

    QList<QWidget*> m_steps;
    QLabel* m_lblStep = nullptr;
    QLabel* m_lblStepTitle = nullptr;
    QProgressBar* m_prgProgress = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdPreview = nullptr;
    QPushButton* m_cmdBack = nullptr;
    QPushButton* m_cmdNext = nullptr;
    QLineEdit* m_txtVendor = nullptr;
    QLineEdit* m_txtDescription = nullptr;
    QLabel* m_picLoadPlugin = nullptr;
    QLabel* m_lnkLoadPlugin = nullptr;
    QLabel* m_lnkLogoOptions = nullptr;
    QLabel* m_lnkURLOptions = nullptr;
    QLabel* m_lblTitleCaption = nullptr;
    QLabel* m_lblOutTitle = nullptr;
    QLineEdit* m_txtLogoURL = nullptr;
    QLineEdit* m_txtURL = nullptr;
    QLineEdit* m_txtInterval = nullptr;
    QComboBox* m_cboInterval = nullptr;
    QPushButton* m_cmdNew = nullptr;
    QWidget* m_fraAlertDetails = nullptr;
    QLabel* m_lblAlertCount = nullptr;
    QComboBox* m_cboAlerts = nullptr;
    QPushButton* m_cmdEdit = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QPushButton* m_cmdDuplicate = nullptr;
    QCheckBox* m_chkActivateNow = nullptr;
    QCheckBox* m_chkSticky = nullptr;
    QCheckBox* m_chkPublish = nullptr;

private:
    QWidget* buildIntroductionStep();
    QWidget* buildTitleStep();
    QWidget* buildLogoStep();
    QWidget* buildURLStep();
    QWidget* buildAlertsStep();
    QWidget* buildFinishedStep();

    QDialog* m_pWindow = nullptr;
};
