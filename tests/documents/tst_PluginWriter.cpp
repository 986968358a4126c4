/*
 * Checks the plugin text that WritePluginText and clsWizardAlert::CreateDataXML produce from a
 * wizard definition, both character for character and by reading it back. FullDefinition sets
 * every optional piece, and sFullText is the exact text it must give. Other tests change one
 * option on a small definition and compare only the lines it touches, cut out with Section and
 * compared with CompareText so that a failure names the line. Read-back tests load the text with
 * modXMLUtilities and read values at PluginDocument's paths, with ReadAs choosing text, flag,
 * number or count. Further tests cover escaping, text outside Windows-1252 carried through the
 * armour and a file, and the preview value and Clone of a data item.
 */
#include "TestSupport.h"

#include "CrOps.h"
#include "PluginDocument.h"
#include "PluginWriter.h"
#include "Windows1252.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QTemporaryDir>
#include <QtTest>

#include <pugixml.hpp>

namespace {

// Chooses which modXMLUtilities reader fullPluginReadsBack uses for a row.
enum class ReadAs { Text, Boolean, Number, Count };

// Shared by FullDefinition and the logo tests, whose expected lines hold the same address.
const QString sLogoURL = QStringLiteral("http://example.com/img/logo.gif");

// A definition that writes every optional piece: URL options with authentication, a GET and a POST
// parameter, click URL, time-out and final update, a logo file, and two data items, the first with
// every rule.
PluginDefinition FullDefinition()
{
    PluginDefinition definition;
    definition.sVendor = QStringLiteral("Acme");
    // The angle brackets must come out escaped in the description line.
    definition.sDescription = QStringLiteral("Stock <price>");
    definition.sURL = QStringLiteral("http://example.com/quote?s=ACME&x=1");
    definition.sLogoURL = sLogoURL;
    definition.lIntervalSeconds = 1500;
    definition.bSticky = true;

    // Every URL option is turned on, so each optional line of the url element appears.
    clsWizardURLOptions urlOptions;
    urlOptions.bMiscellaneousAskUserURL = true;
    urlOptions.sMiscellaneousAskUserURLQuestion = QStringLiteral("Which \"quote\" page?");
    urlOptions.bAuthenticationEnabled = true;
    // The user name is asked but the password is not, so the password line is written with ask
    // False and an empty description.
    urlOptions.bAuthenticationAskUsername = true;
    urlOptions.sAuthenticationAskUsernameQuestion = QStringLiteral("User name?");
    urlOptions.sAuthenticationDefaultUsername = QStringLiteral("jo");
    // The ampersand checks escaping inside element text.
    urlOptions.sAuthenticationDefaultPassword = QStringLiteral("p&ss");
    clsHTTPParameter getParameter;
    // Type 0 is written as get and type 1 as post.
    getParameter.iType = 0;
    getParameter.sName = QStringLiteral("s");
    getParameter.sValue = QStringLiteral("ACME");
    clsHTTPParameter postParameter;
    postParameter.iType = 1;
    postParameter.sName = QStringLiteral("q&a");
    // Asked, so this parameter carries ask True and its escaped question.
    postParameter.bAsk = true;
    postParameter.sDescription = QStringLiteral("Your <query>?");
    postParameter.sValue = QStringLiteral("x");
    urlOptions.cHTTPParameters = {getParameter, postParameter};
    urlOptions.sClickURL = QStringLiteral("http://example.com/?a=1&b=2");
    urlOptions.bMiscellaneousAlertTimeout = true;
    urlOptions.sMiscellaneousAlertTimeoutText = QStringLiteral("Site down");
    urlOptions.bMiscellaneousFinalUpdate = true;
    // Written unchanged inside the finalUpdate element.
    urlOptions.lMiscellaneousFinalUpdate = 1700000000;
    definition.URLOptions = urlOptions;

    // Option 2 writes the file name as the logo's filename attribute, as logoOptions shows.
    definition.LogoOptions = clsWizardLogoOptions{2, QStringLiteral("4711.logo.gif")};

    clsWizardAlert everyRule;
    everyRule.bAlwaysItem = true;
    everyRule.bTrimWhitespace = true;
    everyRule.bStripHTML = true;
    everyRule.bDisplay = true;
    // Written trimmed, as display="Updated!".
    everyRule.sDisplay = QStringLiteral("  Updated!  ");
    everyRule.sDescription = QStringLiteral("Price & volume");
    // Occurrence 2 and included True become dataStart attributes; the end marker keeps included
    // False.
    everyRule.lDataStartOccurrence = 2;
    everyRule.bDataStartIncluded = true;
    everyRule.sDataStartHTML = QStringLiteral("<td class=\"p\">");
    everyRule.lDataEndOccurrence = 1;
    everyRule.sDataEndHTML = QStringLiteral("</td>");
    everyRule.bAlert = true;
    // With both the minimum and the plain change rule chosen, two alertChange elements are
    // written, the first with min="-5".
    everyRule.bAlertChangeMinimum = true;
    everyRule.lAlertChangeMinimum = -5;
    everyRule.bAlertChange = true;
    everyRule.bAlertInterval = true;
    everyRule.bAlertNextUpdate = true;
    everyRule.bAlertContains = true;
    // The first word writes its trimmed display; the second is asked, has an empty word, and has a
    // blank display that is left out.
    everyRule.cAlertContainsWords = {
        clsWizardAlertContainsWord{QStringLiteral("sold out"), false, {}, QStringLiteral(" Gone! ")},
        clsWizardAlertContainsWord{{}, true, QStringLiteral("Which word?"), QStringLiteral("  ")},
    };

    // This item chooses no rule, and its display text is not written because bDisplay stays false.
    clsWizardAlert noRule;
    noRule.sDescription = QStringLiteral("Volume");
    noRule.sDisplay = QStringLiteral("not chosen");
    noRule.lDataStartOccurrence = 1;
    noRule.sDataStartHTML = QStringLiteral("<b>");
    noRule.lDataEndOccurrence = 1;
    noRule.sDataEndHTML = QStringLiteral("</b>");

    definition.Alerts = {everyRule, noRule};
    return definition;
}

// The exact text for FullDefinition: CRLF line ends, fixed indents for each element, flags as True
// or False except ask="true" on an asked word, markers inside CDATA sections, and ignoreHTML with
// blanks around its equals sign.
const QString sFullText = QStringLiteral(
    "<?xml version=\"1.0\"?>\r\n"
    "<kestro>\r\n"
    " <plugin>\r\n"
    "     <vendor>Acme</vendor>\r\n"
    "     <description>Stock &lt;price&gt;</description>\r\n"
    "     <url address=\"http://example.com/quote?s=ACME&amp;x=1\" ask=\"True\" "
    "description=\"Which &quot;quote&quot; page?\">\r\n"
    "           <username ask=\"True\" description=\"User name?\">jo</username>\r\n"
    "         <password ask=\"False\" description=\"\">p&amp;ss</password>\r\n"
    "<parameter type=\"get\" name=\"s\" ask=\"False\" description=\"\">ACME</parameter>\r\n"
    "<parameter type=\"post\" name=\"q&amp;a\" ask=\"True\" description=\"Your &lt;query&gt;?\">x</parameter>\r\n"
    "     </url>\r\n"
    "       <clickurl address=\"http://example.com/?a=1&amp;b=2\"/>\r\n"
    "       <alertTimeout display=\"Site down\"/>\r\n"
    "     <finalUpdate>1700000000</finalUpdate>\r\n"
    "     <logo src=\"http://example.com/img/logo.gif\" filename=\"4711.logo.gif\">\r\n"
    "     </logo>\r\n"
    "     <interval>1500</interval>\r\n"
    "<data always=\"True\" trimWhitespace=\"True\" ignoreHTML = \"True\" display=\"Updated!\">\r\n"
    "\t<description>Price &amp; volume</description>\r\n"
    "\t<dataStart occurrence=\"2\" included=\"True\">\r\n"
    "\t\t<![CDATA[<td class=\"p\">]]>\r\n"
    "\t</dataStart>\r\n"
    "\t<dataEnd occurrence=\"1\" included=\"False\">\r\n"
    "\t\t<![CDATA[</td>]]>\r\n"
    "\t</dataEnd>\r\n"
    "\t<alert/>\r\n"
    "\t<alertChange min=\"-5\"/>\r\n"
    "\t<alertChange/>\r\n"
    "\t<alertInterval/>\r\n"
    "\t<alertNextUpdate/>\r\n"
    "\t<alertContains display=\"Gone!\">sold out</alertContains>\r\n"
    "\t<alertContains ask=\"true\" description=\"Which word?\"></alertContains>\r\n"
    "</data>\r\n"
    "<data always=\"False\" trimWhitespace=\"False\" ignoreHTML = \"False\">\r\n"
    "\t<description>Volume</description>\r\n"
    "\t<dataStart occurrence=\"1\" included=\"False\">\r\n"
    "\t\t<![CDATA[<b>]]>\r\n"
    "\t</dataStart>\r\n"
    "\t<dataEnd occurrence=\"1\" included=\"False\">\r\n"
    "\t\t<![CDATA[</b>]]>\r\n"
    "\t</dataEnd>\r\n"
    "</data>\r\n"
    "  <sticky>True</sticky>\r\n"
    " </plugin>\r\n"
    "</kestro>\r\n");

// A data item with markers only; the tests add what they look at.
clsWizardAlert PlainAlert()
{
    clsWizardAlert alert;
    alert.lDataStartOccurrence = 1;
    alert.sDataStartHTML = QStringLiteral("<b>");
    alert.lDataEndOccurrence = 1;
    alert.sDataEndHTML = QStringLiteral("</b>");
    return alert;
}

// The part of sText from the first line that starts with sFrom up to (not including) the first
// following line that starts with sTo.
QString Section(const QString& sText, const QString& sFrom, const QString& sTo)
{
    // The search includes the CRLF in front, so sFrom must start a line and the text's first line
    // can never match.
    const qsizetype iStart = sText.indexOf(QStringLiteral("\r\n") + sFrom);
    // A missing line gives a marker text, so the compare fails with a readable message instead of
    // on an empty string.
    if (iStart < 0)
        return QStringLiteral("<no line %1>").arg(sFrom);
    // The pattern needs a CRLF first, so the sFrom line itself is never taken as the end.
    const qsizetype iEnd = sText.indexOf(QStringLiteral("\r\n") + sTo, iStart + 2);
    if (iEnd < 0)
        return QStringLiteral("<no line %1>").arg(sTo);
    // A length of iEnd - iStart keeps the CRLF that ends the last included line: in "a\r\nX1\r\nY"
    // with sFrom "X" and sTo "Y", iStart is 1 and iEnd is 5, and the result is "X1\r\n".
    return sText.mid(iStart + 2, iEnd - iStart);
}

QString Visible(QString sLine)
{
    // Makes tabs and carriage returns visible in failure messages.
    return sLine.replace(QLatin1Char('\t'), QStringLiteral("\\t")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

// Compares line by line first, so that a failure names the line, then the whole text.
void CompareText(const QString& sActual, const QString& sExpected)
{
    const QStringList actualLines = sActual.split(QStringLiteral("\r\n"));
    const QStringList expectedLines = sExpected.split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < std::max(actualLines.size(), expectedLines.size()); ++i) {
        const QString sActualLine = actualLines.value(i, QStringLiteral("<none>"));
        const QString sExpectedLine = expectedLines.value(i, QStringLiteral("<none>"));
        // QVERIFY2 returns from this helper at the first difference, so only that line is reported
        // and the whole-text compare is skipped.
        QVERIFY2(sActualLine == sExpectedLine, qPrintable(QStringLiteral("line %1\n   actual: [%2]\n expected: [%3]")
                                                              .arg(i + 1)
                                                              .arg(Visible(sActualLine), Visible(sExpectedLine))));
    }
    // Reached only when every line matched.
    QCOMPARE(sActual, sExpected);
}

QString DataChildPath(const char* sChild)
{
    // Joins sChild onto the data element's path with a slash.
    return QString(PluginDocument::sDataPath) + QLatin1Char('/') + QLatin1StringView(sChild);
}

} // namespace

// Needed so that ReadAs can be a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(ReadAs)

class tst_PluginWriter : public QObject
{
    Q_OBJECT

private slots:
    void fullPluginText();
    void fullPluginReadsBack_data();
    void fullPluginReadsBack();
    void dataItemRules_data();
    void dataItemRules();
    void pluginWithoutOptions();
    void urlOptions_data();
    void urlOptions();
    void logoOptions_data();
    void logoOptions();
    void dataDisplay_data();
    void dataDisplay();
    void containsWords_data();
    void containsWords();
    void markersLoseCDATAMarkers();
    void escapedText_data();
    void escapedText();
    void textOutsideWindows1252_data();
    void textOutsideWindows1252();
    void previewValue_data();
    void previewValue();
    void cloneKeepsItsOwnWordList();
};

void tst_PluginWriter::fullPluginText()
{
    // Kept in a variable because the writer can change the definition it is given, as
    // markersLoseCDATAMarkers shows.
    PluginDefinition definition = FullDefinition();
    CompareText(WritePluginText(definition), sFullText);
}

void tst_PluginWriter::fullPluginReadsBack_data()
{
    using namespace PluginDocument;
    QTest::addColumn<QString>("sPath");
    QTest::addColumn<QString>("sAttribute");
    QTest::addColumn<int>("iIndex");
    QTest::addColumn<ReadAs>("readAs");
    QTest::addColumn<QString>("sExpected");

    const QString none;
    const QString address = QStringLiteral("address");
    const QString ask = QStringLiteral("ask");
    const QString description = QStringLiteral("description");
    const QString display = QStringLiteral("display");
    // Adds one row; an empty attribute name reads the element's own text.
    const auto row = [](const char* sName, const QString& sPath, const QString& sAttribute, int iIndex, ReadAs readAs,
                        const QString& sExpected) {
        QTest::newRow(sName) << sPath << sAttribute << iIndex << readAs << sExpected;
    };

    row("vendor", sVendorPath, none, 0, ReadAs::Text, QStringLiteral("Acme"));
    row("description", sDescriptionPath, none, 0, ReadAs::Text, QStringLiteral("Stock <price>"));
    row("interval", sIntervalPath, none, 0, ReadAs::Number, QStringLiteral("1500"));
    row("url address", sURLPath, address, 0, ReadAs::Text, QStringLiteral("http://example.com/quote?s=ACME&x=1"));
    row("url ask", sURLPath, ask, 0, ReadAs::Boolean, QStringLiteral("true"));
    row("url question", sURLPath, description, 0, ReadAs::Text, QStringLiteral("Which \"quote\" page?"));
    row("user name", sUsernamePath, none, 0, ReadAs::Text, QStringLiteral("jo"));
    row("user name ask", sUsernamePath, ask, 0, ReadAs::Boolean, QStringLiteral("true"));
    row("user name question", sUsernamePath, description, 0, ReadAs::Text, QStringLiteral("User name?"));
    row("password", sPasswordPath, none, 0, ReadAs::Text, QStringLiteral("p&ss"));
    // The user name is asked and the password is not, so the two ask flags differ.
    row("password ask", sPasswordPath, ask, 0, ReadAs::Boolean, QStringLiteral("false"));
    row("parameters", sParameterPath, none, 0, ReadAs::Count, QStringLiteral("2"));
    row("parameter 0 type", sParameterPath, QStringLiteral("type"), 0, ReadAs::Text, QStringLiteral("get"));
    row("parameter 0 value", sParameterPath, none, 0, ReadAs::Text, QStringLiteral("ACME"));
    row("parameter 1 type", sParameterPath, QStringLiteral("type"), 1, ReadAs::Text, QStringLiteral("post"));
    row("parameter 1 name", sParameterPath, QStringLiteral("name"), 1, ReadAs::Text, QStringLiteral("q&a"));
    row("parameter 1 ask", sParameterPath, ask, 1, ReadAs::Boolean, QStringLiteral("true"));
    row("parameter 1 question", sParameterPath, description, 1, ReadAs::Text, QStringLiteral("Your <query>?"));
    row("click url", sClickURLPath, address, 0, ReadAs::Text, QStringLiteral("http://example.com/?a=1&b=2"));
    row("time-out text", sAlertTimeoutPath, display, 0, ReadAs::Text, QStringLiteral("Site down"));
    row("final update", sFinalUpdatePath, none, 0, ReadAs::Number, QStringLiteral("1700000000"));
    row("logo src", sLogoPath, QStringLiteral("src"), 0, ReadAs::Text, sLogoURL);
    row("logo filename", sLogoPath, QStringLiteral("filename"), 0, ReadAs::Text, QStringLiteral("4711.logo.gif"));
    // Logo option 2 writes no alertChange into the logo, so the count is zero.
    row("logo alert change", sLogoAlertChangePath, none, 0, ReadAs::Count, QStringLiteral("0"));
    row("data items", sDataPath, none, 0, ReadAs::Count, QStringLiteral("2"));
    row("item 0 always", sDataPath, QStringLiteral("always"), 0, ReadAs::Boolean, QStringLiteral("true"));
    row("item 0 ignoreHTML", sDataPath, QStringLiteral("ignoreHTML"), 0, ReadAs::Boolean, QStringLiteral("true"));
    row("item 0 display", sDataPath, display, 0, ReadAs::Text, QStringLiteral("Updated!"));
    row("item 0 description", DataChildPath("description"), none, 0, ReadAs::Text, QStringLiteral("Price & volume"));
    row("item 0 start marker", DataChildPath("dataStart"), none, 0, ReadAs::Text, QStringLiteral("<td class=\"p\">"));
    row("item 0 start occurrence", DataChildPath("dataStart"), QStringLiteral("occurrence"), 0, ReadAs::Number,
        QStringLiteral("2"));
    row("item 0 start included", DataChildPath("dataStart"), QStringLiteral("included"), 0, ReadAs::Boolean,
        QStringLiteral("true"));
    // The minimum reads back negative, as written.
    row("item 0 minimum", DataChildPath("alertChange"), QStringLiteral("min"), 0, ReadAs::Number, QStringLiteral("-5"));
    row("item 0 word 0", DataChildPath("alertContains"), none, 0, ReadAs::Text, QStringLiteral("sold out"));
    row("item 0 word 0 display", DataChildPath("alertContains"), display, 0, ReadAs::Text, QStringLiteral("Gone!"));
    row("item 0 word 0 ask", DataChildPath("alertContains"), ask, 0, ReadAs::Boolean, QStringLiteral("false"));
    row("item 0 word 1 ask", DataChildPath("alertContains"), ask, 1, ReadAs::Boolean, QStringLiteral("true"));
    row("item 0 word 1 question", DataChildPath("alertContains"), description, 1, ReadAs::Text,
        QStringLiteral("Which word?"));
    row("item 1 always", sDataPath, QStringLiteral("always"), 1, ReadAs::Boolean, QStringLiteral("false"));
    // The second item's display was not chosen, so reading it gives an empty text.
    row("item 1 display", sDataPath, display, 1, ReadAs::Text, none);
    row("item 1 description", DataChildPath("description"), none, 1, ReadAs::Text, QStringLiteral("Volume"));
    row("item 1 end marker", DataChildPath("dataEnd"), none, 1, ReadAs::Text, QStringLiteral("</b>"));
    row("sticky", sStickyPath, none, 0, ReadAs::Boolean, QStringLiteral("true"));
}

void tst_PluginWriter::fullPluginReadsBack()
{
    QFETCH(QString, sPath);
    QFETCH(QString, sAttribute);
    QFETCH(int, iIndex);
    QFETCH(ReadAs, readAs);
    QFETCH(QString, sExpected);

    PluginDefinition definition = FullDefinition();
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, WritePluginText(definition)));

    switch (readAs) {
    case ReadAs::Text:
        QCOMPARE(modXMLUtilities::GetXMLValue(document, sPath, sAttribute, iIndex), sExpected);
        break;
    case ReadAs::Boolean:
        // The row holds "true" or "false" as text; this turns it into the flag to compare.
        QCOMPARE(modXMLUtilities::GetXMLBoolean(document, sPath, sAttribute, iIndex), sExpected == u"true");
        break;
    case ReadAs::Number:
        // GetXMLNumber is compared as a double, so the expected text is converted the same way.
        QCOMPARE(modXMLUtilities::GetXMLNumber(document, sPath, sAttribute, iIndex), sExpected.toDouble());
        break;
    case ReadAs::Count:
        // Count rows ignore the attribute and index columns.
        QCOMPARE(modXMLUtilities::CountXMLNodes(document, sPath), sExpected.toInt());
        break;
    }
}

