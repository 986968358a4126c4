// The request options window and its parameter window, driven by their controls' object names: the
// authentication probe against a server on 127.0.0.1 (and against none), the probe's waits coming
// back to a closed window or an ending program, parameters added, edited and deleted, what Cancel
// leaves in the record, the focus and enabled rules, and the expiry time set in the date dialog.

#include "FakePluginStore.h"
#include "LocalHttpServer.h"
#include "PluginDraft.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "clsWizardURLOptions.h"
#include "frmCalendar.h"
#include "frmWizardAdvancedURL.h"
#include "frmWizardAdvancedURLParameter.h"
#include "modHttp.h"
#include "modUtilities.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <functional>
#include <memory>

using TestSupport::Child;
using TestSupport::LocalHttpServer;

namespace {

// Only a bound for "did not hang": nothing here depends on how fast the machine is.
constexpr int kHangMs = 60000;

// Builds a parameter whose value is its name plus "-value", the same pattern AddThroughWindow
// types. iType 0 is HTTP GET and 1 is HTTP POST, the order of the parameter window's type list.
clsHTTPParameter MakeParameter(int iID, const QString& sName, int iType = 0)
{
    clsHTTPParameter parameter;
    parameter.iParameterID = iID;
    parameter.sName = sName;
    parameter.sValue = sName + QStringLiteral("-value");
    parameter.iType = iType;
    return parameter;
}

// Returns the texts of the parameter list, in row order. Each row shows a parameter's name.
QStringList Rows(const QWidget* pWindow)
{
    const auto* pList = Child<QComboBox>(pWindow, "cboParameters");
    QStringList rows;
    for (int i = 0; i < pList->count(); ++i)
        rows << pList->itemText(i);
    return rows;
}

// Returns the parameter names in list order, for comparison with Rows() or with another list.
QStringList Names(const QList<clsHTTPParameter>& parameters)
{
    QStringList names;
    for (const clsHTTPParameter& parameter : parameters)
        names << parameter.sName;
    return names;
}

// isVisibleTo asks whether the widget would show if the window were shown. Its answer does not
// depend on the window being on screen, and it is false while any parent panel is hidden.
bool Shown(const QWidget* pWindow, const char* pName)
{
    return Child<QWidget>(pWindow, pName)->isVisibleTo(pWindow);
}

// Parameter windows are children of the options window. A closed one may still exist until it is
// deleted, so only a visible one counts as open. Null means none is open.
frmWizardAdvancedURLParameter* ParameterWindow(const QWidget* pOwner)
{
    for (auto* pWindow : pOwner->findChildren<frmWizardAdvancedURLParameter*>()) {
        if (pWindow->isVisible())
            return pWindow;
    }
    return nullptr;
}

} // namespace

class tst_frmWizardAdvancedURL : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newRecordShowsTheControlsAsDesigned();
    void displayFillsEveryControl();
    void sectionsShowOnePanelAndCommit();
    void cancelKeepsWhatSectionChangesCommitted();
    void keysAndClosing();
    void secondWindowClosesTheFirst();

    void probe_data();
    void probe();
    void probeRequest_data();
    void probeRequest();
    void probeWaitComesBack_data();
    void probeWaitComesBack();
    void testButtonAsksTheWizard();

    void authenticationFieldsAndFocus();
    void miscellaneousStatesAndFocus_data();
    void miscellaneousStatesAndFocus();
    void expirySetInTheDateDialog();

    void parametersAddedAndDeleted();
    void parameterWindowFields();
    void editRenamesOnlyItsOwnRow();
    void blankNames_data();
    void blankNames();
    void whatCancelLeavesOfParameters_data();
    void whatCancelLeavesOfParameters();
    void identifiersTakenTwiceAreRenewed();
    void editOfADeletedParameterIsDropped();
    void parameterWindowGoesWithItsOwner();

private:
    // Builds a window on the test's draft and displays the record. The QPointer lets a test see
    // when the window has deleted itself.
    QPointer<frmWizardAdvancedURL> Open(const std::shared_ptr<clsWizardURLOptions>& options);
    // Adds a parameter through "&New" and the parameter window.
    void AddThroughWindow(frmWizardAdvancedURL* pWindow, const QString& sName, int iType = 0, bool bAsk = false);

    // A new server for each test function, so requests and responses set by one test never reach
    // the next.
    std::unique_ptr<LocalHttpServer> m_server;
    FakePluginStore m_store;
    std::unique_ptr<PluginDraft> m_draft; // makes the window's probe
    // Every info message raised, in order. The probe tests compare these with the window's message
    // constants.
    QStringList m_messages;
    // An optional hook run at the moment a message is raised, while the probe is still running.
    // Tests use it to check or change state in the middle of a probe.
    std::function<void(const QString&)> m_onMessage;
    // The handler that was in place before init(); cleanup() reinstalls it.
    modUtilities::InfoMessageHandler m_previousMessages;
};

void tst_frmWizardAdvancedURL::init()
{
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    m_draft = std::make_unique<PluginDraft>(m_store);
    m_messages.clear();
    m_onMessage = nullptr;
    // The new handler records each message, then calls the hook if the test set one. The handler
    // returned by the call is kept for cleanup().
    m_previousMessages = modUtilities::SetInfoMessageHandler([this](const QString& s) {
        m_messages.append(s);
        if (m_onMessage)
            m_onMessage(s);
    });
}

void tst_frmWizardAdvancedURL::cleanup()
{
    // The windows go first, and posted deletions are flushed before the draft and server are
    // reset, so no window is still alive when m_draft is destroyed.
    if (frmWizardAdvancedURL* pWindow = frmWizardAdvancedURL::Instance())
        delete pWindow;
    // Instance() is used without a null check. The calendar is closed only if a test left it
    // showing.
    if (frmCalendar* pCalendar = frmCalendar::Instance(); pCalendar->isVisible())
        pCalendar->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    modUtilities::SetInfoMessageHandler(m_previousMessages);
    // Restores the default HTTP time-out and clears the exiting flag, so the 300 ms time-out of
    // the "stall" row and the "exit" row affect no later test.
    modHttp::SetTimeoutForTesting(modHttp::kDefaultTimeout);
    ProgramState::SetExiting(false);
    m_draft.reset();
    m_server.reset();
}

QPointer<frmWizardAdvancedURL> tst_frmWizardAdvancedURL::Open(const std::shared_ptr<clsWizardURLOptions>& options)
{
    auto* pWindow = new frmWizardAdvancedURL(*m_draft);
    pWindow->Display(options);
    return pWindow;
}

