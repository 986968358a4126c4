/*
 * Drives the rename-copy dialog through Qt Test against plugin files written with
 * TestSupport::WritePlugin. Each case opens a new dialog and calls Rename with a plugin. It then
 * types into txtCopyName and clicks cmdOk or cmdCancel. Afterwards it checks the plugin's copy
 * name and title, the file on disk, and whether the dialog still exists. The dialog is held in a
 * QPointer because it deletes itself on close, so a null pointer after QTRY_VERIFY shows it went
 * away. initTestCase must run first, since it points DataFolder at the temporary folder that
 * pluginPath builds on.
 */
#include "frmRenameCopy.h"

#include "AlertStyle.h"
#include "DataFolder.h"
#include "FullDisk.h"
#include "LibraryTestPlugins.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "clsPlugin.h"
#include "modUtilities.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Qt Test runs the private slots in the order declared, initTestCase before the rest, each data
// slot feeding the slot of the same name.
class tst_frmRenameCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsAsDesigned();
    void fillsFromThePlugin_data();
    void fillsFromThePlugin();
    void okRenamesTheCopy_data();
    void okRenamesTheCopy();
    void okThatCannotBeStoredKeepsTheName_data();
    void okThatCannotBeStoredKeepsTheName();
    void cancelChangesNothing();
    void pluginGoneBeforeOk();
    void shownCentredOnItsOwner();

private:
    // Joins a file name onto the temporary folder; each test function passes its own name, so two
    // functions never share a plugin file.
    QString pluginPath(const char* pName) const { return m_dir.filePath(QLatin1StringView(pName)); }

    // Lives as long as the test object, so plugin files written by one case stay on disk for the
    // rest of the run.
    QTemporaryDir m_dir;
};

void tst_frmRenameCopy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any dialog or plugin exists, so everything they store lands in the temporary
    // folder.
    DataFolder::SetDataFolder(m_dir.path());
}

