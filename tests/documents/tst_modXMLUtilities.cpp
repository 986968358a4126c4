/*
 * Exercises modXMLUtilities, the layer over pugixml that reads, queries, edits and stores plugin
 * XML. Path lookups through GetXMLValue, CountXMLNodes and SelectXMLNode(s) are compared with
 * pugixml's own XPath results over many documents, paths and context nodes, each path given in up
 * to three string forms. Files load either plain, by declared or marked encoding, or armoured
 * behind a BEGIN line. LoadXMLFromFile reports which form through FileForm and leaves the file as
 * it was, while ArmourPlainFile and SaveXML write the armoured form. The tests expect a save or
 * rewrite whose result would not load again to be refused, keeping the old file, and they check
 * stored text with QXmlStreamReader as a second reader.
 */
#include "modXMLUtilities.h"

#include "CrOps.h"
#include "TestSupport.h"
#include "Windows1252.h"
#include "modUtilities.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace modXMLUtilities;

namespace {

// The fixture packs in what the readers must cope with: blanks around values and attributes, an
// entity, blanks around "=", a tab, text split by CDATA sections, and an interval written with a
// blank inside it.
const QString kPlugin =
    QStringLiteral("<?xml version=\"1.0\"?>\r\n<kestro>\r\n <plugin>\r\n     <vendor>  Example &amp; Co  </vendor>\r\n"
                   "     <description>Prices</description>\r\n"
                   "     <url address=\" https://example.test/a \" ask=\" TRUE \">\r\n"
                   "       <parameter type=\"get\" name=\"q\">one</parameter>\r\n"
                   "       <parameter type=\"post\" name=\"p\">two</parameter>\r\n     </url>\r\n"
                   "\t<data ignoreHTML = \"True\"><description>Price</description>"
                   "<dataStart occurrence=\"2\"><![CDATA[<b>]]></dataStart>"
                   "<previousValue>12<![CDATA[.5]]> USD</previousValue></data>\r\n"
                   "     <interval>1 800</interval>\r\n </plugin>\r\n</kestro>\r\n");

// The plain XML text stored in an armoured plugin file.
QString storedText(const QString& sFile)
{
    // A true flag takes the armour off; the damaged-file rows build armoured text with false.
    return ArmourText(modUtilities::ReadFile(sFile), true);
}

// A value as an XML reader other than the program's reads it from the stored text: the text of
// the first element of that name, or one of its attributes.
QString readByStreamReader(const QString& sXML, const QString& sElement, const QString& sAttribute)
{
    QXmlStreamReader reader(sXML);
    while (!reader.atEnd()) {
        // The first start element of that name wins, searching in document order.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == sElement) {
            if (!sAttribute.isEmpty())
                return reader.attributes().value(sAttribute).toString();
            // IncludeChildElements joins the text of all descendants, as GetXMLValue is expected
            // to do for an element.
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // These markers cannot equal any expected value, so a missing element or a parse error shows
    // up in the failure message instead of passing as an empty string.
    return reader.hasError() ? QStringLiteral("<error: ") + reader.errorString() + u'>' : QStringLiteral("<none>");
}

pugi::xml_document parsed(const QString& sText)
{
    pugi::xml_document document;
    // qFatal stops the whole run, since every test using the fixture would otherwise fail for the
    // same reason.
    if (!LoadXMLText(document, sText))
        qFatal("fixture does not parse");
    return document;
}

} // namespace

class tst_modXMLUtilities : public QObject
{
    Q_OBJECT

private slots:
    void getXMLValue_data();
    void getXMLValue();
    void readsBooleansAndNumbers();
    void countXMLNodes();
    void elementPathsSelectWhatXPathSelects_data();
    void elementPathsSelectWhatXPathSelects();
    void setXMLValue();
    void loadXMLFromNodeIsACopy();
    void escapeAndRemoveCDATAMarkers();
    void leadingNumber_data();
    void leadingNumber();
    void loadXMLTextRefuses_data();
    void loadXMLTextRefuses();
    void serialisationHasNoLayout();

    void plainFileIsRewrittenArmoured();
    void plainFileByDeclaredEncoding_data();
    void plainFileByDeclaredEncoding();
    void badFilesAreNotPluginsAndStayUnchanged_data();
    void badFilesAreNotPluginsAndStayUnchanged();
    void saveRoundTripsWindows1252();
    void failedSaveKeepsTheOldFile();
    void readOnlyPlainFileStillLoads();
    void plainFileTheArmourWouldBreakIsKept();
    void onlyPluginsAreRewritten_data();
    void onlyPluginsAreRewritten();
    void nothingOutsideTheRootIsKept_data();
    void nothingOutsideTheRootIsKept();
    void textOutsideWindows1252IsKept_data();
    void textOutsideWindows1252IsKept();
    void charactersXMLCannotHold_data();
    void charactersXMLCannotHold();
    void oversizedFilesAreNotPlugins_data();
    void oversizedFilesAreNotPlugins();
    void noSaveGivesAFileTooLargeToLoad();
    void loadingChangesNoFile();
    void serialisationEscapesAndKeepsText();
};

void tst_modXMLUtilities::getXMLValue_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    QTest::newRow("element text trimmed, entity decoded")
        << "//kestro/plugin/vendor" << QString() << 0 << "Example & Co";
    QTest::newRow("attribute trimmed") << "//kestro/plugin/url"
                                       << "address" << 0 << "https://example.test/a";
    // Index 1 picks the second parameter element.
    QTest::newRow("second node") << "//kestro/plugin/url/parameter" << QString() << 1 << "two";
    // An index past the end, or below zero, gives an empty string rather than an error.
    QTest::newRow("index past the end") << "//kestro/plugin/url/parameter" << QString() << 2 << QString();
    QTest::newRow("negative index") << "//kestro/plugin/url/parameter" << QString() << -1 << QString();
    QTest::newRow("missing element") << "//kestro/plugin/clickurl"
                                     << "address" << 0 << QString();
    QTest::newRow("missing attribute") << "//kestro/plugin/vendor"
                                       << "name" << 0 << QString();
    // Blanks around an attribute's "=" are legal XML and do not change the value.
    QTest::newRow("blanks around =") << "//kestro/plugin/data"
                                     << "ignoreHTML" << 0 << "True";
    // The text "12", the CDATA ".5" and the text " USD" are joined in order into "12.5 USD".
    QTest::newRow("text and CDATA joined") << "//kestro/plugin/data/previousValue" << QString() << 0 << "12.5 USD";
    QTest::newRow("CDATA marker") << "//kestro/plugin/data/dataStart" << QString() << 0 << "<b>";
    // Descendant texts are joined with nothing between them: "Price", "<b>" and "12.5 USD".
    QTest::newRow("all descendants") << "//kestro/plugin/data" << QString() << 0 << "Price<b>12.5 USD";
    // A path that does not compile, or an expression that yields a number, gives an empty string
    // instead of an exception.
    QTest::newRow("invalid path") << "//kestro/[" << QString() << 0 << QString();
    QTest::newRow("not a node set") << "1 + 1" << QString() << 0 << QString();
}

