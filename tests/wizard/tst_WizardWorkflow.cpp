// A plugin made from start to end the way an author makes it: the real wizard opens the real alert
// window on a page served on 127.0.0.1, two alerts are defined by selecting their values and the text
// around them, and the finished plugin file is run by kestro-check as a separate process, which must
// find the selected values and alert again only when the page changes.

#include "AlertForms.h"
#include "CountingTally.h"
#include "DataFolder.h"
#include "LibraryDialogs.h"
#include "LibraryPluginStore.h"
#include "LibraryRig.h"
#include "LocalHttpServer.h"
#include "PageBoxSelection.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "UpdateCycle.h"
#include "WidgetTestSupport.h"
#include "frmActivatePlugin.h"
#include "frmInput.h"
#include "frmKestro.h"
#include "frmWizard.h"
#include "frmWizardAdvancedAlerts.h"
#include "frmWizardAdvancedURL.h"
#include "frmWizardAdvancedURLParameter.h"
#include "modKestro.h"
#include "modUtilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

#include <memory>

using TestSupport::Child;
using TestSupport::LocalHttpServer;

namespace {

// Builds the shop page the first test serves; the price sits between <b> and </b> and the stock,
// always 7, between <i> and </i>. So pageWithPrice("12.50") holds "<b>12.50</b>", and the two
// alerts are defined from exactly those markers.
QByteArray pageWithPrice(const QByteArray& price)
{
    return "<html><body><p>Price: <b>" + price + "</b> EUR</p><p>Stock: <i>7</i> left</p></body></html>";
}

using CheckResult = TestSupport::ProcessResult;

// Starts the kestro-check program built at KESTRO_CHECK_PATH as its own process with the given
// arguments, and hands back its exit code and standard output for the checks.
CheckResult runCheck(const QStringList& arguments)
{
    return TestSupport::RunWhileServing(QStringLiteral(KESTRO_CHECK_PATH), arguments);
}

// The run's one JSON line; an empty object when the output is not one.
QJsonObject runLine(const CheckResult& result)
{
    // Surrounding whitespace such as the final newline is trimmed first. Output that is not
    // exactly one JSON object, for example two lines or an array, yields an empty object, which
    // the callers reject.
    const QJsonDocument document = QJsonDocument::fromJson(result.out.trimmed());
    return document.isObject() ? document.object() : QJsonObject();
}

// The popup's rows as "label value".
QStringList rowTexts(const QJsonObject& run)
{
    QStringList rows;
    // A missing or non-array "rows" entry gives an empty list, so a run without rows compares
    // equal to {}. A row {"label":"Price:","value":"12.50"} becomes "Price: 12.50".
    for (const QJsonValue& row : run[QStringLiteral("rows")].toArray())
        rows.append(row[QStringLiteral("label")].toString() + QLatin1Char(' ') +
                    row[QStringLiteral("value")].toString());
    return rows;
}

QPlainTextEdit* pageBox(const QWidget* pWindow, int i)
{
    // The alert window's boxes are named txtHTML0, txtHTML1 and txtHTML2, used here for the page,
    // the text before and the text after; a missing box gives nullptr.
    return pWindow->findChild<QPlainTextEdit*>(QStringLiteral("txtHTML%1").arg(i));
}

} // namespace

// Drives the real wizard, alert window, URL options and question dialogs with clicks and typed
// text, then checks both the wizard's draft and what the written plugin does when kestro-check
// runs it.
class tst_WizardWorkflow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wizardPluginRunsAndAlertsOnChange();
    void askedParameterFromDefinitionToRun();

private:
    // Waits for the question dialog, checks its proposed answers, types the answers and presses Ok.
    void answerQuestions(const QStringList& answers, const QStringList& proposed);
    // New on the wizard's alerts step, then the value, the text before, the text after and the
    // description in the real alert window, and Finish.
    void defineAlert(frmWizard* pWizard, const QString& sValue, const QString& sBefore, const QString& sAfter,
                     const QString& sDescription);

    // Temporary home that holds the data folder; cleanup resets it last because every other member
    // writes beneath it.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<UpdateCycle> m_cycle;
    std::unique_ptr<PluginLibrary> m_library;
    std::unique_ptr<LibraryController> m_controller;
    LibraryPluginStore* m_store = nullptr; // the library's
    std::unique_ptr<PluginTree> m_tree;
    std::unique_ptr<LibraryDialogs> m_dialogs;
    // Info messages caught while a test runs; finishing the wizard must leave this empty.
    QStringList m_messages;
    modUtilities::InfoMessageHandler m_previousMessages;
};

