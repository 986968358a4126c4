// Reading plugin files back into the wizard's definition: each value read as the wizard shows it,
// files that are not plugins, files left untouched, round trips through the writer, and the parts of
// a plugin that a save from the wizard does not keep.

#include "CrOps.h"
#include "PluginHost.h"
#include "PluginValues.h"
#include "TestSupport.h"
#include "WizardPluginLoader.h"
#include "frmWizard.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

// Registering these types lets them serve as columns of QTest data tables and be read back with
// QFETCH.
Q_DECLARE_METATYPE(IntervalDisplay)
Q_DECLARE_METATYPE(PluginDefinition)

namespace {

// A fixed moment that init installs as the plugin clock, so values proposed from the current time
// come out the same on every run. One example is the final update seven days ahead.
const QDateTime kNow(QDate(2024, 3, 10), QTime(12, 0));

// Builds the smallest document the loader takes as a plugin: vendor V, description D and an
// interval of 600. Both extra parts go inside plugin, after the interval. intervalForDisplay swaps
// in its own value by replacing the exact text "<interval>600</interval>", so the two must stay
// alike.
QString plugin(const QString& sInside, const QString& sPluginExtra = {})
{
    return QStringLiteral("<?xml version=\"1.0\"?><kestro><plugin><vendor>V</vendor><description>D</description>"
                          "<interval>600</interval>") +
           sPluginExtra + sInside + QStringLiteral("</plugin></kestro>");
}

// Builds one data element described "Item", with "<b>" and "</b>" as CDATA start and end markers,
// occurrence 1 and not included. The rules follow dataEnd. sAttributes goes straight into the
// opening tag, so it must begin with a space. rowTextsAndLabels replaces "Item" to get an item
// with an empty description.
QString dataItem(const QString& sRules, const QString& sAttributes = {})
{
    return QStringLiteral("<data") + sAttributes +
           QStringLiteral("><description>Item</description><dataStart occurrence=\"1\" included=\"False\">"
                          "<![CDATA[<b>]]></dataStart><dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]>"
                          "</dataEnd>") +
           sRules + QStringLiteral("</data>");
}

// Parses the text and loads it as the wizard would. A fixture that fails to parse or load aborts
// the whole run with qFatal, so a broken fixture is never mistaken for a loader result.
LoadedPlugin loadText(const QString& sText)
{
    pugi::xml_document document;
    if (!modXMLUtilities::LoadXMLText(document, sText))
        qFatal("fixture text does not parse");
    std::optional<LoadedPlugin> loaded = LoadPluginForWizard(document);
    if (!loaded)
        qFatal("fixture text is not a plugin");
    return *loaded;
}

// A definition as the writer takes it, with every value the loader can give back.
PluginDefinition fullDefinition()
{
    // The values mix XML specials (&, <, quotes), non-ASCII letters and URL-encoding characters
    // (%20, +, #, =). A round trip through the writer and loader then shows that no escaping or
    // decoding changes what was typed.
    PluginDefinition definition;
    definition.sVendor = QStringLiteral("Shop & Co <€>");
    definition.sDescription = QStringLiteral("Kettle \"blue\" 日本");
    definition.sURL = QStringLiteral("https://shop.example/item?id=7&x=1#top");
    definition.sLogoURL = QStringLiteral("https://shop.example/img/logo.gif");
    // 5400 seconds is a whole number of minutes but not of hours, so it shows as 90 minutes and
    // saves back exactly.
    definition.lIntervalSeconds = 5400;
    definition.bSticky = true;

    clsWizardURLOptions options;
    options.bMiscellaneousAskUserURL = true;
    options.sMiscellaneousAskUserURLQuestion = QStringLiteral("Which shop?");
    options.bAuthenticationEnabled = true;
    options.sAuthenticationDefaultUsername = QStringLiteral("jörg&co=1#2+3%4 5");
    options.sAuthenticationDefaultPassword = QStringLiteral("p%20 a=b#c+d&e€日本");
    options.bAuthenticationAskUsername = true;
    options.sAuthenticationAskUsernameQuestion = QStringLiteral("Login?");
    // The password question is set even though asking for the password is left at its default. The
    // round trip shows this text survives anyway.
    options.sAuthenticationAskPasswordQuestion = QStringLiteral("Unused & kept");
    clsHTTPParameter get;
    // Type 0 is GET and any other type is not, as the parameterType rows expect.
    get.iType = 0;
    get.sName = QStringLiteral("q&r=s");
    get.sValue = QStringLiteral("a b&c=d#e+f%g%20 ü日");
    // The loader sets the preview value equal to the value, so the definition does the same to
    // compare equal after reloading.
    get.sPreviewValue = get.sValue;
    clsHTTPParameter post;
    post.iType = 1;
    post.sName = QStringLiteral("Stück");
    post.bAsk = true;
    post.sDescription = QStringLiteral("Size (S/M/L)?");
    post.sValue = QStringLiteral("M");
    post.sPreviewValue = post.sValue;
    options.cHTTPParameters = {get, post};
    options.sClickURL = QStringLiteral("https://shop.example/kettle?a=1&b=2");
    options.bMiscellaneousAlertTimeout = true;
    options.sMiscellaneousAlertTimeoutText = QStringLiteral("Down");
    options.bMiscellaneousFinalUpdate = true;
    // A Unix time, the same number finalUpdate reads from a <finalUpdate> element.
    options.lMiscellaneousFinalUpdate = 1900000000;
    definition.URLOptions = options;
    // Logo option 1 (a watched logo) together with a file name. This matches the "both: watched,
    // name kept" row of logoOption, where the name survives alongside the watch.
    definition.LogoOptions = clsWizardLogoOptions{1, QStringLiteral("kept.gif")};

    // An alert that sets almost every flag, with a negative change minimum, a start marker whose
    // occurrence is 2, and two word rules. One word rule has a display text; the other is asked of
    // the user with a question.
    clsWizardAlert price;
    price.sDescription = QStringLiteral("Price");
    price.bDisplay = true;
    price.sDisplay = QStringLiteral("Cheaper!");
    price.bAlwaysItem = true;
    price.bTrimWhitespace = true;
    price.sDataStartHTML = QStringLiteral("<td class=\"price\">");
    price.lDataStartOccurrence = 2;
    price.bDataStartIncluded = true;
    price.sDataEndHTML = QStringLiteral("</td>");
    price.lDataEndOccurrence = 1;
    price.bAlert = true;
    price.bAlertChangeMinimum = true;
    price.lAlertChangeMinimum = -3;
    price.bAlertInterval = true;
    price.bAlertNextUpdate = true;
    price.bAlertContains = true;
    price.cAlertContainsWords = {{QStringLiteral("sale & more"), false, {}, QStringLiteral("Sale")},
                                 {QStringLiteral("offer"), true, QStringLiteral("Which word?"), {}}};
    // A second alert with no description, HTML stripping and a plain change rule, so the writer
    // handles more than one data item.
    clsWizardAlert plain;
    plain.bStripHTML = true;
    plain.sDataStartHTML = QStringLiteral("<b>");
    plain.lDataStartOccurrence = 1;
    plain.sDataEndHTML = QStringLiteral("</b>");
    plain.lDataEndOccurrence = 1;
    plain.bAlertChange = true;
    definition.Alerts = {price, plain};
    return definition;
}

// What a folder of plugins holds, by file name.
QStringList pluginFiles(const QString& sFolder)
{
    // Lists only .kst and .xml files, sorted by name, so the data rows come out in a stable order.
    return QDir(sFolder).entryList({QStringLiteral("*.kst"), QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

// An element's place for the comparison below: the names down from the root, each with its
// position among the like-named children of its parent.
using Place = QString;

// Trims the text and lowers "true" or "false" in any case, so " TRUE " and "True" both read as
// "true". Any other text comes back trimmed only, so " Up! " reads as "Up!".
QString flagOrText(const QString& sText)
{
    const QString sTrimmed = sText.trimmed();
    if (sTrimmed.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0 ||
        sTrimmed.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0)
        return sTrimmed.toLower();
    return sTrimmed;
}

// Empty text or a false flag counts as absent. An attribute the writer leaves out therefore
// matches an original of "False" or blanks.
bool readsEmpty(const QString& sText)
{
    const QString sValue = flagOrText(sText);
    return sValue.isEmpty() || sValue == QLatin1StringView("false");
}

// Only element children count. Text and CDATA do not, so an element holding only text is compared
// by its text, and one with child elements is compared through recursion.
bool hasElementChild(const pugi::xml_node& element)
{
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_element)
            return true;
    }
    return false;
}

// Checks, element by element, that every element, attribute and text of the original is in the
// written document at the same place and reads the same (flags alike in any case, texts trimmed,
// parameter types by GET or not). The original's elements that the written document does not hold
// must be empty. Parts listed in skipValues are not compared.
void compareElements(const pugi::xml_node& original, const pugi::xml_node& written, const QString& sPlace,
                     const std::set<std::pair<pugi::xml_node, QString>>& skipValues)
{
    // Counts, by name, how many like-named siblings came before the current child, giving its
    // index. For example, the second alertChange under a data element gets the place
    // ".../alertChange[1]".
    std::map<QString, int> seen;
    for (const pugi::xml_node& child : original.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString sName = QString::fromUtf8(child.name());
        const int iIndex = seen[sName]++;
        const QString sChildPlace = sPlace + u'/' + sName + u'[' + QString::number(iIndex) + u']';
        // The counterpart is the written child of the same name at the same index among like-named
        // siblings. It stays null when the written document has fewer such children.
        pugi::xml_node counterpart;
        int iFound = 0;
        for (const pugi::xml_node& candidate : written.children(child.name())) {
            if (iFound++ == iIndex) {
                counterpart = candidate;
                break;
            }
        }
        // An original element with no counterpart passes only if it has no text and every
        // attribute reads empty. Its subtree is then not visited.
        if (!counterpart) {
            QVERIFY2(!child.first_child() || modXMLUtilities::NodeText(child).isEmpty(), qPrintable(sChildPlace));
            for (const pugi::xml_attribute& attribute : child.attributes())
                QVERIFY2(readsEmpty(QString::fromUtf8(attribute.value())), qPrintable(sChildPlace));
            continue;
        }
        // A pair keyed by the node and an empty attribute name marks the element's own value as
        // skipped. Only elements without child elements have their texts compared.
        if (!skipValues.count({child, QString()}) && !hasElementChild(child))
            QCOMPARE(flagOrText(modXMLUtilities::NodeText(counterpart)), flagOrText(modXMLUtilities::NodeText(child)));
        for (const pugi::xml_attribute& attribute : child.attributes()) {
            const QString sAttribute = QString::fromUtf8(attribute.name());
            if (skipValues.count({child, sAttribute}))
                continue;
            QString sOriginal = flagOrText(QString::fromUtf8(attribute.value()));
            QString sWritten = flagOrText(QString::fromUtf8(counterpart.attribute(attribute.name()).value()));
            // The type attribute is reduced to "get" or nothing. Trimming and any case still give
            // "get". This matches the loader, which reads "put", "getter", blanks or no type alike
            // as type 1.
            if (sAttribute == QLatin1StringView("type")) {
                sOriginal = sOriginal.toLower() == QLatin1StringView("get") ? QStringLiteral("get") : QString();
                sWritten = sWritten == QLatin1StringView("get") ? QStringLiteral("get") : QString();
            }
            // An attribute missing from the written element passes only when the original reads
            // empty.
            if (!counterpart.attribute(attribute.name()))
                QVERIFY2(readsEmpty(sOriginal), qPrintable(sChildPlace + u'@' + sAttribute));
            else
                QCOMPARE(sWritten, sOriginal);
        }
        // QVERIFY and QCOMPARE in a helper return only from that call. Checking currentTestFailed
        // after each recursion stops the outer loops at the first mismatch instead of piling up
        // failures.
        compareElements(child, counterpart, sChildPlace, skipValues);
        if (QTest::currentTestFailed())
            return;
    }
}

} // namespace

class tst_WizardPluginLoader final : public QObject
{
    Q_OBJECT

private slots:
    // Run around every test function: init fixes the clock and cleanup clears it, even after a
    // test that changes the clock itself.
    void init();
    void cleanup();