void tst_modXMLUtilities::getXMLValue()
{
    QFETCH(QString, path);
    QFETCH(QString, attribute);
    QFETCH(int, index);
    QFETCH(QString, expected);
    const pugi::xml_document document = parsed(kPlugin);
    QCOMPARE(GetXMLValue(document, path, attribute, index), expected);
}

void tst_modXMLUtilities::readsBooleansAndNumbers()
{
    const pugi::xml_document document = parsed(kPlugin);
    // " TRUE " counts as true: blanks and letter case are ignored.
    QVERIFY(GetXMLBoolean(document, QStringLiteral("//kestro/plugin/url"), QStringLiteral("ask")));
    QVERIFY(GetXMLBoolean(document, QStringLiteral("//kestro/plugin/data"), QStringLiteral("ignoreHTML")));
    // A missing element reads as false.
    QVERIFY(!GetXMLBoolean(document, QStringLiteral("//kestro/plugin/sticky")));
    // The blank inside "1 800" is skipped, giving 1800.
    QCOMPARE(GetXMLNumber(document, QStringLiteral("//kestro/plugin/interval")), 1800.0);
    QCOMPARE(GetXMLNumber(document, QStringLiteral("//kestro/plugin/data/dataStart"), QStringLiteral("occurrence")),
             2.0);
    // A missing element reads as 0.
    QCOMPARE(GetXMLNumber(document, QStringLiteral("//kestro/plugin/finalUpdate")), 0.0);
    // Relative paths from a context node.
    const pugi::xml_node url = document.select_node("//kestro/plugin/url").node();
    // A relative path is taken from the given node; index 1 is the second parameter, whose name is
    // "p".
    QCOMPARE(GetXMLValue(url, QStringLiteral("parameter"), QStringLiteral("name"), 1), QStringLiteral("p"));
}

void tst_modXMLUtilities::countXMLNodes()
{
    const pugi::xml_document document = parsed(kPlugin);
    QCOMPARE(CountXMLNodes(document, QStringLiteral("//kestro/plugin/url/parameter")), 2);
    QCOMPARE(CountXMLNodes(document, QStringLiteral("//kestro/plugin/logo")), 0);
    // An invalid path and a null context node both count 0.
    QCOMPARE(CountXMLNodes(document, QStringLiteral("//kestro/[")), 0);
    QCOMPARE(CountXMLNodes(pugi::xml_node(), QStringLiteral("//kestro")), 0);
}

namespace {

// Documents that put the element walk to the test: nesting that repeats names, an element between
// two that match, text, CDATA and empty elements, prefixes, names XPath also uses as words, names
// past ASCII, and comments and processing instructions that carry an element's name.
const char* const kPathDocuments[][2] = {
    {"plugin", "<?xml version=\"1.0\"?><kestro><plugin><vendor> V &amp; Co </vendor>"
               "<url address=\" https://a.test/ \"><parameter name=\"p1\">one</parameter><parameter name=\"p2\"/>"
               "<parameter name=\" p3 \"><![CDATA[ three ]]></parameter></url>"
               "<data id=\"1\"><description>First</description><data id=\"2\"><description>Inner</description>"
               "<alert/></data><dataStart><![CDATA[<b>]]></dataStart><description>Second</description></data>"
               "<data id=\"3\"><description></description><dataEnd>  </dataEnd></data></plugin>"
               "<kestro><plugin><vendor>Nested</vendor></plugin></kestro><!--plugin--></kestro>"},
    {"order", "<a><b><a><b><c id=\"1\">deep</c></b></a><c id=\"2\">late</c></b><x><b><c id=\"3\"/></b></x>"
              "<b><c id=\"4\"/></b></a>"},
    {"siblings",
     "<r><a id=\"1\"><a id=\"2\"><b id=\"x\">x</b></a></a><a id=\"3\"><b id=\"y\">y</b></a><b><a id=\"4\"/></b></r>"},
    {"names", "<ns:root xmlns:ns=\"urn:x\"><ns:item>1</ns:item><item>2</item><?item pi?><odd-name.x_y>3</odd-name.x_y>"
              "<_u>4</_u><text>5</text><node>6</node><and>7</and><div>8</div><item><ns:item>9</ns:item></item>"
              "<gr\xC3\xB6\xC3\x9F"
              "e>10</gr\xC3\xB6\xC3\x9F"
              "e><A1>11</A1></ns:root>"},
};

// Each path with whether it is walked directly; the others go to XPath.
const std::pair<const char*, bool> kPaths[] = {
    {"//kestro/plugin/vendor", true},
    {"//kestro/plugin/url/parameter", true},
    {"//plugin/url/parameter", true},
    {"//data", true},
    {"//data/description", true},
    {"//data/data/description", true},
    {"//kestro/plugin/data/dataEnd", true},
    {"//kestro", true},
    {"//plugin/vendor", true},
    {"/kestro/plugin/data", true},
    {"/plugin", true},
    {"kestro/plugin", true},
    {"plugin/data", true},
    {"description", true},
    {"data", true},
    {"descendant-or-self::data", true},
    {"descendant-or-self::data/description", true},
    {"descendant-or-self::data/data/description", true},
    {"descendant-or-self::plugin/data", true},
    {"//a", true},
    {"//b", true},
    {"descendant-or-self::a", true},
    {"descendant-or-self::a/b", true},
    {"//a/b/c", true},
    {"//a/b", true},
    {"//b/c", true},
    {"descendant-or-self::b/c", true},
    {"//missing", true},
    {"//item", true},
    {"//text", true},
    {"//node", true},
    {"//and", true},
    {"//div", true},
    {"//odd-name.x_y", true},
    {"//_u", true},
    {"//A1", true},
    {"//root", true},
    {"//ns:item", false},
    {"//item/ns:item", false},
    {"//data[2]", false},
    {"//url/@address", false},
    {"//url/parameter/@name", false},
    {"//*", false},
    {"//data//description", false},
    {"//data/description/text()", false},
    {"// data", false},
    {"//data ", false},
    {"//gr\xC3\xB6\xC3\x9F"
     "e",
     false},
    {"descendant::data", false},
    {"child::data", false},
    {"..", false},
    {".", false},
    {"", false},
    {"//", false},
    {"/", false},
    {"//data/", false},
    {"///data", false},
    {"1data", false},
    {"count(//data)", false},
    {"//kestro/[", false},
    {"/kestro/plugin/url | /kestro/plugin/vendor", false},
};

// Where a path starts: the document, its root element, an element inside, or no node at all.
const char* const kContexts[] = {"document", "root", "inner", "none"};

// Any name other than the three known ones, and an "inner" request that finds no such child, gives
// a null node.
pugi::xml_node contextNode(const pugi::xml_document& document, const QByteArray& sContext)
{
    if (sContext == "document")
        return document;
    if (sContext == "root")
        return document.document_element();
    if (sContext == "inner") {
        // The first element below the root that holds an element.
        for (pugi::xml_node child : document.document_element().children()) {
            // The first child of the root that itself has an element child is chosen.
            if (child.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
                return child;
        }
    }
    return {};
}

} // namespace

void tst_modXMLUtilities::elementPathsSelectWhatXPathSelects_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("walked");
    // Every document is paired with every context and every path, so each row tests one
    // combination.
    for (const auto& document : kPathDocuments) {
        for (const char* sContext : kContexts) {
            for (const auto& [sPath, bWalked] : kPaths)
                QTest::addRow("%s, %s, \"%s\"", document[0], sContext, sPath)
                    << QByteArray(document[1]) << QByteArray(sContext) << QByteArray(sPath) << bWalked;
        }
    }
}