void tst_WizardWorkflow::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Set before the library rig is made, so the rig, the store and the written plugins all land
    // in the temporary folder.
    DataFolder::SetDataFolder(m_home->filePath(QStringLiteral("data")));
    m_messages.clear();
    // Routes info messages into m_messages; the returned handler is kept so cleanup can restore
    // it.
    m_previousMessages = modUtilities::SetInfoMessageHandler([this](const QString& s) { m_messages.append(s); });
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());

    // As the program sets it at start.
    frmWizard::AlertWindowOpener() = [](IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert> oEditAlert) {
        frmWizardAdvancedAlerts::Display(owner, std::move(oEditAlert));
    };

    // Fills m_cycle, m_library, m_controller, m_tree and m_dialogs together.
    TestSupport::MakeLibraryRig(m_cycle, m_library, m_controller, m_tree, m_dialogs);
    m_store = new LibraryPluginStore(*m_library);
    // Creates the library folders, among them the not-active folder the finished plugins are
    // written to.
    QVERIFY(m_library->CreateDirectoryStructure());
}

void tst_WizardWorkflow::cleanup()
{
    // The windows go first: the alert window, then the wizard, then any activation dialog, all
    // before the library objects reset below. Deleting a null Instance or OpenWizard does nothing.
    delete frmWizardAdvancedAlerts::Instance();
    delete frmWizard::OpenWizard();
    for (frmActivatePlugin* pDialog : TestSupport::ShownWindows<frmActivatePlugin>())
        pDialog->close();
    // Runs the deleteLater calls queued by the closed windows while the library still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmWizard::AlertWindowOpener() = nullptr;
    ProgramState::SetExiting(false);
    // Torn down in the reverse of their making: dialogs, tree, controller, library, cycle, then
    // the server.
    m_dialogs.reset();
    m_tree.reset();
    m_controller.reset();
    m_library.reset();
    m_cycle.reset();
    m_server.reset();
    modUtilities::SetInfoMessageHandler(m_previousMessages);
    // A second flush for objects queued for deletion during the teardown, before the folder they
    // used is removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_home.reset();
}

void tst_WizardWorkflow::defineAlert(frmWizard* pWizard, const QString& sValue, const QString& sBefore,
                                     const QString& sAfter, const QString& sDescription)
{
    // Counted first so the end can check that exactly one alert was added.
    const int iAlertsBefore = int(pWizard->Draft().Alerts.size());
    QTest::mouseClick(Child<QPushButton>(pWizard, "cmdNew"), Qt::LeftButton);
    // A QPointer turns null when the window deletes itself, so the waits below never touch a
    // dangling pointer.
    QPointer<frmWizardAdvancedAlerts> pWindow = frmWizardAdvancedAlerts::Instance();
    QVERIFY(pWindow);
    auto* pNext = Child<QPushButton>(pWindow, "cmdNext");
    // The page is in when Next is enabled again; 60 s only bounds a hang.
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow || pNext->isEnabled(), 60000);
    // If the window vanished during the wait, the first half of the condition ended it early; this
    // check then fails instead of using the window.
    QVERIFY(pWindow);
    QPlainTextEdit* pPage = pageBox(pWindow, 0);
    // The value must stand between its two markers exactly as given; on failure the box's whole
    // text is printed.
    QVERIFY2(pPage->toPlainText().contains(sBefore + sValue + sAfter), qPrintable(pPage->toPlainText()));

    // Selects the value at the position just past the first occurrence of sBefore. With "<b>"
    // found at index n, the selection starts at n + 3, where "12.50" begins, so an equal text
    // elsewhere in the page is never picked.
    SelectText(pPage, sValue, pPage->toPlainText().indexOf(sBefore) + sBefore.size());
    pNext->click();
    QCOMPARE(pWindow->CurrentStep(), 2);
    QPlainTextEdit* pBefore = pageBox(pWindow, 1);
    // In the before box, the last occurrence of sBefore is the one selected.
    SelectText(pBefore, sBefore, pBefore->toPlainText().lastIndexOf(sBefore));
    pNext->click();
    QCOMPARE(pWindow->CurrentStep(), 3);
    SelectText(pageBox(pWindow, 2), sAfter);
    pNext->click();
    QCOMPARE(pWindow->CurrentStep(), 4);
    Child<QLineEdit>(pWindow, "txtDescription")->setText(sDescription);
    // The label shows that the fourth step is the last, so this click finishes rather than moves
    // on.
    QCOMPARE(pNext->text(), QStringLiteral("&Finish"));
    pNext->click();

    // Finish closes and deletes the window, which nulls the QPointer.
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, 60000);
    // The wizard is still the open one. It has the new alert as its last, and its combo box shows
    // that alert's description.
    QCOMPARE(frmWizard::OpenWizard(), pWizard);
    QCOMPARE(pWizard->Draft().Alerts.size(), iAlertsBefore + 1);
    QCOMPARE(pWizard->Draft().Alerts.last()->sDescription, sDescription);
    QCOMPARE(Child<QComboBox>(pWizard, "cboAlerts")->currentText(), sDescription);
}