void tst_frmWizardAdvancedURL::AddThroughWindow(frmWizardAdvancedURL* pWindow, const QString& sName, int iType,
                                                bool bAsk)
{
    // The parameters section is selected first, then cmdNew opens the parameter window.
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::HTTPParameters);
    Child<QPushButton>(pWindow, "cmdNew")->click();
    frmWizardAdvancedURLParameter* pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    Child<QComboBox>(pParameter, "cboType")->setCurrentIndex(iType);
    Child<QLineEdit>(pParameter, "txtName")->setText(sName);
    Child<QLineEdit>(pParameter, "txtValue")->setText(sName + QStringLiteral("-value"));
    Child<QCheckBox>(pParameter, "chkAsk")->setChecked(bAsk);
    // A description is typed only when "Ask user" is checked, since only then is its box shown.
    if (bAsk)
        Child<QLineEdit>(pParameter, "txtDescription")->setText(QStringLiteral("Your ") + sName);
    Child<QPushButton>(pParameter, "cmdOk")->click();
    // After Ok no parameter window may remain visible.
    QVERIFY(!ParameterWindow(pWindow));
}

// --- The window and its sections -----------------------------------------------------------------

void tst_frmWizardAdvancedURL::newRecordShowsTheControlsAsDesigned()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    // Instance() returns the one open window of this type.
    QCOMPARE(frmWizardAdvancedURL::Instance(), pWindow.data());
    QCOMPARE(pWindow->windowTitle(), QStringLiteral("URL Advanced Options"));
    QVERIFY(!(pWindow->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!pWindow->isModal());
    QCOMPARE(Child<QLabel>(pWindow, "lblHeading")->text(),
             QStringLiteral("Select from the following available advanced options for URLs:"));
    // The mnemonic of the button shows nowhere in the plain text above it.
    QCOMPARE(Child<QLabel>(pWindow, "lblAuthentication")->text(),
             QStringLiteral("Some URLs require authentication in order to access private web pages.  If you are not "
                            "sure whether or not your URL requires this, click the Test URL button below:"));
    QCOMPARE(Child<QLabel>(pWindow, "lblHTTPParameters")->textFormat(), Qt::PlainText);
    // "<FORM>" appears literally because the label is plain text.
    QVERIFY(Child<QLabel>(pWindow, "lblHTTPParameters")->text().contains(QStringLiteral("(<FORM>...</FORM>)")));

    auto* pSections = Child<QComboBox>(pWindow, "cboSection");
    // Four sections, in this order. Each has its own panel in the same order, as
    // sectionsShowOnePanelAndCommit() checks.
    QCOMPARE(pSections->count(), 4);
    const QStringList sections{QStringLiteral("Authentication"), QStringLiteral("HTTP Parameters"),
                               QStringLiteral("Click URL"), QStringLiteral("Miscellaneous")};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(pSections->itemText(i), sections[i]);
    QCOMPARE(pSections->currentIndex(), 0);
    // Focus starts on the section list.
    QCOMPARE(pWindow->focusWidget(), pSections);
    QVERIFY(Shown(pWindow, "picAuthentication"));
    QVERIFY(!Shown(pWindow, "picHTTPParameters"));
    QVERIFY(!Shown(pWindow, "picClickURL"));
    QVERIFY(!Shown(pWindow, "picMiscellaneous"));

    // A new record: empty boxes, nothing checked, the fields that follow a check hidden or disabled.
    for (const char* pBox : {"txtDefaultUsername", "txtDefaultPassword", "txtUsernameQuestion", "txtPasswordQuestion",
                             "txtClickURL", "txtAlertTimeout", "txtAskUserURL"})
        QCOMPARE(Child<QLineEdit>(pWindow, pBox)->text(), QString());
    QCOMPARE(Child<QLineEdit>(pWindow, "txtDefaultPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(!Child<QCheckBox>(pWindow, "chkUseAuthentication")->isChecked());
    QVERIFY(!Shown(pWindow, "picAuthenticationFields"));
    QVERIFY(!Shown(pWindow, "picParameterList"));
    for (const char* pControl : {"txtAlertTimeout", "lblFinalUpdate", "cmdChange", "txtAskUserURL"})
        QVERIFY2(!Child<QWidget>(pWindow, pControl)->isEnabled(), pControl);
    QVERIFY(Child<QPushButton>(pWindow, "cmdTestURL")->isEnabled());
    // URLOptions() returns the very pointer that was displayed.
    QCOMPARE(pWindow->URLOptions(), options);
}

void tst_frmWizardAdvancedURL::displayFillsEveryControl()
{
    // The time zone is fixed for this test, so the expiry label reads the same on every machine.
    TestSupport::ScopedTimeZone timeZone("UTC");
    auto options = std::make_shared<clsWizardURLOptions>();
    options->bAuthenticationEnabled = true;
    options->sAuthenticationDefaultUsername = QStringLiteral("ann");
    options->sAuthenticationDefaultPassword = QStringLiteral("s3cret");
    options->bAuthenticationAskPassword = true;
    options->sAuthenticationAskUsernameQuestion = QStringLiteral("Who?");
    options->sAuthenticationAskPasswordQuestion = QStringLiteral("Password?");
    options->cHTTPParameters = {MakeParameter(7, QStringLiteral("q")), MakeParameter(9, QStringLiteral("page"), 1)};
    options->sClickURL = QStringLiteral("http://example.test/go");
    options->bMiscellaneousAlertTimeout = true;
    options->sMiscellaneousAlertTimeoutText = QStringLiteral("Down");
    options->bMiscellaneousFinalUpdate = true;
    options->lMiscellaneousFinalUpdate = 1086351180; // Friday 4 June 2004 12:13:00 UTC
    options->sMiscellaneousAskUserURLQuestion = QStringLiteral("Which page?");
    // A copy of the record before the window opens, to compare with after Ok.
    const clsWizardURLOptions before = *options;

    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    QCOMPARE(Child<QLineEdit>(pWindow, "txtDefaultUsername")->text(), QStringLiteral("ann"));
    QCOMPARE(Child<QLineEdit>(pWindow, "txtDefaultPassword")->text(), QStringLiteral("s3cret"));
    QCOMPARE(Child<QLineEdit>(pWindow, "txtUsernameQuestion")->text(), QStringLiteral("Who?"));
    QCOMPARE(Child<QLineEdit>(pWindow, "txtPasswordQuestion")->text(), QStringLiteral("Password?"));
    QCOMPARE(Child<QLineEdit>(pWindow, "txtClickURL")->text(), QStringLiteral("http://example.test/go"));
    QCOMPARE(Child<QLineEdit>(pWindow, "txtAlertTimeout")->text(), QStringLiteral("Down"));
    QCOMPARE(Child<QLineEdit>(pWindow, "txtAskUserURL")->text(), QStringLiteral("Which page?"));
    QVERIFY(Shown(pWindow, "picAuthenticationFields"));
    // Only the asked questions have their boxes shown. bAuthenticationAskPassword is set and
    // bAuthenticationAskUsername is not, so the username question stays hidden although it holds
    // text.
    QVERIFY(!Shown(pWindow, "txtUsernameQuestion"));
    QVERIFY(Shown(pWindow, "txtPasswordQuestion"));
    QVERIFY(Child<QWidget>(pWindow, "txtAlertTimeout")->isEnabled());
    QVERIFY(Child<QWidget>(pWindow, "cmdChange")->isEnabled());
    // The ask-URL box is disabled because bMiscellaneousAskUserURL is not set, though its question
    // text is filled.
    QVERIFY(!Child<QWidget>(pWindow, "txtAskUserURL")->isEnabled());
    // The label shows the timestamp in local time as weekday, day, month, year "at" hh:mm:ss.
    QCOMPARE(Child<QLabel>(pWindow, "lblFinalUpdate")->text(), QStringLiteral("Friday, 4 June 2004 at 12:13:00"));
    QCOMPARE(Rows(pWindow), (QStringList{QStringLiteral("q"), QStringLiteral("page")}));
    // After filling, the last parameter is selected: with two rows that is index 1.
    QCOMPARE(Child<QComboBox>(pWindow, "cboParameters")->currentIndex(), 1);
    QCOMPARE(Child<QLabel>(pWindow, "lblParameterCount")->text(),
             QStringLiteral("You currently have 2 HTTP parameter(s)"));
    // Filling the checks moved no focus.
    QCOMPARE(pWindow->focusWidget(), Child<QWidget>(pWindow, "cboSection"));

    // Ok with nothing changed gives the record back as it was.
    Child<QPushButton>(pWindow, "cmdOk")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
    QCOMPARE(options->sAuthenticationDefaultPassword, before.sAuthenticationDefaultPassword);
    QCOMPARE(options->bAuthenticationAskPassword, true);
    // The hidden username question does not turn its flag on when committed.
    QCOMPARE(options->bAuthenticationAskUsername, false);
    QCOMPARE(options->lMiscellaneousFinalUpdate, before.lMiscellaneousFinalUpdate);
    QCOMPARE(Names(options->cHTTPParameters), Names(before.cHTTPParameters));
    QCOMPARE(options->sMiscellaneousAskUserURLQuestion, before.sMiscellaneousAskUserURLQuestion);
    QCOMPARE(options.use_count(), 1); // the closed window let go of the record
}

// Each change of section commits the controls into the record: the Click URL text set just before
// a switch is in the record right after it. The order 3, 1, 2, 0 makes every switch a real change
// from the index before.
void tst_frmWizardAdvancedURL::sectionsShowOnePanelAndCommit()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    auto* pSections = Child<QComboBox>(pWindow, "cboSection");
    const char* panels[] = {"picAuthentication", "picHTTPParameters", "picClickURL", "picMiscellaneous"};
    for (int iSection : {3, 1, 2, 0}) {
        Child<QLineEdit>(pWindow, "txtClickURL")->setText(QStringLiteral("http://x.test/%1").arg(iSection));
        pSections->setCurrentIndex(iSection);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(Shown(pWindow, panels[i]), i == iSection);
        QCOMPARE(options->sClickURL, QStringLiteral("http://x.test/%1").arg(iSection));
    }
}

// Cancel does not undo what an earlier section change committed. The authentication values,
// entered before the switch to Miscellaneous, stay. The ask-URL values, entered after the last
// switch, are dropped.
void tst_frmWizardAdvancedURL::cancelKeepsWhatSectionChangesCommitted()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    Child<QCheckBox>(pWindow, "chkUseAuthentication")->click();
    Child<QLineEdit>(pWindow, "txtDefaultUsername")->setText(QStringLiteral("ann"));
    Child<QLineEdit>(pWindow, "txtDefaultPassword")->setText(QStringLiteral("pw"));
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::Miscellaneous);
    Child<QCheckBox>(pWindow, "chkAskUserURL")->click();
    Child<QLineEdit>(pWindow, "txtAskUserURL")->setText(QStringLiteral("Which?"));
    Child<QPushButton>(pWindow, "cmdCancel")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);

    QVERIFY(options->bAuthenticationEnabled);
    QCOMPARE(options->sAuthenticationDefaultUsername, QStringLiteral("ann"));
    QCOMPARE(options->sAuthenticationDefaultPassword, QStringLiteral("pw"));
    QVERIFY(!options->bMiscellaneousAskUserURL);
    QCOMPARE(options->sMiscellaneousAskUserURLQuestion, QString());
}