void tst_modXMLUtilities::elementPathsSelectWhatXPathSelects()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, path);
    QFETCH(bool, walked);
    pugi::xml_document dom;
    // Comments, processing instructions and the declaration kept, so that names on them are seen.
    QVERIFY(dom.load_buffer(document.constData(), static_cast<size_t>(document.size()), pugi::parse_full,
                            pugi::encoding_utf8));
    // For "none" the context is a null node, on which every call must give nothing.
    const pugi::xml_node node = contextNode(dom, context);

    // XPath's answer: the nodes in the engine's order, which need not be document order (the node
    // at index 0 is the first in document order); nothing for an expression that does not compile
    // or is not a node set, or without a context node.
    pugi::xpath_node_set expected;
    if (node) {
        // select_nodes throws xpath_exception for a path that does not compile or does not yield a
        // node set; the empty catch leaves the expected set empty.
        try {
            expected = node.select_nodes(path.constData());
        } catch (const pugi::xpath_exception&) {
        }
    }
    std::vector<pugi::xml_node> expectedElements;
    // Attribute results have no node and are left out of the element list, while the counts below
    // still include them.
    for (const pugi::xpath_node& selected : expected) {
        if (selected.node())
            expectedElements.push_back(selected.node());
    }

    // The same path handed over as UTF-16, Latin-1 and UTF-8 text.
    const QString sPath = QString::fromUtf8(path);
    const QByteArray latin1 = sPath.toLatin1();
    // The UTF-16 and UTF-8 forms are tried for every path.
    QList<QAnyStringView> forms = {QAnyStringView(sPath), QAnyStringView(QUtf8StringView(path))};
    if (QString::fromLatin1(latin1) == sPath) // not for a name Latin-1 cannot hold
        forms.append(QAnyStringView(QLatin1StringView(latin1)));
    for (const QAnyStringView form : forms) {
        // Whether the path counts as a plain element path must match the table's flag in every
        // form.
        QCOMPARE(IsPlainElementPath(form), walked);
        // The count must match XPath's count, attribute results included.
        QCOMPARE(CountXMLNodes(node, form), static_cast<int>(expected.size()));
        QVERIFY(SelectXMLNodes(node, form) == expectedElements);
        // Indices run from -1 to one past the last node, so both out-of-range sides are checked.
        for (int i = -1; i <= static_cast<int>(expected.size()); ++i) {
            pugi::xpath_node selected;
            // Index 0 is taken from select_node, pugixml's first node in document order, which may
            // differ from the set's first entry.
            if (i == 0) {
                try {
                    selected = node ? node.select_node(path.constData()) : pugi::xpath_node();
                } catch (const pugi::xpath_exception&) {
                }
            } else if (i > 0 && static_cast<size_t>(i) < expected.size()) {
                // Other indices follow the set's own order; -1 and the past-the-end index leave
                // selected null.
                selected = expected[static_cast<size_t>(i)];
            }
            // A null selection must give a null node.
            QCOMPARE(SelectXMLNode(node, form, i), selected.node());
            // An empty name asks for the node's text; the other names are attributes that some
            // documents have, plus one that none has.
            for (const QString& sAttribute : {QString(), QStringLiteral("id"), QStringLiteral("name"),
                                              QStringLiteral("address"), QStringLiteral("missing")}) {
                QString sExpected;
                // For an attribute result, its trimmed value is expected only when no attribute
                // name is asked. For an element, NodeText is expected, or the named attribute's
                // trimmed value. With no result, the expectation is empty.
                if (selected.attribute())
                    sExpected =
                        sAttribute.isEmpty() ? QString::fromUtf8(selected.attribute().value()).trimmed() : QString();
                else if (selected.node())
                    sExpected =
                        sAttribute.isEmpty()
                            ? NodeText(selected.node())
                            : QString::fromUtf8(selected.node().attribute(sAttribute.toUtf8().constData()).value())
                                  .trimmed();
                QCOMPARE(GetXMLValue(node, form, sAttribute, i), sExpected);
            }
        }
    }
}

void tst_modXMLUtilities::setXMLValue()
{
    pugi::xml_document document = parsed(kPlugin);
    const QString sPrevious = QStringLiteral("//kestro/plugin/data/previousValue");
    // Markup characters are stored as text and read back unescaped.
    QVERIFY(SetXMLValue(document, sPrevious, QStringLiteral("a < b & \"c\"")));
    QCOMPARE(GetXMLValue(document, sPrevious), QStringLiteral("a < b & \"c\""));
    const pugi::xml_node previous = document.select_node("//kestro/plugin/data/previousValue").node();
    // The old text and CDATA children are replaced by a single text node.
    QCOMPARE(previous.first_child().type(), pugi::node_pcdata);
    QVERIFY(!previous.first_child().next_sibling());

    // Index 1 writes only the second parameter.
    QVERIFY(SetXMLValue(document, QStringLiteral("//kestro/plugin/url/parameter"), QStringLiteral("2nd"), {}, 1));
    QCOMPARE(GetXMLValue(document, QStringLiteral("//kestro/plugin/url/parameter"), {}, 1), QStringLiteral("2nd"));
    // SetXMLBoolean writes the attribute as "false".
    QVERIFY(SetXMLBoolean(document, QStringLiteral("//kestro/plugin/url"), false, QStringLiteral("ask")));
    QCOMPARE(GetXMLValue(document, QStringLiteral("//kestro/plugin/url"), QStringLiteral("ask")),
             QStringLiteral("false"));

    // Nothing is created: a missing element or attribute is reported.
    QVERIFY(!SetXMLValue(document, QStringLiteral("//kestro/plugin/sticky"), QStringLiteral("true")));
    // A missing attribute is reported rather than added.
    QVERIFY(!SetXMLValue(document, QStringLiteral("//kestro/plugin/url"), QStringLiteral("x"), QStringLiteral("no")));
    QCOMPARE(CountXMLNodes(document, QStringLiteral("//kestro/plugin/sticky")), 0);
    QVERIFY(!document.select_node("//kestro/plugin/url").node().attribute("no"));
}

