// The run queue: real plugin files whose pages are served on 127.0.0.1, walked in order, with
// pages that are slow, never come, are large for a small memory bound, or whose plugins go.

#include "RunQueue.h"

#include "DataFolder.h"
#include "LocalHttpServer.h"
#include "PluginHost.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "clsPlugin.h"
#include "modHttp.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using TestSupport::LocalHttpServer;

namespace {

using Plugins = std::vector<std::shared_ptr<clsPlugin>>;

std::vector<std::weak_ptr<clsPlugin>> weak(const Plugins& plugins)
{
    return {plugins.begin(), plugins.end()};
}

// Takes every plugin the walk gives, in order, as its run would take its page.
QString walkAll(RunQueue& queue, const QMap<const clsPlugin*, QString>& names)
{
    QString sOrder;
    while (const std::shared_ptr<clsPlugin> plugin = queue.Next()) {
        sOrder += names.value(plugin.get());
        plugin->DropPageFetch();
    }
    return sOrder;
}

} // namespace

class tst_RunQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void walkKeepsTheOrder_data();
    void walkKeepsTheOrder();
    void pagesHeldStayWithinTheBound();
    void pagesStoppedForRoomComeAfterAPassOver();
    void turnGoesToTheLongestWaiting();
    void pluginGoesWhileItsPageIsFetched_data();
    void pluginGoesWhileItsPageIsFetched();
    void pageNotComeAfterTheDelayHoldsBackNothing();

private:
    // A plugin watching the path (or the address, when it holds "://"); with bQuestions it asks a
    // question first.
    std::shared_ptr<clsPlugin> plugin(const QString& sName, const QString& sPath, bool bQuestions = false);
    int requestsFor(const QByteArray& path) const;
    FetchSettings limits(qint32 lPerHost) const;

    LocalHttpServer m_server;
    QTemporaryDir m_dir;
};

void tst_RunQueue::initTestCase()
{
    QVERIFY(m_server.isListening());
    QVERIFY(m_dir.isValid());
    DataFolder::SetDataFolder(m_dir.path());
}

void tst_RunQueue::init()
{
    m_server.clearRequests();
    ProgramState::SetExiting(false);
}

void tst_RunQueue::cleanup()
{
    modHttp::AbortAll();
    QCoreApplication::processEvents();
}

std::shared_ptr<clsPlugin> tst_RunQueue::plugin(const QString& sName, const QString& sPath, bool bQuestions)
{
    const QString sAsk = bQuestions ? QStringLiteral("<parameter type=\"get\" name=\"q\" ask=\"True\" "
                                                     "description=\"Query?\">tea</parameter>")
                                    : QString();
    const QString sText =
        QStringLiteral("<kestro><plugin><vendor>%1</vendor><description>Price</description>"
                       "<url address=\"%2\">%3</url><interval>300</interval>"
                       "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                       "<description>Price</description>"
                       "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                       "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd><alert/></data>"
                       "</plugin></kestro>")
            .arg(sName, sPath.contains(QLatin1StringView("://")) ? sPath : m_server.url(sPath), sAsk);
    const QString sFile = m_dir.filePath(sName + QStringLiteral(".kst"));
    TestSupport::WriteBytes(sFile, sText.toUtf8());
    auto loaded = std::make_shared<clsPlugin>();
    return loaded->LoadPluginFromFile(sFile) ? loaded : nullptr;
}

int tst_RunQueue::requestsFor(const QByteArray& path) const
{
    const QList<LocalHttpServer::Request> requests = m_server.requests();
    return int(std::count_if(requests.begin(), requests.end(),
                             [&path](const LocalHttpServer::Request& request) { return request.path == path; }));
}

FetchSettings tst_RunQueue::limits(qint32 lPerHost) const
{
    FetchSettings settings;
    settings.lMaxConnectionsPerHost = lPerHost;
    return settings;
}

void tst_RunQueue::walkKeepsTheOrder_data()
{
    // How the pages of A, B, C and D answer: F at once, S after 300 ms, R refused (no server), Q
    // asks a question first (nothing is fetched ahead).
    QTest::addColumn<QString>("sHows");
    QTest::newRow("all fast") << QStringLiteral("FFFF");
    QTest::newRow("the first slow") << QStringLiteral("SFFF");
    QTest::newRow("one in the middle slow") << QStringLiteral("FFSF");
    QTest::newRow("a refused host") << QStringLiteral("FRSF");
    QTest::newRow("one asks questions first") << QStringLiteral("SQFS");
}

