/*
 * Tests PluginDraft: its pure helpers (interval to seconds, URL completion, escaping on the
 * publish page), its completeness check, the plugin text it writes, saving and handing the file to
 * a store, loading it back, and downloads from a local HTTP server. init gives each test a fresh
 * temporary data folder and captures every info message into m_messages; cleanup restores the
 * message handler, the HTTP time-out and the exiting flag, so no test leaves state for the next.
 * Most tests use FakePluginStore; savesUnderAFreeName builds a real library rig with
 * LibraryPluginStore.
 */
#include "PluginDraft.h"

#include "CrOps.h"
#include "DataFolder.h"
#include "FakePluginStore.h"
#include "LibraryPluginStore.h"
#include "LibraryRig.h"
#include "LocalHttpServer.h"
#include "PluginDocument.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using TestSupport::LocalHttpServer;
using Lack = PluginDraft::Lack;
using Unit = PluginDraft::IntervalUnit;

// Registered so these types can be data-table columns; an empty optional stands for an interval
// that is rejected.
Q_DECLARE_METATYPE(PluginDraft::Lack)
Q_DECLARE_METATYPE(PluginDraft::IntervalUnit)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Fills every field Check and the writer look at, with one alert cut between <b> and </b>; the
// interval of 2 hours is what writtenDocument expects as 7200 seconds.
void Fill(PluginDraft& draft, const QString& sVendor, const QString& sDescription)
{
    draft.sVendor = sVendor;
    draft.sDescription = sDescription;
    draft.sURL = QStringLiteral("http://127.0.0.1:9/page");
    draft.sInterval = QStringLiteral("2");
    draft.intervalUnit = Unit::Hours;
    auto oAlert = std::make_shared<clsWizardAlert>();
    oAlert->sDescription = QStringLiteral("Price");
    oAlert->sDataStartHTML = QStringLiteral("<b>");
    oAlert->sDataEndHTML = QStringLiteral("</b>");
    oAlert->bAlert = true;
    draft.Alerts.append(oAlert);
}

} // namespace

class tst_PluginDraft : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void intervalSeconds_data();
    void intervalSeconds();
    void completeURL_data();
    void completeURL();
    void publishPageEscapesItsTexts();
    void check_data();
    void check();
    void writtenDocument_data();
    void writtenDocument();
    void savesUnderAFreeName_data();
    void savesUnderAFreeName();
    void finishHandsThePluginOn_data();
    void finishHandsThePluginOn();
    void loadRoundTrip();
    void loadingANonPluginChangesNothing();
    void downloadsFromALocalServer();
    void draftGoneWhileItsDownloadWaits();

private:
    // Made anew for each test, so every test starts with an empty data folder; resetting it
    // deletes the folder.
    std::unique_ptr<QTemporaryDir> m_home;
    QStringList m_messages;
    // The handler in place before init, put back in cleanup so the capture does not reach later
    // tests.
    modUtilities::InfoMessageHandler m_previousMessages;
};

void tst_PluginDraft::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Only the path is set; the test that needs the library's folders creates them itself.
    DataFolder::SetDataFolder(m_home->filePath(QStringLiteral("data")));
    m_messages.clear();
    // Every info message is kept, so tests can count whether the author was told something.
    m_previousMessages = modUtilities::SetInfoMessageHandler([this](const QString& s) { m_messages.append(s); });
}

void tst_PluginDraft::cleanup()
{
    modUtilities::SetInfoMessageHandler(m_previousMessages);
    // Puts back the default after the short time-out of draftGoneWhileItsDownloadWaits, even when
    // that test fails midway.
    modHttp::SetTimeoutForTesting(modHttp::kDefaultTimeout);
    // Reset so a flag set during one test cannot change the next.
    ProgramState::SetExiting(false);
    m_home.reset();
}