void tst_PluginWriter::dataItemRules_data()
{
    using namespace PluginDocument;
    QTest::addColumn<QString>("sPath");
    QTest::addColumn<int>("iCountInItem0");
    QTest::addColumn<int>("iCountInItem1");

    // Item 0 has every rule and item 1 none, but both have a description and both markers.
    QTest::newRow("description") << QString(sItemDescriptionPath) << 1 << 1;
    QTest::newRow("dataStart") << QString(sItemDataStartPath) << 1 << 1;
    QTest::newRow("dataEnd") << QString(sItemDataEndPath) << 1 << 1;
    QTest::newRow("alert") << QString(sItemAlertPath) << 1 << 0;
    // Two alertChange elements in item 0: one with min and one without.
    QTest::newRow("alertChange, with and without min") << QString(sItemAlertChangePath) << 2 << 0;
    QTest::newRow("alertInterval") << QString(sItemAlertIntervalPath) << 1 << 0;
    QTest::newRow("alertNextUpdate") << QString(sItemAlertNextUpdatePath) << 1 << 0;
    QTest::newRow("alertContains") << QString(sItemAlertContainsPath) << 2 << 0;
    // FullDefinition writes no previousValue in either item.
    QTest::newRow("previousValue") << QString(sItemPreviousValuePath) << 0 << 0;
}