void tst_frmWizardAdvancedURL::keysAndClosing()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    Child<QLineEdit>(pWindow, "txtClickURL")->setText(QStringLiteral("http://x.test/"));
    // Escape works as Cancel even from the section list. With no section change nothing was
    // committed, and the closed window releases the record.
    QTest::keyClick(Child<QComboBox>(pWindow, "cboSection"), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
    QCOMPARE(options->sClickURL, QString());
    QCOMPARE(options.use_count(), 1);

    pWindow = Open(options);
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::ClickURL);
    auto* pClickURL = Child<QLineEdit>(pWindow, "txtClickURL");
    pClickURL->setText(QStringLiteral("http://x.test/"));
    // Return in a line edit works as Ok and commits the Click URL.
    QTest::keyClick(pClickURL, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
    QCOMPARE(options->sClickURL, QStringLiteral("http://x.test/"));

    // Enter on a button presses that button, here "&New".
    pWindow = Open(options);
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::HTTPParameters);
    auto* pNew = Child<QPushButton>(pWindow, "cmdNew");
    // Focus is set on the button so the Return key event is delivered to it.
    pNew->setFocus();
    QTest::keyClick(pNew, Qt::Key_Return);
    // The options window stays open because Return went to New, not to Ok.
    QVERIFY(pWindow);
    frmWizardAdvancedURLParameter* pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    QCOMPARE(pParameter->windowTitle(), QStringLiteral("HTTP Parameter"));
    QVERIFY(!(pParameter->windowFlags() & Qt::WindowCloseButtonHint));
    // In the parameter window Enter is Ok and Escape is Cancel.
    Child<QLineEdit>(pParameter, "txtName")->setText(QStringLiteral("q"));
    // Enter in the name box is Ok for the parameter window, which adds the row "q".
    QTest::keyClick(Child<QLineEdit>(pParameter, "txtName"), Qt::Key_Enter);
    QCOMPARE(Rows(pWindow), QStringList{QStringLiteral("q")});
    pNew->click();
    pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    Child<QLineEdit>(pParameter, "txtName")->setText(QStringLiteral("never"));
    QTest::keyClick(Child<QLineEdit>(pParameter, "txtName"), Qt::Key_Escape);
    // Escape closes only the parameter window. No row is added and the options window stays open.
    QVERIFY(!ParameterWindow(pWindow));
    QVERIFY(pWindow);
    QCOMPARE(Rows(pWindow), QStringList{QStringLiteral("q")});
}