void tst_WizardWorkflow::wizardPluginRunsAndAlertsOnChange()
{
    // The first version of the page; it is changed to 13.75 before the third kestro-check run.
    m_server->setPage("/shop", pageWithPrice("12.50"));

    QPointer<frmWizard> pWizard = frmWizard::ShowWizard(*m_store);
    QVERIFY(QTest::qWaitForWindowExposed(pWizard));
    auto* pNext = Child<QPushButton>(pWizard, "cmdNext");
    pNext->click();
    QCOMPARE(pWizard->CurrentStep(), 2);
    Child<QLineEdit>(pWizard, "txtVendor")->setText(QStringLiteral("Shop"));
    Child<QLineEdit>(pWizard, "txtDescription")->setText(QStringLiteral("Offer"));
    // Two clicks pass the third step unchanged and reach the URL step.
    pNext->click();
    pNext->click();
    QCOMPARE(pWizard->CurrentStep(), 4);
    Child<QLineEdit>(pWizard, "txtURL")->setText(m_server->url(QStringLiteral("/shop")));
    Child<QLineEdit>(pWizard, "txtInterval")->setText(QStringLiteral("10"));
    pNext->click();
    QCOMPARE(pWizard->CurrentStep(), 5);

    defineAlert(pWizard, QStringLiteral("12.50"), QStringLiteral("<b>"), QStringLiteral("</b>"),
                QStringLiteral("Price"));
    // A failed QVERIFY or QCOMPARE inside defineAlert returns only from defineAlert, so the test
    // has to stop here itself.
    if (QTest::currentTestFailed())
        return;
    defineAlert(pWizard, QStringLiteral("7"), QStringLiteral("<i>"), QStringLiteral("</i>"), QStringLiteral("Stock"));
    if (QTest::currentTestFailed())
        return;
    // Checked after the helpers, since the QPointer turns null if the wizard was deleted in
    // between.
    QVERIFY(pWizard);
    pNext->click();
    QCOMPARE(pWizard->CurrentStep(), 6);
    // Unchecked so the finished plugin is written to the not-active folder, where it is looked for
    // below.
    Child<QCheckBox>(pWizard, "chkActivateNow")->setChecked(false);
    pNext->click(); // Finish
    QCOMPARE(m_messages, QStringList());
    // The wizard deletes itself later; this flush runs that deletion so the QPointer can be
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pWizard);

    // The file is named from vendor and description, "Shop - Offer.kst", and must be the only file
    // in the folder.
    const QString sFile = PluginLibrary::NotActiveFolder() + QStringLiteral("/Shop - Offer.kst");
    QCOMPARE(QDir(PluginLibrary::NotActiveFolder()).entryList(QDir::Files),
             QStringList{QStringLiteral("Shop - Offer.kst")});

    // kestro-check runs the written file as the program would, remembering the values in it.
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    // The same data folder is passed to every run, so each run sees the values the previous one
    // remembered.
    const QStringList arguments{QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--data-dir"),
                                dataDir.path(), sFile};
    // Runs kestro-check once and checks its exit code and the JSON title, outcome and rows. The
    // expected exit code is 1 with a popup and 0 without one.
    const auto check = [&](int iExitCode, const QString& sOutcome, const QStringList& rows) {
        const CheckResult result = runCheck(arguments);
        const QByteArray seen = result.Describe();
        QVERIFY2(result.iExitCode == iExitCode, seen.constData());
        const QJsonObject run = runLine(result);
        QVERIFY2(!run.isEmpty(), seen.constData());
        QCOMPARE(run[QStringLiteral("title")].toString(), QStringLiteral("Shop - Offer"));
        QCOMPARE(run[QStringLiteral("outcome")].toString(), sOutcome);
        QCOMPARE(rowTexts(run), rows);
    };

    // The first run has nothing remembered, so both alerts show with the values selected in the
    // wizard.
    check(1, QStringLiteral("popup"), {QStringLiteral("Price: 12.50"), QStringLiteral("Stock: 7")});
    if (QTest::currentTestFailed())
        return;
    // Nothing changed: no popup.
    check(0, QStringLiteral("none"), {});
    if (QTest::currentTestFailed())
        return;
    // The price changes: a popup with the new price, and the stock with it (a new alert is shown in
    // every popup of its plugin).
    m_server->setPage("/shop", pageWithPrice("13.75"));
    check(1, QStringLiteral("popup"), {QStringLiteral("Price: 13.75"), QStringLiteral("Stock: 7")});
    if (QTest::currentTestFailed())
        return;
    // 13.75 is now remembered, so the same page shows nothing again.
    check(0, QStringLiteral("none"), {});
}

