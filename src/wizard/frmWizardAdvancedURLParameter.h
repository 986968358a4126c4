#pragma once

// The small window in which the author adds one HTTP GET or POST parameter to the request options
// window, or edits one of its list. It belongs to that window (it is made as one of its windows and
// goes with it) and calls it back on Ok: a new parameter is added when its name holds more than
// blanks; an edited one is written into the listed parameter (found by its identifier) and its row
// renamed when the name holds more than blanks. Modeless, no close box, Enter is Ok, Escape is
// Cancel; it deletes itself when closed.

#include "clsHTTPParameter.h"

#include <QPointer>
#include <QWidget>

class frmWizardAdvancedURL;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmWizardAdvancedURLParameter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmWizardAdvancedURLParameter)

public:
    static inline const QString sCaption = QStringLiteral("HTTP Parameter");

    // A window of the owner's (a top-level window standing over it).
    explicit frmWizardAdvancedURLParameter(frmWizardAdvancedURL* frmOwner);
    ~frmWizardAdvancedURLParameter() override;

    // Fills the controls for a new parameter (pParameter null; it gets an identifier the owner's
    // list does not hold) or from the given one, which is then edited, and shows the window with
    // the focus on the name box.
    void Display(frmWizardAdvancedURL* frmOwner, const clsHTTPParameter* pParameter);

    bool IsEditing() const { return m_bEditing; }
    // The parameter as the window last wrote it (on Ok), or as Display gave it.
    const clsHTTPParameter& Parameter() const { return m_parameter; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void Ok();

    QPointer<frmWizardAdvancedURL> m_pOwner;
    clsHTTPParameter m_parameter;
    bool m_bEditing = false;

    QComboBox* cboType = nullptr;
    QLineEdit* txtName = nullptr;
    QLineEdit* txtValue = nullptr;
    QCheckBox* chkAsk = nullptr;
    QLabel* lblDescription = nullptr;
    QLineEdit* txtDescription = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};