void tst_PluginWriter::dataItemRules()
{
    QFETCH(QString, sPath);
    QFETCH(int, iCountInItem0);
    QFETCH(int, iCountInItem1);

    PluginDefinition definition = FullDefinition();
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, WritePluginText(definition)));
    // Each data element is loaded as a document of its own, so the item paths count only within
    // that item.
    const auto item0 = modXMLUtilities::LoadXMLFromNode(document, PluginDocument::sDataPath, 0);
    const auto item1 = modXMLUtilities::LoadXMLFromNode(document, PluginDocument::sDataPath, 1);

    QCOMPARE(modXMLUtilities::CountXMLNodes(*item0, sPath), iCountInItem0);
    QCOMPARE(modXMLUtilities::CountXMLNodes(*item1, sPath), iCountInItem1);
}

void tst_PluginWriter::pluginWithoutOptions()
{
    PluginDefinition definition;
    definition.sVendor = QStringLiteral("Acme");
    definition.sDescription = QStringLiteral("News");
    definition.sURL = QStringLiteral("http://example.com/");
    definition.lIntervalSeconds = 60;

    // With no URL or logo options, the url element holds only its address, no clickurl follows,
    // the logo gets an empty src, and sticky is written as False.
    CompareText(WritePluginText(definition), QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                                                            "<kestro>\r\n"
                                                            " <plugin>\r\n"
                                                            "     <vendor>Acme</vendor>\r\n"
                                                            "     <description>News</description>\r\n"
                                                            "     <url address=\"http://example.com/\">\r\n"
                                                            "     </url>\r\n"
                                                            "     <logo src=\"\">\r\n"
                                                            "     </logo>\r\n"
                                                            "     <interval>60</interval>\r\n"
                                                            "  <sticky>False</sticky>\r\n"
                                                            " </plugin>\r\n"
                                                            "</kestro>\r\n"));
}

