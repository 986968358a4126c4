/*
 * Checks `WaitingQueue`'s bounded list of popups waiting to be shown. Each table row fills the
 * queue, applies adds and removals, then compares the ordering, the size, the count folded into
 * the summary, and the handles that left. As the rows expect: a later popup from the same nonzero
 * plugin takes the place of that plugin's waiting one, and plugin 0 never replaces another popup.
 * At most 50 popups wait, and further ones are only counted in the summary. `Add`'s result
 * (`bReplaced`, `replaced`, `bWaits`) is the only way the test learns which handles are gone.
 */
#include "WaitingQueue.h"

#include "TestSupport.h"

#include <QtTest>

class tst_WaitingQueue : public QObject
{
    Q_OBJECT

private slots:
    void bound_data();
    void bound();
};

void tst_WaitingQueue::bound_data()
{
    // First iFill popups of plugins 1001, 1002, ... are queued (handles 1 to iFill), then the steps:
    // "aP" queues a popup of plugin P (the next handle), "rH" takes handle H out (it went). Checked:
    // the first and last handles waiting, how many wait, the summary's count, and the handles that
    // are to go, in order.
    QTest::addColumn<int>("iFill");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("head");
    QTest::addColumn<QList<int>>("tail");
    QTest::addColumn<int>("iWaiting");
    QTest::addColumn<int>("iFolded");
    QTest::addColumn<QList<int>>("gone");

    // Plugins 7, 8 and 9 get handles 1, 2 and 3, and all three wait in arrival order.
    QTest::newRow("different plugins wait in turn")
        << 0 << QStringList{QStringLiteral("a7"), QStringLiteral("a8"), QStringLiteral("a9")} << QList<int>{1, 2, 3}
        << QList<int>{} << 3 << 0 << QList<int>{};
    // Handle 3 (plugin 7 again) takes handle 1's place at the head, ahead of handle 2, and handle
    // 1 is reported gone.
    QTest::newRow("same plugin replaces its waiting one in its place")
        << 0 << QStringList{QStringLiteral("a7"), QStringLiteral("a8"), QStringLiteral("a7")} << QList<int>{3, 2}
        << QList<int>{} << 2 << 0 << QList<int>{1};
    // Each add replaces the one before, so only handle 3 is left, and handles 1 and 2 are reported
    // gone in the order they were replaced.
    QTest::newRow("each newer alert replaces the last")
        << 0 << QStringList{QStringLiteral("a7"), QStringLiteral("a7"), QStringLiteral("a7")} << QList<int>{3}
        << QList<int>{} << 1 << 0 << QList<int>{1, 2};
    // Plugin ID 0 marks popups with no plugin, so two of them both wait.
    QTest::newRow("popups of no plugin never replace each other")
        << 0 << QStringList{QStringLiteral("a0"), QStringLiteral("a0")} << QList<int>{1, 2} << QList<int>{} << 2 << 0
        << QList<int>{};
    // 49 filled plus one added makes 50, all waiting, with head 1 and tail 50 and nothing folded.
    QTest::newRow("fifty wait") << 49 << QStringList{QStringLiteral("a0")} << QList<int>{1} << QList<int>{50} << 50 << 0
                                << QList<int>{};
    // With 50 waiting, handle 51 gets `bWaits` false, so the lambda records it as gone and the
    // summary counts 1.
    QTest::newRow("the 51st is folded into the summary")
        << 50 << QStringList{QStringLiteral("a0")} << QList<int>{1} << QList<int>{50} << 50 << 1 << QList<int>{51};
    // Handles 51 to 54 are all folded, even though the second "a5" repeats plugin 5: folded popups
    // do not replace each other, so the count reaches 4.
    QTest::newRow("the summary's count grows")
        << 50 << QStringList{QStringLiteral("a0"), QStringLiteral("a5"), QStringLiteral("a6"), QStringLiteral("a5")}
        << QList<int>{1} << QList<int>{50} << 50 << 4 << QList<int>{51, 52, 53, 54};
    // Plugin 1001 owns handle 1, so handle 51 takes its place at the head while the queue is full.
    // The size stays 50, nothing is folded and handle 1 is gone.
    QTest::newRow("a full queue still takes a plugin's newer alert in place of its older one")
        << 50 << QStringList{QStringLiteral("a1001")} << QList<int>{51, 2} << QList<int>{50} << 50 << 0
        << QList<int>{1};
    // Handle 51 is folded. Removing handle 3 frees a slot, so handle 52 waits at the tail. The
    // summary keeps its count of 1 and is not among `Popups()`.
    QTest::newRow("the summary stays behind: a popup waits before it when room comes")
        << 50 << QStringList{QStringLiteral("a0"), QStringLiteral("r3"), QStringLiteral("a0")} << QList<int>{1, 2, 4}
        << QList<int>{50, 52} << 50 << 1 << QList<int>{51};
}

void tst_WaitingQueue::bound()
{
    QFETCH(int, iFill);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, head);
    QFETCH(QList<int>, tail);
    QFETCH(int, iWaiting);
    QFETCH(int, iFolded);
    QFETCH(QList<int>, gone);

    WaitingQueue<int> queue;
    QList<int> goneHandles;
    int iNext = 1;
    // Handles are numbered from 1 in the order of the calls. A replaced handle is recorded before
    // the new handle's own entry when the new one does not wait.
    const auto add = [&](qint16 iPluginID) {
        const int iHandle = iNext++;
        const auto added = queue.Add(iHandle, iPluginID);
        if (added.bReplaced)
            goneHandles << added.replaced;
        if (!added.bWaits)
            goneHandles << iHandle;
    };
    // Fill popups use plugin IDs from 1001 up, so no step shares a plugin with them unless a row
    // names one on purpose, such as "a1001".
    for (int i = 1; i <= iFill; ++i)
        add(static_cast<qint16>(1000 + i));
    for (const QString& sStep : steps) {
        // The number after the first letter is a plugin ID for "a" and a handle for "r".
        const int iValue = sStep.mid(1).toInt();
        if (sStep.startsWith(u'a'))
            add(static_cast<qint16>(iValue));
        else
            queue.Remove(iValue);
    }

    const QList<int> waiting = queue.Popups();
    QCOMPARE(waiting.size(), iWaiting);
    // `first(0)` and `last(0)` give empty lists, so a row with an empty head or tail checks
    // nothing at that end.
    QCOMPARE(waiting.first(head.size()), head);
    QCOMPARE(waiting.last(tail.size()), tail);
    QCOMPARE(queue.FoldedCount(), iFolded);
    QCOMPARE(goneHandles, gone);
}

KESTRO_TEST_MAIN(tst_WaitingQueue)
#include "tst_WaitingQueue.moc"