void tst_modXMLUtilities::loadXMLFromNodeIsACopy()
{
    const pugi::xml_document document = parsed(kPlugin);
    // The second parameter is copied into a document of its own.
    const auto copy = LoadXMLFromNode(document, QStringLiteral("//kestro/plugin/url/parameter"), 1);
    QCOMPARE(CountXMLNodes(*copy, QStringLiteral("//parameter")), 1);
    QCOMPARE(GetXMLValue(*copy, QStringLiteral("//parameter"), QStringLiteral("name")), QStringLiteral("p"));
    // Changing the copy leaves the source's "two" untouched.
    QVERIFY(SetXMLValue(*copy, QStringLiteral("//parameter"), QStringLiteral("changed")));
    QCOMPARE(GetXMLValue(document, QStringLiteral("//kestro/plugin/url/parameter"), {}, 1), QStringLiteral("two"));

    // A path that finds nothing still yields a document, one with no children.
    const auto none = LoadXMLFromNode(document, QStringLiteral("//kestro/plugin/logo"));
    QVERIFY(!none->first_child());
}

void tst_modXMLUtilities::escapeAndRemoveCDATAMarkers()
{
    // &, <, > and the double quote are escaped, even inside an existing entity; the apostrophe
    // stays as it is.
    QCOMPARE(EscapeXML(QStringLiteral("&amp; <a href=\"x\">it's</a>")),
             QStringLiteral("&amp;amp; &lt;a href=&quot;x&quot;&gt;it's&lt;/a&gt;"));
    // Both markers are removed wherever they stand. In "]]<![CDATA[>x", removing the opening
    // marker leaves "]]>x", which the second pass turns into "x".
    QCOMPARE(RemoveCDATAMarkers(QStringLiteral("a]]>b<![CDATA[c")), QStringLiteral("abc"));
    // Removing "<![CDATA[" first can join the pieces of a "]]>", which the second pass removes.
    QCOMPARE(RemoveCDATAMarkers(QStringLiteral("]]<![CDATA[>x")), QStringLiteral("x"));
}

void tst_modXMLUtilities::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("unit after a blank") << "12.5 USD" << 12.5;
    // Blanks inside the digits are skipped, so "1 234" gives 1234.
    QTest::newRow("blanks inside") << "1 234" << 1234.0;
    // Tabs and line feeds are skipped in the same way.
    QTest::newRow("tabs and line feeds inside") << "\t1\n2" << 12.0;
    // A non-numeric first character gives 0.
    QTest::newRow("currency sign first") << "$5" << 0.0;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    // A comma ends the number, so "3,5" gives 3.
    QTest::newRow("comma ends it") << "3,5" << 3.0;
    QTest::newRow("leading period") << ".5" << 0.5;
    QTest::newRow("trailing period") << "5." << 5.0;
    QTest::newRow("exponent E") << "1.5E3x" << 1500.0;
    // D works as an exponent letter like E, so "2D2" gives 200.
    QTest::newRow("exponent D") << "2D2" << 200.0;
    // An exponent letter with no digits after it is ignored.
    QTest::newRow("exponent without digits") << "4e" << 4.0;
    // A sign alone, like a full stop alone, gives 0.
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("period alone") << "." << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    // A carriage return is not skipped as tab and line feed are, so "1\r2" gives 1.
    QTest::newRow("carriage return ends it") << "1\r2" << 1.0;
    // A no-break space ends the number.
    QTest::newRow("non-ASCII ends it") << QStringLiteral("7\u00a08") << 7.0;
}

void tst_modXMLUtilities::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(LeadingNumber(text), expected);
}

void tst_modXMLUtilities::loadXMLTextRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("not XML") << "hello";
    QTest::newRow("unclosed") << "<kestro><plugin>";
    // Two root elements are refused.
    QTest::newRow("two roots") << "<a/><b/>";
    // A document type declaration is refused even though the text is well-formed.
    QTest::newRow("document type") << "<!DOCTYPE kestro [<!ENTITY x \"y\">]><kestro>&x;</kestro>";
}

void tst_modXMLUtilities::loadXMLTextRefuses()
{
    QFETCH(QString, text);
    pugi::xml_document document;
    QVERIFY(!LoadXMLText(document, text));
    // A refused text leaves the document empty.
    QVERIFY(!document.first_child());
}

void tst_modXMLUtilities::serialisationHasNoLayout()
{
    const pugi::xml_document document = parsed(QStringLiteral("<kestro>\r\n  <plugin>\r\n    <vendor>A</vendor>\r\n"
                                                              "  </plugin>\r\n</kestro>"));
    // Whitespace between elements is dropped, and the declaration ends with CR LF.
    QCOMPARE(GetXML(document),
             QStringLiteral("<?xml version=\"1.0\"?>\r\n<kestro><plugin><vendor>A</vendor></plugin></kestro>"));
    // A single node is written without the declaration.
    QCOMPARE(GetXML(document.select_node("//vendor").node()), QStringLiteral("<vendor>A</vendor>"));
}

void tst_modXMLUtilities::plainFileIsRewrittenArmoured()
{
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("plain.kst"));
    TestSupport::WriteBytes(sFile, kPlugin.toUtf8());

    // Loading reads the plain file and leaves it; the owner's armouring step rewrites it.
    pugi::xml_document first;
    // The form is preset to the other value, so the check proves that LoadXMLFromFile set it.
    FileForm form = FileForm::Armoured;
    QVERIFY(LoadXMLFromFile(first, sFile, &form));
    QCOMPARE(form, FileForm::Plain);
    QCOMPARE(GetXMLValue(first, QStringLiteral("//kestro/plugin/vendor")), QStringLiteral("Example & Co"));
    // Loading left the plain bytes as they were.
    QCOMPARE(TestSupport::ReadBytes(sFile), kPlugin.toUtf8());
    QVERIFY(ArmourPlainFile(first, sFile));
    const QByteArray armoured = TestSupport::ReadBytes(sFile);
    // The armoured file starts with the BEGIN line and a CR LF.
    QVERIFY(armoured.startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));

    // The next load takes the armoured path and leaves the file as it is.
    pugi::xml_document second;
    QVERIFY(LoadXMLFromFile(second, sFile, &form));
    QCOMPARE(form, FileForm::Armoured);
    // Both loads give the same document.
    QCOMPARE(GetXML(second), GetXML(first));
    QCOMPARE(TestSupport::ReadBytes(sFile), armoured);
}