void tst_frmWizardAdvancedURL::secondWindowClosesTheFirst()
{
    QPointer<frmWizardAdvancedURL> pFirst = Open(std::make_shared<clsWizardURLOptions>());
    // Only one options window exists at a time. Opening another makes it the Instance, and the
    // first goes away, possibly later, hence the wait.
    QPointer<frmWizardAdvancedURL> pSecond = Open(std::make_shared<clsWizardURLOptions>());
    QCOMPARE(frmWizardAdvancedURL::Instance(), pSecond.data());
    QTRY_VERIFY_WITH_TIMEOUT(!pFirst, kHangMs);
    QVERIFY(pSecond && pSecond->isVisible());

    // A window given no record shows nothing and changes nothing.
    pSecond->Display(nullptr);
    // The record displayed before stays bound; a null Display does not clear it.
    QVERIFY(pSecond->URLOptions());
}

// --- The probe -----------------------------------------------------------------------------------

void tst_frmWizardAdvancedURL::probe_data()
{
    QTest::addColumn<QString>("server"); // how the address answers
    QTest::addColumn<bool>("checkedBefore");
    QTest::addColumn<bool>("checkedAfter");
    QTest::addColumn<QString>("message");

    const QString sRequires = frmWizardAdvancedURL::sRequiresAuthentication;
    const QString sDoesNot = frmWizardAdvancedURL::sDoesNotRequireAuthentication;
    const QString sUnable = frmWizardAdvancedURL::sUnableToDetermine;
    // A 401 answer, whether direct or after a redirect, is taken as needing authentication and
    // checks the box. A 200 or a 403 clears it.
    QTest::newRow("401 asks for a login") << "401" << false << true << sRequires;
    QTest::newRow("200 clears the check") << "200" << true << false << sDoesNot;
    QTest::newRow("403 is not a login") << "403" << true << false << sDoesNot;
    QTest::newRow("redirect to a 401") << "redirect" << false << true << sRequires;
    // When the answer cannot be judged (a refused connection, a time-out or a non-HTTP scheme),
    // the check stays as it was, checked or not.
    QTest::newRow("closed port keeps the check") << "closed" << true << true << sUnable;
    QTest::newRow("no answer before the time-out") << "stall" << false << false << sUnable;
    QTest::newRow("not a web address") << "ftp" << true << true << sUnable;
}

void tst_frmWizardAdvancedURL::probe()
{
    QFETCH(QString, server);
    QFETCH(bool, checkedBefore);
    QFETCH(bool, checkedAfter);
    QFETCH(QString, message);

    LocalHttpServer::Response response;
    response.body = "page";
    if (server == QLatin1StringView("401")) {
        response.iStatus = 401;
        response.reason = "Unauthorized";
        // The 401 answer carries a Basic challenge header, as a login page would.
        response.addHeader("WWW-Authenticate", "Basic realm=\"x\"");
    } else if (server == QLatin1StringView("403")) {
        response.iStatus = 403;
        response.reason = "Forbidden";
    } else if (server == QLatin1StringView("redirect")) {
        response.iStatus = 302;
        response.reason = "Found";
        // The probe follows the redirect and reports what /login answers.
        response.addHeader("Location", "/login");
        LocalHttpServer::Response login;
        login.iStatus = 401;
        login.reason = "Unauthorized";
        login.addHeader("WWW-Authenticate", "Basic realm=\"x\"");
        m_server->setResponse("/login", login);
    } else if (server == QLatin1StringView("stall")) {
        response.bStall = true;
        // A stalled response never answers. The HTTP time-out is cut to 300 ms so the probe gives
        // up quickly; cleanup() restores the default.
        modHttp::SetTimeoutForTesting(std::chrono::milliseconds(300));
    }
    m_server->setResponse("/page", response);
    QString sURL = m_server->url(QStringLiteral("/page"));
    if (server == QLatin1StringView("closed"))
        sURL = QStringLiteral("http://127.0.0.1:%1/page").arg(TestSupport::ClosedPort());
    else if (server == QLatin1StringView("ftp"))
        sURL = QStringLiteral("ftp://127.0.0.1/page");

    auto options = std::make_shared<clsWizardURLOptions>();
    options->bAuthenticationEnabled = checkedBefore;
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    auto* pTest = Child<QPushButton>(pWindow, "cmdTestURL");
    bool bDisabledAtMessage = false;
    // Records whether the Test button was disabled when the message arrived. It must be disabled
    // during the probe and enabled again afterwards.
    m_onMessage = [&](const QString&) { bDisabledAtMessage = !pTest->isEnabled(); };
    // TestURL_2 takes the URL and the POST data and returns only when the probe has ended; the
    // checks below run with no wait.
    pWindow->TestURL_2(sURL, QString());

    QVERIFY(pWindow);
    QCOMPARE(m_messages, QStringList{message});
    QCOMPARE(Child<QCheckBox>(pWindow, "chkUseAuthentication")->isChecked(), checkedAfter);
    QCOMPARE(Shown(pWindow, "picAuthenticationFields"), checkedAfter);
    QVERIFY(bDisabledAtMessage);
    QVERIFY(pTest->isEnabled());
    // The probe changes the check box only; the record follows at the next commit.
    QCOMPARE(options->bAuthenticationEnabled, checkedBefore);
    Child<QPushButton>(pWindow, "cmdOk")->click();
    // Ok commits the check box the probe set.
    QCOMPARE(options->bAuthenticationEnabled, checkedAfter);
}

void tst_frmWizardAdvancedURL::probeRequest_data()
{
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QString>("post");
    QTest::addColumn<QByteArray>("method");
    // The first two rows differ only in the POST data; data that is not empty makes the probe use
    // POST.
    QTest::newRow("GET parameters in the address") << QString() << QString() << QByteArray("GET");
    QTest::newRow("POST parameters in the body")
        << QString() << QStringLiteral("user=ann&q=mail") << QByteArray("POST");
    // User information written into the address is not sent as an Authorization header either.
    QTest::newRow("a login written in the address") << QStringLiteral("ann:secret@") << QString() << QByteArray("GET");
}