void tst_PluginWriter::urlOptions_data()
{
    QTest::addColumn<bool>("bAuthentication");
    QTest::addColumn<bool>("bTimeout");
    QTest::addColumn<bool>("bFinalUpdate");
    QTest::addColumn<QString>("sExpected");

    // Once URL options exist, the url line gets ask and description, and a clickurl line follows
    // even when nothing is chosen.
    const QString sUrl =
        QStringLiteral("     <url address=\"http://example.com/\" ask=\"False\" description=\"\">\r\n");
    const QString sUrlEnd = QStringLiteral("     </url>\r\n"
                                           "       <clickurl address=\"\"/>\r\n");
    QTest::newRow("nothing chosen") << false << false << false << sUrl + sUrlEnd;
    // Authentication writes the default user name and password as the element texts.
    QTest::newRow("authentication")
        << true << false << false
        << sUrl +
               QStringLiteral("           <username ask=\"False\" description=\"\">user</username>\r\n"
                              "         <password ask=\"False\" description=\"\">secret</password>\r\n") +
               sUrlEnd;
    // A chosen time-out with no text still writes alertTimeout, with an empty display.
    QTest::newRow("time-out with empty text")
        << false << true << false << sUrl + sUrlEnd + QStringLiteral("       <alertTimeout display=\"\"/>\r\n");
    QTest::newRow("final update") << false << false << true
                                  << sUrl + sUrlEnd + QStringLiteral("     <finalUpdate>1700000000</finalUpdate>\r\n");
}