void tst_modXMLUtilities::plainFileByDeclaredEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray body = "<kestro><plugin><vendor>Caf\xC3\xA9 \xE2\x82\xAC</vendor></plugin></kestro>";
    // With no declaration and no byte order mark, bytes are read as UTF-8.
    QTest::newRow("no declaration: UTF-8") << body;
    QTest::newRow("UTF-8 declared") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body;
    QTest::newRow("UTF-8 byte order mark") << "\xEF\xBB\xBF" + body;
    QTest::newRow("Windows-1252 declared")
        << QByteArray("<?xml version='1.0' encoding='windows-1252'?><kestro><plugin><vendor>Caf\xE9 \x80</vendor>"
                      "</plugin></kestro>");
    // An ISO-8859-1 declaration is read as Windows-1252, so 0x80 still gives the euro sign.
    QTest::newRow("ISO-8859-1 read as Windows-1252")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><kestro><plugin><vendor>Caf\xE9 \x80</vendor>"
                      "</plugin></kestro>");
    // UTF-16 text after a little-endian byte order mark; the body's code units are appended as
    // they lie in memory.
    QByteArray utf16("\xFF\xFE");
    const QString sBody = QString::fromUtf8(body);
    utf16.append(reinterpret_cast<const char*>(sBody.utf16()), sBody.size() * 2);
    QTest::newRow("UTF-16 byte order mark") << utf16;
}

void tst_modXMLUtilities::plainFileByDeclaredEncoding()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("plain.kst"));
    TestSupport::WriteBytes(sFile, bytes);
    pugi::xml_document document;
    QVERIFY(LoadXMLFromFile(document, sFile));
    // Every row must give the same vendor text.
    QCOMPARE(GetXMLValue(document, QStringLiteral("//kestro/plugin/vendor")), QStringLiteral("Caf\u00e9 \u20ac"));
}

void tst_modXMLUtilities::badFilesAreNotPluginsAndStayUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // An armoured fixture for the rows below to break.
    const QByteArray armoured = ArmourText(kPlugin, false).toLatin1();
    QTest::newRow("empty") << QByteArray();
    // The explicit length keeps the embedded NUL bytes, where a C-string length would stop at the
    // first one.
    QTest::newRow("binary") << QByteArray("\x00\x01\xFF\xFE\x7F garbage \x00", 16);
    // Only the first half of the armoured text.
    QTest::newRow("truncated armour") << armoured.left(armoured.size() / 2);
    // Eight bytes are overwritten at offset 100.
    QTest::newRow("damaged armour") << QByteArray(armoured).replace(100, 8, "!!!!!!!!");
    // The BEGIN line must end in CR LF; LF alone is refused.
    QTest::newRow("begin line ends in LF alone") << QByteArray(armoured).replace("-----\r\n", "-----\n");
    // The Windows-1252 bytes go through CrOps::EncodeBytes twice with 1, and the result must not
    // load.
    QTest::newRow("standard alphabet in both stages")
        << CrOps::EncodeBytes(CrOps::EncodeBytes(Windows1252::Encode(kPlugin), 1), 1);
    // A declared encoding the loader does not know is refused.
    QTest::newRow("unknown encoding") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?><kestro><plugin/></kestro>");
    // A document type naming an external file is refused.
    QTest::newRow("document type") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE kestro SYSTEM \"file:///etc/passwd\"><kestro/>");
    // 8 << 20 is 8,388,608 bytes of "x", which is not XML.
    QTest::newRow("huge") << QByteArray(8 << 20, 'x');
}

void tst_modXMLUtilities::badFilesAreNotPluginsAndStayUnchanged()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("bad.kst"));
    TestSupport::WriteBytes(sFile, bytes);
    pugi::xml_document document;
    QVERIFY(!LoadXMLFromFile(document, sFile));
    // A refused file is left byte for byte as it was.
    QCOMPARE(TestSupport::ReadBytes(sFile), bytes);
}

void tst_modXMLUtilities::saveRoundTripsWindows1252()
{
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("x.kst"));
    pugi::xml_document document = parsed(kPlugin);
    // Characters Windows-1252 holds beyond ASCII; a CJK character it lacks is added when the value
    // is set.
    const QString sHigh = QStringLiteral("\u20ac\u2019\u0178\u00e9\u00ff \u0081");
    QVERIFY(SetXMLValue(document, QStringLiteral("//kestro/plugin/vendor"), sHigh + QStringLiteral(" \u4e2d")));
    QVERIFY(SaveXML(document, sFile));
    // SaveXML writes the armoured form.
    QVERIFY(TestSupport::ReadBytes(sFile).startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));

    pugi::xml_document loaded;
    QVERIFY(LoadXMLFromFile(loaded, sFile));
    // Every character comes back after loading.
    QCOMPARE(GetXMLValue(loaded, QStringLiteral("//kestro/plugin/vendor")), sHigh + QStringLiteral(" \u4e2d"));
    // Windows-1252's own characters are stored as its bytes, the others as references.
    QVERIFY(storedText(sFile).contains(sHigh + QStringLiteral(" &#x4E2D;")));
}

void tst_modXMLUtilities::failedSaveKeepsTheOldFile()
{
    QTemporaryDir dir;
    // The target is a folder, which no write can replace (read-only files do not stop root).
    const QString sFolder = dir.filePath(QStringLiteral("folder.kst"));
    QVERIFY(QDir().mkdir(sFolder));
    // A file inside the folder shows whether the failed save left the folder's content alone.
    TestSupport::WriteBytes(sFolder + QStringLiteral("/inside"), "keep");
    const pugi::xml_document document = parsed(kPlugin);
    // A save onto a folder fails.
    QVERIFY(!SaveXML(document, sFolder));
    QCOMPARE(TestSupport::ReadBytes(sFolder + QStringLiteral("/inside")), QByteArray("keep"));
    // A save into a missing folder fails as well.
    QVERIFY(!SaveXML(document, dir.filePath(QStringLiteral("missing/x.kst"))));
}