void tst_frmWizardAdvancedURL::probeRequest()
{
    QFETCH(QString, userInfo);
    QFETCH(QString, post);
    QFETCH(QByteArray, method);
    m_server->setPage("/form", "ok");

    // Default credentials in the record are not sent: the probe asks whether the page needs them.
    auto options = std::make_shared<clsWizardURLOptions>();
    options->bAuthenticationEnabled = true;
    options->sAuthenticationDefaultUsername = QStringLiteral("ann");
    options->sAuthenticationDefaultPassword = QStringLiteral("secret");
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    pWindow->TestURL_2(
        QStringLiteral("http://") + userInfo + QStringLiteral("127.0.0.1:%1/form?a=1").arg(m_server->port()), post);

    const QList<LocalHttpServer::Request> requests = m_server->requests();
    // Exactly one request, carrying the query "a=1", the POST body if any, and no Authorization
    // header. No credentials are sent, even with enabled default ones in the record.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, method);
    QCOMPARE(requests[0].query, QByteArray("a=1"));
    QCOMPARE(requests[0].body, post.toUtf8());
    QVERIFY(requests[0].header("Authorization").isEmpty());
    QCOMPARE(m_messages, QStringList{frmWizardAdvancedURL::sDoesNotRequireAuthentication});
}

void tst_frmWizardAdvancedURL::probeWaitComesBack_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("window closed while the answer is awaited") << "close";
    QTest::newRow("window deleted while the answer is awaited") << "delete";
    QTest::newRow("program ending while the answer is awaited") << "exit";
    QTest::newRow("a second probe while the first waits") << "again";
    QTest::newRow("window closed while the message is shown") << "close at message";
}

void tst_frmWizardAdvancedURL::probeWaitComesBack()
{
    QFETCH(QString, event);
    // The "close at message" row lets the server answer its 401 at once and deletes the window
    // from inside the message hook. The other rows stall, so the probe is still waiting when the
    // timer acts.
    const bool bAtMessage = event == QLatin1StringView("close at message");
    LocalHttpServer::Response response;
    response.bStall = !bAtMessage;
    response.iStatus = 401;
    response.reason = "Unauthorized";
    m_server->setResponse("/page", response);
    const QString sURL = m_server->url(QStringLiteral("/page"));

    auto options = std::make_shared<clsWizardURLOptions>();
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    auto* pTest = Child<QPushButton>(pWindow, "cmdTestURL");
    if (bAtMessage)
        m_onMessage = [&](const QString&) { delete pWindow.data(); };

    bool bDone = false;
    // The timer fires every 5 ms during TestURL_2, so the probe waits in an event loop. It acts
    // once the server has seen the request, and bDone keeps it to a single action.
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (bDone || bAtMessage || m_server->requests().isEmpty())
            return;
        bDone = true;
        if (event == QLatin1StringView("close"))
            pWindow->close();
        else if (event == QLatin1StringView("delete"))
            delete pWindow.data();
        else if (event == QLatin1StringView("exit"))
            ProgramState::SetExiting(true);
        else
            pWindow->TestURL_2(sURL, QString()); // ignored: one probe at a time
        // Aborting every request ends the probe's wait, so TestURL_2 can return.
        modHttp::AbortAll();                     // the wait ends
    });
    watch.start();
    pWindow->TestURL_2(sURL, QString());
    watch.stop();

    // The second probe was ignored: the server saw one request, the aborted first probe reports
    // that it could not decide, and the button is enabled again.
    if (event == QLatin1StringView("again")) {
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_messages, QStringList{frmWizardAdvancedURL::sUnableToDetermine});
        QVERIFY(pTest->isEnabled());
        return;
    }
    // The message was raised before the window was deleted, and TestURL_2 returned without
    // touching the deleted window.
    if (bAtMessage) {
        QCOMPARE(m_messages, QStringList{frmWizardAdvancedURL::sRequiresAuthentication});
        QVERIFY(!pWindow);
        return;
    }
    QVERIFY(bDone);
    QVERIFY(m_messages.isEmpty()); // the probe stopped where it woke up
    // Posted deletions are flushed first. Closing or deleting the window leaves it gone, while the
    // "exit" row keeps it, and in no row did the probe write into the record.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(!pWindow, event != QLatin1StringView("exit"));
    QCOMPARE(options->bAuthenticationEnabled, false);
}

void tst_frmWizardAdvancedURL::testButtonAsksTheWizard()
{
    QPointer<frmWizardAdvancedURL> pWindow = Open(std::make_shared<clsWizardURLOptions>());
    QSignalSpy spy(pWindow.data(), &frmWizardAdvancedURL::testURLRequested);
    // The Test button does not probe by itself: it emits testURLRequested once, and no request
    // reaches the server.
    Child<QPushButton>(pWindow, "cmdTestURL")->click();
    QCOMPARE(spy.count(), 1);
    QVERIFY(m_server->requests().isEmpty());
}

// --- Focus and enabled states --------------------------------------------------------------------

void tst_frmWizardAdvancedURL::authenticationFieldsAndFocus()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    // The question texts are set beforehand, so a shown box has text and the cursor-at-end check
    // below is not trivially 0.
    options->sAuthenticationAskUsernameQuestion = QStringLiteral("Who are you?");
    options->sAuthenticationAskPasswordQuestion = QStringLiteral("Secret?");
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    // Checking "Use authentication" shows the fields panel. The question boxes stay hidden until
    // their own ask boxes are checked.
    Child<QCheckBox>(pWindow, "chkUseAuthentication")->click();
    QVERIFY(Shown(pWindow, "picAuthenticationFields"));
    QVERIFY(!Shown(pWindow, "txtUsernameQuestion"));
    QVERIFY(!Shown(pWindow, "lblUsernameQuestion"));

    const struct
    {
        const char* pCheck;
        const char* pLabel;
        const char* pBox;
    } asks[] = {{"chkAskUsername", "lblUsernameQuestion", "txtUsernameQuestion"},
                {"chkAskPassword", "lblPasswordQuestion", "txtPasswordQuestion"}};
    for (const auto& ask : asks) {
        Child<QCheckBox>(pWindow, ask.pCheck)->click();
        QVERIFY(Shown(pWindow, ask.pLabel));
        auto* pBox = Child<QLineEdit>(pWindow, ask.pBox);
        QVERIFY(Shown(pWindow, ask.pBox));
        // Checking an ask box shows its label and box and moves focus into the box, with the
        // cursor after its text: 12 for "Who are you?".
        QCOMPARE(pWindow->focusWidget(), pBox);
        QCOMPARE(pBox->cursorPosition(), pBox->text().size());
        Child<QCheckBox>(pWindow, ask.pCheck)->click();
        QVERIFY(!Shown(pWindow, ask.pBox));
    }
    Child<QCheckBox>(pWindow, "chkUseAuthentication")->click();
    QVERIFY(!Shown(pWindow, "picAuthenticationFields"));
}

