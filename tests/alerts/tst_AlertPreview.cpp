// kestro --preview: a plugin's alert from a local page, shown in the real windows.

#include "AlertPreview.h"

#include "AlertForms.h"
#include "DataFolder.h"
#include "EngineSettings.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "frmInput.h"
#include "frmKestro.h"
#include "frmStickyKestro.h"
#include "modKestro.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a one-plugin file that reads the page at sURL and takes the text between the first <b>
// and </b>; for "<b>EUR 14.90</b>" the value is "EUR 14.90". sURLChildren goes inside the url
// element, where the questions test puts a parameter.
QString pluginText(const QString& sURL, const QString& sURLChildren = {})
{
    return QStringLiteral(
               "<kestro><plugin><vendor>Shop</vendor><description>Price</description>"
               "<url address=\"%1\">%2</url><interval>300</interval>"
               "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\"><description>Price</description>"
               "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
               "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd><alert/></data>"
               "</plugin></kestro>")
        .arg(sURL, sURLChildren);
}

} // namespace

class tst_AlertPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void animatedPopupFromALocalPage();
    void stickyPopup();
    void rightClickTurnsSticky();
    void questionsFirst();
    void notAPlugin();

private:
    QString writePlugin(const QString& sName, const QString& sText);

    TestSupport::LocalHttpServer m_server;
    QTemporaryDir m_dir;
};

void tst_AlertPreview::initTestCase()
{
    QVERIFY(m_server.isListening());
    m_server.setPage("/price", "<b>EUR 14.90</b>");
    // The temporary folder holds the data files, so the tests leave no files in any other data
    // folder.
    DataFolder::SetDataFolder(m_dir.path());
    EngineSettings::Set({.bRememberPreviousValue = false});
    // A fixed work area makes popup placement the same on every machine.
    modKestro::SetWorkAreaProvider([] { return QRect(0, 0, 19200, 11520); });
    AlertForms::Install();
}

void tst_AlertPreview::init()
{
    // Popup counting and the work area edges are reset before each test, so popups from an earlier
    // test do not change where the next one stacks.
    modKestro::ResetForTesting();
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
}

QString tst_AlertPreview::writePlugin(const QString& sName, const QString& sText)
{
    const QString sFile = m_dir.filePath(sName);
    TestSupport::WriteBytes(sFile, sText.toUtf8());
    return sFile;
}

void tst_AlertPreview::animatedPopupFromALocalPage()
{
    const QString sFile = writePlugin(QStringLiteral("a.kst"), pluginText(m_server.url(QStringLiteral("/price"))));
    const QByteArray before = TestSupport::ReadBytes(sFile);
    // The argument picks the window kind: false gives the animated popup, true the sticky window.
    AlertPreview preview(false);
    QSignalSpy finished(&preview, &AlertPreview::finished);
    // Start gives the number of plugins it began; the bad file below gives 0.
    QCOMPARE(preview.Start({sFile}), 1);
    const QList<frmKestro*> popups = TestSupport::ShownWindows<frmKestro>();
    QCOMPARE(popups.size(), 1);
    frmKestro* pPopup = popups.first();
    QCOMPARE(pPopup->GetTitle(), QStringLiteral("Shop - Price"));
    QCOMPARE(pPopup->Items().first().sValue, QStringLiteral("EUR 14.90"));
    // A preview popup is flagged so that it does not count as a displayed alert.
    QVERIFY(pPopup->DoNotCountAsDisplayedAlert);
    // The plugin file is not changed once armoured (the preview remembers nothing).
    const QByteArray armoured = TestSupport::ReadBytes(sFile);
    QVERIFY(armoured != before);
    // Slide in, stay, go: the session ends with its last window.
    QPointer<frmKestro> guard(pPopup);
    // The popup is stepped by hand instead of by its timer; the guard turns null once the popup
    // deletes itself, and the count of 2000 bounds the loop.
    for (int i = 0; i < 2000 && guard; ++i)
        guard->Tick();
    QTRY_COMPARE(finished.count(), 1);
    // The file written when the plugin was armoured is left exactly as it was after the whole
    // session.
    QCOMPARE(TestSupport::ReadBytes(sFile), armoured);
}

void tst_AlertPreview::stickyPopup()
{
    const QString sFile = writePlugin(QStringLiteral("s.kst"), pluginText(m_server.url(QStringLiteral("/price"))));
    AlertPreview preview(true);
    QSignalSpy finished(&preview, &AlertPreview::finished);
    QCOMPARE(preview.Start({sFile}), 1);
    const QList<frmStickyKestro*> windows = TestSupport::ShownWindows<frmStickyKestro>();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(finished.count(), 0);
    // With no other window open, closing the sticky window ends the session.
    windows.first()->close();
    QTRY_COMPARE(finished.count(), 1);
}

void tst_AlertPreview::rightClickTurnsSticky()
{
    const QString sFile = writePlugin(QStringLiteral("r.kst"), pluginText(m_server.url(QStringLiteral("/price"))));
    AlertPreview preview(false);
    QSignalSpy finished(&preview, &AlertPreview::finished);
    QCOMPARE(preview.Start({sFile}), 1);
    const QList<frmKestro*> popups = TestSupport::ShownWindows<frmKestro>();
    QCOMPARE(popups.size(), 1);
    // The animated popup goes and a sticky copy of it comes: the session goes on with the copy.
    QTest::mouseClick(popups.first(), Qt::RightButton);
    QTRY_VERIFY(TestSupport::ShownWindows<frmKestro>().isEmpty());
    const QList<frmStickyKestro*> windows = TestSupport::ShownWindows<frmStickyKestro>();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.first()->Items().first().sValue, QStringLiteral("EUR 14.90"));
    // Pending events run here, so a finished signal sent too early would already be counted.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    // Closing the copy, the last window, ends it.
    windows.first()->close();
    QTRY_COMPARE(finished.count(), 1);
}

void tst_AlertPreview::questionsFirst()
{
    const QString sFile = writePlugin(
        QStringLiteral("q.kst"),
        pluginText(
            m_server.url(QStringLiteral("/price")),
            QStringLiteral("<parameter type=\"get\" name=\"q\" ask=\"True\" description=\"Query?\">tea</parameter>")));
    AlertPreview preview(false);
    QSignalSpy finished(&preview, &AlertPreview::finished);
    QCOMPARE(preview.Start({sFile}), 1);
    const QList<frmInput*> dialogs = TestSupport::ShownWindows<frmInput>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(TestSupport::ShownWindows<frmKestro>().isEmpty());
    // Ok answers and runs the plugin again: its popup comes.
    m_server.clearRequests();
    QTest::mouseClick(dialogs.first()->findChild<QPushButton*>(QStringLiteral("cmdOk")), Qt::LeftButton);
    QTRY_COMPARE(TestSupport::ShownWindows<frmKestro>().size(), 1);
    // The asked parameter keeps its default "tea", which the rerun sends as the query.
    QCOMPARE(m_server.requests().last().query, QByteArray("q=tea"));
    QCOMPARE(finished.count(), 0);
    TestSupport::ShownWindows<frmKestro>().first()->close();
    QTRY_COMPARE(finished.count(), 1);
}

void tst_AlertPreview::notAPlugin()
{
    const QString sFile = writePlugin(QStringLiteral("bad.kst"), QStringLiteral("nothing"));
    AlertPreview preview(false);
    // A file that is not a plugin starts nothing, and no window is expected.
    QCOMPARE(preview.Start({sFile}), 0);
}

KESTRO_WIDGETS_TEST_MAIN(tst_AlertPreview)
#include "tst_AlertPreview.moc"