    void intervalForDisplay_data();
    void intervalForDisplay();
    void parameterType_data();
    void parameterType();
    void authentication_data();
    void authentication();
    void changeRules_data();
    void changeRules();
    void logoOption_data();
    void logoOption();
    void finalUpdate();
    void dataItemFields();
    void rowTextsAndLabels();
    void notAPlugin_data();
    void notAPlugin();
    void fileLeftAsItWas_data();
    void fileLeftAsItWas();
    void writtenRoundTrip_data();
    void writtenRoundTrip();
    void fixtureRoundTrip_data();
    void fixtureRoundTrip();
    void dropWords();
};

void tst_WizardPluginLoader::init()
{
    PluginHost::SetClock([] { return kNow; });
}

void tst_WizardPluginLoader::cleanup()
{
    PluginHost::SetClock({});
}

// Columns are the stored seconds, the number and unit the wizard shows (unit 0 minutes, 1 hours, 2
// days) and the seconds that display saves back. The largest unit that divides evenly is chosen:
// 7200 gives 2 hours, 5400 gives 90 minutes and 86460 gives 1441 minutes. Leftover seconds are
// dropped, so 90 seconds shows as 1 minute and saves as 60.
void tst_WizardPluginLoader::intervalForDisplay_data()
{
    QTest::addColumn<qint64>("lSeconds");
    QTest::addColumn<IntervalDisplay>("expected");
    QTest::addColumn<qint64>("lSaved");

    QTest::newRow("5400 s: 90 minutes") << qint64(5400) << IntervalDisplay{90, 0} << qint64(5400);
    QTest::newRow("7200 s: 2 hours") << qint64(7200) << IntervalDisplay{2, 1} << qint64(7200);
    QTest::newRow("2 days") << qint64(2 * 86400) << IntervalDisplay{2, 2} << qint64(2 * 86400);
    QTest::newRow("90 s: 1 minute, saved as 60") << qint64(90) << IntervalDisplay{1, 0} << qint64(60);
    QTest::newRow("one minute") << qint64(60) << IntervalDisplay{1, 0} << qint64(60);
    QTest::newRow("one hour") << qint64(3600) << IntervalDisplay{1, 1} << qint64(3600);
    QTest::newRow("one day") << qint64(86400) << IntervalDisplay{1, 2} << qint64(86400);
    QTest::newRow("25 hours") << qint64(25 * 3600) << IntervalDisplay{25, 1} << qint64(25 * 3600);
    QTest::newRow("a day and a minute") << qint64(86460) << IntervalDisplay{1441, 0} << qint64(86460);
    // Below a minute the wizard cannot write less than one minute; 0 would otherwise show 0 days.
    QTest::newRow("59 s") << qint64(59) << IntervalDisplay{1, 0} << qint64(60);
    QTest::newRow("0 s") << qint64(0) << IntervalDisplay{1, 0} << qint64(60);
    QTest::newRow("negative") << qint64(-86400) << IntervalDisplay{1, 0} << qint64(60);
    // Anything above kMaxIntervalSeconds shows as that maximum in whole days. The row expects it
    // to save back as exactly kMaxIntervalSeconds, so the maximum must be a whole number of days.
    QTest::newRow("beyond the longest") << qint64(1) + PluginValues::kMaxIntervalSeconds
                                        << IntervalDisplay{PluginValues::kMaxIntervalSeconds / 86400, 2}
                                        << PluginValues::kMaxIntervalSeconds;
}

void tst_WizardPluginLoader::intervalForDisplay()
{
    QFETCH(qint64, lSeconds);
    QFETCH(IntervalDisplay, expected);
    QFETCH(qint64, lSaved);

    // One value is checked four ways: the display itself, IntervalSecondsShown, the seconds the
    // wizard's own number and unit boxes give for that display, and the interval the loader
    // reports for a file holding the stored seconds.
    const IntervalDisplay shown = IntervalForDisplay(lSeconds);
    QCOMPARE(shown.lNumber, expected.lNumber);
    QCOMPARE(shown.iUnit, expected.iUnit);
    QCOMPARE(IntervalSecondsShown(shown), lSaved);
    // What the wizard's own boxes give for the number and unit shown.
    QCOMPARE(PluginDraft::IntervalSeconds(QString::number(shown.lNumber), PluginDraft::IntervalUnit(shown.iUnit)),
             std::optional<qint64>(lSaved));

    const LoadedPlugin loaded = loadText(plugin({}).replace(QStringLiteral("<interval>600</interval>"),
                                                            QStringLiteral("<interval>%1</interval>").arg(lSeconds)));
    QCOMPARE(loaded.interval, shown);
}

void tst_WizardPluginLoader::parameterType_data()
{
    QTest::addColumn<QString>("sAttribute");
    QTest::addColumn<int>("iType");

    // Only "get", trimmed and in any case, reads as type 0. Every other value, an empty one and a
    // missing attribute read as type 1.
    QTest::newRow("GET") << QStringLiteral(" type=\"GET\"") << 0;
    QTest::newRow("get") << QStringLiteral(" type=\"get\"") << 0;
    QTest::newRow("get with blanks") << QStringLiteral(" type=\"  get \"") << 0;
    QTest::newRow("Get") << QStringLiteral(" type=\"Get\"") << 0;
    QTest::newRow("post") << QStringLiteral(" type=\"post\"") << 1;
    QTest::newRow("put") << QStringLiteral(" type=\"put\"") << 1;
    QTest::newRow("getter") << QStringLiteral(" type=\"getter\"") << 1;
    QTest::newRow("empty") << QStringLiteral(" type=\"\"") << 1;
    QTest::newRow("none") << QString() << 1;
}

void tst_WizardPluginLoader::parameterType()
{
    QFETCH(QString, sAttribute);
    QFETCH(int, iType);

    // Each row holds one parameter named n with value v. The loader must keep its name and value
    // and copy the value into the preview.
    const LoadedPlugin loaded = loadText(plugin(QStringLiteral("<url address=\"http://a.example/\"><parameter") +
                                                sAttribute + QStringLiteral(" name=\"n\">v</parameter></url>")));
    QVERIFY(loaded.definition.URLOptions.has_value());
    QCOMPARE(loaded.definition.URLOptions->cHTTPParameters.size(), 1);
    const clsHTTPParameter& parameter = loaded.definition.URLOptions->cHTTPParameters.first();
    QCOMPARE(parameter.iType, iType);
    QCOMPARE(parameter.sName, QStringLiteral("n"));
    QCOMPARE(parameter.sValue, QStringLiteral("v"));
    QCOMPARE(parameter.sPreviewValue, QStringLiteral("v"));
}

// Authentication is on when a user name or password has text, or when ask reads true in any case
// with blanks around it. "yes" is not true. An asked flag of False and a password of blanks
// together leave it off.
void tst_WizardPluginLoader::authentication_data()
{
    QTest::addColumn<QString>("sURL");
    QTest::addColumn<bool>("bEnabled");

    QTest::newRow("user name only") << QStringLiteral("<username>me</username>") << true;
    QTest::newRow("password only") << QStringLiteral("<password>pw</password>") << true;
    QTest::newRow("user name asked") << QStringLiteral("<username ask=\"True\"/>") << true;
    QTest::newRow("password asked") << QStringLiteral("<password ask=\" TRUE \"/>") << true;
    QTest::newRow("empty elements") << QStringLiteral("<username ask=\"False\"/><password> </password>") << false;
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("ask is yes") << QStringLiteral("<username ask=\"yes\"/>") << false;
}

void tst_WizardPluginLoader::authentication()
{
    QFETCH(QString, sURL);
    QFETCH(bool, bEnabled);

    const LoadedPlugin loaded =
        loadText(plugin(QStringLiteral("<url address=\"http://a.example/\">") + sURL + QStringLiteral("</url>")));
    QCOMPARE(loaded.definition.URLOptions->bAuthenticationEnabled, bEnabled);
}

// A min attribute that reads as a nonzero number makes a minimum rule in place of a plain change
// rule. 0 or text gives a plain change, and the two flags are never both set. Only the first
// alertChange counts: "min 5, then plain" gives a minimum of 5, while "plain, then min 5" gives a
// plain rule. " -2.5 " is trimmed and yields -2.
void tst_WizardPluginLoader::changeRules_data()
{
    QTest::addColumn<QString>("sRules");
    QTest::addColumn<bool>("bChange");
    QTest::addColumn<bool>("bMinimum");
    QTest::addColumn<int>("lMinimum");

    QTest::newRow("no change rule") << QString() << false << false << 0;
    QTest::newRow("no min") << QStringLiteral("<alertChange/>") << true << false << 0;
    QTest::newRow("min 0") << QStringLiteral("<alertChange min=\"0\"/>") << true << false << 0;
    QTest::newRow("min text") << QStringLiteral("<alertChange min=\"many\"/>") << true << false << 0;
    QTest::newRow("min 5") << QStringLiteral("<alertChange min=\"5\"/>") << false << true << 5;
    QTest::newRow("min 5, then plain") << QStringLiteral("<alertChange min=\"5\"/><alertChange/>") << false << true
                                       << 5;
    QTest::newRow("plain, then min 5") << QStringLiteral("<alertChange/><alertChange min=\"5\"/>") << true << false
                                       << 0;
    QTest::newRow("min -2.5 rounds") << QStringLiteral("<alertChange min=\" -2.5 \"/>") << false << true << -2;
}

void tst_WizardPluginLoader::changeRules()
{
    QFETCH(QString, sRules);
    QFETCH(bool, bChange);
    QFETCH(bool, bMinimum);
    QFETCH(int, lMinimum);

    // The rules sit after the markers of a single data item, so the first alert is the one they
    // apply to.
    const LoadedPlugin loaded = loadText(plugin(dataItem(sRules)));
    QCOMPARE(loaded.definition.Alerts.size(), 1);
    const clsWizardAlert& alert = loaded.definition.Alerts.first();
    QCOMPARE(alert.bAlertChange, bChange);
    QCOMPARE(alert.bAlertChangeMinimum, bMinimum);
    QCOMPARE(alert.lAlertChangeMinimum, lMinimum);
}

// Option 0 means no watch and no saved name, which covers a missing logo and a logo with only src.
// Option 1 means the logo holds an alertChange, and option 2 means a non-blank file name. A watch
// wins over a file name but the name is still kept, and a blank name counts as none.
void tst_WizardPluginLoader::logoOption_data()
{
    QTest::addColumn<QString>("sLogo");
    QTest::addColumn<int>("iOption");
    QTest::addColumn<QString>("sFilename");

    QTest::newRow("no logo") << QString() << 0 << QString();
    QTest::newRow("src only") << QStringLiteral("<logo src=\"http://a.example/l.gif\"/>") << 0 << QString();
    QTest::newRow("watched") << QStringLiteral("<logo src=\"x\"><alertChange/></logo>") << 1 << QString();
    QTest::newRow("file name") << QStringLiteral("<logo src=\"x\" filename=\"12.l.gif\"/>") << 2
                               << QStringLiteral("12.l.gif");
    QTest::newRow("both: watched, name kept")
        << QStringLiteral("<logo filename=\"12.l.gif\"><alertChange/></logo>") << 1 << QStringLiteral("12.l.gif");
    QTest::newRow("blank file name") << QStringLiteral("<logo filename=\"  \"/>") << 0 << QString();
}

void tst_WizardPluginLoader::logoOption()
{
    QFETCH(QString, sLogo);
    QFETCH(int, iOption);
    QFETCH(QString, sFilename);

    const LoadedPlugin loaded = loadText(plugin(sLogo));
    // Logo options are present even when the plugin has no logo element, as the "no logo" row
    // shows.
    QVERIFY(loaded.definition.LogoOptions.has_value());
    QCOMPARE(loaded.definition.LogoOptions->iLogoAdvancedOption, iOption);
    QCOMPARE(loaded.definition.LogoOptions->sLogoSaveFilename, sFilename);
}

void tst_WizardPluginLoader::finalUpdate()
{
    // The text is trimmed and read as a Unix time, and the final update is marked as chosen.
    const LoadedPlugin given = loadText(plugin(QStringLiteral("<finalUpdate> 1900000000 </finalUpdate>")));
    QVERIFY(given.definition.URLOptions->bMiscellaneousFinalUpdate);
    QCOMPARE(given.definition.URLOptions->lMiscellaneousFinalUpdate, qint64(1900000000));

    // None: a proposal 7 days from the time of loading, not chosen.
    for (const QDateTime& now : {kNow, kNow.addDays(40).addSecs(3)}) {
        PluginHost::SetClock([now] { return now; });
        // A missing element and one holding only blanks both count as no final update.
        for (const QString& sExtra : {QString(), QStringLiteral("<finalUpdate> </finalUpdate>")}) {
            const LoadedPlugin loaded = loadText(plugin(sExtra));
            QVERIFY(!loaded.definition.URLOptions->bMiscellaneousFinalUpdate);
            QCOMPARE(loaded.definition.URLOptions->lMiscellaneousFinalUpdate,
                     modUtilities::DateToUnixTime(now.addDays(7)));
            QCOMPARE(modUtilities::UnixTimeToDate(loaded.definition.URLOptions->lMiscellaneousFinalUpdate)
                         .toString(Qt::ISODate)
                         .left(19),
                     now.addDays(7).toString(Qt::ISODate).left(19));
        }
    }
}

void tst_WizardPluginLoader::dataItemFields()
{
    // Flags read true or false in any case. The spaces around = in ignoreHTML are legal XML, and
    // ignoreHTML False leaves bStripHTML off. Occurrence "2.4" reads as 2, included "yes" reads as
    // false, and &amp; is decoded. An empty alertContains still adds a word with empty text,
    // giving three words. With no alertChange element, bAlertChange stays off.
    const LoadedPlugin loaded = loadText(
        plugin(QStringLiteral("<data always=\"TRUE\" trimWhitespace=\"true\" ignoreHTML = \"False\" display=\" Up! \">"
                              "<description>Price &amp; tax</description>"
                              "<dataStart occurrence=\"3\" included=\"True\"><![CDATA[<td a=\"1\">]]></dataStart>"
                              "<dataEnd occurrence=\"2.4\" included=\"yes\"><![CDATA[</td>]]></dataEnd>"
                              "<alert/><alertInterval/><alertNextUpdate/>"
                              "<alertContains display=\"Sale\" ask=\"False\">sale</alertContains>"
                              "<alertContains ask=\"true\" description=\"Word?\">offer</alertContains>"
                              "<alertContains/></data>"
                              "<data><description/></data>")));
    QCOMPARE(loaded.definition.Alerts.size(), 2);
    const clsWizardAlert& alert = loaded.definition.Alerts[0];
    QVERIFY(alert.bAlwaysItem);
    QVERIFY(alert.bTrimWhitespace);
    QVERIFY(!alert.bStripHTML);
    QVERIFY(alert.bDisplay);
    QCOMPARE(alert.sDisplay, QStringLiteral("Up!"));
    QCOMPARE(alert.sDescription, QStringLiteral("Price & tax"));
    QCOMPARE(alert.lDataStartOccurrence, 3);
    QVERIFY(alert.bDataStartIncluded);
    QCOMPARE(alert.sDataStartHTML, QStringLiteral("<td a=\"1\">"));
    QCOMPARE(alert.lDataEndOccurrence, 2);
    QVERIFY(!alert.bDataEndIncluded);
    QCOMPARE(alert.sDataEndHTML, QStringLiteral("</td>"));
    QVERIFY(alert.bAlert);
    QVERIFY(!alert.bAlertChange);
    QVERIFY(alert.bAlertInterval);
    QVERIFY(alert.bAlertNextUpdate);
    QVERIFY(alert.bAlertContains);
    QCOMPARE(alert.cAlertContainsWords.size(), 3);
    QCOMPARE(alert.cAlertContainsWords[0].sWord, QStringLiteral("sale"));
    QCOMPARE(alert.cAlertContainsWords[0].sDisplay, QStringLiteral("Sale"));
    QVERIFY(!alert.cAlertContainsWords[0].bAsk);
    QCOMPARE(alert.cAlertContainsWords[1].sWord, QStringLiteral("offer"));
    QVERIFY(alert.cAlertContainsWords[1].bAsk);
    QCOMPARE(alert.cAlertContainsWords[1].sQuestion, QStringLiteral("Word?"));
    QCOMPARE(alert.cAlertContainsWords[2].sWord, QString());

    // Each data item is read on its own: nothing of the first leaks into the second.
    const clsWizardAlert& bare = loaded.definition.Alerts[1];
    QVERIFY(!bare.bAlwaysItem && !bare.bDisplay && !bare.bAlert && !bare.bAlertContains && !bare.bAlertInterval);
    QCOMPARE(bare.lDataStartOccurrence, 0);
    QCOMPARE(bare.sDataStartHTML, QString());
    // With no description and no markers, the preview shows the placeholder "(value)".
    QCOMPARE(bare.CurrentValueForPreviewOnly(), QStringLiteral("(value)"));
}

void tst_WizardPluginLoader::rowTextsAndLabels()
{
    // The first item has an empty description, the second keeps "Item", and the third adds a
    // display attribute that is loaded but not checked here.
    const LoadedPlugin loaded = loadText(plugin(dataItem({}).replace(QStringLiteral("Item"), QString()) + dataItem({}) +
                                                dataItem({}, QStringLiteral(" display=\"Shown\""))));
    // An empty description gives "No desc." followed by the preview placeholder.
    QCOMPARE(frmWizard::AlertRowText(loaded.definition.Alerts[0]), QStringLiteral("No desc.: (value)"));
    QCOMPARE(frmWizard::AlertRowText(loaded.definition.Alerts[1]), QStringLiteral("Item"));

    // The caption takes the file name without its last extension, after either / or \, so
    // "a.b.kst" gives "a.b". & is doubled to &&, Qt's escape for a literal ampersand in label
    // text, while NotAPluginMessage keeps a single & and breaks the line with \r\n.
    QCOMPARE(LoadedPluginCaption(QStringLiteral("/data/plugins/Tom & Jerry.kst")),
             QStringLiteral("Loaded plugin: 'Tom && Jerry'"));
    QCOMPARE(LoadedPluginCaption(QStringLiteral("C:\\data\\a.b.kst")), QStringLiteral("Loaded plugin: 'a.b'"));
    QCOMPARE(NotAPluginMessage(QStringLiteral("/tmp/x/Not & one.txt")),
             QStringLiteral("The file 'Not & one' does not\r\nappear to be a Kestro plugin"));
    QCOMPARE(QString(sLoadPluginTitle), QStringLiteral("Load existing plugin"));
}

void tst_WizardPluginLoader::notAPlugin_data()
{
    // Each row is refused for a different reason: no content, text that is not XML, XML with
    // another root, a plugin without an interval, a plugin with two vendors, and an armoured frame
    // whose body does not yield a plugin.
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("text") << QByteArray("hello\r\n");
    QTest::newRow("other XML") << QByteArray("<?xml version=\"1.0\"?><note><to>x</to></note>");
    QTest::newRow("no interval") << QByteArray("<kestro><plugin><vendor>V</vendor><description>D</description>"
                                               "</plugin></kestro>");
    QTest::newRow("two vendors") << QByteArray("<kestro><plugin><vendor>V</vendor><vendor>W</vendor>"
                                               "<description>D</description><interval>60</interval>"
                                               "</plugin></kestro>");
    QTest::newRow("damaged armour") << QByteArray(
        "----- BEGIN KESTRO PLUGIN -----\r\nQUJDREVG\r\n----- END KESTRO PLUGIN -----");
}

void tst_WizardPluginLoader::notAPlugin()
{
    QFETCH(QByteArray, content);

    // Each row writes its bytes into a fresh temporary folder. Loading must fail and leave the
    // bytes as they were. A path that does not exist must also fail and must not be created.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sPath = folder.filePath(QStringLiteral("bad.kst"));
    TestSupport::WriteBytes(sPath, content);
    QVERIFY(!LoadPluginForWizard(sPath).has_value());
    QCOMPARE(TestSupport::ReadBytes(sPath), content);
    QVERIFY(!LoadPluginForWizard(folder.filePath(QStringLiteral("missing.kst"))).has_value());
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("missing.kst"))));
}