void tst_PluginWriter::urlOptions()
{
    QFETCH(bool, bAuthentication);
    QFETCH(bool, bTimeout);
    QFETCH(bool, bFinalUpdate);
    QFETCH(QString, sExpected);

    // The values of an option that is not chosen stay out of the plugin.
    clsWizardURLOptions options;
    options.bAuthenticationEnabled = bAuthentication;
    options.sAuthenticationDefaultUsername = QStringLiteral("user");
    options.sAuthenticationDefaultPassword = QStringLiteral("secret");
    options.bMiscellaneousAlertTimeout = bTimeout;
    options.bMiscellaneousFinalUpdate = bFinalUpdate;
    options.lMiscellaneousFinalUpdate = 1700000000;

    PluginDefinition definition;
    definition.sURL = QStringLiteral("http://example.com/");
    definition.URLOptions = options;

    // Cut from the url line up to the logo line, which follows every URL option.
    CompareText(Section(WritePluginText(definition), QStringLiteral("     <url"), QStringLiteral("     <logo")),
                sExpected);
}

void tst_PluginWriter::logoOptions_data()
{
    QTest::addColumn<bool>("bHasOptions");
    QTest::addColumn<int>("iOption");
    QTest::addColumn<QString>("sFilename");
    QTest::addColumn<QString>("sExpected");

    const QString sLogo = QStringLiteral("     <logo src=\"http://example.com/img/logo.gif\">\r\n");
    const QString sLogoEnd = QStringLiteral("     </logo>\r\n");
    const QString sFile = QStringLiteral("4711.logo.gif");

    // With no logo options, only src is written.
    QTest::newRow("no options") << false << 0 << QString() << sLogo + sLogoEnd;
    // Option 0 leaves the file name out.
    QTest::newRow("option 0 keeps its file name out") << true << 0 << sFile << sLogo + sLogoEnd;
    QTest::newRow("option 1 alerts on change")
        << true << 1 << sFile << sLogo + QStringLiteral("            <alertChange/>\r\n") + sLogoEnd;
    QTest::newRow("option 2 names the file")
        << true << 2 << sFile
        << QStringLiteral("     <logo src=\"http://example.com/img/logo.gif\" filename=\"4711.logo.gif\">\r\n") +
               sLogoEnd;
    // A file name of blanks counts as none, so no filename attribute is written.
    QTest::newRow("option 2 with a blank file name") << true << 2 << QStringLiteral("   ") << sLogo + sLogoEnd;
}