void tst_frmWizardAdvancedURL::miscellaneousStatesAndFocus_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("enabledControls"); // the controls that follow the check, separated by commas
    QTest::addColumn<QString>("focus");
    QTest::newRow("alert when unreachable") << "chkAlertTimeout"
                                            << "lblAlertTimeout,txtAlertTimeout"
                                            << "txtAlertTimeout";
    QTest::newRow("expiry") << "chkFinalUpdate"
                            << "lblFinalUpdate,cmdChange"
                            << "cmdChange";
    QTest::newRow("ask for the URL") << "chkAskUserURL"
                                     << "lblAskUserURL,txtAskUserURL"
                                     << "txtAskUserURL";
}

void tst_frmWizardAdvancedURL::miscellaneousStatesAndFocus()
{
    QFETCH(QString, check);
    QFETCH(QString, focus);
    QFETCH(QString, enabledControls);
    // Splits the comma-separated list into control names.
    const QStringList enabled = enabledControls.split(u',');

    auto options = std::make_shared<clsWizardURLOptions>();
    // Preset texts make the cursor check mean something: 9 for "Site down".
    options->sMiscellaneousAlertTimeoutText = QStringLiteral("Site down");
    options->sMiscellaneousAskUserURLQuestion = QStringLiteral("Which page?");
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::Miscellaneous);
    auto* pCheck = Child<QCheckBox>(pWindow, qPrintable(check));
    for (const QString& sControl : enabled)
        QVERIFY(!Child<QWidget>(pWindow, qPrintable(sControl))->isEnabled());

    pCheck->click();
    for (const QString& sControl : enabled)
        QVERIFY(Child<QWidget>(pWindow, qPrintable(sControl))->isEnabled());
    QWidget* pFocus = Child<QWidget>(pWindow, qPrintable(focus));
    QCOMPARE(pWindow->focusWidget(), pFocus);
    // cmdChange is a button, so the cursor check applies only to line edits.
    if (auto* pBox = qobject_cast<QLineEdit*>(pFocus))
        QCOMPARE(pBox->cursorPosition(), pBox->text().size());

    pCheck->click();
    for (const QString& sControl : enabled)
        QVERIFY(!Child<QWidget>(pWindow, qPrintable(sControl))->isEnabled());
}

void tst_frmWizardAdvancedURL::expirySetInTheDateDialog()
{
    // New York's standard bias is 5 hours in every season: 17:13 UTC in June reads 12:13.
    TestSupport::ScopedTimeZone timeZone("America/New_York");
    auto options = std::make_shared<clsWizardURLOptions>();
    // This is five hours after the 12:13 UTC of displayFillsEveryControl(), so with the five-hour
    // bias the label again reads 12:13:00.
    options->lMiscellaneousFinalUpdate = 1086369180; // 2004-06-04 17:13:00 UTC
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::Miscellaneous);
    auto* pText = Child<QLabel>(pWindow, "lblFinalUpdate");
    QCOMPARE(pText->text(), QStringLiteral("Friday, 4 June 2004 at 12:13:00"));

    Child<QCheckBox>(pWindow, "chkFinalUpdate")->click();
    Child<QPushButton>(pWindow, "cmdChange")->click();
    frmCalendar* pCalendar = frmCalendar::Instance();
    QVERIFY(pCalendar->isVisible());
    // The dialog starts from the time shown.
    QCOMPARE(pCalendar->GetChosenTimestamp(), qint64(1086369180));
    Child<QCheckBox>(pWindow, "chkFinalUpdate")->click(); // the author clears it meanwhile

    // A time past 2038 is kept whole.
    Child<QCalendarWidget>(pCalendar, "cldDate")->setSelectedDate(QDate(2040, 2, 29));
    Child<QLineEdit>(pCalendar, "txtHour")->setText(QStringLiteral("8"));
    Child<QLineEdit>(pCalendar, "txtMinute")->setText(QStringLiteral("9"));
    Child<QLineEdit>(pCalendar, "txtSecond")->setText(QStringLiteral("10"));
    Child<QPushButton>(pCalendar, "cmdOk")->click();
    QVERIFY(!pCalendar->isVisible());

    // Five hours added to 08:09:10 local gives 13:09:10 UTC.
    const qint64 lExpected = QDateTime(QDate(2040, 2, 29), QTime(13, 9, 10), Qt::UTC).toSecsSinceEpoch();
    // Choosing a time in the dialog checks the box again, although it was cleared while the dialog
    // was open.
    QVERIFY(Child<QCheckBox>(pWindow, "chkFinalUpdate")->isChecked());
    QCOMPARE(pText->text(), QStringLiteral("Wednesday, 29 February 2040 at 08:09:10"));
    QCOMPARE(pWindow->FinalUpdate(), lExpected);
    // The window holds the new time in FinalUpdate(), but the record keeps the old one until Ok.
    QCOMPARE(options->lMiscellaneousFinalUpdate, qint64(1086369180)); // until the commit
    Child<QPushButton>(pWindow, "cmdOk")->click();
    QVERIFY(options->bMiscellaneousFinalUpdate);
    QCOMPARE(options->lMiscellaneousFinalUpdate, lExpected);
}

// --- Parameters ----------------------------------------------------------------------------------

void tst_frmWizardAdvancedURL::parametersAddedAndDeleted()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    AddThroughWindow(pWindow, QStringLiteral("user"));
    QCOMPARE(Child<QLabel>(pWindow, "lblParameterCount")->text(),
             QStringLiteral("You currently have 1 HTTP parameter(s)"));
    AddThroughWindow(pWindow, QStringLiteral("q"), 1, true);
    QVERIFY(Shown(pWindow, "picParameterList"));
    QCOMPARE(Child<QLabel>(pWindow, "lblParameterCount")->text(),
             QStringLiteral("You currently have 2 HTTP parameter(s)"));
    QCOMPARE(Rows(pWindow), (QStringList{QStringLiteral("user"), QStringLiteral("q")}));
    QCOMPARE(Child<QComboBox>(pWindow, "cboParameters")->currentIndex(), 1);
    // After Ok in the parameter window, the new row is selected and focus returns to cmdNew.
    QCOMPARE(pWindow->focusWidget(), Child<QWidget>(pWindow, "cmdNew"));

    const QList<clsHTTPParameter>& parameters = pWindow->Parameters();
    QCOMPARE(parameters.size(), 2);
    for (const clsHTTPParameter& parameter : parameters) {
        // Each new parameter gets an identifier from 1 to 32767, different from every other in the
        // list.
        QVERIFY(parameter.iParameterID >= 1 && parameter.iParameterID <= 32767);
    }
    QVERIFY(parameters[0].iParameterID != parameters[1].iParameterID);
    QCOMPARE(parameters[1].iType, 1);
    QVERIFY(parameters[1].bAsk);
    QCOMPARE(parameters[1].sValue, QStringLiteral("q-value"));
    QCOMPARE(parameters[1].sDescription, QStringLiteral("Your q"));
    QCOMPARE(parameters[0].iType, 0);

    // Deleting the selected row selects the first of those left; deleting the last hides the list.
    Child<QPushButton>(pWindow, "cmdDelete")->click();
    // Row 1 ("q") was selected, so Delete removes it and selects index 0, the first row left.
    QCOMPARE(Rows(pWindow), QStringList{QStringLiteral("user")});
    QCOMPARE(Names(pWindow->Parameters()), QStringList{QStringLiteral("user")});
    QCOMPARE(Child<QComboBox>(pWindow, "cboParameters")->currentIndex(), 0);
    QCOMPARE(Child<QLabel>(pWindow, "lblParameterCount")->text(),
             QStringLiteral("You currently have 1 HTTP parameter(s)"));
    Child<QPushButton>(pWindow, "cmdDelete")->click();
    QVERIFY(pWindow->Parameters().isEmpty());
    QVERIFY(!Shown(pWindow, "picParameterList"));
}