void tst_PluginDraft::intervalSeconds_data()
{
    QTest::addColumn<QString>("sInterval");
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<std::optional<qint64>>("expected");

    // Minutes count 60 seconds, hours 3600 and days 86400: 25 minutes give 1500, 1.5 hours give
    // 5400.
    QTest::newRow("25 minutes") << QStringLiteral("25") << Unit::Minutes << std::optional<qint64>(1500);
    // Zero, negative or any value below one of the unit gives one of the unit: 0 minutes gives 60,
    // -5 hours gives 3600.
    QTest::newRow("0 minutes is one") << QStringLiteral("0") << Unit::Minutes << std::optional<qint64>(60);
    QTest::newRow("negative is one") << QStringLiteral("-5") << Unit::Hours << std::optional<qint64>(3600);
    QTest::newRow("fraction of an hour") << QStringLiteral("1.5") << Unit::Hours << std::optional<qint64>(5400);
    QTest::newRow("below one minute") << QStringLiteral("0.2") << Unit::Minutes << std::optional<qint64>(60);
    // Above one unit the seconds are truncated: 1.0001 minutes is 60.006 s and gives 60.
    QTest::newRow("fraction dropped") << QStringLiteral("1.0001") << Unit::Minutes << std::optional<qint64>(60);
    QTest::newRow("2 days") << QStringLiteral("2") << Unit::Days << std::optional<qint64>(172800);
    QTest::newRow("blanks around") << QStringLiteral(" 7 ") << Unit::Minutes << std::optional<qint64>(420);
    // 36600 days is the longest interval accepted; 36601 days, as two rows below, gives no value.
    QTest::newRow("longest") << QStringLiteral("36600") << Unit::Days << std::optional<qint64>(qint64(36600) * 86400);
    // Read as every number of a plugin is read: the number the text begins with, else 0.
    QTest::newRow("letters are one") << QStringLiteral("abc") << Unit::Minutes << std::optional<qint64>(60);
    QTest::newRow("number then letters") << QStringLiteral("12abc") << Unit::Minutes << std::optional<qint64>(720);
    QTest::newRow("empty is one") << QString() << Unit::Hours << std::optional<qint64>(3600);
    // inf and nan are read like letters, as 0, and so give one unit, while 1e300 is read as a
    // number and rejected as too long.
    QTest::newRow("infinity is one") << QStringLiteral("inf") << Unit::Minutes << std::optional<qint64>(60);
    QTest::newRow("not a number is one") << QStringLiteral("nan") << Unit::Minutes << std::optional<qint64>(60);
    QTest::newRow("10^12 days") << QStringLiteral("1000000000000") << Unit::Days << std::optional<qint64>();
    QTest::newRow("too long by a day") << QStringLiteral("36601") << Unit::Days << std::optional<qint64>();
    QTest::newRow("huge exponent") << QStringLiteral("1e300") << Unit::Minutes << std::optional<qint64>();
}

void tst_PluginDraft::intervalSeconds()
{
    QFETCH(QString, sInterval);
    QFETCH(PluginDraft::IntervalUnit, unit);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(PluginDraft::IntervalSeconds(sInterval, unit), expected);
}

void tst_PluginDraft::completeURL_data()
{
    QTest::addColumn<QString>("sTyped");
    QTest::addColumn<QString>("sExpected");
    QTest::newRow("no scheme") << QStringLiteral("example.com/a") << QStringLiteral("http://example.com/a");
    QTest::newRow("backslashes after the scheme")
        << QStringLiteral("https:\\\\example.com") << QStringLiteral("https://example.com");
    QTest::newRow("other scheme kept") << QStringLiteral("ftp://x/y") << QStringLiteral("ftp://x/y");
    // Blank or empty text comes back exactly as typed, neither trimmed nor given a scheme.
    QTest::newRow("only blanks") << QStringLiteral("   ") << QStringLiteral("   ");
    QTest::newRow("empty") << QString() << QString();
}

void tst_PluginDraft::completeURL()
{
    QFETCH(QString, sTyped);
    QFETCH(QString, sExpected);
    QCOMPARE(PluginDraft::CompleteURL(sTyped), sExpected);
}

