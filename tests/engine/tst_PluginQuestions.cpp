/*
 * Checks PluginQuestions::FromDocument, which collects the questions a plugin document asks, by
 * turning each question into one line with Describe and comparing the lines in order. Plugin
 * builds a document around a url element with the given attributes, puts the login elements and
 * parameters inside it, and places the data after it. The rows cover which ask values count, how
 * question types, masking and positions are set, and the order in which the groups of questions
 * come.
 */
#include "PluginQuestions.h"

#include "TestSupport.h"
#include "modXMLUtilities.h"

#include <QtTest>

namespace {

// A plugin document: sURL the url element's attributes, sLogin and sParameters inside it, sData
// after it.
QString Plugin(const QString& sURL, const QString& sLogin, const QString& sData, const QString& sParameters)
{
    return QStringLiteral("<kestro><plugin><vendor>V</vendor><description>D</description><url ") + sURL +
           QLatin1Char('>') + sLogin + sParameters + QStringLiteral("</url>") + sData +
           QStringLiteral("</plugin></kestro>");
}

// type|question|answer|name|parameter|data item|rule, and "|masked" for a masked answer.
QString Describe(const clsPluginQuestion& question)
{
    // The last field joins straight onto the rule position, so a masked answer adds "|masked"
    // after it.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7%8")
        .arg(question.QuestionType)
        .arg(question.Question, question.Answer, question.QuestionName)
        .arg(question.URLParameterSequence)
        .arg(question.DataItemSequence)
        .arg(question.AlertItemSequence)
        .arg(question.IsPassword ? QStringLiteral("|masked") : QString());
}

} // namespace

class tst_PluginQuestions : public QObject
{
    Q_OBJECT

private slots:
    void fromDocument_data();
    void fromDocument();
};

void tst_PluginQuestions::fromDocument_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("expected");

    const QString sURL = QStringLiteral("address=\"http://example.com/\"");
    const QString sAskedURL = sURL + QStringLiteral(" ask=\"true\" description=\"Where?\"");
    const QString sLogin = QStringLiteral("<username ask=\"TRUE\" description=\"Who?\">ann</username>"
                                          "<password ask=\"true\" description=\"Secret?\">pw</password>");
    const QString sData =
        QStringLiteral("<data><alertContains>a</alertContains><alertContains ask=\"true\" description=\"Word?\"> "
                       "red </alertContains><alertChange min=\"2.50x\" ask=\"true\" description=\"How much?\"/></data>"
                       "<data><alertContains ask=\" true \" description=\"Other?\">blue</alertContains></data>");
    const QString sParameters = QStringLiteral(
        "<parameter type=\"get\" name=\"a\">1</parameter>"
        "<parameter type=\"GET\" name=\"q\" ask=\"true\" description=\"Search?\">x y</parameter>"
        "<parameter type=\"post\" name=\"p\" ask=\"true\" password=\"true\" description=\"Pin?\">9</parameter>");

    QTest::newRow("nothing asked") << Plugin(sURL, QString(), QString(), QString()) << QStringList{};
    // Only ask values reading true count; yes, 1, false, no and maybe ask nothing.
    QTest::newRow("asks set to anything but true")
        << Plugin(sURL + QStringLiteral(" ask=\"yes\""),
                  QStringLiteral("<username ask=\"false\">ann</username><password ask=\"1\">pw</password>"),
                  QStringLiteral("<data><alertContains ask=\"no\">x</alertContains></data>"),
                  QStringLiteral("<parameter type=\"get\" name=\"a\" ask=\"maybe\">1</parameter>"))
        << QStringList{};
    // The username is type 0, the password type 1 and masked, and the URL type 4 with the address
    // as its answer; ask="TRUE" counts too, so case does not matter.
    QTest::newRow("login and URL") << Plugin(sAskedURL, sLogin, QString(), QString())
                                   << QStringList{QStringLiteral("0|Who?|ann||0|0|0"),
                                                  QStringLiteral("1|Secret?|pw||0|0|0|masked"),
                                                  QStringLiteral("4|Where?|http://example.com/||0|0|0")};
    // ask=" true " with spaces counts, " red " is answered as "red" and min "2.50x" as "2.5". The
    // sixth field is the data element's position and the seventh the rule's position among rules
    // of its kind in that element: Word? follows an unasked alertContains, so it is 1, and How
    // much? is the first alertChange, so it is 0.
    QTest::newRow("rules: positions of the item and of the rule among its kind")
        << Plugin(sURL, QString(), sData, QString())
        << QStringList{QStringLiteral("5|Word?|red||0|0|1"), QStringLiteral("6|How much?|2.5||0|0|0"),
                       QStringLiteral("5|Other?|blue||0|1|0")};
    // The unasked parameter a still counts, so q is 1 and p is 2; "GET" in capitals gives type 2
    // as get does, post gives 3, and password="true" masks the answer.
    QTest::newRow("parameters: position among all of them")
        << Plugin(sURL, QString(), QString(), sParameters)
        << QStringList{QStringLiteral("2|Search?|x y|q|1|0|0"), QStringLiteral("3|Pin?|9|p|2|0|0|masked")};
    // The parameters stand before the data in the document, but their questions are listed after
    // the rules.
    QTest::newRow("order: login, URL, rules, parameters")
        << Plugin(sAskedURL, sLogin, sData, sParameters)
        << QStringList{QStringLiteral("0|Who?|ann||0|0|0"),
                       QStringLiteral("1|Secret?|pw||0|0|0|masked"),
                       QStringLiteral("4|Where?|http://example.com/||0|0|0"),
                       QStringLiteral("5|Word?|red||0|0|1"),
                       QStringLiteral("6|How much?|2.5||0|0|0"),
                       QStringLiteral("5|Other?|blue||0|1|0"),
                       QStringLiteral("2|Search?|x y|q|1|0|0"),
                       QStringLiteral("3|Pin?|9|p|2|0|0|masked")};
}

void tst_PluginQuestions::fromDocument()
{
    QFETCH(QString, document);
    QFETCH(QStringList, expected);
    pugi::xml_document parsed;
    // Parsing must succeed, or the lists would be compared for an empty document.
    QVERIFY(modXMLUtilities::LoadXMLText(parsed, document));
    QStringList described;
    for (const clsPluginQuestion& question : PluginQuestions::FromDocument(parsed))
        described << Describe(question);
    QCOMPARE(described, expected);
}

KESTRO_TEST_MAIN(tst_PluginQuestions)
#include "tst_PluginQuestions.moc"