void tst_frmRenameCopy::controlsAsDesigned()
{
    // The dialog deletes itself on close, so a QPointer is used: it turns null instead of
    // dangling.
    QPointer<frmRenameCopy> pDialog = new frmRenameCopy();
    QCOMPARE(pDialog->windowTitle(), QStringLiteral("Rename copy"));
    QVERIFY(!pDialog->isModal());
    QVERIFY(pDialog->testAttribute(Qt::WA_DeleteOnClose));
    // A title bar without a close button: Ok and Cancel are the only ways the user can close the
    // dialog.
    QVERIFY(pDialog->windowFlags() & Qt::WindowTitleHint);
    QVERIFY(!(pDialog->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(TestSupport::Child<QLabel>(pDialog, "lblPlugin")->text(), QStringLiteral("Plugin:"));
    // Plain text, so a vendor such as "<b>Shop</b> &amp;" is shown as typed rather than rendered.
    QCOMPARE(TestSupport::Child<QLabel>(pDialog, "lblOutPlugin")->textFormat(), Qt::PlainText);
    QCOMPARE(TestSupport::Child<QLabel>(pDialog, "lblRenameCopy")->text(), QStringLiteral("Rename copy:"));
    // The text the line edit holds before Rename has filled it.
    QCOMPARE(TestSupport::Child<QLineEdit>(pDialog, "txtCopyName")->text(), QStringLiteral("Copy 1"));
    auto* pOk = TestSupport::Child<QPushButton>(pDialog, "cmdOk");
    QCOMPARE(pOk->text(), QStringLiteral("&Ok"));
    QVERIFY(pOk->isDefault());
    QCOMPARE(TestSupport::Child<QPushButton>(pDialog, "cmdCancel")->text(), QStringLiteral("&Cancel"));
    // Never shown and so never closed, this dialog would not delete itself and is deleted here.
    delete pDialog.data();
}

void tst_frmRenameCopy::fillsFromThePlugin_data()
{
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("copyName");
    QTest::addColumn<bool>("shortened");

    QTest::newRow("short title") << QStringLiteral("Shop") << QStringLiteral("Evening") << false;
    QTest::newRow("markup stays text") << QStringLiteral("<b>Shop</b> &amp;") << QStringLiteral("A&B") << false;
    // Three hundred W characters make a title far wider than the label, which must then show it
    // cut with "...".
    QTest::newRow("title far too wide") << QString(300, u'W') << QStringLiteral("Copy 2") << true;
    // An empty copy name must leave the line edit empty rather than keep its designed text.
    QTest::newRow("no copy name") << QStringLiteral("Shop") << QString() << false;
}

void tst_frmRenameCopy::fillsFromThePlugin()
{
    QFETCH(QString, vendor);
    QFETCH(QString, copyName);
    QFETCH(bool, shortened);
    const auto plugin = TestSupport::WritePlugin(pluginPath("fill.kst"), vendor, QStringLiteral("Price"), copyName);
    QVERIFY(plugin);
    // Read before the dialog sees the plugin, so the later compare proves Rename did not shorten
    // the plugin's own title.
    const QString sTitle = plugin->GetTitle();

    QPointer<frmRenameCopy> pDialog = new frmRenameCopy();
    // Taken before Rename, so a title too wide for the label is shown to be cut rather than
    // widening the dialog.
    const QSize designed = pDialog->size();
    pDialog->Rename(plugin);
    QVERIFY(pDialog->isVisible());
    QCOMPARE(pDialog->Plugin(), plugin);
    auto* pLabel = TestSupport::Child<QLabel>(pDialog, "lblOutPlugin");
    auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
    // When cut, the shown text minus its three dots is a prefix of the full title and, measured in
    // twips with the line edit's font, fits the label's width converted to twips.
    if (shortened) {
        const QString sShown = pLabel->text();
        QVERIFY(sShown.endsWith(QStringLiteral("...")));
        QVERIFY(sTitle.startsWith(sShown.chopped(3)));
        QVERIFY(AlertStyle::TextWidth(pCopyName->font(), sShown) <= AlertStyle::ToTwips(pLabel->width()));
    } else {
        QCOMPARE(pLabel->text(), sTitle);
    }
    // The plugin keeps its full title; the dialog keeps its size.
    QCOMPARE(plugin->GetTitle(), sTitle);
    QCOMPARE(pDialog->size(), designed);
    QCOMPARE(pCopyName->text(), copyName);
    // The cursor ends after the last character: "Evening" puts it at 7, an empty name at 0.
    QCOMPARE(pCopyName->cursorPosition(), int(copyName.size()));
    delete pDialog.data();
}

void tst_frmRenameCopy::okRenamesTheCopy_data()
{
    QTest::addColumn<QString>("newName");
    QTest::newRow("new name") << QStringLiteral("Evening");
    // Markup typed as a name is stored as it stands.
    QTest::newRow("markup") << QStringLiteral("<i>late</i> & more");
    // Clearing the field stores an empty copy name.
    QTest::newRow("emptied") << QString();
}

void tst_frmRenameCopy::okRenamesTheCopy()
{
    QFETCH(QString, newName);
    const QString sPath = pluginPath("ok.kst");
    const auto plugin =
        TestSupport::WritePlugin(sPath, QStringLiteral("Shop"), QStringLiteral("Price"), QStringLiteral("Morning"));
    QVERIFY(plugin);

    QPointer<frmRenameCopy> pDialog = new frmRenameCopy();
    pDialog->Rename(plugin);
    auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
    // keyClicks appends, so the field is cleared first or "Morning" would stay in front of the
    // typed name.
    pCopyName->clear();
    QTest::keyClicks(pCopyName, newName);
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);

    QCOMPARE(plugin->GetCopyName(), newName);
    // The title is vendor, " - ", name and the copy name in brackets: "Shop - Price (Evening)"; an
    // empty copy name leaves off the brackets, giving "Shop - Price".
    QCOMPARE(plugin->GetTitle(),
             newName.isEmpty() ? QStringLiteral("Shop - Price") : QStringLiteral("Shop - Price (") + newName + u')');
    QCOMPARE(TestSupport::CopyNameOnDisk(sPath), newName);
    // The dialog goes away through a deferred delete, so the check waits for the event loop to run
    // it.
    QTRY_VERIFY(!pDialog);
}

void tst_frmRenameCopy::okThatCannotBeStoredKeepsTheName_data()
{
    QTest::addColumn<TestSupport::WriteFailure>("failure");
    // One row for each way of failing a write that TestSupport::WriteFailures lists, named by its
    // first element.
    for (const auto& [pName, failure] : TestSupport::WriteFailures())
        QTest::newRow(pName) << failure;
}

// A new name the plugin file cannot take is not taken by the plugin either: the message names the
// file, no file is changed or left behind, and the dialog stays with the name typed, so that Ok
// renames the copy once the file can be written.
void tst_frmRenameCopy::okThatCannotBeStoredKeepsTheName()
{
    QFETCH(TestSupport::WriteFailure, failure);
    TestSupport::FailingWrites writes(failure);
    KESTRO_REQUIRE_FAILING_WRITES(writes);
    QStringList messages;
    // Information messages go into the list instead of being shown; the scope guard puts the
    // earlier handler back even when a check returns early.
    const modUtilities::InfoMessageHandler previous =
        modUtilities::SetInfoMessageHandler([&messages](const QString& s) { messages.append(s); });
    const auto restore = qScopeGuard([&previous] { modUtilities::SetInfoMessageHandler(previous); });
    // The plugin sits in the folder whose writes are made to fail, not in the shared temporary
    // folder.
    const QString sPath = writes.Path() + QStringLiteral("/full.kst");
    const auto plugin =
        TestSupport::WritePlugin(sPath, QStringLiteral("Shop"), QStringLiteral("Price"), QStringLiteral("Morning"));
    QVERIFY(plugin);

    QPointer<frmRenameCopy> pDialog = new frmRenameCopy();
    pDialog->Rename(plugin);
    auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
    pCopyName->setText(QStringLiteral("Evening"));
    // Failing starts only after the plugin is written and the dialog filled, so only the save on
    // Ok meets it.
    writes.Start();
    // The files present before Ok; the same list afterwards shows the failed save left nothing
    // behind.
    const QStringList files = TestSupport::FilesBelow(writes.Path());
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);

    // Exactly one message: the fixed text, a CR LF pair, then the path in the platform's own
    // separators.
    QCOMPARE(messages, QStringList{QStringLiteral("Unable to save plugin:\r\n") + QDir::toNativeSeparators(sPath)});
    QCOMPARE(plugin->GetCopyName(), QStringLiteral("Morning"));
    QCOMPARE(plugin->GetTitle(), QStringLiteral("Shop - Price (Morning)"));
    QCOMPARE(TestSupport::FilesBelow(writes.Path()), files);
    // Runs any pending deferred delete now, so a dialog that had closed itself would be gone and
    // the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(pDialog && pDialog->isVisible());
    QCOMPARE(pCopyName->text(), QStringLiteral("Evening"));

    messages.clear();
    // With writes working again, the same Ok must now save the name still in the field and close
    // the dialog.
    writes.Stop();
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);
    QCOMPARE(messages, QStringList());
    QCOMPARE(plugin->GetTitle(), QStringLiteral("Shop - Price (Evening)"));
    QCOMPARE(TestSupport::CopyNameOnDisk(sPath), QStringLiteral("Evening"));
    QTRY_VERIFY(!pDialog);
}