void tst_WizardWorkflow::askedParameterFromDefinitionToRun()
{
    // Counts the popups shown as displayed alerts; the preview must leave it at 0.
    TestSupport::CountingTally tally;
    AlertForms::Install({}, &tally);
    // Runs on every exit, early returns included. Question dialogs are destroyed, popups closed
    // and their deletion run; then the form factory and modKestro state are reset for the next
    // test.
    const auto restore = qScopeGuard([] {
        for (QWidget* pWindow : QApplication::topLevelWidgets()) {
            if (auto* pDialog = qobject_cast<frmInput*>(pWindow))
                pDialog->Destroy();
            else if (qobject_cast<frmKestro*>(pWindow))
                pWindow->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PluginHost::SetFormFactory(nullptr);
        modKestro::ResetForTesting();
    });
    // The value to select is 21, between <b> and </b>.
    m_server->setPage("/weather", "<html><body>Temperature: <b>21</b> C</body></html>");

    QPointer<frmWizard> pWizard = frmWizard::ShowWizard(*m_store);
    QVERIFY(QTest::qWaitForWindowExposed(pWizard));
    auto* pNext = Child<QPushButton>(pWizard, "cmdNext");
    pNext->click();
    Child<QLineEdit>(pWizard, "txtVendor")->setText(QStringLiteral("Weather"));
    Child<QLineEdit>(pWizard, "txtDescription")->setText(QStringLiteral("Temperature"));
    pNext->click();
    pNext->click();
    Child<QLineEdit>(pWizard, "txtURL")->setText(m_server->url(QStringLiteral("/weather")));

    // The request options: a GET parameter whose value the user is asked for.
    QTest::mouseClick(Child<QLabel>(pWizard, "lnkURLOptions"), Qt::LeftButton);
    frmWizardAdvancedURL* pOptions = frmWizardAdvancedURL::Instance();
    QVERIFY(pOptions);
    Child<QComboBox>(pOptions, "cboSection")->setCurrentIndex(frmWizardAdvancedURL::HTTPParameters);
    Child<QPushButton>(pOptions, "cmdNew")->click();
    // The parameter dialog is found among the shown windows; value(0) gives nullptr when none is
    // shown.
    frmWizardAdvancedURLParameter* pParameter = TestSupport::ShownWindows<frmWizardAdvancedURLParameter>().value(0);
    QVERIFY(pParameter);
    // Type 0 is a GET parameter, the kind sent in the query string.
    Child<QComboBox>(pParameter, "cboType")->setCurrentIndex(0);
    Child<QLineEdit>(pParameter, "txtName")->setText(QStringLiteral("city"));
    Child<QLineEdit>(pParameter, "txtValue")->setText(QStringLiteral("Oslo"));
    // Asked: its value Oslo becomes the answer proposed to the user, with "Which city?" as the
    // question.
    Child<QCheckBox>(pParameter, "chkAsk")->setChecked(true);
    Child<QLineEdit>(pParameter, "txtDescription")->setText(QStringLiteral("Which city?"));
    Child<QPushButton>(pParameter, "cmdOk")->click();
    Child<QPushButton>(pOptions, "cmdOk")->click();
    // The options reach the draft on Ok, holding the one parameter.
    QVERIFY(pWizard->Draft().URLOptions);
    QCOMPARE(pWizard->Draft().URLOptions->cHTTPParameters.size(), 1);
    pNext->click();
    QCOMPARE(pWizard->CurrentStep(), 5);

    // The alert window's download asks the question first, proposing the value; the answer goes
    // into the request.
    QTest::mouseClick(Child<QPushButton>(pWizard, "cmdNew"), Qt::LeftButton);
    QPointer<frmWizardAdvancedAlerts> pWindow = frmWizardAdvancedAlerts::Instance();
    QVERIFY(pWindow);
    // The download waits until the question is answered; Oslo must be proposed, and Bergen is
    // typed in.
    answerQuestions({QStringLiteral("Bergen")}, {QStringLiteral("Oslo")});
    if (QTest::currentTestFailed())
        return;
    auto* pAlertNext = Child<QPushButton>(pWindow, "cmdNext");
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow || pAlertNext->isEnabled(), 60000);
    QVERIFY(pWindow);
    // The typed answer, not the default, went into the query.
    QCOMPARE(m_server->requests().last().query, QByteArray("city=Bergen"));
    QPlainTextEdit* pPage = pageBox(pWindow, 0);
    SelectText(pPage, QStringLiteral("21"));
    pAlertNext->click();
    SelectText(pageBox(pWindow, 1), QStringLiteral("<b>"));
    pAlertNext->click();
    SelectText(pageBox(pWindow, 2), QStringLiteral("</b>"));
    pAlertNext->click();
    Child<QLineEdit>(pWindow, "txtDescription")->setText(QStringLiteral("Now"));
    pAlertNext->click();
    QTRY_VERIFY_WITH_TIMEOUT(!pWindow, 60000);
    QCOMPARE(pWizard->Draft().Alerts.size(), 1);

    // Preview asks the same question and shows the selected value; nothing is counted or written.
    QTest::mouseClick(Child<QPushButton>(pWizard, "cmdPreview"), Qt::LeftButton);
    // Disabled while the preview runs; it is enabled again once the popup shows.
    QVERIFY(!Child<QPushButton>(pWizard, "cmdPreview")->isEnabled());
    // Asked again: the earlier answer Bergen is not kept, and Oslo is proposed once more.
    answerQuestions({QStringLiteral("Tromsø")}, {QStringLiteral("Oslo")});
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::ShownWindows<frmKestro>().size(), 1, 60000);
    QVERIFY(Child<QPushButton>(pWizard, "cmdPreview")->isEnabled());
    frmKestro* pPopup = TestSupport::ShownWindows<frmKestro>().first();
    QCOMPARE(pPopup->GetTitle(), QStringLiteral("Weather - Temperature"));
    QCOMPARE(pPopup->Items().size(), 1);
    QCOMPARE(pPopup->Items().first().sLabel + QLatin1Char(' ') + pPopup->Items().first().sValue,
             QStringLiteral("Now: 21"));
    // The preview counted no popup and wrote no plugin file.
    QCOMPARE(tally.lCount, 0);
    QCOMPARE(QDir(PluginLibrary::NotActiveFolder()).entryList(QDir::Files), QStringList());

    pNext->click();
    Child<QCheckBox>(pWizard, "chkActivateNow")->setChecked(false);
    pNext->click(); // Finish
    QCOMPARE(m_messages, QStringList());
    const QString sFile = PluginLibrary::NotActiveFolder() + QStringLiteral("/Weather - Temperature.kst");
    QVERIFY(QFile::exists(sFile));

    // kestro-check answers the question with the proposed value.
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    const CheckResult result = runCheck(
        {QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--data-dir"), dataDir.path(), sFile});
    const QByteArray seen = result.Describe();
    // Exit code 1 means a popup: the fresh data folder holds no remembered value.
    QVERIFY2(result.iExitCode == 1, seen.constData());
    QCOMPARE(rowTexts(runLine(result)), QStringList{QStringLiteral("Now: 21")});
    // The run sent the proposed value, not either answer typed in the wizard.
    QCOMPARE(m_server->requests().last().query, QByteArray("city=Oslo"));
}

void tst_WizardWorkflow::answerQuestions(const QStringList& answers, const QStringList& proposed)
{
    // Waits until exactly one question dialog is shown.
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::ShownWindows<frmInput>().size(), 1, 60000);
    frmInput* pDialog = TestSupport::ShownWindows<frmInput>().first();
    for (int i = 0; i < answers.size(); ++i) {
        // Boxes are numbered from 1: answer i goes into txtInput(i + 1).
        auto* pBox = Child<QLineEdit>(pDialog, QStringLiteral("txtInput%1").arg(i + 1).toUtf8().constData());
        // A missing proposed entry compares against an empty string.
        QCOMPARE(pBox->text(), proposed.value(i));
        pBox->setText(answers[i]);
    }
    QTest::mouseClick(Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);
}

QTEST_MAIN(tst_WizardWorkflow)
#include "tst_WizardWorkflow.moc"