void tst_frmWizardAdvancedURL::parameterWindowFields()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    clsHTTPParameter asked = MakeParameter(11, QStringLiteral("city"), 1);
    asked.bAsk = true;
    asked.sDescription = QStringLiteral("Your city");
    clsHTTPParameter plain = MakeParameter(12, QStringLiteral("lang"));
    // This parameter has a description but is not asked, so the description is stored without
    // being shown.
    plain.sDescription = QStringLiteral("kept out of sight");
    options->cHTTPParameters = {asked, plain};
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::HTTPParameters);

    // A new parameter: HTTP GET, empty boxes, the description hidden until "Ask user" is checked.
    Child<QPushButton>(pWindow, "cmdNew")->click();
    QPointer<frmWizardAdvancedURLParameter> pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    // IsEditing() is false for a window opened by New.
    QVERIFY(!pParameter->IsEditing());
    auto* pType = Child<QComboBox>(pParameter, "cboType");
    QCOMPARE(pType->count(), 2);
    QCOMPARE(pType->itemText(0), QStringLiteral("HTTP GET"));
    QCOMPARE(pType->itemText(1), QStringLiteral("HTTP POST"));
    QCOMPARE(pType->currentIndex(), 0);
    QCOMPARE(pParameter->focusWidget(), Child<QWidget>(pParameter, "txtName"));
    QVERIFY(!Shown(pParameter, "txtDescription"));
    QVERIFY(!Shown(pParameter, "lblDescription"));
    Child<QCheckBox>(pParameter, "chkAsk")->click();
    QVERIFY(Shown(pParameter, "txtDescription"));
    QVERIFY(Shown(pParameter, "lblDescription"));
    Child<QPushButton>(pParameter, "cmdCancel")->click();
    QVERIFY(!ParameterWindow(pWindow));

    // Editing: every field from the parameter; the description only when it is asked.
    Child<QComboBox>(pWindow, "cboParameters")->setCurrentIndex(0);
    Child<QPushButton>(pWindow, "cmdEdit")->click();
    pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter && pParameter->IsEditing());
    // Type index 1, HTTP POST, comes from iType 1.
    QCOMPARE(Child<QComboBox>(pParameter, "cboType")->currentIndex(), 1);
    QCOMPARE(Child<QLineEdit>(pParameter, "txtName")->text(), QStringLiteral("city"));
    QCOMPARE(Child<QLineEdit>(pParameter, "txtValue")->text(), QStringLiteral("city-value"));
    QVERIFY(Child<QCheckBox>(pParameter, "chkAsk")->isChecked());
    QCOMPARE(Child<QLineEdit>(pParameter, "txtDescription")->text(), QStringLiteral("Your city"));
    // Cancel writes nothing.
    Child<QLineEdit>(pParameter, "txtName")->setText(QStringLiteral("town"));
    Child<QPushButton>(pParameter, "cmdCancel")->click();
    // Cancel of an edit leaves the record's list untouched.
    QCOMPARE(Names(options->cHTTPParameters), (QStringList{QStringLiteral("city"), QStringLiteral("lang")}));

    Child<QComboBox>(pWindow, "cboParameters")->setCurrentIndex(1);
    Child<QPushButton>(pWindow, "cmdEdit")->click();
    pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    QVERIFY(!Child<QCheckBox>(pParameter, "chkAsk")->isChecked());
    // For the parameter that is not asked, the description box stays empty although the parameter
    // holds a description.
    QCOMPARE(Child<QLineEdit>(pParameter, "txtDescription")->text(), QString());
    QCOMPARE(Child<QComboBox>(pParameter, "cboType")->currentIndex(), 0);
}

void tst_frmWizardAdvancedURL::editRenamesOnlyItsOwnRow()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    options->cHTTPParameters = {MakeParameter(5, QStringLiteral("a")), MakeParameter(6, QStringLiteral("b")),
                                MakeParameter(7, QStringLiteral("c"))};
    // The preview value is not one of the parameter window's fields, so an edit must carry it
    // over.
    options->cHTTPParameters[1].sPreviewValue = QStringLiteral("answer");
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::HTTPParameters);
    Child<QComboBox>(pWindow, "cboParameters")->setCurrentIndex(1);
    Child<QPushButton>(pWindow, "cmdEdit")->click();
    frmWizardAdvancedURLParameter* pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    Child<QLineEdit>(pParameter, "txtName")->setText(QStringLiteral("beta"));
    Child<QComboBox>(pParameter, "cboType")->setCurrentIndex(1);
    Child<QPushButton>(pParameter, "cmdOk")->click();

    QCOMPARE(Rows(pWindow), (QStringList{QStringLiteral("a"), QStringLiteral("beta"), QStringLiteral("c")}));
    // The record's own list changed at once, the parameter kept its identity and preview value.
    QCOMPARE(Names(options->cHTTPParameters), Rows(pWindow));
    // The edit replaced the name and type only; identifier 6 and the preview value are kept.
    QCOMPARE(options->cHTTPParameters[1].iParameterID, 6);
    QCOMPARE(options->cHTTPParameters[1].iType, 1);
    QCOMPARE(options->cHTTPParameters[1].sPreviewValue, QStringLiteral("answer"));
}

void tst_frmWizardAdvancedURL::blankNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
}

