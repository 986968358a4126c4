/*
 * Tests how command-line arguments become the list handed to a running instance, and how that list
 * is recognised as a bare request to open the window. HandOverList turns an empty argument list
 * into the single marker _OPEN and every other argument into an absolute, cleaned path. Any
 * non-empty argument is a path, even one spelled _OPEN. IsOpenRequest accepts only a list that is
 * exactly that marker. Expected paths use %1 for the current folder, filled in after the call.
 */
#include "CommandLine.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void handOverList_data();
    void handOverList();
    void onlyTheLoneOpenAsksForTheWindow_data();
    void onlyTheLoneOpenAsksForTheWindow();
};

void tst_CommandLine::handOverList_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // %1 stands for the current folder

    // No arguments at all become the single marker, asking the running instance only to show its
    // window.
    QTest::newRow("no arguments") << QStringList() << QStringList{QStringLiteral("_OPEN")};
    QTest::newRow("absolute path kept") << QStringList{QStringLiteral("/data/a b.kst")}
                                        << QStringList{QStringLiteral("/data/a b.kst")};
    // A relative path is made absolute against the current folder.
    QTest::newRow("relative path made absolute")
        << QStringList{QStringLiteral("sub/price watch.kst")} << QStringList{QStringLiteral("%1/sub/price watch.kst")};
    QTest::newRow("several, in order") << QStringList{QStringLiteral("one.kst"), QStringLiteral("/x/two.kst"),
                                                      QStringLiteral("Prüfung €.kst")}
                                       << QStringList{QStringLiteral("%1/one.kst"), QStringLiteral("/x/two.kst"),
                                                      QStringLiteral("%1/Prüfung €.kst")};
    // A name is one argument whatever it holds: nothing splits it or joins it with the next.
    QTest::newRow("quotes and spaces stay in the name")
        << QStringList{QStringLiteral("a\" \"b.kst"), QStringLiteral("\"\""), QStringLiteral(" lead.kst")}
        << QStringList{QStringLiteral("%1/a\" \"b.kst"), QStringLiteral("%1/\"\""), QStringLiteral("%1/ lead.kst")};
    // "." and ".." steps are resolved: "./sub/../a.kst" becomes "%1/a.kst".
    QTest::newRow("dot steps taken out") << QStringList{QStringLiteral("./sub/../a.kst"),
                                                        QStringLiteral("/x/./y/../b.kst")}
                                         << QStringList{QStringLiteral("%1/a.kst"), QStringLiteral("/x/b.kst")};
    // An empty argument is not turned into the current folder's path.
    QTest::newRow("an empty argument stays empty") << QStringList{QString()} << QStringList{QString()};
    // A file named _OPEN is made a path, so it cannot be taken for the marker.
    QTest::newRow("the literal _OPEN as a file name is a path")
        << QStringList{QStringLiteral("_OPEN")} << QStringList{QStringLiteral("%1/_OPEN")};
}

void tst_CommandLine::handOverList()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    // Run inside a fresh folder, so relative arguments have a known base.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sOld = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const QStringList handOver = CommandLine::HandOverList(arguments);
    // Read back from QDir while still inside the folder, so the expected paths are spelled as
    // HandOverList saw the current folder.
    const QString sCurrent = QDir::currentPath();
    // Restored before QCOMPARE, which returns on failure and would otherwise leave the process in
    // the temporary folder.
    QDir::setCurrent(sOld);
    QCOMPARE(handOver, expected.replaceInStrings(QLatin1StringView("%1"), sCurrent));
}

void tst_CommandLine::onlyTheLoneOpenAsksForTheWindow_data()
{
    QTest::addColumn<QStringList>("handOver");
    QTest::addColumn<bool>("bOpen");

    // Only a list that is exactly one "_OPEN" counts, compared case for case.
    QTest::newRow("_OPEN alone") << QStringList{QStringLiteral("_OPEN")} << true;
    QTest::newRow("nothing") << QStringList() << false;
    // A path that merely ends in _OPEN is a file to open, not the marker.
    QTest::newRow("a file") << QStringList{QStringLiteral("/x/_OPEN")} << false;
    QTest::newRow("_OPEN among files") << QStringList{QStringLiteral("_OPEN"), QStringLiteral("/x/a.kst")} << false;
    QTest::newRow("other case") << QStringList{QStringLiteral("_open")} << false;
}

void tst_CommandLine::onlyTheLoneOpenAsksForTheWindow()
{
    QFETCH(QStringList, handOver);
    QFETCH(bool, bOpen);
    QCOMPARE(CommandLine::IsOpenRequest(handOver), bOpen);
}

KESTRO_TEST_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