void tst_PluginWriter::logoOptions()
{
    QFETCH(bool, bHasOptions);
    QFETCH(int, iOption);
    QFETCH(QString, sFilename);
    QFETCH(QString, sExpected);

    PluginDefinition definition;
    definition.sLogoURL = sLogoURL;
    if (bHasOptions)
        definition.LogoOptions = clsWizardLogoOptions{iOption, sFilename};

    CompareText(Section(WritePluginText(definition), QStringLiteral("     <logo"), QStringLiteral("     <interval")),
                sExpected);
}

void tst_PluginWriter::dataDisplay_data()
{
    QTest::addColumn<bool>("bDisplay");
    QTest::addColumn<QString>("sDisplay");
    QTest::addColumn<QString>("sExpected");

    // Without a display, the first line ends after ignoreHTML.
    const QString sWithout = QStringLiteral("<data always=\"False\" trimWhitespace=\"False\" ignoreHTML = \"False\">");
    QTest::newRow("not chosen") << false << QStringLiteral("Updated!") << sWithout;
    // The blanks on both sides of the display are dropped before it is written.
    QTest::newRow("trimmed") << true << QStringLiteral("  Updated!  ")
                             << QStringLiteral("<data always=\"False\" trimWhitespace=\"False\" ignoreHTML = \"False\" "
                                               "display=\"Updated!\">");
    // Quotes, the ampersand and angle brackets are all escaped in the attribute.
    QTest::newRow("escaped") << true << QStringLiteral("a \"b\" & <c>")
                             << QStringLiteral("<data always=\"False\" trimWhitespace=\"False\" ignoreHTML = \"False\" "
                                               "display=\"a &quot;b&quot; &amp; &lt;c&gt;\">");
    // A display that is blank after trimming counts as no display.
    QTest::newRow("chosen but blank") << true << QStringLiteral("   ") << sWithout;
}

void tst_PluginWriter::dataDisplay()
{
    QFETCH(bool, bDisplay);
    QFETCH(QString, sDisplay);
    QFETCH(QString, sExpected);

    clsWizardAlert alert = PlainAlert();
    alert.bDisplay = bDisplay;
    alert.sDisplay = sDisplay;

    // Only the opening data line holds the display attribute, so only the first CRLF-separated
    // section is compared.
    QCOMPARE(alert.CreateDataXML().section(QStringLiteral("\r\n"), 0, 0), sExpected);
}

void tst_PluginWriter::containsWords_data()
{
    QTest::addColumn<bool>("bAlertContains");
    QTest::addColumn<bool>("bHasWord");
    QTest::addColumn<QString>("sDisplay");
    QTest::addColumn<bool>("bAsk");
    QTest::addColumn<QString>("sQuestion");
    QTest::addColumn<QString>("sWord");
    QTest::addColumn<QString>("sExpected");

    const QString found = QStringLiteral("Found");
    // The word's display is written trimmed.
    QTest::newRow("word with display") << true << true << QStringLiteral(" Found ") << false << QString()
                                       << QStringLiteral("sold out")
                                       << QStringLiteral(
                                              "\t<alertContains display=\"Found\">sold out</alertContains>\r\n");
    // A word display that trims to nothing is left out.
    QTest::newRow("blank display left out")
        << true << true << QStringLiteral("  ") << false << QString() << QStringLiteral("sold out")
        << QStringLiteral("\t<alertContains>sold out</alertContains>\r\n");
    // An asked word writes ask="true" in lower case, its escaped question and no word text.
    QTest::newRow("asked word") << true << true << found << true << QStringLiteral("Which \"word\"?") << QString()
                                << QStringLiteral("\t<alertContains display=\"Found\" ask=\"true\" "
                                                  "description=\"Which &quot;word&quot;?\"></alertContains>\r\n");
    QTest::newRow("escaped word") << true << true << QStringLiteral("A & B") << false << QString()
                                  << QStringLiteral("<b>&")
                                  << QStringLiteral(
                                         "\t<alertContains display=\"A &amp; B\">&lt;b&gt;&amp;</alertContains>\r\n");
    // With the rule off, its words are not written at all.
    QTest::newRow("rule not chosen") << false << true << found << false << QString() << QStringLiteral("sold out")
                                     << QString();
    // With the rule on and no words, nothing is written either.
    QTest::newRow("rule without words") << true << false << QString() << false << QString() << QString() << QString();
}

void tst_PluginWriter::containsWords()
{
    QFETCH(bool, bAlertContains);
    QFETCH(bool, bHasWord);
    QFETCH(QString, sDisplay);
    QFETCH(bool, bAsk);
    QFETCH(QString, sQuestion);
    QFETCH(QString, sWord);
    QFETCH(QString, sExpected);

    clsWizardAlert alert = PlainAlert();
    alert.bAlertContains = bAlertContains;
    if (bHasWord)
        alert.cAlertContainsWords.append(clsWizardAlertContainsWord{sWord, bAsk, sQuestion, sDisplay});

    const QString sDataEnd = QStringLiteral("\t</dataEnd>\r\n");
    // Section starts at the closing dataEnd line and stops before </data>; mid drops that closing
    // line, leaving only the alertContains lines, or an empty text when there are none.
    CompareText(Section(alert.CreateDataXML(), sDataEnd, QStringLiteral("</data>")).mid(sDataEnd.size()), sExpected);
}