void tst_frmWizardAdvancedURL::blankNames()
{
    QFETCH(QString, name);
    auto options = std::make_shared<clsWizardURLOptions>();
    options->cHTTPParameters = {MakeParameter(3, QStringLiteral("q"))};
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);

    // A new parameter with a blank name is dropped.
    AddThroughWindow(pWindow, name);
    // A blank name, including one of spaces only, adds no row and nothing to the record.
    QCOMPARE(Rows(pWindow), QStringList{QStringLiteral("q")});
    QCOMPARE(options->cHTTPParameters.size(), 1);

    // An edit that blanks the name changes the parameter, not its row.
    Child<QPushButton>(pWindow, "cmdEdit")->click();
    frmWizardAdvancedURLParameter* pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    Child<QLineEdit>(pParameter, "txtName")->setText(name);
    Child<QLineEdit>(pParameter, "txtValue")->setText(QStringLiteral("new value"));
    Child<QPushButton>(pParameter, "cmdOk")->click();
    // The row keeps showing "q" while the record's parameter takes the blank name and the new
    // value.
    QCOMPARE(Rows(pWindow), QStringList{QStringLiteral("q")});
    QCOMPARE(options->cHTTPParameters[0].sName, name);
    QCOMPARE(options->cHTTPParameters[0].sValue, QStringLiteral("new value"));
}

void tst_frmWizardAdvancedURL::whatCancelLeavesOfParameters_data()
{
    // Each row gives the names the record holds at Display, whether a section change comes after
    // the first addition, and the names left after Cancel.
    QTest::addColumn<QStringList>("held");   // the record's parameters at Display
    QTest::addColumn<bool>("commitBetween"); // a section change after the first addition
    QTest::addColumn<QStringList>("afterCancel");
    const QString a = QStringLiteral("a");
    const QString x = QStringLiteral("x");
    const QString y = QStringLiteral("y");
    // A record that holds parameters has its own list edited by the window, so both additions stay
    // after Cancel.
    QTest::newRow("record held some: changes stay") << QStringList{a} << false << QStringList{a, x, y};
    // A record that holds none leaves the window working on its own list, which Cancel drops.
    QTest::newRow("record held none: the window's list goes") << QStringList{} << false << QStringList{};
    // A section change copies the window's list into the record, and from then on the two are one
    // list, so "y", added later, stays too.
    QTest::newRow("record held none, committed once: the lists are one") << QStringList{} << true << QStringList{x, y};
}

void tst_frmWizardAdvancedURL::whatCancelLeavesOfParameters()
{
    QFETCH(QStringList, held);
    QFETCH(bool, commitBetween);
    QFETCH(QStringList, afterCancel);

    auto options = std::make_shared<clsWizardURLOptions>();
    for (int i = 0; i < held.size(); ++i)
        options->cHTTPParameters.append(MakeParameter(100 + i, held[i]));
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    AddThroughWindow(pWindow, QStringLiteral("x"));
    if (commitBetween) {
        Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::ClickURL);
        QCOMPARE(Names(options->cHTTPParameters), QStringList{QStringLiteral("x")});
    }
    AddThroughWindow(pWindow, QStringLiteral("y"));
    Child<QPushButton>(pWindow, "cmdCancel")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, kHangMs);
    QCOMPARE(Names(options->cHTTPParameters), afterCancel);
}

void tst_frmWizardAdvancedURL::identifiersTakenTwiceAreRenewed()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    // Two parameters share identifier 4, and one has 0, outside the range 1 to 32767.
    options->cHTTPParameters = {MakeParameter(4, QStringLiteral("first")), MakeParameter(4, QStringLiteral("second")),
                                MakeParameter(0, QStringLiteral("third"))};
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    QSet<int> ids;
    for (const clsHTTPParameter& parameter : options->cHTTPParameters) {
        QVERIFY(parameter.iParameterID >= 1 && parameter.iParameterID <= 32767);
        ids.insert(parameter.iParameterID);
    }
    QCOMPARE(ids.size(), 3);
    // Of the two holders of 4, the first keeps it, and the other two get new, distinct identifiers
    // within range.
    QCOMPARE(options->cHTTPParameters[0].iParameterID, 4); // the first holder keeps its identifier

    // The edit of the second renames the second row only.
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::HTTPParameters);
    Child<QComboBox>(pWindow, "cboParameters")->setCurrentIndex(1);
    Child<QPushButton>(pWindow, "cmdEdit")->click();
    frmWizardAdvancedURLParameter* pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    Child<QLineEdit>(pParameter, "txtName")->setText(QStringLiteral("2nd"));
    Child<QPushButton>(pParameter, "cmdOk")->click();
    QCOMPARE(Rows(pWindow), (QStringList{QStringLiteral("first"), QStringLiteral("2nd"), QStringLiteral("third")}));

    // A parameter handed in with an identifier the list holds gets another one.
    pWindow->AddParameter(MakeParameter(4, QStringLiteral("fourth")), false);
    QCOMPARE(options->cHTTPParameters.size(), 4);
    QVERIFY(options->cHTTPParameters[3].iParameterID != 4);
}

void tst_frmWizardAdvancedURL::editOfADeletedParameterIsDropped()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    options->cHTTPParameters = {MakeParameter(1, QStringLiteral("a")), MakeParameter(2, QStringLiteral("b"))};
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::HTTPParameters);
    Child<QComboBox>(pWindow, "cboParameters")->setCurrentIndex(0);
    Child<QPushButton>(pWindow, "cmdEdit")->click();
    frmWizardAdvancedURLParameter* pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    // The parameter window is modeless, so the row being edited can be deleted meanwhile.
    Child<QPushButton>(pWindow, "cmdDelete")->click(); // the window stays modeless
    Child<QLineEdit>(pParameter, "txtName")->setText(QStringLiteral("renamed"));
    Child<QPushButton>(pParameter, "cmdOk")->click();
    // Ok on an edit whose parameter is gone adds nothing and renames nothing.
    QCOMPARE(Rows(pWindow), QStringList{QStringLiteral("b")});
    QCOMPARE(Names(options->cHTTPParameters), QStringList{QStringLiteral("b")});
}

void tst_frmWizardAdvancedURL::parameterWindowGoesWithItsOwner()
{
    auto options = std::make_shared<clsWizardURLOptions>();
    QPointer<frmWizardAdvancedURL> pWindow = Open(options);
    Child<QComboBox>(pWindow, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::HTTPParameters);
    Child<QPushButton>(pWindow, "cmdNew")->click();
    QPointer<frmWizardAdvancedURLParameter> pParameter = ParameterWindow(pWindow);
    QVERIFY(pParameter);
    // Cancelling the owner takes its open parameter window with it.
    Child<QPushButton>(pWindow, "cmdCancel")->click();
    // Right after Cancel the parameter window is gone or hidden; both windows are deleted within
    // the wait.
    QVERIFY(!pParameter || !pParameter->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow && !pParameter, kHangMs);
    QVERIFY(options->cHTTPParameters.isEmpty());
}

QTEST_MAIN(tst_frmWizardAdvancedURL)
#include "tst_frmWizardAdvancedURL.moc"