void tst_frmRenameCopy::cancelChangesNothing()
{
    const QString sPath = pluginPath("cancel.kst");
    const auto plugin =
        TestSupport::WritePlugin(sPath, QStringLiteral("Shop"), QStringLiteral("Price"), QStringLiteral("Morning"));
    QVERIFY(plugin);
    // The file's bytes before the dialog opens, compared byte for byte after Cancel.
    const QByteArray before = TestSupport::ReadBytes(sPath);

    QPointer<frmRenameCopy> pDialog = new frmRenameCopy();
    pDialog->Rename(plugin);
    auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
    // Appended to the shown name, giving "Morning changed", which Cancel must throw away.
    QTest::keyClicks(pCopyName, QStringLiteral(" changed"));
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdCancel"), Qt::LeftButton);

    QCOMPARE(plugin->GetCopyName(), QStringLiteral("Morning"));
    QCOMPARE(TestSupport::ReadBytes(sPath), before);
    QTRY_VERIFY(!pDialog);
}

void tst_frmRenameCopy::pluginGoneBeforeOk()
{
    const QString sPath = pluginPath("gone.kst");
    auto plugin =
        TestSupport::WritePlugin(sPath, QStringLiteral("Shop"), QStringLiteral("Price"), QStringLiteral("Morning"));
    QVERIFY(plugin);
    const QByteArray before = TestSupport::ReadBytes(sPath);

    QPointer<frmRenameCopy> pDialog = new frmRenameCopy();
    pDialog->Rename(plugin);
    // Deactivated while the dialog is open: the library lets go of the plugin.
    plugin.reset();
    QVERIFY(!pDialog->Plugin());
    auto* pCopyName = TestSupport::Child<QLineEdit>(pDialog, "txtCopyName");
    pCopyName->setText(QStringLiteral("Evening"));
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);

    // Ok with the plugin gone writes nothing to its file yet still closes the dialog.
    QCOMPARE(TestSupport::ReadBytes(sPath), before);
    QTRY_VERIFY(!pDialog);
}

void tst_frmRenameCopy::shownCentredOnItsOwner()
{
    QWidget owner;
    // The owner is placed, shown and exposed first, so its frame geometry is real when the dialog
    // centres on it.
    owner.setGeometry(30, 50, 800, 600);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const auto plugin = TestSupport::WritePlugin(pluginPath("centre.kst"), QStringLiteral("Shop"),
                                                 QStringLiteral("Price"), QStringLiteral("Morning"));
    QVERIFY(plugin);
    // Given an owner, the dialog is still a separate window, as the next check shows.
    QPointer<frmRenameCopy> pDialog = new frmRenameCopy(&owner);
    pDialog->Rename(plugin);
    QVERIFY(pDialog->isWindow());
    // Equal minimum and maximum sizes: the dialog cannot be resized.
    QCOMPARE(pDialog->minimumSize(), pDialog->maximumSize());
    // The distance between the two frame centres; up to two pixels in x and y together is allowed
    // for rounding, and the offset is printed on failure.
    const QPoint offCentre = pDialog->frameGeometry().center() - owner.frameGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
}

KESTRO_WIDGETS_TEST_MAIN(tst_frmRenameCopy)
#include "tst_frmRenameCopy.moc"