// Without a straggler delay the walk gives the plugins in its order, each once its page has come,
// whatever the order the pages come in (kestro-check's order of files).
void tst_RunQueue::walkKeepsTheOrder()
{
    QFETCH(QString, sHows);
    Plugins plugins;
    QMap<const clsPlugin*, QString> names;
    for (qsizetype i = 0; i < sHows.size(); ++i) {
        const QString sName = QString(QLatin1Char(char('A' + i)));
        const QByteArray path = '/' + sName.toLatin1();
        LocalHttpServer::Response answer;
        answer.body = "<b>" + path + "</b>";
        answer.iDelayMs = sHows[i] == QLatin1Char('S') ? 300 : 0;
        m_server.setResponse(path, answer);
        const QString sAddress = sHows[i] == QLatin1Char('R')
                                     ? QStringLiteral("http://127.0.0.1:%1/x").arg(TestSupport::ClosedPort())
                                     : QString::fromLatin1(path);
        plugins.push_back(plugin(sName, sAddress, sHows[i] == QLatin1Char('Q')));
        QVERIFY(plugins.back());
        names[plugins.back().get()] = sName;
    }
    RunQueue queue(limits(6));
    queue.SetStragglerDelay(std::nullopt);
    queue.BeginWalk(weak(plugins), true, true);
    QString sOrder;
    while (const std::shared_ptr<clsPlugin> next = queue.Next()) {
        const QString sName = names.value(next.get());
        sOrder += sName;
        // Its page has come, unless it asks questions first, which fetches as it runs.
        const bool bQuestions = sHows[sName.front().toLatin1() - 'A'] == QLatin1Char('Q');
        QCOMPARE(next->HoldsPageFetch(), !bQuestions);
        QVERIFY(!next->IsPageFetchRunning());
        next->DropPageFetch();
    }
    queue.EndWalk();
    QCOMPARE(sOrder, QStringLiteral("ABCD"));
    QCOMPARE(requestsFor("/B"), sHows[1] == QLatin1Char('F') ? 1 : 0);
}

// One page that never comes first, then pages larger together than the bound: the pages held
// never pass the bound, and each is fetched (again, when it was let go for room) before its turn.
void tst_RunQueue::pagesHeldStayWithinTheBound()
{
    constexpr qint64 kLimit = 6000;   // bytes
    const QByteArray page(1000, 'x'); // 2,000 bytes as text
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/silent", stall);
    Plugins plugins{plugin(QStringLiteral("S"), QStringLiteral("/silent"))};
    QMap<const clsPlugin*, QString> names{{plugins[0].get(), QStringLiteral("S")}};
    for (int i = 0; i < 8; ++i) {
        const QByteArray path = "/p" + QByteArray::number(i);
        m_server.setPage(path, "<b>" + page + "</b>");
        plugins.push_back(plugin(QStringLiteral("P%1").arg(i), QString::fromLatin1(path)));
        QVERIFY(plugins.back());
        names[plugins.back().get()] = QString::number(i);
    }
    RunQueue queue(limits(6));
    queue.SetHoldLimit(kLimit);
    queue.SetStragglerDelay(std::nullopt);
    qint64 iMostHeld = 0;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] { iMostHeld = std::max(iMostHeld, queue.HeldBytes()); });
    watch.start();
    queue.BeginWalk(weak(plugins), true, true);
    // Once pages are held, the silent one is let go: the walk goes on without it.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(queue.HeldBytes() > 0);
        plugins[0]->DropPageFetch();
    });
    const QString sOrder = walkAll(queue, names);
    queue.EndWalk();
    watch.stop();
    QCOMPARE(sOrder, QStringLiteral("S01234567"));
    QVERIFY2(iMostHeld <= kLimit, QByteArray::number(iMostHeld));
    QVERIFY(iMostHeld > 0);
    for (int i = 0; i < 8; ++i)
        QVERIFY(requestsFor("/p" + QByteArray::number(i)) >= 1);
}

// The same, but the walk passes over every page still coming once pages are held: the fetches
// stopped for room start again as the stragglers' pages are taken, and each page comes in the end.
void tst_RunQueue::pagesStoppedForRoomComeAfterAPassOver()
{
    const QByteArray page(1000, 'x'); // 2,000 bytes as text
    Plugins plugins;
    for (int i = 0; i < 8; ++i) {
        const QByteArray path = "/r" + QByteArray::number(i);
        m_server.setPage(path, "<b>" + page + "</b>");
        plugins.push_back(plugin(QStringLiteral("R%1").arg(i), QString::fromLatin1(path)));
        QVERIFY(plugins.back());
    }
    RunQueue queue(limits(6));
    queue.SetHoldLimit(3000);
    queue.SetStragglerDelay(std::nullopt);
    queue.BeginWalk(weak(plugins), true, true);
    QTRY_VERIFY(queue.HeldBytes() > 0);
    queue.PassOverRunningFetches();
    int iTaken = 0; // by the walk, then as stragglers
    while (const std::shared_ptr<clsPlugin> next = queue.Next()) {
        ++iTaken;
        next->DropPageFetch();
    }
    queue.EndWalk();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bool bForced = false;
            while (const std::shared_ptr<clsPlugin> ready = queue.TakeReadyStraggler(bForced)) {
                ++iTaken;
                ready->DropPageFetch();
            }
            return iTaken == 8;
        }(),
        30000);
    QVERIFY(queue.HeldBytes() <= 3000);
}