void tst_PluginWriter::markersLoseCDATAMarkers()
{
    PluginDefinition definition;
    clsWizardAlert alert = PlainAlert();
    // A CDATA end inside the start marker and a CDATA opening inside the end marker are both
    // removed, so each marker fits in a CDATA section of its own.
    alert.sDataStartHTML = QStringLiteral("<td>]]>x");
    alert.sDataEndHTML = QStringLiteral("<![CDATA[</td>");
    definition.Alerts = {alert};

    const QString sText = WritePluginText(definition);

    QVERIFY(sText.contains(QStringLiteral("\r\n\t\t<![CDATA[<td>x]]>\r\n")));
    QVERIFY(sText.contains(QStringLiteral("\r\n\t\t<![CDATA[</td>]]>\r\n")));
    // The writer also stores the cleaned markers back in the definition it was given.
    QCOMPARE(definition.Alerts.at(0).sDataStartHTML, QStringLiteral("<td>x"));
    QCOMPARE(definition.Alerts.at(0).sDataEndHTML, QStringLiteral("</td>"));

    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, sText));
    // Reading back gives the cleaned markers.
    QCOMPARE(modXMLUtilities::GetXMLValue(document, DataChildPath("dataStart")), QStringLiteral("<td>x"));
    QCOMPARE(modXMLUtilities::GetXMLValue(document, DataChildPath("dataEnd")), QStringLiteral("</td>"));
}

void tst_PluginWriter::escapedText_data()
{
    QTest::addColumn<QString>("sVendor");
    QTest::addColumn<QString>("sExpectedLine");

    QTest::newRow("ampersand") << QStringLiteral("A & B") << QStringLiteral("     <vendor>A &amp; B</vendor>");
    // Text is escaped as given, so an existing entity gets its ampersand escaped again.
    QTest::newRow("an entity is escaped again")
        << QStringLiteral("A &amp; B") << QStringLiteral("     <vendor>A &amp;amp; B</vendor>");
    QTest::newRow("tags and quotes") << QStringLiteral("<b>\"x\"</b>")
                                     << QStringLiteral("     <vendor>&lt;b&gt;&quot;x&quot;&lt;/b&gt;</vendor>");
    // Apostrophes are left as they are.
    QTest::newRow("apostrophe stays") << QStringLiteral("Joe's") << QStringLiteral("     <vendor>Joe's</vendor>");
    // Characters in Windows-1252 are written as themselves.
    QTest::newRow("Windows-1252 as it is")
        << QStringLiteral("Caf\u00e9 \u20ac") << QStringLiteral("     <vendor>Caf\u00e9 \u20ac</vendor>");
    // Characters outside Windows-1252 become hexadecimal character references in upper-case hex,
    // while « and », which Windows-1252 holds, stay as they are.
    QTest::newRow("Cyrillic as references")
        << QStringLiteral("\u0417\u0430\u0432\u043E\u0434 \u00AB\u0420\u043E\u043C\u0430\u0448\u043A\u0430\u00BB")
        << QStringLiteral("     <vendor>&#x417;&#x430;&#x432;&#x43E;&#x434; \u00AB&#x420;&#x43E;&#x43C;&#x430;&#x448;"
                          "&#x43A;&#x430;\u00BB</vendor>");
    // A character outside the basic plane becomes one reference for the whole code point, not one
    // for each UTF-16 half.
    QTest::newRow("astral character, one reference")
        << QStringLiteral("a\U0001F426") << QStringLiteral("     <vendor>a&#x1F426;</vendor>");
}

void tst_PluginWriter::escapedText()
{
    QFETCH(QString, sVendor);
    QFETCH(QString, sExpectedLine);

    PluginDefinition definition;
    definition.sVendor = sVendor;
    const QString sText = WritePluginText(definition);

    // Sections count from 0: the declaration, the root and plugin lines, then the vendor line.
    QCOMPARE(sText.section(QStringLiteral("\r\n"), 3, 3), sExpectedLine);
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, sText));
    // Reading back undoes the escaping and gives the vendor text as it was set.
    QCOMPARE(modXMLUtilities::GetXMLValue(document, PluginDocument::sVendorPath), sVendor);
}

void tst_PluginWriter::textOutsideWindows1252_data()
{
    QTest::addColumn<QString>("sText");
    QTest::newRow("Cyrillic") << QStringLiteral(
        "\u0417\u0430\u0432\u043E\u0434 \u00AB\u0420\u043E\u043C\u0430\u0448\u043A\u0430\u00BB");
    QTest::newRow("Japanese") << QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30DA\u30FC\u30B8");
    QTest::newRow("astral and markup") << QStringLiteral("<\U0001F426 & \"\u4E2D\">");
}

