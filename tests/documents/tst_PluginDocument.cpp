/*
 * Loads small plugin documents with modXMLUtilities::LoadXMLText and checks three readers from
 * PluginDocument. IsValidPlugin accepts a document only when the kestro root holds a single plugin
 * element with exactly one vendor, one description and one interval element inside it. Flag values
 * are read through GetXMLBoolean at PluginDocument's paths, from element text and attributes
 * alike. GetXMLWithoutCredentials must give XML text with user names, passwords, password
 * parameters and URL user info blanked, while the document itself stays as it was. Plugin wraps
 * the given children in the root and plugin elements, so each row states only what differs.
 */
#include "TestSupport.h"

#include "PluginDocument.h"
#include "PluginWriter.h"
#include "modXMLUtilities.h"

#include <QtTest>

#include <pugixml.hpp>

namespace {

// Fragments for the three elements that IsValidPlugin requires.
const QString sVendor = QStringLiteral("<vendor>Acme</vendor>");
const QString sDescription = QStringLiteral("<description>News</description>");
const QString sInterval = QStringLiteral("<interval>60</interval>");

// A document whose plugin element holds sChildren.
QString Plugin(const QString& sChildren)
{
    return QStringLiteral("<?xml version=\"1.0\"?><kestro><plugin>") + sChildren + QStringLiteral("</plugin></kestro>");
}

} // namespace

class tst_PluginDocument : public QObject
{
    Q_OBJECT

private slots:
    void isValidPlugin_data();
    void isValidPlugin();
    void booleanValues_data();
    void booleanValues();
    void credentialsBlanked_data();
    void credentialsBlanked();
};

void tst_PluginDocument::isValidPlugin_data()
{
    QTest::addColumn<QString>("sText");
    QTest::addColumn<bool>("bValid");

    // A definition holding only the required values, written by WritePluginText, must pass too.
    PluginDefinition written;
    written.sVendor = QStringLiteral("Acme");
    written.sDescription = QStringLiteral("News");
    written.lIntervalSeconds = 60;

    QTest::newRow("the three required elements") << Plugin(sVendor + sDescription + sInterval) << true;
    QTest::newRow("in any order") << Plugin(sInterval + sVendor + sDescription) << true;
    // An empty element still counts as present.
    QTest::newRow("empty vendor") << Plugin(QStringLiteral("<vendor/>") + sDescription + sInterval) << true;
    QTest::newRow("other elements and attributes")
        << Plugin(sVendor + sDescription + sInterval + QStringLiteral("<unknown a=\"1\"/><data x=\"y\"/>")) << true;
    QTest::newRow("written by the wizard") << WritePluginText(written) << true;

    QTest::newRow("vendor missing") << Plugin(sDescription + sInterval) << false;
    QTest::newRow("description missing") << Plugin(sVendor + sInterval) << false;
    QTest::newRow("interval missing") << Plugin(sVendor + sDescription) << false;
    QTest::newRow("vendor doubled") << Plugin(sVendor + sVendor + sDescription + sInterval) << false;
    QTest::newRow("description doubled") << Plugin(sVendor + sDescription + sDescription + sInterval) << false;
    QTest::newRow("interval doubled") << Plugin(sVendor + sDescription + sInterval + sInterval) << false;
    // The value must be an element; an attribute of the same name does not count.
    QTest::newRow("vendor as an attribute") << QStringLiteral("<kestro><plugin vendor=\"Acme\">") + sDescription +
                                                   sInterval + QStringLiteral("</plugin></kestro>")
                                            << false;
    QTest::newRow("vendor outside the plugin") << QStringLiteral("<kestro>") + sVendor + QStringLiteral("<plugin>") +
                                                      sDescription + sInterval + QStringLiteral("</plugin></kestro>")
                                               << false;
    QTest::newRow("two plugins") << QStringLiteral("<kestro><plugin>") + sVendor + sDescription + sInterval +
                                        QStringLiteral("</plugin><plugin>") + sVendor + sDescription + sInterval +
                                        QStringLiteral("</plugin></kestro>")
                                 << false;
    QTest::newRow("other root element") << QStringLiteral("<other><plugin>") + sVendor + sDescription + sInterval +
                                               QStringLiteral("</plugin></other>")
                                        << false;
    // Unclosed XML: the load fails, and the document must still be rejected.
    QTest::newRow("not XML") << QStringLiteral("<kestro><plugin>") + sVendor << false;
}

void tst_PluginDocument::isValidPlugin()
{
    QFETCH(QString, sText);
    QFETCH(bool, bValid);

    pugi::xml_document document;
    // The load result is not checked here, because the not-XML row expects the load to fail and
    // the reader to say no.
    modXMLUtilities::LoadXMLText(document, sText);

    QCOMPARE(PluginDocument::IsValidPlugin(document), bValid);
}