void tst_WizardPluginLoader::fileLeftAsItWas_data()
{
    QTest::addColumn<QString>("sFixture");
    QTest::newRow("plain XML") << QStringLiteral("plugins/run-state.xml");
    QTest::newRow("plain XML, wizard layout") << QStringLiteral("plugins/wizard-made.xml");
}

void tst_WizardPluginLoader::fileLeftAsItWas()
{
    QFETCH(QString, sFixture);

    // A plain plugin file would be rewritten armoured by the library's load; the wizard only reads.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sPath = folder.filePath(QStringLiteral("plugin.kst"));
    const QByteArray content = TestSupport::ReadFixture(sFixture);
    TestSupport::WriteBytes(sPath, content);
    // The modification time and the folder listing, hidden files included, show that loading
    // writes nothing: no rewritten plugin, no backup and no side file.
    const QDateTime modified = QFileInfo(sPath).lastModified();
    QVERIFY(LoadPluginForWizard(sPath).has_value());
    QCOMPARE(TestSupport::ReadBytes(sPath), content);
    QCOMPARE(QFileInfo(sPath).lastModified(), modified);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plugin.kst")});
}

void tst_WizardPluginLoader::writtenRoundTrip_data()
{
    // Three definitions: everything set; a local logo with no authentication and no final update;
    // and one with no parameters or alerts but an asked password.
    QTest::addColumn<PluginDefinition>("definition");

    QTest::newRow("everything") << fullDefinition();

    PluginDefinition localLogo = fullDefinition();
    localLogo.LogoOptions = clsWizardLogoOptions{2, QStringLiteral("4711.logo & co.gif")};
    localLogo.URLOptions->bAuthenticationEnabled = false;
    localLogo.URLOptions->sAuthenticationDefaultUsername.clear();
    localLogo.URLOptions->sAuthenticationDefaultPassword.clear();
    localLogo.URLOptions->bAuthenticationAskUsername = false;
    localLogo.URLOptions->sAuthenticationAskUsernameQuestion.clear();
    localLogo.URLOptions->sAuthenticationAskPasswordQuestion.clear();
    localLogo.URLOptions->bMiscellaneousAlertTimeout = false;
    localLogo.URLOptions->sMiscellaneousAlertTimeoutText.clear();
    localLogo.URLOptions->bMiscellaneousFinalUpdate = false;
    // Three days shows as {3, 2} and saves back exactly. The third row's 60 seconds does the same
    // as 1 minute.
    localLogo.lIntervalSeconds = 3 * 86400;
    localLogo.bSticky = false;
    QTest::newRow("local logo, no authentication, no expiry") << localLogo;

    PluginDefinition bare = fullDefinition();
    bare.URLOptions->cHTTPParameters.clear();
    bare.URLOptions->bAuthenticationAskUsername = false;
    bare.URLOptions->sAuthenticationDefaultUsername.clear();
    bare.URLOptions->bAuthenticationAskPassword = true;
    bare.LogoOptions = clsWizardLogoOptions{0, {}};
    bare.Alerts.clear();
    bare.lIntervalSeconds = 60;
    QTest::newRow("no parameters or alerts, asked password") << bare;
}

