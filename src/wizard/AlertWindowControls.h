#pragma once

// The controls of the wizard's alert window, built in code: the band with the step's instruction,
// the download status, the three page boxes, the description and change options, the advanced
// options with the contains words, and the buttons. Their object names are the design's control
// names. The window holds them; the page boxes and the number boxes report to its event filter.

#include <QString>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

class AlertWindowControls
{
protected:
    // Builds every control into pForm, which watches the page boxes and the number boxes.
    void BuildControls(QWidget* pForm);

    QLabel* lblTitle = nullptr;
    QWidget* picDownloadStatus = nullptr;
    QProgressBar* prgDownload = nullptr;
    QLabel* lblDownloadStatus = nullptr;
    QPushButton* cmdRetry = nullptr;
    std::array<QWidget*, 5> picAlertStep{};
    std::array<QPlainTextEdit*, 3> txtHTML{};
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdFind = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;

    QLineEdit* txtDescription = nullptr;
    QCheckBox* chkAlertChange = nullptr;
    QCheckBox* chkAlertChangeValue = nullptr;
    QLineEdit* txtAlertChangeValue = nullptr;
    QWidget* picMultOcc = nullptr;
    QLineEdit* txtMultOccBefore = nullptr;
    QLineEdit* txtMultOccAfter = nullptr;
    QCheckBox* chkDisplayAdvanced = nullptr;

    QListWidget* lstAdvanced = nullptr;
    QCheckBox* chkAlertDisplay = nullptr;
    QLineEdit* txtAlertDisplay = nullptr;
    QCheckBox* chkAlertContains = nullptr;
    QWidget* picAddWord = nullptr;
    QLabel* lblWordAlertContains = nullptr;
    QLineEdit* txtWordAlertContains = nullptr;
    QLineEdit* txtDisplayAlertContains = nullptr;
    QCheckBox* chkAskUserAlertContains = nullptr;
    QListWidget* lstAlertContains = nullptr;
    QPushButton* cmdAddAlertContains = nullptr;
    QPushButton* cmdRemoveAlertContains = nullptr;

private:
    QWidget* BuildPageStep(int iIndex, const QString& sSelect, const QString& sNote);
    QWidget* BuildDescriptionStep();
    QWidget* BuildAdvancedStep();

    QWidget* m_pWindow = nullptr;
};