void tst_PluginDocument::booleanValues_data()
{
    QTest::addColumn<QString>("sValue");
    QTest::addColumn<bool>("bExpected");

    QTest::newRow("True") << QStringLiteral("True") << true;
    QTest::newRow("true") << QStringLiteral("true") << true;
    QTest::newRow("TRUE") << QStringLiteral("TRUE") << true;
    // Blanks around the word are ignored, but any other text, as in "true!", makes the value
    // false.
    QTest::newRow("true between blanks") << QStringLiteral("  true ") << true;
    QTest::newRow("False") << QStringLiteral("False") << false;
    // Only the word true counts; "yes" and "1" read as false.
    QTest::newRow("yes") << QStringLiteral("yes") << false;
    QTest::newRow("1") << QStringLiteral("1") << false;
    QTest::newRow("true with more") << QStringLiteral("true!") << false;
    QTest::newRow("empty") << QString() << false;
}

// Flags read alike as element text and as attribute values, including ignoreHTML with a blank on
// each side of its equals sign as the wizard writes it.
void tst_PluginDocument::booleanValues()
{
    QFETCH(QString, sValue);
    QFETCH(bool, bExpected);

    // The same value goes into the sticky element and into the ignoreHTML attribute, which has
    // blanks around its equals sign; XML allows them, so that attribute parses like the others.
    const QString sText = Plugin(sVendor + sDescription + sInterval + QStringLiteral("<sticky>") + sValue +
                                 QStringLiteral("</sticky><data always=\"True\" ignoreHTML = \"") + sValue +
                                 QStringLiteral("\" display=\"Updated!\"><description>x</description></data>"));
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::LoadXMLText(document, sText));

    // Element text read as a flag.
    QCOMPARE(modXMLUtilities::GetXMLBoolean(document, PluginDocument::sStickyPath), bExpected);
    // An attribute read as a flag by the same rule.
    QCOMPARE(modXMLUtilities::GetXMLBoolean(document, PluginDocument::sDataPath, QStringLiteral("ignoreHTML")),
             bExpected);
    // The attributes on either side of the spaced one still read.
    QVERIFY(modXMLUtilities::GetXMLBoolean(document, PluginDocument::sDataPath, QStringLiteral("always")));
    QCOMPARE(modXMLUtilities::GetXMLValue(document, PluginDocument::sDataPath, QStringLiteral("display")),
             QStringLiteral("Updated!"));
}

void tst_PluginDocument::credentialsBlanked_data()
{
    QTest::addColumn<QString>("sChildren"); // of url
    QTest::addColumn<QString>("sExpected"); // url as the log shows it
    // Both element texts go, CDATA included, while the ask attribute stays on the emptied username
    // element.
    QTest::newRow("user name and password")
        << "<username ask=\"True\">joe</username><password><![CDATA[se]]>cret</password>"
        << "<url address=\"\"><username ask=\"True\"/><password/></url>";
    // Parameters whose password attribute reads true by the flag rule lose their text: " TRUE "
    // once trimmed, and a character reference that reads true. "yes" and a parameter without the
    // attribute keep theirs.
    QTest::newRow("password parameter, by the Boolean rule")
        << "<parameter name=\"a\" password=\" TRUE \">1</parameter><parameter name=\"b\" password=\"&#116;rue\">2"
           "</parameter><parameter name=\"c\" password=\"yes\">3</parameter><parameter name=\"d\">4</parameter>"
        << "<url address=\"\"><parameter name=\"a\" password=\" TRUE \"/><parameter name=\"b\" password=\"true\"/>"
           "<parameter name=\"c\" password=\"yes\">3</parameter><parameter name=\"d\">4</parameter></url>";
    // A ">" inside an earlier attribute must not end the tag early, and it comes out escaped as
    // &gt;.
    QTest::newRow("\">\" before the password attribute")
        << "<parameter description=\"a > b\" password=\"true\">secret</parameter>"
        << "<url address=\"\"><parameter description=\"a &gt; b\" password=\"true\"/></url>";
}

void tst_PluginDocument::credentialsBlanked()
{
    QFETCH(QString, sChildren);
    QFETCH(QString, sExpected);
    pugi::xml_document document;
    // Every row shares the same clickurl, whose address has user info before the host and an "@"
    // in its query.
    QVERIFY(modXMLUtilities::LoadXMLText(
        document, Plugin(sVendor + sDescription + sInterval + QStringLiteral("<url address=\"\">") + sChildren +
                         QStringLiteral("</url><clickurl address=\"https://ann:pw@example.test:8080/x?a=b@c\"/>"))));
    // Taken before blanking, to show afterwards that the document is unchanged.
    const QString sBefore = modXMLUtilities::GetXML(document);
    const QString sShown = PluginDocument::GetXMLWithoutCredentials(document);
    // A containment check, because the shown text also holds the declaration and the other
    // elements.
    QVERIFY2(sShown.contains(sExpected), qPrintable(sShown));
    // User info leaves the URL; the rest of it, "@" in its query included, stays.
    QVERIFY2(sShown.contains(QStringLiteral("<clickurl address=\"https://example.test:8080/x?a=b@c\"/>")),
             qPrintable(sShown));
    QVERIFY(sShown.contains(sVendor));
    // The document itself is not changed.
    QCOMPARE(modXMLUtilities::GetXML(document), sBefore);
    // A single node can be passed as well; the text then starts with that node's own tag.
    QCOMPARE(PluginDocument::GetXMLWithoutCredentials(document.select_node("//url").node()).left(4),
             QStringLiteral("<url"));
}

KESTRO_TEST_MAIN(tst_PluginDocument)
#include "tst_PluginDocument.moc"