void tst_modXMLUtilities::readOnlyPlainFileStillLoads()
{
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("plain.kst"));
    TestSupport::WriteBytes(sFile, kPlugin.toUtf8());
    // A file that cannot be replaced: immutable, which holds for root too.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), sFile}) != 0)
        QSKIP("chattr +i is not available here");
    pugi::xml_document document;
    const bool bLoaded = LoadXMLFromFile(document, sFile);
    // Rewriting fails on the immutable file, yet the document already loaded stays usable.
    const bool bArmoured = ArmourPlainFile(document, sFile);
    // The attribute is cleared before the checks, so the temporary folder can be removed even
    // after a failure.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), sFile});
    QVERIFY(bLoaded);
    QVERIFY(!bArmoured);
    QCOMPARE(GetXMLValue(document, QStringLiteral("//kestro/plugin/vendor")), QStringLiteral("Example & Co"));
    QCOMPARE(TestSupport::ReadBytes(sFile), kPlugin.toUtf8());
}

void tst_modXMLUtilities::plainFileTheArmourWouldBreakIsKept()
{
    // An element name outside Windows-1252 would become "?" in the armour, which no parser takes.
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("names.kst"));
    // Like the plugin rows below, the fixture has vendor, description and interval, so only the
    // element name outside Windows-1252 stops the rewrite.
    const QByteArray plain = "<kestro><plugin><vendor>V</vendor><description>D</description>"
                             "<interval>60</interval><t\xC4\x81g/></plugin></kestro>";
    TestSupport::WriteBytes(sFile, plain);
    pugi::xml_document document;
    QVERIFY(LoadXMLFromFile(document, sFile));
    // The refused rewrite leaves both the plain file and the loaded document as they were.
    QVERIFY(!ArmourPlainFile(document, sFile));
    QCOMPARE(GetXMLValue(document, QStringLiteral("//kestro/plugin/vendor")), QStringLiteral("V"));
    QCOMPARE(TestSupport::ReadBytes(sFile), plain);
}

void tst_modXMLUtilities::onlyPluginsAreRewritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("bRewritten");
    QTest::newRow("a plugin") << kPlugin.toUtf8() << true;
    // Without an interval element the document is not taken as a plugin.
    QTest::newRow("no interval") << QByteArray("<kestro><plugin><vendor>v</vendor><description>d</description>"
                                               "</plugin></kestro>")
                                 << false;
    // Two vendor elements disqualify it as well.
    QTest::newRow("two vendors") << QByteArray("<kestro><plugin><vendor>v</vendor><vendor>w</vendor>"
                                               "<description>d</description><interval>1</interval></plugin></kestro>")
                                 << false;
    // XML of another shape loads but is not rewritten.
    QTest::newRow("another program's XML")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n  <a b=\"c\"/>\n</settings>\n") << false;
}

void tst_modXMLUtilities::onlyPluginsAreRewritten()
{
    // Every file of a plugin folder is tried; a plain XML file is rewritten armoured only once it
    // was read as a plugin, any other stays as it was.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, bRewritten);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("file.kst"));
    TestSupport::WriteBytes(sFile, bytes);
    pugi::xml_document document;
    QVERIFY(LoadXMLFromFile(document, sFile));
    // Every row's well-formed XML loads, plugin or not; the difference shows only at
    // ArmourPlainFile.
    QVERIFY(document.first_child());
    QCOMPARE(TestSupport::ReadBytes(sFile), bytes);
    // ArmourPlainFile reports whether it rewrote the file.
    QCOMPARE(ArmourPlainFile(document, sFile), bRewritten);
    const QByteArray after = TestSupport::ReadBytes(sFile);
    if (bRewritten)
        QVERIFY(after.startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));
    else
        QCOMPARE(after, bytes);
}

void tst_modXMLUtilities::nothingOutsideTheRootIsKept_data()
{
    // Not well-formed, yet a plugin: pugixml takes content beside the root element. Text, comments
    // and CDATA sections there are alike not part of the document.
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray plugin = "<kestro><plugin><vendor>v</vendor><description>d</description><interval>1</interval>"
                              "</plugin></kestro>";
    QTest::newRow("text and a comment after the root") << plugin + "tail<!-- note -->";
    QTest::newRow("CDATA after the root") << plugin + "<![CDATA[tail]]>";
    // A control character inside CDATA after the root.
    QTest::newRow("CDATA with a control character after the root") << plugin + "<![CDATA[\x01]]>";
    // Inside CDATA after the root, the UTF-8 bytes of a character that Windows-1252 lacks.
    QTest::newRow("CDATA Windows-1252 lacks after the root") << plugin + "<![CDATA[\xE6\x97\xA5]]>";
    // CDATA before the root is dropped in the same way.
    QTest::newRow("CDATA before the root") << "<![CDATA[head]]>" + plugin;
}

void tst_modXMLUtilities::nothingOutsideTheRootIsKept()
{
    // The plugin is rewritten armoured as its root element alone: the stored text is well-formed
    // and loads again to the same document.
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("outside.kst"));
    TestSupport::WriteBytes(sFile, bytes);
    // Every row must give exactly this serialisation, with nothing from outside the root.
    const QString sExpected = QStringLiteral("<?xml version=\"1.0\"?>\r\n<kestro><plugin><vendor>v</vendor>"
                                             "<description>d</description><interval>1</interval></plugin></kestro>");

    pugi::xml_document loaded;
    QVERIFY(LoadXMLFromFile(loaded, sFile));
    QCOMPARE(GetXML(loaded), sExpected);
    QVERIFY(ArmourPlainFile(loaded, sFile));
    QVERIFY(TestSupport::ReadBytes(sFile).startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));
    // QXmlStreamReader refuses content beside the root element, so reading the stored text to its
    // end catches any kept tail.
    QXmlStreamReader reader(storedText(sFile));
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));

    pugi::xml_document again;
    QVERIFY(LoadXMLFromFile(again, sFile));
    // The armoured file loads to the same text again.
    QCOMPARE(GetXML(again), sExpected);
}

void tst_modXMLUtilities::textOutsideWindows1252IsKept_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored"); // a piece the stored text holds, empty for none to check
    // Each character outside Windows-1252 is stored as a hexadecimal character reference.
    QTest::newRow("Japanese") << QStringLiteral("\u65E5\u672C\u8A9E") << QStringLiteral("&#x65E5;&#x672C;&#x8A9E;");
    QTest::newRow("Cyrillic") << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442") << QStringLiteral("&#x41F;");
    // An astral character becomes one reference to its full code point, not two references for its
    // surrogates.
    QTest::newRow("astral (surrogate pair)") << QStringLiteral("a\U0001F600b") << QStringLiteral("&#x1F600;");
    QTest::newRow("Windows-1252's own") << QStringLiteral("\u20AC\u2018\u0178 \u00E9\u00FF\u0081")
                                        << QStringLiteral("\u20AC\u2018\u0178 \u00E9\u00FF\u0081");
    // U+0080 is not a Windows-1252 character, so it is stored as a reference.
    QTest::newRow("C1 control Windows-1252 lacks") << QStringLiteral("x\u0080y") << QStringLiteral("&#x80;");
    // An empty piece is contained in any text, so these rows check only the round trip.
    QTest::newRow("line breaks and tabs") << QStringLiteral("a\r\nb\tc\rd\ne") << QString();
    // A "]]>" inside the value must be split across CDATA sections to survive.
    QTest::newRow("end of CDATA inside") << QStringLiteral("x]]>y]]]>z") << QString();
    QTest::newRow("markup characters") << QStringLiteral("<a href=\"x\">&amp;'</a>") << QString();
    // References, "]]" and "]]>" standing side by side test the joins between them.
    QTest::newRow("at the edges") << QStringLiteral("\u65E5]]\u65E5]]>\U0001F600") << QString();
}