void tst_PluginWriter::textOutsideWindows1252()
{
    // Every text the writer takes, outside Windows-1252: the written text is Windows-1252 (what
    // the armour carries), and the values read back through the armour and a save and load.
    QFETCH(QString, sText);
    PluginDefinition definition = FullDefinition();
    definition.sVendor = sText;
    definition.sDescription = sText;
    definition.URLOptions->sMiscellaneousAskUserURLQuestion = sText;
    definition.URLOptions->cHTTPParameters[1].sValue = sText;
    definition.Alerts[0].sDescription = sText;
    // Ending the marker with "]]" puts those characters right before the CDATA closing sequence
    // the writer adds.
    definition.Alerts[0].sDataStartHTML = QStringLiteral("<td>") + sText + QStringLiteral("]]");
    definition.Alerts[0].cAlertContainsWords[0].sWord = sText;
    const QString sWritten = WritePluginText(definition);
    // Encoding and decoding leave the text unchanged, so every character of it is in Windows-1252.
    QCOMPARE(Windows1252::Decode(Windows1252::Encode(sWritten)), sWritten);
    // The other characters went out as character references.
    QVERIFY(sWritten.contains(QStringLiteral("&#x")));

    // Reads every changed value back from a loaded document.
    const auto check = [&](const pugi::xml_document& document) {
        QCOMPARE(modXMLUtilities::GetXMLValue(document, PluginDocument::sVendorPath), sText);
        QCOMPARE(modXMLUtilities::GetXMLValue(document, PluginDocument::sDescriptionPath), sText);
        QCOMPARE(modXMLUtilities::GetXMLValue(document, PluginDocument::sURLPath, QStringLiteral("description")),
                 sText);
        QCOMPARE(modXMLUtilities::GetXMLValue(document, PluginDocument::sParameterPath, {}, 1), sText);
        QCOMPARE(modXMLUtilities::GetXMLValue(document, DataChildPath("description")), sText);
        QCOMPARE(modXMLUtilities::GetXMLValue(document, DataChildPath("dataStart")),
                 QStringLiteral("<td>") + sText + QStringLiteral("]]"));
        QCOMPARE(modXMLUtilities::GetXMLValue(document, DataChildPath("alertContains")), sText);
    };
    pugi::xml_document written;
    QVERIFY(modXMLUtilities::LoadXMLText(written, sWritten));
    check(written);
    pugi::xml_document armoured;
    // Armoured and then unarmoured before loading.
    QVERIFY(modXMLUtilities::LoadXMLText(armoured, ArmourText(ArmourText(sWritten, false), true)));
    check(armoured);

    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("written.kst"));
    // Written armoured, and LoadXMLFromFile must read it in that form.
    QVERIFY(modUtilities::WriteTextFile(sFile, ArmourText(sWritten, false)));
    pugi::xml_document loaded;
    QVERIFY(modXMLUtilities::LoadXMLFromFile(loaded, sFile));
    check(loaded);
    // Saved again by SaveXML and reloaded, so the values must also survive a second write.
    QVERIFY(modXMLUtilities::SaveXML(loaded, sFile));
    pugi::xml_document reloaded;
    QVERIFY(modXMLUtilities::LoadXMLFromFile(reloaded, sFile));
    check(reloaded);
}

void tst_PluginWriter::previewValue_data()
{
    QTest::addColumn<bool>("bAlertContains");
    QTest::addColumn<QStringList>("wordDisplays");
    QTest::addColumn<bool>("bDisplay");
    QTest::addColumn<QString>("sDisplay");
    QTest::addColumn<QString>("sExpected");

    const QString preview = QStringLiteral("(value)");
    const QString updated = QStringLiteral("Updated!");
    // With the contains rule chosen but no words, the preview is empty even though a display is
    // set.
    QTest::newRow("contains, no words") << true << QStringList() << true << updated << QString();
    // The first word's display is used and later words are not looked at.
    QTest::newRow("contains, first word's display")
        << true << QStringList{QStringLiteral("Found"), QStringLiteral("Other")} << true << updated
        << QStringLiteral("Found");
    // A first word with no display falls back to the item's display, not to the second word's.
    QTest::newRow("contains, item's display in its place")
        << true << QStringList{QString(), QStringLiteral("Other")} << true << updated << updated;
    // No word display and no item display: the preview is empty, not the current value.
    QTest::newRow("contains, nothing to display") << true << QStringList{QString()} << false << updated << QString();
    // Without the contains rule, a chosen non-empty display is shown, and otherwise the current
    // value.
    QTest::newRow("display") << false << QStringList() << true << updated << updated;
    QTest::newRow("empty display") << false << QStringList() << true << QString() << preview;
    QTest::newRow("display not chosen") << false << QStringList() << false << updated << preview;
}

void tst_PluginWriter::previewValue()
{
    QFETCH(bool, bAlertContains);
    QFETCH(QStringList, wordDisplays);
    QFETCH(bool, bDisplay);
    QFETCH(QString, sDisplay);
    QFETCH(QString, sExpected);

    clsWizardAlert alert;
    // The current value set here is what the last two rows expect back.
    alert.SetCurrentValueForPreviewOnly(QStringLiteral("(value)"));
    alert.bAlertContains = bAlertContains;
    for (const QString& sWordDisplay : wordDisplays)
        alert.cAlertContainsWords.append(clsWizardAlertContainsWord{QStringLiteral("w"), false, {}, sWordDisplay});
    alert.bDisplay = bDisplay;
    alert.sDisplay = sDisplay;

    QCOMPARE(alert.CurrentValueForPreviewOnly(), sExpected);
}

void tst_PluginWriter::cloneKeepsItsOwnWordList()
{
    clsWizardAlert source;
    source.SetCurrentValueForPreviewOnly(QStringLiteral("(value)"));
    source.cAlertContainsWords = {clsWizardAlertContainsWord{QStringLiteral("a"), false, {}, {}},
                                  clsWizardAlertContainsWord{QStringLiteral("b"), false, {}, {}}};

    // Clone must give the copy a word list of its own: removing a word from the copy leaves the
    // source with two.
    clsWizardAlert copy = source.Clone();
    copy.cAlertContainsWords.removeFirst();

    QCOMPARE(source.cAlertContainsWords.size(), 2);
    QCOMPARE(copy.cAlertContainsWords.at(0).sWord, QStringLiteral("b"));
    // The preview value is carried into the clone.
    QCOMPARE(copy.CurrentValueForPreviewOnly(), QStringLiteral("(value)"));
}

KESTRO_TEST_MAIN(tst_PluginWriter)
#include "tst_PluginWriter.moc"
