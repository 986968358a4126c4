// What the alert window says about each outcome of its page download: every kind of failure, error
// statuses with and without a body, empty pages, and a missing URL.

#include "PageDownloadReport.h"
#include "modHttp.h"

#include <QtTest>

using modHttp::FetchFailure;
using PageDownloadReport::Report;

// Needed so FetchFailure can be a column type of the data tables and be read with QFETCH.
Q_DECLARE_METATYPE(modHttp::FetchFailure)

class tst_PageDownloadReport : public QObject
{
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void statusText_data();
    void statusText();
};

void tst_PageDownloadReport::describe_data()
{
    QTest::addColumn<QString>("url");
    // With None, status and page describe the server's answer; with any failure they are 0 and
    // empty.
    QTest::addColumn<FetchFailure>("failure"); // None: a page came
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("showPage");
    QTest::addColumn<QString>("message");

    // The test builds the download result by hand, so this URL is only text handed to Describe.
    const QString sURL = QStringLiteral("http://127.0.0.1:9/page");
    // A 2xx status with a body, 206 included, expects no message and the page shown.
    QTest::newRow("page") << sURL << FetchFailure::None << 200 << "<b>1</b>" << true << "";
    QTest::newRow("partial content is the page") << sURL << FetchFailure::None << 206 << "x" << true << "";
    QTest::newRow("404 with a body") << sURL << FetchFailure::None << 404 << "<h1>Gone</h1>" << true
                                     << "The server answered 404 Not Found; below is what it sent.";
    QTest::newRow("500 with a body") << sURL << FetchFailure::None << 500 << "oops" << true
                                     << "The server answered 500 Internal Server Error; below is what it sent.";
    QTest::newRow("unknown status") << sURL << FetchFailure::None << 599 << "x" << true
                                    << "The server answered 599; below is what it sent.";
    // 300 is expected to be handled like the 4xx and 5xx answers: a message naming the status, and
    // the page shown.
    QTest::newRow("redirect not followed") << sURL << FetchFailure::None << 300 << "choose" << true
                                           << "The server answered 300 Multiple Choices; below is what it sent.";
    // An error status with an empty body still expects the page pane; only the wording changes.
    QTest::newRow("error status without a body")
        << sURL << FetchFailure::None << 403 << "" << true << "The server answered 403 Forbidden and sent nothing.";
    // A 2xx answer with an empty page expects a message, unlike 200 and 206 with a body.
    QTest::newRow("empty page") << sURL << FetchFailure::None << 204 << "" << true
                                << "The server answered 204 No Content but sent an empty page.";
    // Every failure without an answer expects the page pane hidden and a sentence naming the
    // cause.
    QTest::newRow("connection refused") << sURL << FetchFailure::ConnectionRefused << 0 << "" << false
                                        << "Could not download the page: the connection was refused.";
    QTest::newRow("host not found") << sURL << FetchFailure::HostNotFound << 0 << "" << false
                                    << "Could not download the page: the host was not found.";
    QTest::newRow("no answer") << sURL << FetchFailure::NoAnswer << 0 << "" << false
                               << "Could not download the page: the server did not answer in time.";
    QTest::newRow("proxy") << sURL << FetchFailure::Proxy << 0 << "" << false
                           << "Could not download the page: the proxy server could not reach the web site.";
    QTest::newRow("secure connection") << sURL << FetchFailure::Secure << 0 << "" << false
                                       << "Could not download the page: a secure connection could not be made.";
    QTest::newRow("too large") << sURL << FetchFailure::TooLarge << 0 << "" << false
                               << "Could not download the page: the page is too large.";
    QTest::newRow("other error") << sURL << FetchFailure::Other << 0 << "" << false
                                 << "Could not download the page: the download failed.";
    // A non-web URL and a missing URL both arrive as NotWebAddress; only the URL text decides
    // which message is expected.
    QTest::newRow("not a web address") << "ftp://127.0.0.1/page" << FetchFailure::NotWebAddress << 0 << "" << false
                                       << "Could not download the page: the URL is not an http or https address.";
    const QString sNoURL = QStringLiteral("Could not download the page: no URL was given. Enter the URL of the web "
                                          "page in the wizard, then click Retry.");
    QTest::newRow("no URL") << "" << FetchFailure::NotWebAddress << 0 << "" << false << sNoURL;
    // Blanks alone must count as no URL, so Describe is expected to look at the URL with its
    // blanks trimmed.
    QTest::newRow("only blanks for a URL") << "  " << FetchFailure::NotWebAddress << 0 << "" << false << sNoURL;
}

void tst_PageDownloadReport::describe()
{
    QFETCH(QString, url);
    QFETCH(FetchFailure, failure);
    QFETCH(int, status);
    QFETCH(QString, page);
    QFETCH(bool, showPage);
    QFETCH(QString, message);

    // The flags are derived from the failure so each row stays consistent: HostNotFound,
    // ConnectionRefused, NoAnswer and Proxy set only bTimedOut, every other failure sets only
    // bFailed, and None sets neither.
    modHttp::DownloadResult result;
    result.failure = failure;
    result.bTimedOut = failure == FetchFailure::HostNotFound || failure == FetchFailure::ConnectionRefused ||
                       failure == FetchFailure::NoAnswer || failure == FetchFailure::Proxy;
    result.bFailed = failure != FetchFailure::None && !result.bTimedOut;
    result.iStatusCode = status;
    result.sPage = page;
    const Report report = PageDownloadReport::Describe(url, result);
    // The message is compared first, so a wrong wording is reported before a wrong page flag.
    QCOMPARE(report.sMessage, message);
    QCOMPARE(report.bShowPage, showPage);
}

void tst_PageDownloadReport::statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("200") << 200 << "200 OK";
    QTest::newRow("404") << 404 << "404 Not Found";
    QTest::newRow("429") << 429 << "429 Too Many Requests";
    QTest::newRow("503") << 503 << "503 Service Unavailable";
    // A code with no known reason phrase, inside the usual range or far out of it, is expected to
    // come back as the bare number.
    QTest::newRow("not defined") << 299 << "299";
    QTest::newRow("nonsense") << 1000 << "1000";
}

void tst_PageDownloadReport::statusText()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(PageDownloadReport::StatusText(status), text);
}

// QtTest's own main without a GUI; unlike the KESTRO_*_TEST_MAIN macros it does not turn on test
// mode for the standard paths.
QTEST_GUILESS_MAIN(tst_PageDownloadReport)
#include "tst_PageDownloadReport.moc"
