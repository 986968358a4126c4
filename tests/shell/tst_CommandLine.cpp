#include "CommandLine.h"
#include "TestSupport.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void splitCommandLine_data();
    void splitCommandLine();
    void handOverText_data();
    void handOverText();
    void handOverTextSplitsBackIntoTheAbsolutePaths();
};

void tst_CommandLine::splitCommandLine_data()
{
    QTest::addColumn<QString>("sCommand");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one unquoted name") << QStringLiteral("a.kst") << QStringList{QStringLiteral("a.kst")};
    QTest::newRow("quoted path with spaces") << QStringLiteral("\"/home/me/My Plugins/price watch.kst\"")
                                             << QStringList{QStringLiteral("/home/me/My Plugins/price watch.kst")};
    QTest::newRow("two quoted names, one space")
        << QStringLiteral("\"/a b/one.kst\" \"/c/two.kst\"")
        << QStringList{QStringLiteral("/a b/one.kst"), QStringLiteral("/c/two.kst")};
    QTest::newRow("two unquoted names, one space")
        << QStringLiteral("one.kst two.kst") << QStringList{QStringLiteral("one.kst"), QStringLiteral("two.kst")};
    QTest::newRow("two unquoted names, two spaces give an empty one between")
        << QStringLiteral("one.kst  two.kst")
        << QStringList{QStringLiteral("one.kst"), QString(), QStringLiteral("two.kst")};
    QTest::newRow("non-ASCII names") << QStringLiteral("\"/tmp/Prüfung €.kst\" 日本.kst")
                                     << QStringList{QStringLiteral("/tmp/Prüfung €.kst"), QStringLiteral("日本.kst")};
    QTest::newRow("empty quotes give an empty argument") << QStringLiteral("\"\"") << QStringList{QString()};
    // The character after a closing quote is skipped, whatever it is.
    QTest::newRow("closing quote skips the next character")
        << QStringLiteral("\"a\"xb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("quoted names without a space: the second opening quote is skipped")
        << QStringLiteral("\"a\"\"b\"") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("trailing space completes the argument, nothing after")
        << QStringLiteral("a ") << QStringList{QStringLiteral("a")};
    QTest::newRow("leading space gives an empty argument")
        << QStringLiteral(" a") << QStringList{QString(), QStringLiteral("a")};
    QTest::newRow("unclosed quote keeps its text") << QStringLiteral("\"a b") << QStringList{QStringLiteral("a b")};
    QTest::newRow("quote inside a name joins the quoted part")
        << QStringLiteral("x\"y z\" w") << QStringList{QStringLiteral("xy z"), QStringLiteral("w")};
    QTest::newRow("tab is not a separator") << QStringLiteral("a\tb") << QStringList{QStringLiteral("a\tb")};
}

void tst_CommandLine::splitCommandLine()
{
    QFETCH(QString, sCommand);
    QFETCH(QStringList, expected);
    QCOMPARE(CommandLine::SplitCommandLine(sCommand), expected);
}

void tst_CommandLine::handOverText_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("sExpected"); // %1 stands for the current folder

    QTest::newRow("no arguments") << QStringList() << QStringLiteral("_OPEN");
    QTest::newRow("absolute path kept") << QStringList{QStringLiteral("/data/a b.kst")}
                                        << QStringLiteral("\"/data/a b.kst\"");
    QTest::newRow("relative path made absolute")
        << QStringList{QStringLiteral("sub/price watch.kst")} << QStringLiteral("\"%1/sub/price watch.kst\"");
    QTest::newRow("several, one space between")
        << QStringList{QStringLiteral("one.kst"), QStringLiteral("/x/two.kst"), QStringLiteral("Prüfung €.kst")}
        << QStringLiteral("\"%1/one.kst\" \"/x/two.kst\" \"%1/Prüfung €.kst\"");
    QTest::newRow("the literal _OPEN as a file name is a path")
        << QStringList{QStringLiteral("_OPEN")} << QStringLiteral("\"%1/_OPEN\"");
}

void tst_CommandLine::handOverText()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, sExpected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sOld = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString sText = CommandLine::HandOverText(arguments);
    const QString sCurrent = QDir::currentPath();
    QDir::setCurrent(sOld);
    QCOMPARE(sText, sExpected.contains(QLatin1StringView("%1")) ? sExpected.arg(sCurrent) : sExpected);
}

void tst_CommandLine::handOverTextSplitsBackIntoTheAbsolutePaths()
{
    const QStringList paths{QStringLiteral("/a/with space.kst"), QStringLiteral("/b/two  spaces.kst"),
                            QStringLiteral("/c/plain.kst"), QStringLiteral("/d/Ünïcödé 日本.kst")};
    QCOMPARE(CommandLine::SplitCommandLine(CommandLine::HandOverText(paths)), paths);
}

KESTRO_TEST_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