void tst_PluginDraft::publishPageEscapesItsTexts()
{
    // Each argument lands in an HTML attribute; the checks expect <, >, double quotes, apostrophes
    // and & as entities, while CR LF, +, / and = pass unchanged.
    const QString sPage = PluginDraft::PublishPageText(QStringLiteral("<script>x</script>"), QStringLiteral("a'b\"c&d"),
                                                       QStringLiteral("-----\r\nAB+/=\r\n"),
                                                       QStringLiteral("https://h/publish/?a=1&b=\"2\""));
    QVERIFY(!sPage.contains(QStringLiteral("<script>")));
    QVERIFY(sPage.contains(QStringLiteral("value=\"&lt;script&gt;x&lt;/script&gt;\"")));
    QVERIFY(sPage.contains(QStringLiteral("value=\"a&#39;b&quot;c&amp;d\"")));
    QVERIFY(sPage.contains(QStringLiteral("value=\"-----\r\nAB+/=\r\n\"")));
    // The address is escaped too, since it becomes the form's action attribute.
    QVERIFY(sPage.contains(QStringLiteral("action=\"https://h/publish/?a=1&amp;b=&quot;2&quot;\"")));
}

void tst_PluginDraft::check_data()
{
    QTest::addColumn<QString>("sVendor");
    QTest::addColumn<QString>("sDescription");
    QTest::addColumn<QString>("sInterval");
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<Lack>("expected");

    const QString sV = QStringLiteral("Acme");
    const QString sD = QStringLiteral("Price");
    QTest::newRow("complete") << sV << sD << QStringLiteral("25") << Unit::Minutes << Lack::Nothing;
    QTest::newRow("no vendor") << QString() << sD << QStringLiteral("25") << Unit::Minutes << Lack::Vendor;
    // The vendor is checked before the description: with both lacking only Vendor is reported, and
    // blanks alone count as lacking.
    QTest::newRow("blank vendor first") << QStringLiteral("  ") << QString() << QStringLiteral("x") << Unit::Minutes
                                        << Lack::Vendor;
    QTest::newRow("blank description") << sV << QStringLiteral(" \t") << QStringLiteral("25") << Unit::Minutes
                                       << Lack::Description;
    // An interval without a number is no lack, since it reads as the shortest interval.
    QTest::newRow("no number is the shortest interval")
        << sV << sD << QStringLiteral("abc") << Unit::Days << Lack::Nothing;
    // 99999999 days is past the 36600-day limit, so the interval is reported.
    QTest::newRow("interval too long") << sV << sD << QStringLiteral("99999999") << Unit::Days << Lack::Interval;
    QTest::newRow("interval far too long") << sV << sD << QStringLiteral("1e300") << Unit::Minutes << Lack::Interval;
}

void tst_PluginDraft::check()
{
    QFETCH(QString, sVendor);
    QFETCH(QString, sDescription);
    QFETCH(QString, sInterval);
    QFETCH(Unit, unit);
    FakePluginStore store;
    PluginDraft draft(store);
    draft.sVendor = sVendor;
    draft.sDescription = sDescription;
    draft.sInterval = sInterval;
    draft.intervalUnit = unit;
    // QTEST compares against the row's expected column, so Lack needs no QFETCH of its own.
    QTEST(draft.Check(), "expected");
    // The summary the closing and saving questions weigh is the draft's.
    QCOMPARE(draft.Summary().sInterval, sInterval);
    // The summary keeps the unit as its integer value.
    QCOMPARE(draft.Summary().iIntervalUnit, int(unit));
}

void tst_PluginDraft::writtenDocument_data()
{
    QTest::addColumn<QString>("sURL");
    QTest::addColumn<bool>("bSticky");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<QString>("expectedSticky");

    // Only the blanks around the address are expected to go in the written document.
    QTest::newRow("as typed, blanks trimmed") << QStringLiteral("  http://example.com/a  ") << false
                                              << QStringLiteral("http://example.com/a") << QStringLiteral("False");
    QTest::newRow("sticky") << QStringLiteral("http://example.com/b") << true << QStringLiteral("http://example.com/b")
                            << QStringLiteral("True");
}