void tst_modXMLUtilities::textOutsideWindows1252IsKept()
{
    // Element text, an attribute value and a CDATA section: saved armoured, then read by the
    // program and by another XML reader, each gives the text back exactly.
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("x.kst"));
    pugi::xml_document document = parsed(QStringLiteral("<kestro><plugin><vendor>v</vendor><description>d</description>"
                                                        "<interval>1</interval><url address=\"\"/>"
                                                        "<data><previousValue/></data></plugin></kestro>"));
    QVERIFY(SetXMLValue(document, QStringLiteral("//kestro/plugin/vendor"), value));
    QVERIFY(SetXMLValue(document, QStringLiteral("//kestro/plugin/url"), value, QStringLiteral("address")));
    // The third copy of the value goes in as a CDATA section.
    ReplaceWithCDATAElement(document.select_node("//kestro/plugin/data/previousValue").node(), value);
    QVERIFY(SaveXML(document, sFile));

    const QString sStored = storedText(sFile);
    // The stored text is all Windows-1252: the armour carries it as it is.
    QCOMPARE(Windows1252::Decode(Windows1252::Encode(sStored)), sStored);
    // QVERIFY2 shows the whole stored text if the piece is missing.
    QVERIFY2(sStored.contains(stored), qPrintable(sStored));

    pugi::xml_document loaded;
    QVERIFY(LoadXMLFromFile(loaded, sFile));
    // The program's own loader gives the value back in all three places.
    QCOMPARE(GetXMLValue(loaded, QStringLiteral("//kestro/plugin/vendor")), value);
    QCOMPARE(GetXMLValue(loaded, QStringLiteral("//kestro/plugin/url"), QStringLiteral("address")), value);
    QCOMPARE(GetXMLValue(loaded, QStringLiteral("//kestro/plugin/data/previousValue")), value);

    // QXmlStreamReader, reading the same stored text, must give the value back too.
    QCOMPARE(readByStreamReader(sStored, QStringLiteral("vendor"), {}), value);
    QCOMPARE(readByStreamReader(sStored, QStringLiteral("url"), QStringLiteral("address")), value);
    QCOMPARE(readByStreamReader(sStored, QStringLiteral("previousValue"), {}), value);
}

void tst_modXMLUtilities::charactersXMLCannotHold_data()
{
    // XML 1.0 holds no NUL, no other C0 control but tab, line feed and carriage return, no lone
    // surrogate and neither U+FFFE nor U+FFFF. Each is stored as U+FFFD, so that the file stays
    // well-formed; the value around it is kept whole.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QStringLiteral("a\uFFFDb");
    // 0x01, 0x1F and the vertical tab 0x0B each become U+FFFD.
    QTest::newRow("C0 controls") << QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0x1F) +
                                        QChar(0x0B) + QStringLiteral("c")
                                 << QStringLiteral("a\uFFFDb\uFFFD\uFFFDc");
    // A lone high surrogate inside the value and a lone low surrogate at its end each become
    // U+FFFD.
    QTest::newRow("lone surrogates") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00)
                                     << QStringLiteral("a\uFFFDb\uFFFD");
    QTest::newRow("non-characters") << QStringLiteral("a\uFFFEb\uFFFF") << QStringLiteral("a\uFFFDb\uFFFD");
    // DEL and C1 controls such as U+0085 are allowed in XML and are kept.
    QTest::newRow("DEL and C1 controls are XML") << QStringLiteral("a\x7F\u0085b") << QStringLiteral("a\x7F\u0085b");
}

void tst_modXMLUtilities::charactersXMLCannotHold()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("x.kst"));
    pugi::xml_document document =
        parsed(QStringLiteral("<kestro><plugin><vendor/><url address=\"\"/><data><previousValue/></data>"
                              "<description>d</description><interval>1</interval></plugin></kestro>"));
    QVERIFY(SetXMLValue(document, QStringLiteral("//kestro/plugin/vendor"), value));
    QVERIFY(SetXMLValue(document, QStringLiteral("//kestro/plugin/url"), value, QStringLiteral("address")));
    ReplaceWithCDATAElement(document.select_node("//kestro/plugin/data/previousValue").node(), value);
    // A stored value is never cut at a NUL, in memory either.
    QCOMPARE(GetXMLValue(document, QStringLiteral("//kestro/plugin/vendor")).size(), value.size());
    QVERIFY(SaveXML(document, sFile));

    const QString sStored = storedText(sFile);
    // QXmlStreamReader sees the replacements in the stored text, which shows the file is
    // well-formed.
    QCOMPARE(readByStreamReader(sStored, QStringLiteral("vendor"), {}), expected);
    QCOMPARE(readByStreamReader(sStored, QStringLiteral("url"), QStringLiteral("address")), expected);
    QCOMPARE(readByStreamReader(sStored, QStringLiteral("previousValue"), {}), expected);
    pugi::xml_document loaded;
    QVERIFY(LoadXMLFromFile(loaded, sFile));
    QCOMPARE(GetXMLValue(loaded, QStringLiteral("//kestro/plugin/vendor")), expected);
    QCOMPARE(GetXMLValue(loaded, QStringLiteral("//kestro/plugin/url"), QStringLiteral("address")), expected);
    QCOMPARE(GetXMLValue(loaded, QStringLiteral("//kestro/plugin/data/previousValue")), expected);
}

void tst_modXMLUtilities::oversizedFilesAreNotPlugins_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("bSparse");
    QTest::addColumn<bool>("bLoads");
    // A plain plugin with a long element: at the limit it loads, but stays plain, as its armoured
    // form would not; one byte more and it is not a plugin.
    QTest::newRow("at the limit") << qint64(16) * 1024 * 1024 << false << true;
    // At the limit the file is 16 MiB, 16,777,216 bytes; one byte more must not load.
    QTest::newRow("one byte over") << qint64(16) * 1024 * 1024 + 1 << false << false;
    // Not read whole: a file of gigabytes is refused at once.
    QTest::newRow("sparse, 3 GiB") << qint64(3) * 1024 * 1024 * 1024 << true << false;
}