void tst_WizardPluginLoader::writtenRoundTrip()
{
    QFETCH(PluginDefinition, definition);

    // The text is armoured with a trailing CRLF and written to a file, so loading goes through the
    // same path as a saved plugin. Writing the loaded definition must give the same text again, so
    // writer and loader agree on every field.
    const QString sWritten = WritePluginText(definition);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sPath = folder.filePath(QStringLiteral("written.kst"));
    QVERIFY(modUtilities::WriteTextFile(sPath, ArmourText(sWritten, false) + QStringLiteral("\r\n")));

    std::optional<LoadedPlugin> loaded = LoadPluginForWizard(sPath);
    QVERIFY(loaded.has_value());
    QCOMPARE(WritePluginText(loaded->definition), sWritten);

    // Credentials and parameters come back as they were typed.
    const clsWizardURLOptions& options = *loaded->definition.URLOptions;
    QCOMPARE(options.sAuthenticationDefaultUsername, definition.URLOptions->sAuthenticationDefaultUsername);
    QCOMPARE(options.sAuthenticationDefaultPassword, definition.URLOptions->sAuthenticationDefaultPassword);
    QCOMPARE(options.cHTTPParameters.size(), definition.URLOptions->cHTTPParameters.size());
    for (qsizetype i = 0; i < options.cHTTPParameters.size(); ++i) {
        QCOMPARE(options.cHTTPParameters[i].sName, definition.URLOptions->cHTTPParameters[i].sName);
        QCOMPARE(options.cHTTPParameters[i].sValue, definition.URLOptions->cHTTPParameters[i].sValue);
        QCOMPARE(options.cHTTPParameters[i].iType, definition.URLOptions->cHTTPParameters[i].iType);
    }
    QCOMPARE(loaded->definition.sURL, definition.sURL);
    QCOMPARE(loaded->definition.lIntervalSeconds, definition.lIntervalSeconds);

    // The wizard keeps all of it.
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, sWritten));
    // A document the wizard wrote itself must lose nothing when loaded and written again.
    QCOMPARE(WhatTheWizardDrops(document, loaded->definition), QStringList());
}

