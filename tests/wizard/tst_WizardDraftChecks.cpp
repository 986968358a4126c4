// The wizard's two questions decided on a summary of its fields: whether closing throws away work,
// and what Finish asks before it saves a plugin that can never show anything.

#include "WizardDraftChecks.h"

#include <QtTest>

using WizardDraftChecks::Draft;

Q_DECLARE_METATYPE(WizardDraftChecks::Draft)

namespace {

// The wizard as it opens: nothing entered.
Draft fresh()
{
    // The interval box opens holding sProposedInterval, so a fresh draft matches the wizard as it
    // first appears. Every other field keeps Draft's defaults, and HoldsWork must report no work
    // for this state.
    Draft draft;
    draft.sInterval = WizardDraftChecks::sProposedInterval;
    return draft;
}

// Applies one change to a fresh draft. Each row then differs from the opening state in exactly one
// field, so a true result can be pinned to that field alone.
template <typename Change>
Draft with(Change change)
{
    Draft draft = fresh();
    change(draft);
    return draft;
}

} // namespace

class tst_WizardDraftChecks : public QObject
{
    Q_OBJECT

private slots:
    void holdsWork_data();
    void holdsWork();
    void nothingToShowQuestion_data();
    void nothingToShowQuestion();
};

// The rows fix what counts as nothing entered. Text made only of spaces or tabs counts as empty,
// and the proposed interval padded with blanks still counts as untouched. An emptied interval box
// counts as work, because it no longer matches the proposal.
void tst_WizardDraftChecks::holdsWork_data()
{
    QTest::addColumn<Draft>("draft");
    QTest::addColumn<bool>("holdsWork");

    QTest::newRow("as it opens") << fresh() << false;
    QTest::newRow("blanks only") << with([](Draft& d) {
        d.sVendor = QStringLiteral("  ");
        d.sDescription = QStringLiteral("\t");
        d.sURL = QStringLiteral(" ");
        d.sLogoURL = QStringLiteral(" ");
    }) << false;
    QTest::newRow("proposed interval with blanks around")
        << with([](Draft& d) { d.sInterval = QStringLiteral(" 25 "); }) << false;
    QTest::newRow("vendor") << with([](Draft& d) { d.sVendor = QStringLiteral("Acme"); }) << true;
    QTest::newRow("description") << with([](Draft& d) { d.sDescription = QStringLiteral("Price"); }) << true;
    QTest::newRow("logo URL") << with([](Draft& d) { d.sLogoURL = QStringLiteral("http://x/logo.png"); }) << true;
    QTest::newRow("URL") << with([](Draft& d) { d.sURL = QStringLiteral("http://x/"); }) << true;
    QTest::newRow("other interval") << with([](Draft& d) { d.sInterval = QStringLiteral("10"); }) << true;
    QTest::newRow("interval box emptied") << with([](Draft& d) { d.sInterval.clear(); }) << true;
    QTest::newRow("other unit") << with([](Draft& d) { d.iIntervalUnit = 1; }) << true;
    QTest::newRow("an alert") << with([](Draft& d) { d.iAlerts = 1; }) << true;
    QTest::newRow("request options") << with([](Draft& d) { d.bURLOptions = true; }) << true;
    QTest::newRow("logo options") << with([](Draft& d) { d.bLogoOptions = true; }) << true;
    QTest::newRow("loaded plugin") << with([](Draft& d) { d.bLoaded = true; }) << true;
}

// Each row's draft goes through HoldsWork, and the result must equal the row's flag.
void tst_WizardDraftChecks::holdsWork()
{
    QFETCH(Draft, draft);
    QFETCH(bool, holdsWork);
    QCOMPARE(WizardDraftChecks::HoldsWork(draft), holdsWork);
}

// The question column holds the full text Finish would ask. An empty string means Finish asks
// nothing. A URL left for the user to type counts as having a URL.
void tst_WizardDraftChecks::nothingToShowQuestion_data()
{
    QTest::addColumn<qsizetype>("alerts");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("urlAsked");
    QTest::addColumn<QString>("question");

    const QString sURL = QStringLiteral("http://127.0.0.1:9/page");
    QTest::newRow("alert and URL") << qsizetype(1) << sURL << false << "";
    QTest::newRow("no alert") << qsizetype(0) << sURL << false
                              << "This plugin has no alert, so it can never show anything. Save it anyway?";
    QTest::newRow("no URL") << qsizetype(2) << "" << false
                            << "This plugin has no URL, so it can never show anything. Save it anyway?";
    QTest::newRow("blanks for a URL") << qsizetype(2) << " \t" << false
                                      << "This plugin has no URL, so it can never show anything. Save it anyway?";
    QTest::newRow("neither") << qsizetype(0) << "" << false
                             << "This plugin has no alert and no URL, so it can never show anything. Save it anyway?";
    QTest::newRow("URL asked of the user") << qsizetype(1) << "" << true << "";
    QTest::newRow("URL asked, no alert") << qsizetype(0) << "" << true
                                         << "This plugin has no alert, so it can never show anything. Save it anyway?";
}

// Starts from the opening state so only the alert count, the URL and the asked flag vary.
// bURLOptions and bURLAsked are set together.
void tst_WizardDraftChecks::nothingToShowQuestion()
{
    QFETCH(qsizetype, alerts);
    QFETCH(QString, url);
    QFETCH(bool, urlAsked);
    QFETCH(QString, question);
    Draft draft = fresh();
    draft.iAlerts = alerts;
    draft.sURL = url;
    draft.bURLOptions = urlAsked;
    draft.bURLAsked = urlAsked;
    // Both lacks are checked on their own as well. For "blanks for a URL", " \t" trims to empty
    // and urlAsked is false, so LacksURL must be true while LacksAlert stays false with two
    // alerts.
    QCOMPARE(WizardDraftChecks::NothingToShowQuestion(draft), question);
    QCOMPARE(WizardDraftChecks::LacksAlert(draft), alerts == 0);
    QCOMPARE(WizardDraftChecks::LacksURL(draft), url.trimmed().isEmpty() && !urlAsked);
}

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(tst_WizardDraftChecks)
#include "tst_WizardDraftChecks.moc"