// One connection to the server: the stalled H1 holds it, G1 and G2 wait for it. A later walk does
// not ask H1 again, and asks H2 after them: when H1's turn comes free it goes to G1, then G2.
void tst_RunQueue::turnGoesToTheLongestWaiting()
{
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/h1", stall);
    m_server.setResponse("/h2", stall);
    m_server.setPage("/g1", "<b>g1</b>");
    m_server.setPage("/g2", "<b>g2</b>");
    const auto h1 = plugin(QStringLiteral("H1"), QStringLiteral("/h1"));
    const auto g1 = plugin(QStringLiteral("G1"), QStringLiteral("/g1"));
    const auto g2 = plugin(QStringLiteral("G2"), QStringLiteral("/g2"));
    const auto h2 = plugin(QStringLiteral("H2"), QStringLiteral("/h2"));
    QVERIFY(h1 && g1 && g2 && h2);
    RunQueue queue(limits(1));
    queue.SetStragglerDelay(std::nullopt);

    // The first walk passes over all of them: H1's fetch runs, G1's and G2's wait.
    queue.BeginWalk(weak({h1, g1, g2}), false, true);
    QTRY_COMPARE(requestsFor("/h1"), 1);
    queue.PassOverRunningFetches();
    QVERIFY(!queue.Next());
    queue.EndWalk();
    QVERIFY(queue.IsStraggler(h1.get()) && queue.IsStraggler(g1.get()) && queue.IsStraggler(g2.get()));

    // The next walk (H2 first) leaves them their places and asks H2 last.
    queue.BeginWalk(weak({h2, h1, g1, g2}), false, true);
    QTRY_COMPARE(requestsFor("/h1"), 1);
    queue.Forget(h1.get()); // its turn comes free (the fetch ended, as a time-out would end it)
    QTRY_VERIFY(queue.HasReadyStragglers());
    bool bForced = true;
    QCOMPARE(queue.TakeReadyStraggler(bForced), g1);
    QVERIFY(!bForced);
    g1->DropPageFetch();
    QTRY_VERIFY(queue.HasReadyStragglers());
    QCOMPARE(queue.TakeReadyStraggler(bForced), g2);
    g2->DropPageFetch();
    QTRY_COMPARE(requestsFor("/h2"), 1);
    QCOMPARE(requestsFor("/h1"), 1);
    QCOMPARE(requestsFor("/g1"), 1);
    QCOMPARE(requestsFor("/g2"), 1);
    queue.PassOverRunningFetches();
    QVERIFY(!queue.Next());
    queue.EndWalk();
}

void tst_RunQueue::pluginGoesWhileItsPageIsFetched_data()
{
    QTest::addColumn<int>("iHow");
    QTest::newRow("deleted while the walk waits for it") << 0;
    QTest::newRow("taken out while the walk waits for it") << 1;
    QTest::newRow("deleted as a straggler") << 2;
    QTest::newRow("the queue destroyed while the walk waits") << 3;
}