void tst_WizardPluginLoader::fixtureRoundTrip_data()
{
    QTest::addColumn<QString>("sPath");
    QTest::addColumn<QStringList>("expectedDrops");

    // Maps each plugin file name to the drop keys FindWizardDrops must report, in the order it
    // reports them. A key is the element path with indexes among like-named siblings, plus @name
    // for an attribute. An empty list means the wizard keeps the whole file.
    const std::map<QString, QStringList> drops{
        {QStringLiteral("wizard-made.xml"), {}},
        {QStringLiteral("minimal.xml"), {}},
        {QStringLiteral("example-domain.kst"), {}},
        {QStringLiteral("example-domain.xml"), {}},
        {QStringLiteral("run-state.xml"),
         {QStringLiteral("kestro/plugin/version[0]"), QStringLiteral("kestro/plugin/logo[0]@filename"),
          QStringLiteral("kestro/plugin/logo/previousValue[0]"),
          QStringLiteral("kestro/plugin/data[0]/previousValue[0]"), QStringLiteral("kestro/plugin/copyName[0]"),
          QStringLiteral("kestro/plugin/doNotAskAgain[0]")}},
        {QStringLiteral("rules.xml"),
         {QStringLiteral("kestro/plugin/url/parameter[1]@password"), QStringLiteral("kestro/plugin/interval[0]"),
          QStringLiteral("kestro/plugin/data[0]/alert[0]@display"),
          QStringLiteral("kestro/plugin/data[0]/alertChange[0]@display"),
          QStringLiteral("kestro/plugin/data[0]/alertChange[1]"),
          QStringLiteral("kestro/plugin/data[0]/alertContains[0]@description"),
          QStringLiteral("kestro/plugin/data[1]/alertChange[0]@min"),
          QStringLiteral("kestro/plugin/data[1]/alertChange[1]")}},
        {QStringLiteral("unknown.xml"),
         {QStringLiteral("kestro/plugin/author[0]"), QStringLiteral("kestro/plugin/url[0]@method"),
          QStringLiteral("kestro/plugin/finalUpdate[0]"), QStringLiteral("kestro/plugin/data[0]@colour"),
          QStringLiteral("kestro/plugin/data[0]/note[0]")}},
    };
    // Every plugin file of the fixtures and the examples is listed above.
    const QStringList folders{TestSupport::FixturePath(QStringLiteral("plugins")), QStringLiteral(KESTRO_EXAMPLES_DIR)};
    int iFiles = 0;
    // A plugin file with no row stops the run, so every new fixture or example needs a row.
    // Finding no files at all also stops it, which catches a wrong folder path.
    for (const QString& sFolder : folders) {
        for (const QString& sName : pluginFiles(sFolder)) {
            ++iFiles;
            const auto listed = drops.find(sName);
            if (listed == drops.end())
                qFatal("plugin file %s has no row in the table of drops", qPrintable(sName));
            QTest::newRow(qPrintable(sName)) << QDir(sFolder).filePath(sName) << listed->second;
        }
    }
    if (iFiles == 0)
        qFatal("no plugin files found");
}

