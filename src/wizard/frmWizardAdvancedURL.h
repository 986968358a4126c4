#pragma once

// The wizard's request options window: authentication (with a probe that tells whether the page asks
// for it), the HTTP GET and POST parameters, the address an alert opens, and three plugin-wide
// settings (an alert when the site cannot be reached, an expiry time, asking the user for the URL).
// It works on the wizard's record, which it shares while it is open, in four sections picked from
// a list; picking a section writes every control into the record first.
//
// The parameters: when the record already held some at Display, the window works on the record's
// own list, so adding, deleting and editing change the record at once (even when the window is
// cancelled later). When it held none, the window keeps a list of its own, which reaches the record
// at the next section change or Ok; from then on the two are one.
//
// The window is modeless, has no close box and exists once: Display on one window closes any other.
// Enter is Ok, Escape is Cancel. It deletes itself when closed, which lets go of the record. The
// probe is made by the fetcher (the wizard's draft); the window waits for its answer and checks
// afterwards that it is still there and the program is not ending.

#include "URLWindowControls.h"
#include "WizardInterfaces.h"
#include "clsHTTPParameter.h"
#include "frmCalendar.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

struct clsWizardURLOptions;
class frmWizardAdvancedURLParameter;

class frmWizardAdvancedURL final : public QWidget,
                                   public ITimestampOwner,
                                   public IAuthenticationProbeTarget,
                                   private URLWindowControls
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmWizardAdvancedURL)

public:
    static inline const QString sRequiresAuthentication =
        QStringLiteral("The URL you have entered requires authentication");
    static inline const QString sDoesNotRequireAuthentication =
        QStringLiteral("The URL you have entered does not require authentication");
    static inline const QString sUnableToDetermine =
        QStringLiteral("Unable to determine authentication requirements for the URL you entered");

    // The sections of the list, in its order.
    enum Section { Authentication = 0, HTTPParameters = 1, ClickURL = 2, Miscellaneous = 3 };

    // The probe goes through the fetcher, which outlives the window.
    explicit frmWizardAdvancedURL(IPageFetcher& fetcher, QWidget* pParent = nullptr);
    ~frmWizardAdvancedURL() override;

    // The window on screen, or nullptr.
    static frmWizardAdvancedURL* Instance();

    // Takes the record, fills every control from it and shows the window with the focus on the
    // section list. A parameter whose iParameterID is outside 1 to 32767 or already held by an
    // earlier one of the list is given a new one, so that edits find the right parameter.
    void Display(std::shared_ptr<clsWizardURLOptions> URLOptions);

    // The probe: a POST of sPOST to sURL when sPOST is not empty, else a GET of sURL, with no user
    // name or password (not even one written in the address). A 401 answer checks "Use authentication", any other
    // status clears it, and the user is told which; no answer (a time-out or failure) leaves the box as it was and says
    // so. "&Test URL" is disabled meanwhile; a call while a probe runs is ignored.
    QObject* LifetimeObject() override { return this; }
    void TestURL_2(const QString& sURL, const QString& sPOST) override;

    // A new parameter from the parameter window (bAlreadyExists false: appended to the list, given
    // a free identifier when it has none or a taken one), or a listed one while Display fills the
    // rows (true). Adds its row and selects it.
    void AddParameter(const clsHTTPParameter& Parameter, bool bAlreadyExists);
    // Sets the text of the row of the parameter with that iParameterID to its name.
    void UpdateParameter(const clsHTTPParameter& Parameter);
    // The listed parameter with that identifier, or nullptr. The pointer holds until the list changes.
    clsHTTPParameter* FindParameter(int iParameterID);
    // A whole number from 1 to 32767 that no parameter of the list holds.
    int NewParameterID() const;

    // From the date and time dialog: the new expiry time. Checks the expiry box and shows the time.
    void SetTimestamp(qint64 lTimestamp) override;

    // The parameters the window works on, in row order.
    const QList<clsHTTPParameter>& Parameters() const;
    // The record, or nullptr before Display and after the window closed.
    std::shared_ptr<clsWizardURLOptions> URLOptions() const { return m_URLOptions; }
    // The expiry time being edited.
    qint64 FinalUpdate() const { return m_lFinalUpdate; }

    // The expiry time as shown: the local date-time (standard bias) in the long date form, " at ",
    // and the long time form, without a time zone (the time is standard time whatever the season).
    static QString ExpiryText(qint64 lTimestamp);

signals:
    // "&Test URL" was clicked: the wizard prepares the request (asking any questions it needs)
    // and calls TestURL_2.
    void testURLRequested();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void ConnectControls();

    QList<clsHTTPParameter>& ParameterList();
    void ShowSection(int iSection);
    void Commit();
    void Ok();
    void UpdateParameterCount();
    void UpdateAuthenticationFields();
    void UpdateMiscellaneousStates();
    void RefreshExpiryText();
    void OpenParameterWindow(const clsHTTPParameter* pParameter);
    void NewParameter();
    void EditParameter();
    void DeleteParameter();
    void ChangeExpiry();
    void FocusAtEnd(QLineEdit* pBox);

    std::shared_ptr<clsWizardURLOptions> m_URLOptions;
    bool m_bSharesRecordList = false;        // the list is the record's cHTTPParameters
    QList<clsHTTPParameter> m_ownParameters; // the list while it is not
    bool m_bOwnListMade = false;             // a parameter was added while the record had none
    qint64 m_lFinalUpdate = 0;               // the expiry time being edited, Unix seconds
    bool m_bShown = false;                   // false while Display fills the controls
    bool m_bFilling = false;                 // no commit while the controls are being filled
    bool m_bProbing = false;
    bool m_bClosed = false; // closed, and deleted soon
    IPageFetcher& m_fetcher;
    QPointer<frmWizardAdvancedURLParameter> m_pParameterWindow;
};