// B's page is slow; B goes in the middle of its fetch. The walk goes on to C, nothing comes for B,
// and the end of B's fetch touches nothing of it.
void tst_RunQueue::pluginGoesWhileItsPageIsFetched()
{
    QFETCH(int, iHow);
    LocalHttpServer::Response slow;
    slow.body = "<b>b</b>";
    slow.iDelayMs = 200;
    m_server.setResponse("/b", slow);
    m_server.setPage("/a", "<b>a</b>");
    m_server.setPage("/c", "<b>c</b>");
    Plugins plugins{plugin(QStringLiteral("A"), QStringLiteral("/a")),
                    plugin(QStringLiteral("B"), QStringLiteral("/b")),
                    plugin(QStringLiteral("C"), QStringLiteral("/c"))};
    QVERIFY(plugins[0] && plugins[1] && plugins[2]);
    QMap<const clsPlugin*, QString> names{{plugins[0].get(), QStringLiteral("A")},
                                          {plugins[1].get(), QStringLiteral("B")},
                                          {plugins[2].get(), QStringLiteral("C")}};
    const std::weak_ptr<clsPlugin> b = plugins[1];
    auto queue = std::make_unique<RunQueue>(limits(6));
    queue->SetStragglerDelay(std::nullopt);
    queue->BeginWalk(weak(plugins), true, true);
    QCOMPARE(queue->Next(), plugins[0]);
    QTRY_COMPARE(requestsFor("/b"), 1);
    if (iHow == 2) {
        queue->PassOverRunningFetches();
        QCOMPARE(queue->Next(), plugins[2]);
        queue->EndWalk();
        plugins[1].reset();
        QVERIFY(b.expired());
        QCoreApplication::processEvents();
        QVERIFY(!queue->HasReadyStragglers());
        // Nothing of B is left to wait for: a later walk gives the others.
        queue->BeginWalk(weak({plugins[0], plugins[2]}), true, true);
        QCOMPARE(walkAll(*queue, names), QStringLiteral("AC"));
        queue->EndWalk();
        QCOMPARE(queue->HeldBytes(), qint64(0));
        return;
    }
    QTimer::singleShot(0, [&] {
        if (iHow == 0)
            plugins[1].reset();
        else if (iHow == 1)
            queue->Forget(plugins[1].get());
        else
            queue.reset();
    });
    const std::shared_ptr<clsPlugin> next = queue ? queue->Next() : nullptr;
    if (iHow == 3) {
        QVERIFY(!queue);
        QVERIFY(!next);
        QVERIFY(!plugins[1]->HoldsPageFetch());
        return;
    }
    QCOMPARE(next, plugins[2]);
    QVERIFY(iHow == 0 ? b.expired() : !plugins[1]->HoldsPageFetch());
    QVERIFY(!queue->Next());
    queue->EndWalk();
    QCOMPARE(queue->HeldBytes(), qint64(0));
}

// With the delay run out, a page that has not come holds back nothing: the others are given in
// order as their pages have come, and the one passed over is ready on its own once its page comes.
void tst_RunQueue::pageNotComeAfterTheDelayHoldsBackNothing()
{
    LocalHttpServer::Response stall;
    stall.bStall = true;
    m_server.setResponse("/s", stall);
    m_server.setPage("/a", "<b>a</b>");
    m_server.setPage("/c", "<b>c</b>");
    Plugins plugins{plugin(QStringLiteral("A"), QStringLiteral("/a")),
                    plugin(QStringLiteral("S"), QStringLiteral("/s")),
                    plugin(QStringLiteral("C"), QStringLiteral("/c"))};
    QVERIFY(plugins[0] && plugins[1] && plugins[2]);
    QMap<const clsPlugin*, QString> names{{plugins[0].get(), QStringLiteral("A")},
                                          {plugins[1].get(), QStringLiteral("S")},
                                          {plugins[2].get(), QStringLiteral("C")}};
    RunQueue queue(limits(6));
    // The delay is the test's to end: long, and run out by hand once S is waited for.
    queue.SetStragglerDelay(std::chrono::hours(1));
    QSignalSpy ready(&queue, &RunQueue::StragglerReady);
    queue.BeginWalk(weak(plugins), false, true);
    QCOMPARE(queue.Next(), plugins[0]);
    plugins[0]->DropPageFetch();
    // Once C's page has come, while the walk waits for S.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(requestsFor("/s") == 1 && plugins[2]->HoldsPageFetch() && !plugins[2]->IsPageFetchRunning());
        queue.PassOverRunningFetches();
    });
    QCOMPARE(walkAll(queue, names), QStringLiteral("C"));
    queue.EndWalk();
    QVERIFY(queue.IsStraggler(plugins[1].get()));
    QVERIFY(plugins[1]->IsPageFetchRunning());

    // A later walk leaves it to its own fetch.
    queue.BeginWalk(weak(plugins), false, true);
    QCOMPARE(walkAll(queue, names), QStringLiteral("AC"));
    queue.EndWalk();
    QCOMPARE(requestsFor("/s"), 1);

    modHttp::AbortAll(); // its fetch ends (failed): it is ready to run
    QTRY_VERIFY(ready.count() > 0);
    bool bForced = true;
    QCOMPARE(queue.TakeReadyStraggler(bForced), plugins[1]);
    QVERIFY(!bForced);
    QVERIFY(plugins[1]->HoldsPageFetch() && !plugins[1]->IsPageFetchRunning());
}

KESTRO_TEST_MAIN(tst_RunQueue)
#include "tst_RunQueue.moc"