void tst_PluginDraft::writtenDocument()
{
    QFETCH(QString, sURL);
    QFETCH(bool, bSticky);
    FakePluginStore store;
    PluginDraft draft(store);
    Fill(draft, QStringLiteral("Acme & Co"), QStringLiteral("Price"));
    draft.sURL = sURL;
    draft.bSticky = bSticky;

    const QString sWritten = draft.WrittenText();
    // The written text ends with CR LF, which is trimmed off before the text goes to ArmourText
    // and is parsed as XML.
    QVERIFY(sWritten.endsWith(QStringLiteral("\r\n")));
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, ArmourText(sWritten.trimmed(), true)));
    using namespace modXMLUtilities;
    // The & in the vendor comes back unchanged through the XML.
    QCOMPARE(GetXMLValue(document, PluginDocument::sVendorPath), QStringLiteral("Acme & Co"));
    QCOMPARE(GetXMLValue(document, PluginDocument::sDescriptionPath), QStringLiteral("Price"));
    // Two hours from Fill, written in seconds: 2 × 3600 = 7200.
    QCOMPARE(GetXMLValue(document, PluginDocument::sIntervalPath), QStringLiteral("7200"));
    // The address sits in the address attribute of its node, not in the node's text.
    QTEST(GetXMLValue(document, PluginDocument::sURLPath, QStringLiteral("address")), "expectedAddress");
    // Booleans are written as True and False, with capitals.
    QTEST(GetXMLValue(document, PluginDocument::sStickyPath), "expectedSticky");
    // One data node for the one alert Fill adds.
    QCOMPARE(CountXMLNodes(document, PluginDocument::sDataPath), 1);
    // Writing leaves the draft's own alert as it was.
    QCOMPARE(draft.Alerts.first()->sDataStartHTML, QStringLiteral("<b>"));
}

void tst_PluginDraft::savesUnderAFreeName_data()
{
    QTest::addColumn<QString>("sVendor");
    QTest::addColumn<QString>("expectedFirst");

    QTest::newRow("plain") << QStringLiteral("Acme") << QStringLiteral("Acme - Price.kst");
    // Path separators and leading dots are dropped from the vendor before the name vendor -
    // description.kst is built.
    QTest::newRow("separators cleaned") << QStringLiteral("A/B\\C") << QStringLiteral("ABC - Price.kst");
    QTest::newRow("never a dot-file") << QStringLiteral("..Acme") << QStringLiteral("Acme - Price.kst");
}

void tst_PluginDraft::savesUnderAFreeName()
{
    QFETCH(QString, sVendor);
    QFETCH(QString, expectedFirst);
    std::unique_ptr<UpdateCycle> cycle;
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<LibraryController> controller;
    std::unique_ptr<PluginTree> tree;
    std::unique_ptr<LibraryDialogs> dialogs;
    TestSupport::MakeLibraryRig(cycle, library, controller, tree, dialogs);
    // The library's folders must exist before the store can place a file in them.
    QVERIFY(library->CreateDirectoryStructure());
    auto* pStore = new LibraryPluginStore(*library);

    PluginDraft draft(*pStore);
    Fill(draft, sVendor, QStringLiteral("Price"));
    bool bAdded = false;
    // Saving twice with the same vendor and description must not overwrite the first file: the
    // second gets another name in the same folder.
    const QString sFirst = draft.Save(&bAdded);
    QVERIFY(bAdded);
    const QString sSecond = draft.Save(&bAdded);
    QVERIFY(bAdded);

    const QDir folder(PluginLibrary::NotActiveFolder());
    QCOMPARE(sFirst, folder.filePath(expectedFirst));
    QVERIFY(sSecond != sFirst);
    QCOMPARE(QFileInfo(sSecond).dir(), folder);
    // For the plain row, the second name must end in ".Acme - Price.kst", the first name after a
    // prefix of its own.
    QVERIFY(sSecond.endsWith(QStringLiteral(".") + expectedFirst));
    // Both were written whole and are in the library.
    for (const QString& sPath : {sFirst, sSecond})
        QCOMPARE(TestSupport::ReadBytes(sPath), draft.WrittenText().toLatin1());
    // A save that works tells the author nothing.
    QVERIFY(m_messages.isEmpty());

    dialogs.reset();
    tree.reset();
    library.reset();
    cycle.reset();
}

