#pragma once

// The controls of the wizard's request options window, built in code: the section list, the four
// sections (authentication, HTTP parameters, the click URL, miscellaneous) and the buttons. Their
// object names are the design's control names. The window holds them and connects them.

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class URLWindowControls
{
protected:
    // Builds every control into pForm.
    void BuildControls(QWidget* pForm);

    QComboBox* cboSection = nullptr;
    QWidget* picAuthentication = nullptr;
    QWidget* picHTTPParameters = nullptr;
    QWidget* picClickURL = nullptr;
    QWidget* picMiscellaneous = nullptr;

    QPushButton* cmdTestURL = nullptr;
    QCheckBox* chkUseAuthentication = nullptr;
    QWidget* picAuthenticationFields = nullptr;
    QLineEdit* txtDefaultUsername = nullptr;
    QLineEdit* txtDefaultPassword = nullptr;
    QCheckBox* chkAskUsername = nullptr;
    QCheckBox* chkAskPassword = nullptr;
    QLabel* lblUsernameQuestion = nullptr;
    QLineEdit* txtUsernameQuestion = nullptr;
    QLabel* lblPasswordQuestion = nullptr;
    QLineEdit* txtPasswordQuestion = nullptr;

    QPushButton* cmdNew = nullptr;
    QWidget* picParameterList = nullptr;
    QLabel* lblParameterCount = nullptr;
    QComboBox* cboParameters = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDelete = nullptr;

    QLineEdit* txtClickURL = nullptr;

    QCheckBox* chkAlertTimeout = nullptr;
    QLabel* lblAlertTimeout = nullptr;
    QLineEdit* txtAlertTimeout = nullptr;
    QCheckBox* chkFinalUpdate = nullptr;
    QLabel* lblFinalUpdate = nullptr;
    QPushButton* cmdChange = nullptr;
    QCheckBox* chkAskUserURL = nullptr;
    QLabel* lblAskUserURL = nullptr;
    QLineEdit* txtAskUserURL = nullptr;

    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    QWidget* BuildAuthentication();
    QWidget* BuildHTTPParameters();
    QWidget* BuildClickURL();
    QWidget* BuildMiscellaneous();

    QWidget* m_pWindow = nullptr;
};