void tst_modXMLUtilities::oversizedFilesAreNotPlugins()
{
    // A sparse row makes a 3 GiB file with only the plugin's bytes actually written, so a loader
    // that read it whole would need gigabytes.
    QFETCH(qint64, size);
    QFETCH(bool, bSparse);
    QFETCH(bool, bLoads);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("big.kst"));
    QByteArray plugin = kPlugin.toUtf8();
    if (!bSparse) {
        // An empty pad element goes before the closing plugin tag. The filler goes after its
        // five-character "<pad>", with size minus the plugin's current length in "x" characters,
        // so the file is exactly the requested size.
        const QByteArray pad = "<pad></pad>";
        plugin.replace("</plugin>", QByteArray(pad + "</plugin>"));
        plugin.insert(plugin.indexOf(pad) + 5, QByteArray(size - plugin.size(), 'x'));
    }
    QFile file(sFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(plugin), plugin.size());
    // resize extends the file with a hole rather than with written bytes.
    if (bSparse)
        QVERIFY(file.resize(size));
    file.close();
    QCOMPARE(QFileInfo(sFile).size(), size);
    // The modification time is noted to show afterwards that loading wrote nothing.
    const QDateTime dtModified = QFileInfo(sFile).lastModified();

    pugi::xml_document document;
    QCOMPARE(LoadXMLFromFile(document, sFile), bLoads);
    QCOMPARE(QFileInfo(sFile).size(), size);
    QCOMPARE(QFileInfo(sFile).lastModified(), dtModified);
    // A sparse file is not read whole here; its size and time already show it untouched.
    if (!bSparse)
        QVERIFY(TestSupport::ReadBytes(sFile) == plugin);
}

void tst_modXMLUtilities::noSaveGivesAFileTooLargeToLoad()
{
    // A save whose file the next load would refuse is not made; the old file stays.
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("x.kst"));
    pugi::xml_document document = parsed(kPlugin);
    QVERIFY(SaveXML(document, sFile));
    const QByteArray before = TestSupport::ReadBytes(sFile);
    // A value of 9 << 20, 9,437,184 characters, makes the save be refused, so the first file
    // stays.
    QVERIFY(SetXMLValue(document, QStringLiteral("//kestro/plugin/data/previousValue"), QString(9 << 20, u'x')));
    QVERIFY(!SaveXML(document, sFile));
    QCOMPARE(TestSupport::ReadBytes(sFile), before);
    // A value of 8 << 20, 8,388,608 characters, saves and loads back whole.
    QVERIFY(SetXMLValue(document, QStringLiteral("//kestro/plugin/data/previousValue"), QString(8 << 20, u'x')));
    QVERIFY(SaveXML(document, sFile));
    pugi::xml_document loaded;
    QVERIFY(LoadXMLFromFile(loaded, sFile));
    QCOMPARE(GetXMLValue(loaded, QStringLiteral("//kestro/plugin/data/previousValue")).size(), qsizetype(8 << 20));
}

void tst_modXMLUtilities::loadingChangesNoFile()
{
    // A plain and an armoured plugin load to the same document, each telling its form, and both
    // files stay as they were (and no other file appears).
    QTemporaryDir dir;
    const QString sPlain = dir.filePath(QStringLiteral("plain.kst"));
    const QString sArmoured = dir.filePath(QStringLiteral("armoured.kst"));
    TestSupport::WriteBytes(sPlain, kPlugin.toUtf8());
    QVERIFY(SaveXML(parsed(kPlugin), sArmoured));
    const QByteArray armoured = TestSupport::ReadBytes(sArmoured);

    pugi::xml_document plain, loaded;
    // Each form is preset to the wrong value, so the checks prove that both were set.
    FileForm plainForm = FileForm::Armoured;
    FileForm armouredForm = FileForm::Plain;
    QVERIFY(LoadXMLFromFile(plain, sPlain, &plainForm));
    QVERIFY(LoadXMLFromFile(loaded, sArmoured, &armouredForm));
    QCOMPARE(plainForm, FileForm::Plain);
    QCOMPARE(armouredForm, FileForm::Armoured);
    QCOMPARE(GetXML(plain), GetXML(loaded));
    QCOMPARE(TestSupport::ReadBytes(sPlain), kPlugin.toUtf8());
    QCOMPARE(TestSupport::ReadBytes(sArmoured), armoured);
    // Only the two plugin files are present: loading created no other file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({QStringLiteral("armoured.kst"), QStringLiteral("plain.kst")}));
}

void tst_modXMLUtilities::serialisationEscapesAndKeepsText()
{
    pugi::xml_document document = parsed(QStringLiteral("<a b=\"\"><c/><d/></a>"));
    // An attribute value holding ">", double quotes, "<", "&" and a tab.
    QVERIFY(SetXMLValue(document, QStringLiteral("/a"), QStringLiteral("x>\"y\"<z&\t"), QStringLiteral("b")));
    // Element text holding ">", "&", double quotes and a CR LF.
    QVERIFY(SetXMLValue(document, QStringLiteral("/a/c"), QStringLiteral("1 > 0 & \"q\"\r\n")));
    // The CDATA value starts with "]]>". The section closes after "]]", writes ">" as the escaped
    // text &gt;, and reopens for the rest.
    ReplaceWithCDATAElement(document.select_node("/a/d").node(), QStringLiteral("]]>\u00e9\u4e2d"));
    // ">" is escaped in attribute values too; a carriage return and, in attributes, a tab are
    // references, as is a CDATA section's "]]>" once closed.
    QCOMPARE(GetXML(document), QStringLiteral("<?xml version=\"1.0\"?>\r\n<a b=\"x&gt;&quot;y&quot;&lt;z&amp;&#9;\">"
                                              "<c>1 &gt; 0 &amp; \"q\"&#13;\n</c><d><![CDATA[]]]]>&gt;"
                                              "<![CDATA[\u00e9\u4e2d]]></d></a>"));

    // A name Windows-1252 lacks cannot be stored: no file is written.
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("names.kst"));
    // The element name holds a character that Windows-1252 lacks.
    pugi::xml_document named = parsed(QStringLiteral("<kestro><plugin><t\u0101g/></plugin></kestro>"));
    QVERIFY(!SaveXML(named, sFile));
    // The refused save creates no file at all.
    QVERIFY(!QFileInfo::exists(sFile));
}

KESTRO_TEST_MAIN(tst_modXMLUtilities)
#include "tst_modXMLUtilities.moc"