void tst_PluginDraft::finishHandsThePluginOn_data()
{
    QTest::addColumn<bool>("bTaken");
    QTest::addColumn<bool>("bActivate");
    QTest::addColumn<QStringList>("expectedActivated");
    QTest::addColumn<int>("expectedMessages");

    const QString sFile = QStringLiteral("Acme - Price.kst");
    // The store's answer decides the rest: only a taken plugin is offered for activation, and only
    // when bActivate asks for it; a refused one gives one info message instead.
    QTest::newRow("taken and activated") << true << true << QStringList{sFile} << 0;
    QTest::newRow("taken, not activated") << true << false << QStringList{} << 0;
    QTest::newRow("not taken: nothing offered, the author told") << false << true << QStringList{} << 1;
}

void tst_PluginDraft::finishHandsThePluginOn()
{
    QFETCH(bool, bTaken);
    QFETCH(bool, bActivate);
    QFETCH(QStringList, expectedActivated);
    // The fake store writes into the test's temporary folder, so the expected path is known in
    // advance.
    FakePluginStore store(m_home->path());
    store.bTakesPlugins = bTaken;
    PluginDraft draft(store);
    Fill(draft, QStringLiteral("Acme"), QStringLiteral("Price"));

    // The path is expected back whether or not the store took the file.
    const QString sPath = draft.Finish(bActivate, false);
    QCOMPARE(sPath, m_home->filePath(QStringLiteral("Acme - Price.kst")));
    QCOMPARE(store.added, QStringList{sPath});
    QStringList activated;
    // Only file names are compared, since the store records full paths.
    for (const QString& sActivated : std::as_const(store.activated))
        activated << QFileInfo(sActivated).fileName();
    QCOMPARE(activated, expectedActivated);
    QTEST(int(m_messages.size()), "expectedMessages");
}

void tst_PluginDraft::loadRoundTrip()
{
    FakePluginStore store(m_home->path());
    PluginDraft written(store);
    Fill(written, QStringLiteral("Acme"), QStringLiteral("Price"));
    written.bSticky = true;
    // A URL option is set so the round trip also shows that the options survive saving and
    // loading.
    written.OpenURLOptions()->bMiscellaneousAskUserURL = true;
    const QString sPath = written.Save();
    QVERIFY(!sPath.isEmpty());

    PluginDraft loaded(store);
    // An empty list is expected, since nothing in a file the draft wrote itself should be dropped;
    // no value would mean the file was not read as a plugin.
    const std::optional<QStringList> dropped = loaded.Load(sPath);
    QVERIFY(dropped);
    QCOMPARE(*dropped, QStringList());
    QVERIFY(loaded.bLoaded);
    QCOMPARE(loaded.sVendor, written.sVendor);
    QCOMPARE(loaded.sDescription, written.sDescription);
    QCOMPARE(loaded.sURL, written.sURL);
    QCOMPARE(loaded.sInterval, written.sInterval);
    QCOMPARE(loaded.intervalUnit, written.intervalUnit);
    QCOMPARE(loaded.bSticky, true);
    QCOMPARE(loaded.Alerts.size(), 1);
    QCOMPARE(loaded.Alerts.first()->sDescription, QStringLiteral("Price"));
    QVERIFY(loaded.URLOptions && loaded.URLOptions->bMiscellaneousAskUserURL);
    // Saved again, it writes the same plugin.
    QCOMPARE(loaded.WrittenText(), written.WrittenText());
}