void tst_WizardPluginLoader::fixtureRoundTrip()
{
    QFETCH(QString, sPath);
    QFETCH(QStringList, expectedDrops);

    pugi::xml_document original;
    QVERIFY(modXMLUtilities::ReadXMLFromFile(original, sPath));
    const std::optional<LoadedPlugin> loaded = LoadPluginForWizard(sPath);
    QVERIFY(loaded.has_value());

    // Every drop must carry words, and WhatTheWizardDrops must report one entry per drop, so the
    // list shown to the user matches the drops found.
    const QList<WizardDrop> drops = FindWizardDrops(original, loaded->definition);
    QStringList keys;
    for (const WizardDrop& drop : drops) {
        keys.append(drop.sKey);
        QVERIFY2(!drop.sWords.isEmpty(), qPrintable(drop.sKey));
    }
    QCOMPARE(keys, expectedDrops);
    QCOMPARE(WhatTheWizardDrops(original, loaded->definition).size(), drops.size());

    // What the wizard saves: the interval as it shows it.
    PluginDefinition saved = loaded->definition;
    // The saved interval is the one the wizard shows. For example, 90 seconds is saved as 60,
    // which is why rules.xml lists interval[0] among its drops.
    saved.lIntervalSeconds = IntervalSecondsShown(loaded->interval);
    pugi::xml_document written;
    QVERIFY(modXMLUtilities::LoadXMLText(written, WritePluginText(saved)));

    // The original without the dropped parts is in the written document.
    std::set<std::pair<pugi::xml_node, QString>> skipValues;
    for (const WizardDrop& drop : drops) {
        if (drop.kind == WizardDrop::Kind::Value)
            skipValues.insert({drop.node, drop.sAttribute});
    }
    for (const WizardDrop& drop : drops) {
        if (drop.kind == WizardDrop::Kind::Attribute)
            QVERIFY(pugi::xml_node(drop.node).remove_attribute(drop.sAttribute.toUtf8().constData()));
    }
    for (const WizardDrop& drop : drops) {
        if (drop.kind == WizardDrop::Kind::Element)
            QVERIFY(drop.node.parent().remove_child(drop.node));
    }
    // Both comparisons start at the document nodes, so places begin at the root element.
    compareElements(original, written, QString(), skipValues);

    // Loading what the wizard wrote gives the same definition, written the same way again.
    const std::optional<LoadedPlugin> again = LoadPluginForWizard(written);
    QVERIFY(again.has_value());
    PluginDefinition reloaded = again->definition;
    QCOMPARE(WritePluginText(reloaded), WritePluginText(saved));
}

