// The debug log's lines about plugin files, built with the log switched on: they keep their
// prefixes, show the document, and never show a credential, however the document writes it.

#include "modDebug.h"
#include "modXMLUtilities.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace modXMLUtilities;

namespace {

// A plain plugin holding credentials in every form a document can hold them.
const QByteArray kPlugin =
    "<?xml version=\"1.0\"?>\r\n<kestro><plugin><vendor>Acme Mail</vendor><description>Inbox</description>"
    "<interval>60</interval>"
    "<url address=\"https://joe:userinfo-secret@mail.example/inbox\">"
    "<username ask=\"False\" description=\"Name?\">username-secret</username>"
    "<password ask=\"True\" description=\"Password?\"><![CDATA[password-secret]]></password>"
    "<parameter type=\"post\" name=\"pin\" password=\"&#116;rue\">entity-secret</parameter>"
    "<parameter type=\"post\" name=\"code\" description=\"a > b\" password=\" TRUE \">greater-than-secret</parameter>"
    "<parameter type=\"post\" name=\"otp\" password=\"true\"><![CDATA[cdata]]>-split-<![CDATA[secret]]></parameter>"
    "<parameter type=\"get\" name=\"q\" password=\"false\">visible-query</parameter>"
    "</url><clickurl address=\"http://ann:click-secret@example.test/\"/></plugin></kestro>\r\n";

const QStringList kSecrets = {
    QStringLiteral("userinfo-secret"), QStringLiteral("username-secret"),     QStringLiteral("password-secret"),
    QStringLiteral("entity-secret"),   QStringLiteral("greater-than-secret"), QStringLiteral("-split-"),
    QStringLiteral("click-secret"),
};

} // namespace

class tst_documentLog : public QObject
{
    Q_OBJECT

private slots:
    void init() { modDebug::ClearLog(); }
    void loadAndSaveShowNoCredential();
};

void tst_documentLog::loadAndSaveShowNoCredential()
{
    QVERIFY(modDebug::bDiagnostics);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("mail.kst"));
    TestSupport::WriteBytes(sFile, kPlugin);

    pugi::xml_document plain;
    QVERIFY(LoadXMLFromFile(plain, sFile)); // the plain file
    QVERIFY(ArmourPlainFile(plain, sFile)); // rewritten armoured
    const QByteArray armoured = TestSupport::ReadBytes(sFile);
    QVERIFY(armoured.startsWith("----- BEGIN KESTRO PLUGIN -----\r\n"));
    pugi::xml_document loaded;
    QVERIFY(LoadXMLFromFile(loaded, sFile)); // the armoured file
    QVERIFY(SaveXML(loaded, sFile));

    const QStringList lines = modDebug::LogLines();
    const QString sLog = lines.join(u'\n');
    for (const QString& sSecret : kSecrets)
        QVERIFY2(!sLog.contains(sSecret), qPrintable(sSecret + QStringLiteral(" in:\n") + sLog));
    // The armour is reversible: none of its lines is shown.
    for (const QByteArray& line : armoured.split('\n').mid(1, 3))
        QVERIFY2(!sLog.contains(QString::fromLatin1(line.trimmed())), line.constData());

    // What is not a credential is still shown, under the lines' usual prefixes.
    const auto has = [&](const QString& sPrefix, const QString& sPart = {}) {
        for (const QString& sLine : lines) {
            const qsizetype at = sLine.indexOf(QStringLiteral(": ") + sPrefix);
            if (at >= 0 && sLine.mid(at).contains(sPart))
                return true;
        }
        return false;
    };
    QVERIFY(has(QStringLiteral("LoadXMLFromFile: File "), sFile));
    QVERIFY(has(QStringLiteral("LoadXMLFromFile: Load1 False")));
    QVERIFY(has(QStringLiteral("LoadXMLFromFile: Not loaded - CrOp failed / resaving")));
    QVERIFY(has(QStringLiteral("LoadXMLFromFile: Data is now: "), QStringLiteral("visible-query")));
    QVERIFY(has(QStringLiteral("LoadXMLFromFile: Saved "), sFile));
    QVERIFY(has(QStringLiteral("LoadXMLFromFile: Load1 True")));
    QVERIFY(has(QStringLiteral("LoadXMLFromFile: Finished loading ") + sFile + QStringLiteral(" (Success: True)")));
    QVERIFY(has(QStringLiteral("SaveXML: Data "), QStringLiteral("<vendor>Acme Mail</vendor>")));
    QVERIFY(has(QStringLiteral("SaveXML: Data "), QStringLiteral("mail.example/inbox")));
    QVERIFY(has(QStringLiteral("SaveXML: Saved "), sFile));
}

KESTRO_TEST_MAIN(tst_documentLog)
#include "tst_documentLog.moc"