void tst_PluginDraft::loadingANonPluginChangesNothing()
{
    FakePluginStore store(m_home->path());
    PluginDraft draft(store);
    draft.sVendor = QStringLiteral("Kept");
    const QString sPath = m_home->filePath(QStringLiteral("notes.txt"));
    TestSupport::WriteBytes(sPath, "not a plugin");
    // A failed load must leave the draft's fields and bLoaded as they were and the file untouched.
    QVERIFY(!draft.Load(sPath));
    QVERIFY(!draft.bLoaded);
    QCOMPARE(draft.sVendor, QStringLiteral("Kept"));
    QCOMPARE(TestSupport::ReadBytes(sPath), QByteArray("not a plugin"));
}

void tst_PluginDraft::downloadsFromALocalServer()
{
    LocalHttpServer server;
    QVERIFY(server.isListening());
    // The server answers /page to anyone and /secret only with user ann and password pw.
    server.setPage("/page", "<b>42</b>");
    LocalHttpServer::Response secret;
    secret.body = "inside";
    secret.requiredUser = "ann";
    secret.requiredPassword = "pw";
    server.setResponse("/secret", secret);
    FakePluginStore store;
    PluginDraft draft(store);

    // The third argument carries the login; this first call passes none.
    const std::optional<modHttp::DownloadResult> page = draft.DownloadPage(server.url(QStringLiteral("/page")), {}, {});
    QVERIFY(page);
    QCOMPARE(page->iStatusCode, 200);
    QCOMPARE(page->sPage, QStringLiteral("<b>42</b>"));
    const std::optional<modHttp::DownloadResult> withLogin =
        draft.DownloadPage(server.url(QStringLiteral("/secret")), {}, {QStringLiteral("ann"), QStringLiteral("pw")});
    QVERIFY(withLogin);
    QCOMPARE(withLogin->iStatusCode, 200);
    // The probe sends no credentials, not even those written in the address.
    QString sWithUserInfo = server.url(QStringLiteral("/secret"));
    sWithUserInfo.replace(QStringLiteral("http://"), QStringLiteral("http://ann:pw@"));
    const std::optional<modHttp::DownloadResult> probed = draft.ProbePage(sWithUserInfo, {});
    QVERIFY(probed);
    QCOMPARE(probed->iStatusCode, 401);
}

void tst_PluginDraft::draftGoneWhileItsDownloadWaits()
{
    LocalHttpServer server;
    QVERIFY(server.isListening());
    LocalHttpServer::Response stall;
    // A stalled response never answers, so only the time-out can end the fetch.
    stall.bStall = true;
    server.setResponse("/stall", stall);
    // The stalled fetch ends by its time-out once the draft is gone.
    modHttp::SetTimeoutForTesting(std::chrono::milliseconds(500));
    FakePluginStore store;
    // QPointer turns null once the draft is deleted, which is how the test sees the deletion
    // afterwards.
    QPointer<PluginDraft> pDraft = new PluginDraft(store);
    QTimer deleter;
    // Deleted once the request has reached the server, while the draft waits for the answer.
    connect(&deleter, &QTimer::timeout, &deleter, [&] {
        // Waiting for exactly one request puts the deletion inside DownloadPage's wait, not before
        // the request is sent.
        if (pDraft && server.requests().size() == 1)
            delete pDraft.data();
    });
    deleter.start(10);

    // The draft is deleted during this call; the expected outcome is that the call still returns,
    // with no result.
    const std::optional<modHttp::DownloadResult> result =
        pDraft->DownloadPage(server.url(QStringLiteral("/stall")), {}, {});
    // Together these show the call came back after the draft was gone, and without a value.
    QVERIFY(!pDraft);
    QVERIFY(!result);
}

// The widgets main: test mode for the standard paths, then a QApplication and the test object.
KESTRO_WIDGETS_TEST_MAIN(tst_PluginDraft)
#include "tst_PluginDraft.moc"