void tst_WizardPluginLoader::dropWords()
{
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::ReadXMLFromFile(document, TestSupport::FixturePath(QStringLiteral("plugins/rules.xml"))));
    const std::optional<LoadedPlugin> loaded = LoadPluginForWizard(document);
    QVERIFY(loaded.has_value());
    // Words number parameters and alerts from 1, so parameter[1] is "parameter 2" and data[0] is
    // "alert 1". The interval words match the 90-seconds-to-1-minute row of intervalForDisplay.
    const QStringList words = WhatTheWizardDrops(document, loaded->definition);
    QVERIFY2(words.contains(QStringLiteral("The masked answer of parameter 2 (\"pin\")")),
             qPrintable(words.join(u'\n')));
    QVERIFY2(words.contains(QStringLiteral("The checking interval of 90 seconds, which is saved as 1 minute")),
             qPrintable(words.join(u'\n')));
    QVERIFY2(words.contains(QStringLiteral("The rule \"alert when the value changes\" of alert 1 (\"Posts\")")),
             qPrintable(words.join(u'\n')));
    QVERIFY2(words.contains(QStringLiteral("The minimum \"0\" of the change rule of alert 2 (\"Topics\"), which is "
                                           "saved as a plain change rule")),
             qPrintable(words.join(u'\n')));
    QVERIFY2(words.contains(QStringLiteral("The question of the word rule of alert 1 (\"Posts\")")),
             qPrintable(words.join(u'\n')));

    pugi::xml_document runState;
    QVERIFY(
        modXMLUtilities::ReadXMLFromFile(runState, TestSupport::FixturePath(QStringLiteral("plugins/run-state.xml"))));
    // The same check on a file with remembered state: a remembered value is reported by naming its
    // alert.
    const QStringList runWords = WhatTheWizardDrops(runState, LoadPluginForWizard(runState)->definition);
    QVERIFY2(runWords.contains(QStringLiteral("The remembered value of alert 1 (\"Temperature\")")),
             qPrintable(runWords.join(u'\n')));
    // Never a value: the words name the parts, not what they hold.
    for (const QString& sWords : runWords)
        QVERIFY2(!sWords.contains(QStringLiteral("21")) && !sWords.contains(QStringLiteral("Office")),
                 qPrintable(sWords));
}

KESTRO_TEST_MAIN(tst_WizardPluginLoader)
#include "tst_WizardPluginLoader.moc"
