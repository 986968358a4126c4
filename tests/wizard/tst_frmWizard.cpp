// The plugin wizard as an author works it: the real wizard, library, tree and dialogs on a data
// folder in a temporary folder (offscreen), the alert window replaced by a fake that hands back
// prepared alerts. Checked on the wizard's controls and on the written plugin file.

#include "AlertForms.h"
#include "CountingTally.h"
#include "CrOps.h"
#include "DataFolder.h"
#include "FullDisk.h"
#include "LibraryDialogs.h"
#include "LibraryPluginStore.h"
#include "LibraryRig.h"
#include "LocalHttpServer.h"
#include "PluginDocument.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "PluginWriter.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "UpdateCycle.h"
#include "WidgetTestSupport.h"
#include "WizardPluginLoader.h"
#include "clsPlugin.h"
#include "clsWizardURLOptions.h"
#include "frmActivatePlugin.h"
#include "frmFind.h"
#include "frmKestro.h"
#include "frmWizard.h"
#include "frmWizardAdvancedLogo.h"
#include "frmWizardAdvancedURL.h"
#include "modKestro.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Only a bound for "did not hang": nothing here depends on how fast the machine is.
constexpr int kHangMs = 60000;

std::shared_ptr<clsWizardAlert> makeAlert(const QString& sDescription, const QString& sStart, const QString& sEnd,
                                          const QString& sPreview)
{
    auto oAlert = std::make_shared<clsWizardAlert>();
    oAlert->sDescription = sDescription;
    oAlert->sDataStartHTML = sStart;
    oAlert->lDataStartOccurrence = 1;
    oAlert->sDataEndHTML = sEnd;
    oAlert->lDataEndOccurrence = 1;
    oAlert->bAlertChange = true;
    oAlert->SetCurrentValueForPreviewOnly(sPreview);
    return oAlert;
}

// Picks the file in the open-file dialog as the user would, and accepts it.
void chooseFile(QFileDialog* pDialog, const QString& sPath)
{
    const QString sFile = QFileInfo(sPath).absoluteFilePath();
    pDialog->selectNameFilter(QStringLiteral("All Files (*)"));
    // The name box takes a choice only while it is not being typed in.
    if (QWidget* pFocus = pDialog->focusWidget())
        pFocus->clearFocus();
    pDialog->selectFile(sFile);
    QMetaObject::invokeMethod(pDialog, "accept");
}

QStringList filesIn(const QString& sFolder)
{
    return QDir(sFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList rowTexts(const QComboBox* pCombo)
{
    QStringList texts;
    for (int i = 0; i < pCombo->count(); ++i)
        texts.append(pCombo->itemText(i));
    return texts;
}

QString dataValue(const pugi::xml_document& document, const char* pChild, int iIndex)
{
    return modXMLUtilities::GetXMLValue(
        document, QString(PluginDocument::sDataPath) + QLatin1Char('/') + QLatin1StringView(pChild), {}, iIndex);
}

// Stands for the wizard's auxiliary windows: what closes them is the word in their type name.
class frmWizardAdvancedStandIn final : public QDialog
{
    Q_OBJECT

public:
    frmWizardAdvancedStandIn() { setAttribute(Qt::WA_DeleteOnClose); }
};

} // namespace

class tst_frmWizard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void walkTheStepsAndFinish();
    void awkwardTitleGivesACleanFileName_data();
    void awkwardTitleGivesACleanFileName();
    void sameTitleDoesNotOverwrite();
    void badIntervalKeepsTheURLStep_data();
    void badIntervalKeepsTheURLStep();
    void finishChecksTheDefinition_data();
    void finishChecksTheDefinition();
    void backAndNextAtTheEnds();
    void buttonsStandApart();
    void enterIsNext();
    void stepsCloseTheAuxiliaryWindows();
    void noFreeNameKeepsTheWizardOpen();
    void finishThatCannotBeWrittenKeepsTheWizardOpen_data();
    void finishThatCannotBeWrittenKeepsTheWizardOpen();
    void urlBoxCompletesWhenLeft();
    void editDeleteDuplicate();
    void titlePreview();
    void oneWizardAtATime();
    void wizardGoneDuringAMessage();
    void libraryGoneClosesTheWizard();
    void publishPostsACopyWithoutCredentials();
    void publishFailureSaysThePluginWasSaved();
    void previewShowsThePopup();
    void urlOptionsLinkSharesTheRecord();
    void testURLTellsAProtectedPage_data();
    void testURLTellsAProtectedPage();
    void logoOptionsLinkProposesAFileName();
    void loadExistingPlugin();
    void loadedPluginWithRunStateTellsWhatIsNotKept();
    void loadingANonPluginOpensAFreshWizard();
    void wizardClosedWhileChoosingAFile();
    void askedURLMaySaveABlankBox();
    void closingAsksBeforeDiscarding_data();
    void closingAsksBeforeDiscarding();
    void closingItselfAsksNothing();
    void finishAsksAboutAPluginThatShowsNothing_data();
    void finishAsksAboutAPluginThatShowsNothing();
    void wizardGoneDuringAQuestion_data();
    void wizardGoneDuringAQuestion();

private:
    frmWizard* openWizard();
    void clickNext(frmWizard* pWizard) { QTest::mouseClick(button(pWizard, "cmdNext"), Qt::LeftButton); }
    void clickBack(frmWizard* pWizard) { QTest::mouseClick(button(pWizard, "cmdBack"), Qt::LeftButton); }
    static QPushButton* button(frmWizard* pWizard, const char* pName)
    {
        return TestSupport::Child<QPushButton>(pWizard, pName);
    }
    static QLineEdit* edit(frmWizard* pWizard, const char* pName)
    {
        return TestSupport::Child<QLineEdit>(pWizard, pName);
    }
    // Fills the title and URL steps and walks to the last step.
    void fillAndWalkToFinish(frmWizard* pWizard, const QString& sVendor, const QString& sDescription);
    QStringList notActiveTitles() const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<UpdateCycle> m_cycle;
    std::unique_ptr<PluginLibrary> m_library;
    std::unique_ptr<LibraryController> m_controller;
    LibraryPluginStore* m_store = nullptr; // the library's
    std::unique_ptr<PluginTree> m_tree;
    std::unique_ptr<LibraryDialogs> m_dialogs;
    QStringList m_messages;
    std::function<void(const QString&)> m_onMessage;
    modUtilities::InfoMessageHandler m_previousMessages;
    QStringList m_questions;            // what the author was asked
    bool m_bAnswer = true;              // and answers
    std::function<void()> m_onQuestion; // done while a question waits
    modUtilities::ConfirmationHandler m_previousConfirmation;
    QList<std::shared_ptr<clsWizardAlert>> m_alertsToAdd; // what the fake alert window hands back
    QList<std::shared_ptr<clsWizardAlert>> m_openedWith;  // what it was opened with
    PluginDraft::PageOpenerFunction m_previousPageOpener;
    std::chrono::milliseconds m_previousPageLifetime{};
};

void tst_frmWizard::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    DataFolder::SetDataFolder(m_home->filePath(QStringLiteral("data")));
    m_messages.clear();
    m_onMessage = nullptr;
    m_previousMessages = modUtilities::SetInfoMessageHandler([this](const QString& s) {
        m_messages.append(s);
        if (m_onMessage)
            m_onMessage(s);
    });
    m_questions.clear();
    m_bAnswer = true;
    m_onQuestion = nullptr;
    m_previousConfirmation = modUtilities::SetConfirmationHandler([this](const QString& s) {
        m_questions.append(s);
        if (m_onQuestion)
            m_onQuestion();
        return m_bAnswer;
    });
    m_alertsToAdd.clear();
    m_openedWith.clear();
    m_previousPageOpener = PluginDraft::PublishPageOpener();
    m_previousPageLifetime = PluginDraft::PublishPageLifetime();
    PluginDraft::PublishPageOpener() = [](const QString&) -> bool {
        qFatal("a page was published");
        return false;
    };
    frmWizard::AlertWindowOpener() = [this](IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert> oAlert) {
        m_openedWith.append(oAlert);
        if (!oAlert && !m_alertsToAdd.isEmpty())
            owner.AddAlert(m_alertsToAdd.takeFirst());
    };

    TestSupport::MakeLibraryRig(m_cycle, m_library, m_controller, m_tree, m_dialogs);
    m_store = new LibraryPluginStore(*m_library);
    QVERIFY(m_library->CreateDirectoryStructure());
}

void tst_frmWizard::cleanup()
{
    if (frmWizard* pWizard = frmWizard::OpenWizard())
        delete pWizard;
    for (frmActivatePlugin* pDialog : TestSupport::ShownWindows<frmActivatePlugin>())
        pDialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmWizard::AlertWindowOpener() = nullptr;
    PluginDraft::PublishPageOpener() = m_previousPageOpener;
    PluginDraft::PublishPageLifetime() = m_previousPageLifetime;
    ProgramState::SetExiting(false);
    m_dialogs.reset();
    m_tree.reset();
    m_controller.reset();
    m_library.reset();
    m_cycle.reset();
    modUtilities::SetInfoMessageHandler(m_previousMessages);
    modUtilities::SetConfirmationHandler(m_previousConfirmation);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_home.reset();
}

frmWizard* tst_frmWizard::openWizard()
{
    frmWizard* pWizard = frmWizard::ShowWizard(*m_store);
    if (!QTest::qWaitForWindowExposed(pWizard))
        qFatal("the wizard did not show");
    return pWizard;
}

void tst_frmWizard::fillAndWalkToFinish(frmWizard* pWizard, const QString& sVendor, const QString& sDescription)
{
    clickNext(pWizard);
    edit(pWizard, "txtVendor")->setText(sVendor);
    edit(pWizard, "txtDescription")->setText(sDescription);
    clickNext(pWizard);
    clickNext(pWizard);
    edit(pWizard, "txtURL")->setText(QStringLiteral("http://127.0.0.1:9/page"));
    clickNext(pWizard);
    clickNext(pWizard);
    QCOMPARE(pWizard->CurrentStep(), 6);
}

QStringList tst_frmWizard::notActiveTitles() const
{
    QStringList titles;
    const QTreeWidgetItem* pBranch = m_tree->topLevelItem(1);
    for (int i = 0; i < pBranch->childCount(); ++i)
        titles.append(pBranch->child(i)->text(0));
    return titles;
}

void tst_frmWizard::walkTheStepsAndFinish()
{
    m_alertsToAdd = {
        makeAlert(QStringLiteral("Price"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("12.50")),
        makeAlert(QString(), QStringLiteral("<i>"), QStringLiteral("</i>"), QStringLiteral("rising"))};
    frmWizard* pWizard = openWizard();
    QCOMPARE(pWizard->windowTitle(), QStringLiteral("Plugin Wizard"));
    auto* pStep = TestSupport::Child<QLabel>(pWizard, "lblStep");
    auto* pTitle = TestSupport::Child<QLabel>(pWizard, "lblStepTitle");
    auto* pProgress = TestSupport::Child<QProgressBar>(pWizard, "prgProgress");
    // From 1 to 6: empty on the first step, full on the last.
    QCOMPARE(pProgress->minimum(), 1);
    QCOMPARE(pProgress->maximum(), 6);

    const QStringList titles{QStringLiteral("Introduction"), QStringLiteral("Title"),  QStringLiteral("Logo"),
                             QStringLiteral("URL"),          QStringLiteral("Alerts"), QStringLiteral("Finished")};
    const auto checkStep = [&](int n) {
        QCOMPARE(pWizard->CurrentStep(), n);
        QCOMPARE(pStep->text(), QStringLiteral("Step %1:").arg(n));
        QCOMPARE(pTitle->text(), titles[n - 1]);
        QCOMPARE(pProgress->value(), n);
        QCOMPARE(button(pWizard, "cmdBack")->isEnabled(), n != 1);
        QCOMPARE(button(pWizard, "cmdNext")->text(), n == 6 ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
        for (int i = 1; i <= 6; ++i) {
            const QByteArray name = "fraStep" + QByteArray::number(i);
            QCOMPARE(TestSupport::Child<QWidget>(pWizard, name.constData())->isVisible(), i == n);
        }
    };

    checkStep(1);
    clickNext(pWizard);
    checkStep(2);
    QTRY_VERIFY_WITH_TIMEOUT(edit(pWizard, "txtVendor")->hasFocus(), kHangMs);
    QTest::keyClicks(edit(pWizard, "txtVendor"), QStringLiteral("Acme"));
    edit(pWizard, "txtDescription")->setText(QStringLiteral("Stock price"));
    QCOMPARE(TestSupport::Child<QLabel>(pWizard, "lblOutTitle")->text(), QStringLiteral("Acme - Stock price"));
    clickNext(pWizard);
    checkStep(3);
    edit(pWizard, "txtLogoURL")->setText(QStringLiteral("http://127.0.0.1:9/logo.png"));
    clickNext(pWizard);
    checkStep(4);
    QCOMPARE(edit(pWizard, "txtInterval")->text(), QStringLiteral("25"));
    auto* pUnit = TestSupport::Child<QComboBox>(pWizard, "cboInterval");
    QCOMPARE(rowTexts(pUnit),
             (QStringList{QStringLiteral("minutes"), QStringLiteral("hours"), QStringLiteral("days")}));
    QCOMPARE(pUnit->currentIndex(), 0);
    edit(pWizard, "txtURL")->setText(QStringLiteral("127.0.0.1:9/page"));
    edit(pWizard, "txtInterval")->setText(QStringLiteral("2"));
    pUnit->setCurrentIndex(1);
    clickNext(pWizard);
    checkStep(5);
    QCOMPARE(edit(pWizard, "txtURL")->text(), QStringLiteral("http://127.0.0.1:9/page"));
    QCOMPARE(pWizard->Draft().GetURLText(), QStringLiteral("http://127.0.0.1:9/page"));

    auto* pDetails = TestSupport::Child<QWidget>(pWizard, "fraAlertDetails");
    QVERIFY(!pDetails->isVisible());
    QVERIFY(!button(pWizard, "cmdEdit")->isEnabled());
    QTest::mouseClick(button(pWizard, "cmdNew"), Qt::LeftButton);
    QTest::mouseClick(button(pWizard, "cmdNew"), Qt::LeftButton);
    QCOMPARE(m_openedWith, (QList<std::shared_ptr<clsWizardAlert>>{nullptr, nullptr}));
    QCOMPARE(pWizard->Draft().Alerts.size(), 2);
    QVERIFY(pDetails->isVisible());
    auto* pRows = TestSupport::Child<QComboBox>(pWizard, "cboAlerts");
    QCOMPARE(rowTexts(pRows), (QStringList{QStringLiteral("Price"), QStringLiteral("No desc.: rising")}));
    QCOMPARE(pRows->currentIndex(), 1);
    QCOMPARE(TestSupport::Child<QLabel>(pWizard, "lblAlertCount")->text(),
             QStringLiteral("You are currently monitoring 2 pieces of information."));
    clickNext(pWizard);
    checkStep(6);
    QVERIFY(TestSupport::Child<QCheckBox>(pWizard, "chkActivateNow")->isChecked());
    QVERIFY(!TestSupport::Child<QCheckBox>(pWizard, "chkSticky")->isChecked());
    QVERIFY(!TestSupport::Child<QCheckBox>(pWizard, "chkPublish")->isChecked());
    TestSupport::Child<QCheckBox>(pWizard, "chkSticky")->setChecked(true);

    clickNext(pWizard); // Finish
    QCOMPARE(m_messages, QStringList());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmWizard::OpenWizard());

    const QString sPath = PluginLibrary::NotActiveFolder() + QStringLiteral("/Acme - Stock price.kst");
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList{QStringLiteral("Acme - Stock price.kst")});
    QVERIFY(TestSupport::ReadBytes(sPath).startsWith(QByteArray(CrOps::sBeginMarker.data())));
    clsPlugin plugin;
    QVERIFY(plugin.LoadPluginFromFile(sPath));
    QCOMPARE(plugin.GetTitle(), QStringLiteral("Acme - Stock price"));
    QCOMPARE(plugin.GetURL(), QStringLiteral("http://127.0.0.1:9/page"));
    QVERIFY(plugin.bSticky);
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::ReadXMLFromFile(document, sPath));
    QCOMPARE(modXMLUtilities::GetXMLValue(document, QString(PluginDocument::sVendorPath)), QStringLiteral("Acme"));
    QCOMPARE(modXMLUtilities::GetXMLValue(document, QString(PluginDocument::sDescriptionPath)),
             QStringLiteral("Stock price"));
    QCOMPARE(modXMLUtilities::GetXMLValue(document, QString(PluginDocument::sIntervalPath)), QStringLiteral("7200"));
    QCOMPARE(modXMLUtilities::CountXMLNodes(document, QString(PluginDocument::sDataPath)), 2);
    QCOMPARE(dataValue(document, "description", 0), QStringLiteral("Price"));
    QCOMPARE(dataValue(document, "dataStart", 0), QStringLiteral("<b>"));
    QCOMPARE(dataValue(document, "dataEnd", 0), QStringLiteral("</b>"));
    QCOMPARE(dataValue(document, "dataStart", 1), QStringLiteral("<i>"));
    QCOMPARE(dataValue(document, "dataEnd", 1), QStringLiteral("</i>"));

    // Listed in the tree as not active, and the activate dialog asks about exactly this file.
    QCOMPARE(notActiveTitles(), QStringList{QStringLiteral("Acme - Stock price")});
    const QList<frmActivatePlugin*> shown = TestSupport::ShownWindows<frmActivatePlugin>();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->GetFilename(), sPath);
}

void tst_frmWizard::awkwardTitleGivesACleanFileName_data()
{
    QTest::addColumn<QString>("sVendor");
    QTest::addColumn<QString>("sDescription");
    QTest::addColumn<QString>("sFile");

    QTest::newRow("separators and colon")
        << QStringLiteral("A/B\\C") << QStringLiteral("Time: now?") << QStringLiteral("ABC - Time now.kst");
    QTest::newRow("climbing out") << QStringLiteral("../../etc") << QStringLiteral("passwd")
                                  << QStringLiteral("etc - passwd.kst");
    QTest::newRow("only dots") << QStringLiteral("..") << QStringLiteral("..") << QStringLiteral(" - ..kst");
    QTest::newRow("quotes, markup, ampersand")
        << QStringLiteral("\"Q\" <b>") << QStringLiteral("Tom & 'Jerry'") << QStringLiteral("Q b - Tom & 'Jerry'.kst");
    QTest::newRow("outside Windows-1252")
        << QStringLiteral("Ωmega 漢字") << QStringLiteral("€ and ☃") << QStringLiteral("Ωmega 漢字 - € and ☃.kst");
}

void tst_frmWizard::awkwardTitleGivesACleanFileName()
{
    QFETCH(QString, sVendor);
    QFETCH(QString, sDescription);
    QFETCH(QString, sFile);
    m_library->SetParts({m_tree.get(), nullptr, nullptr});
    frmWizard* pWizard = openWizard();
    fillAndWalkToFinish(pWizard, sVendor, sDescription);
    clickNext(pWizard);
    QCOMPARE(m_messages, QStringList());

    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList{sFile});
    clsPlugin plugin;
    QVERIFY(plugin.LoadPluginFromFile(PluginLibrary::NotActiveFolder() + QLatin1Char('/') + sFile));
    QCOMPARE(plugin.GetTitle(), sVendor + QStringLiteral(" - ") + sDescription);
    QCOMPARE(notActiveTitles(), QStringList{plugin.GetTitle()});
}

void tst_frmWizard::sameTitleDoesNotOverwrite()
{
    m_library->SetParts({m_tree.get(), nullptr, nullptr});
    frmWizard* pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QStringLiteral("Stock price"));
    const QString sFirst = pWizard->SavePlugin();
    QCOMPARE(sFirst, PluginLibrary::NotActiveFolder() + QStringLiteral("/Acme - Stock price.kst"));
    const QByteArray first = TestSupport::ReadBytes(sFirst);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QStringLiteral("Stock price"));
    edit(pWizard, "txtURL")->setText(QStringLiteral("http://127.0.0.1:9/other"));
    const QString sSecond = pWizard->SavePlugin();
    QVERIFY(sSecond != sFirst);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,4}\\.Acme - Stock price\\.kst$"))
                 .match(QFileInfo(sSecond).fileName())
                 .hasMatch(),
             qPrintable(sSecond));
    QCOMPARE(TestSupport::ReadBytes(sFirst), first);
    clsPlugin plugin;
    QVERIFY(plugin.LoadPluginFromFile(sSecond));
    QCOMPARE(plugin.GetURL(), QStringLiteral("http://127.0.0.1:9/other"));
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()).size(), 2);
    QCOMPARE(notActiveTitles().size(), 2);
}

void tst_frmWizard::badIntervalKeepsTheURLStep_data()
{
    QTest::addColumn<QString>("sInterval");
    QTest::addColumn<int>("iUnit");
    QTest::newRow("huge exponent") << QStringLiteral("1e300") << 0;
    QTest::newRow("10^12 days") << QStringLiteral("1000000000000") << 2;
}

void tst_frmWizard::badIntervalKeepsTheURLStep()
{
    QFETCH(QString, sInterval);
    QFETCH(int, iUnit);
    frmWizard* pWizard = openWizard();
    for (int i = 0; i < 3; ++i)
        clickNext(pWizard);
    QCOMPARE(pWizard->CurrentStep(), 4);
    edit(pWizard, "txtInterval")->setText(sInterval);
    TestSupport::Child<QComboBox>(pWizard, "cboInterval")->setCurrentIndex(iUnit);
    clickNext(pWizard);
    QCOMPARE(pWizard->CurrentStep(), 4);
    QCOMPARE(m_messages, QStringList{QStringLiteral(
                             "Please enter how often to check this URL as a number of minutes, hours or days, "
                             "at most 36600 days.")});
    // A good interval lets the author on.
    edit(pWizard, "txtInterval")->setText(QStringLiteral("3"));
    clickNext(pWizard);
    QCOMPARE(pWizard->CurrentStep(), 5);
}

void tst_frmWizard::finishChecksTheDefinition_data()
{
    QTest::addColumn<QString>("sVendor");
    QTest::addColumn<QString>("sDescription");
    QTest::addColumn<QString>("sURL");
    QTest::addColumn<QString>("sMessage");
    QTest::addColumn<int>("iStep");
    QTest::addColumn<QByteArray>("focused");

    QTest::newRow("no vendor")
        << QString() << QStringLiteral("Price") << QStringLiteral("http://x/")
        << QStringLiteral("Please enter the name of your organization or web site before saving your plugin") << 2
        << QByteArray("txtVendor");
    QTest::newRow("blank vendor, blank description")
        << QStringLiteral("   ") << QStringLiteral(" ") << QStringLiteral("http://x/")
        << QStringLiteral("Please enter the name of your organization or web site before saving your plugin") << 2
        << QByteArray("txtVendor");
    QTest::newRow("blank description") << QStringLiteral("Acme") << QStringLiteral("  ") << QStringLiteral("http://x/")
                                       << QStringLiteral(
                                              "Please enter a description of your plugin before saving your plugin")
                                       << 2 << QByteArray("txtDescription");
}

void tst_frmWizard::finishChecksTheDefinition()
{
    QFETCH(QString, sVendor);
    QFETCH(QString, sDescription);
    QFETCH(QString, sURL);
    QFETCH(QString, sMessage);
    QFETCH(int, iStep);
    QFETCH(QByteArray, focused);
    frmWizard* pWizard = openWizard();
    QApplication::setActiveWindow(pWizard);
    fillAndWalkToFinish(pWizard, sVendor, sDescription);
    edit(pWizard, "txtURL")->setText(sURL);
    clickNext(pWizard);
    QCOMPARE(m_messages, QStringList{sMessage});
    QCOMPARE(frmWizard::OpenWizard(), pWizard);
    QCOMPARE(pWizard->CurrentStep(), iStep);
    QTRY_VERIFY_WITH_TIMEOUT(edit(pWizard, focused.constData())->hasFocus(), kHangMs);
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());
}

void tst_frmWizard::backAndNextAtTheEnds()
{
    frmWizard* pWizard = openWizard();
    QVERIFY(!button(pWizard, "cmdBack")->isEnabled());
    pWizard->Back();
    QCOMPARE(pWizard->CurrentStep(), 1);
    for (int i = 0; i < 5; ++i)
        clickNext(pWizard);
    QCOMPARE(pWizard->CurrentStep(), 6);
    for (int n = 5; n >= 1; --n) {
        clickBack(pWizard);
        QCOMPARE(pWizard->CurrentStep(), n);
    }
    QCOMPARE(m_messages, QStringList());

    // Escape is Cancel: the wizard closes and nothing is written.
    QTest::keyClick(pWizard, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmWizard::OpenWizard());
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());
}

void tst_frmWizard::buttonsStandApart()
{
    frmWizard* pWizard = openWizard();
    QVERIFY(QTest::qWaitForWindowExposed(pWizard));
    const auto gap = [&](const char* pLeft, const char* pRight) {
        return button(pWizard, pRight)->geometry().left() - button(pWizard, pLeft)->geometry().right() - 1;
    };
    QVERIFY(gap("cmdCancel", "cmdPreview") > 0);
    QVERIFY(gap("cmdBack", "cmdNext") > 0);
}

void tst_frmWizard::enterIsNext()
{
    frmWizard* pWizard = openWizard();
    QApplication::setActiveWindow(pWizard);
    clickNext(pWizard);
    QLineEdit* pVendor = edit(pWizard, "txtVendor");
    QTRY_VERIFY_WITH_TIMEOUT(pVendor->hasFocus(), kHangMs);
    QTest::keyClick(pVendor, Qt::Key_Return);
    QCOMPARE(pWizard->CurrentStep(), 3);
}

void tst_frmWizard::stepsCloseTheAuxiliaryWindows()
{
    frmWizard* pWizard = openWizard();
    const auto openAuxiliaries = [] {
        QPointer<QWidget> pAdvanced = new frmWizardAdvancedStandIn;
        pAdvanced->show();
        QPointer<QWidget> pFind = new frmFind;
        pFind->show();
        return std::pair(pAdvanced, pFind);
    };
    auto [pAdvanced, pFind] = openAuxiliaries();
    clickNext(pWizard);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pAdvanced);
    QVERIFY(!pFind || !pFind->isVisible());
    delete pFind.data();

    std::tie(pAdvanced, pFind) = openAuxiliaries();
    clickBack(pWizard);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pAdvanced);
    QVERIFY(!pFind || !pFind->isVisible());
    delete pFind.data();

    // Closing the wizard closes them too.
    std::tie(pAdvanced, pFind) = openAuxiliaries();
    pWizard->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmWizard::OpenWizard());
    QVERIFY(!pAdvanced);
    QVERIFY(!pFind || !pFind->isVisible());
    delete pFind.data();
}

void tst_frmWizard::noFreeNameKeepsTheWizardOpen()
{
    // A file where the not-active folder should be: no name in it can be taken.
    QVERIFY(QDir(PluginLibrary::NotActiveFolder()).removeRecursively());
    TestSupport::WriteBytes(PluginLibrary::NotActiveFolder(), "not a folder");
    frmWizard* pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QStringLiteral("Price?"));
    clickNext(pWizard);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to save plugin:\r\nAcme - Price.kst")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(frmWizard::OpenWizard(), pWizard);
    QCOMPARE(pWizard->CurrentStep(), 6);
    QCOMPARE(TestSupport::ReadBytes(PluginLibrary::NotActiveFolder()), QByteArray("not a folder"));
}

void tst_frmWizard::finishThatCannotBeWrittenKeepsTheWizardOpen_data()
{
    QTest::addColumn<TestSupport::WriteFailure>("failure");
    for (const auto& [pName, failure] : TestSupport::WriteFailures())
        QTest::newRow(pName) << failure;
}

// The new plugin cannot be written into the not-active folder: the message names the file, no file is
// left there (not the empty one that took the name either), nothing is listed, and the wizard stays
// on its last step; once there is room, the same Finish saves the plugin.
void tst_frmWizard::finishThatCannotBeWrittenKeepsTheWizardOpen()
{
    QFETCH(TestSupport::WriteFailure, failure);
    TestSupport::FailingWrites writes(failure);
    KESTRO_REQUIRE_FAILING_WRITES(writes);
    DataFolder::SetDataFolder(writes.Path() + QStringLiteral("/data"));
    QVERIFY(m_library->CreateDirectoryStructure());
    m_library->SetParts({m_tree.get(), nullptr, nullptr});
    const QString sData = DataFolder::GetDataFolder();
    frmWizard* pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QStringLiteral("Price"));
    writes.Start();
    const QStringList files = TestSupport::FilesBelow(sData);

    clickNext(pWizard);
    const QString sPath = PluginLibrary::NotActiveFolder() + QStringLiteral("/Acme - Price.kst");
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to save plugin:\r\n") + QDir::toNativeSeparators(sPath)});
    QCOMPARE(TestSupport::FilesBelow(sData), files);
    QCOMPARE(notActiveTitles(), QStringList());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(frmWizard::OpenWizard(), pWizard);
    QCOMPARE(pWizard->CurrentStep(), 6);

    m_messages.clear();
    writes.Stop();
    clickNext(pWizard);
    QCOMPARE(m_messages, QStringList());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmWizard::OpenWizard());
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList{QStringLiteral("Acme - Price.kst")});
    clsPlugin plugin;
    QVERIFY(plugin.LoadPluginFromFile(sPath));
    QCOMPARE(plugin.GetTitle(), QStringLiteral("Acme - Price"));
    QCOMPARE(notActiveTitles(), QStringList{QStringLiteral("Acme - Price")});
}

void tst_frmWizard::urlBoxCompletesWhenLeft()
{
    frmWizard* pWizard = openWizard();
    QApplication::setActiveWindow(pWizard);
    for (int i = 0; i < 3; ++i)
        clickNext(pWizard);
    QLineEdit* pURL = edit(pWizard, "txtURL");
    QTRY_VERIFY_WITH_TIMEOUT(pURL->hasFocus(), kHangMs);
    QTest::keyClicks(pURL, QStringLiteral("example.com"));
    edit(pWizard, "txtInterval")->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(pURL->text(), QStringLiteral("http://example.com"), kHangMs);
    pURL->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(pURL->cursorPosition(), int(pURL->text().size()), kHangMs);
    QVERIFY(!pURL->hasSelectedText());
}

void tst_frmWizard::editDeleteDuplicate()
{
    m_alertsToAdd = {
        makeAlert(QStringLiteral("First"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("1")),
        makeAlert(QString(), QStringLiteral("<i>"), QStringLiteral("</i>"), QStringLiteral("two"))};
    frmWizard* pWizard = openWizard();
    for (int i = 0; i < 4; ++i)
        clickNext(pWizard);
    QTest::mouseClick(button(pWizard, "cmdNew"), Qt::LeftButton);
    QTest::mouseClick(button(pWizard, "cmdNew"), Qt::LeftButton);
    auto* pRows = TestSupport::Child<QComboBox>(pWizard, "cboAlerts");
    auto* pCount = TestSupport::Child<QLabel>(pWizard, "lblAlertCount");

    // Edit opens the alert window on the same record; a change in place shows after DoneEditAlert.
    pRows->setCurrentIndex(0);
    QTest::mouseClick(button(pWizard, "cmdEdit"), Qt::LeftButton);
    QCOMPARE(m_openedWith.size(), 3);
    QCOMPARE(m_openedWith.last(), pWizard->Draft().Alerts[0]);
    pWizard->Draft().Alerts[0]->sDescription = QStringLiteral("Renamed");
    pWizard->Draft().Alerts[1]->SetCurrentValueForPreviewOnly(QStringLiteral("three"));
    pWizard->DoneEditAlert();
    QCOMPARE(rowTexts(pRows), (QStringList{QStringLiteral("Renamed"), QStringLiteral("No desc.: three")}));

    // Duplicate appends a copy of its own and selects it.
    pRows->setCurrentIndex(0);
    QTest::mouseClick(button(pWizard, "cmdDuplicate"), Qt::LeftButton);
    QCOMPARE(pWizard->Draft().Alerts.size(), 3);
    QVERIFY(pWizard->Draft().Alerts[2] != pWizard->Draft().Alerts[0]);
    QCOMPARE(pWizard->Draft().Alerts[2]->sDataStartHTML, QStringLiteral("<b>"));
    QCOMPARE(pRows->currentIndex(), 2);
    QCOMPARE(pCount->text(), QStringLiteral("You are currently monitoring 3 pieces of information."));

    // A null alert is ignored.
    pWizard->AddAlert(nullptr);
    QCOMPARE(pRows->count(), 3);

    // Delete removes the selected one; the last row is selected afterwards.
    pRows->setCurrentIndex(0);
    QTest::mouseClick(button(pWizard, "cmdDelete"), Qt::LeftButton);
    QCOMPARE(rowTexts(pRows), (QStringList{QStringLiteral("No desc.: three"), QStringLiteral("Renamed")}));
    QCOMPARE(pWizard->Draft().Alerts[0]->sDataStartHTML, QStringLiteral("<i>"));
    QCOMPARE(pRows->currentIndex(), 1);
    QTest::mouseClick(button(pWizard, "cmdDelete"), Qt::LeftButton);
    QTest::mouseClick(button(pWizard, "cmdDelete"), Qt::LeftButton);
    QVERIFY(pWizard->Draft().Alerts.isEmpty());
    QCOMPARE(pRows->count(), 0);
    QVERIFY(!TestSupport::Child<QWidget>(pWizard, "fraAlertDetails")->isVisible());
    for (const char* pName : {"cmdEdit", "cmdDelete", "cmdDuplicate"})
        QVERIFY(!button(pWizard, pName)->isEnabled());
    QCOMPARE(pCount->text(), QStringLiteral("You are currently monitoring 0 pieces of information."));

    // A plugin without alerts can be saved.
    clickNext(pWizard);
    edit(pWizard, "txtVendor")->setText(QStringLiteral("Acme"));
    edit(pWizard, "txtDescription")->setText(QStringLiteral("Nothing"));
    edit(pWizard, "txtURL")->setText(QStringLiteral("http://127.0.0.1:9/"));
    m_library->SetParts({m_tree.get(), nullptr, nullptr});
    const QString sPath = pWizard->SavePlugin();
    QVERIFY(!sPath.isEmpty());
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::ReadXMLFromFile(document, sPath));
    QCOMPARE(modXMLUtilities::CountXMLNodes(document, QString(PluginDocument::sDataPath)), 0);
}

void tst_frmWizard::titlePreview()
{
    frmWizard* pWizard = openWizard();
    clickNext(pWizard);
    auto* pCaption = TestSupport::Child<QLabel>(pWizard, "lblTitleCaption");
    auto* pPreview = TestSupport::Child<QLabel>(pWizard, "lblOutTitle");
    QVERIFY(!pCaption->isVisible() && !pPreview->isVisible());
    edit(pWizard, "txtVendor")->setText(QStringLiteral("  "));
    QVERIFY(!pPreview->isVisible());
    edit(pWizard, "txtDescription")->setText(QStringLiteral("x"));
    QVERIFY(pCaption->isVisible() && pPreview->isVisible());
    QCOMPARE(pPreview->text(), QStringLiteral("   - x"));

    // The boxes hold at most 25 and 75 characters; a title wider than its label is cut with "...".
    edit(pWizard, "txtVendor")->setText(QString(40, QLatin1Char('V')));
    edit(pWizard, "txtDescription")->setText(QString(100, QLatin1Char('W')));
    QCOMPARE(edit(pWizard, "txtVendor")->text().size(), 25);
    QCOMPARE(edit(pWizard, "txtDescription")->text().size(), 75);
    const QString sShown = pPreview->text();
    QVERIFY2(sShown.endsWith(QStringLiteral("...")), qPrintable(sShown));
    QVERIFY(sShown.startsWith(QString(25, QLatin1Char('V')) + QStringLiteral(" - W")));
    QVERIFY(QFontMetrics(pPreview->font()).horizontalAdvance(sShown) <= pPreview->contentsRect().width());
    // A shorter title shows whole again.
    edit(pWizard, "txtDescription")->setText(QStringLiteral("Short"));
    QCOMPARE(pPreview->text(), QString(25, QLatin1Char('V')) + QStringLiteral(" - Short"));
}

void tst_frmWizard::oneWizardAtATime()
{
    frmWizard* pWizard = openWizard();
    clickNext(pWizard);
    edit(pWizard, "txtVendor")->setText(QStringLiteral("Kept"));
    QCOMPARE(frmWizard::ShowWizard(*m_store), pWizard);
    QCOMPARE(TestSupport::ShownWindows<frmWizard>().size(), 1);
    QCOMPARE(edit(pWizard, "txtVendor")->text(), QStringLiteral("Kept"));
    QCOMPARE(pWizard->CurrentStep(), 2);

    // Closed, the next one starts empty.
    QTest::mouseClick(button(pWizard, "cmdCancel"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmWizard::OpenWizard());
    frmWizard* pFresh = openWizard();
    QCOMPARE(TestSupport::ShownWindows<frmWizard>().size(), 1);
    QCOMPARE(pFresh->CurrentStep(), 1);
    QCOMPARE(edit(pFresh, "txtVendor")->text(), QString());
    QVERIFY(pFresh->Draft().Alerts.isEmpty());
}

void tst_frmWizard::wizardGoneDuringAMessage()
{
    // The message box waits; meanwhile the main window closes and takes the wizard with it.
    frmWizard* pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QString(), QStringLiteral("Price"));
    m_onMessage = [](const QString&) { delete frmWizard::OpenWizard(); };
    pWizard->Next();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(!frmWizard::OpenWizard());
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());

    // Or the program starts exiting: the wizard moves nowhere.
    pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QString());
    m_onMessage = [](const QString&) { ProgramState::SetExiting(true); };
    pWizard->Next();
    QCOMPARE(pWizard->CurrentStep(), 6);
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());
}

void tst_frmWizard::libraryGoneClosesTheWizard()
{
    openWizard();
    m_dialogs.reset();
    m_tree.reset();
    m_controller.reset();
    m_library.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmWizard::OpenWizard());
}

void tst_frmWizard::publishPostsACopyWithoutCredentials()
{
    QString sPagePath;
    QString sPage;
    PluginDraft::PublishPageOpener() = [&](const QString& sPath) {
        sPagePath = sPath;
        sPage = QString::fromUtf8(TestSupport::ReadBytes(sPath));
        return true;
    };
    PluginDraft::PublishPageLifetime() = std::chrono::milliseconds(0);
    m_library->SetParts({m_tree.get(), nullptr, nullptr});
    frmWizard* pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Tom \"&\" <Co>"), QStringLiteral("It's here"));
    edit(pWizard, "txtURL")->setText(QStringLiteral("http://bob:hunter2@127.0.0.1:9/page"));
    pWizard->Draft().URLOptions = std::make_shared<clsWizardURLOptions>();
    pWizard->Draft().URLOptions->bAuthenticationEnabled = true;
    pWizard->Draft().URLOptions->sAuthenticationDefaultUsername = QStringLiteral("alice");
    pWizard->Draft().URLOptions->sAuthenticationDefaultPassword = QStringLiteral("s3cret");
    TestSupport::Child<QCheckBox>(pWizard, "chkPublish")->setChecked(true);
    const QString sPath = pWizard->SavePlugin();
    QCOMPARE(m_messages, QStringList());
    QVERIFY(!sPath.isEmpty());

    // The saved plugin keeps what the author entered; the posted copy has none of it.
    pugi::xml_document saved;
    QVERIFY(modXMLUtilities::ReadXMLFromFile(saved, sPath));
    QCOMPARE(modXMLUtilities::GetXMLValue(saved, QString(PluginDocument::sUsernamePath)), QStringLiteral("alice"));

    QVERIFY(sPage.contains(QStringLiteral("action=\"https://")));
    QVERIFY(sPage.contains(QStringLiteral("/publish/?app_version=")));
    QVERIFY(sPage.contains(QStringLiteral("name=\"vendor\" value=\"Tom &quot;&amp;&quot; &lt;Co&gt;\"")));
    QVERIFY(sPage.contains(QStringLiteral("name=\"description\" value=\"It&#39;s here\"")));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("name=\"plugin\" value=\"([^\"]*)\"")).match(sPage);
    QVERIFY(match.hasMatch());
    const QString sPosted = ArmourText(match.captured(1), true);
    pugi::xml_document posted;
    QVERIFY(modXMLUtilities::LoadXMLText(posted, sPosted));
    QCOMPARE(modXMLUtilities::GetXMLValue(posted, QString(PluginDocument::sVendorPath)),
             QStringLiteral("Tom \"&\" <Co>"));
    for (const char* pSecret : {"alice", "s3cret", "hunter2", "bob"})
        QVERIFY2(!sPosted.contains(QLatin1StringView(pSecret)), pSecret);
    QCOMPARE(modXMLUtilities::GetXMLValue(posted, QString(PluginDocument::sURLPath), QStringLiteral("address")),
             QStringLiteral("http://127.0.0.1:9/page"));

    // The page stays for the browser, then goes.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(sPagePath), kHangMs);
}

void tst_frmWizard::publishFailureSaysThePluginWasSaved()
{
    QString sPagePath;
    PluginDraft::PublishPageOpener() = [&](const QString& sPath) {
        sPagePath = sPath;
        return false;
    };
    m_library->SetParts({m_tree.get(), nullptr, nullptr});
    frmWizard* pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QStringLiteral("Price"));
    TestSupport::Child<QCheckBox>(pWizard, "chkPublish")->setChecked(true);
    const QString sPath = pWizard->SavePlugin();
    QCOMPARE(m_messages, QStringList{QStringLiteral("Unable to publish the plugin; it was saved:\r\n") +
                                     QDir::toNativeSeparators(sPath)});
    clsPlugin plugin;
    QVERIFY(plugin.LoadPluginFromFile(sPath));
    QVERIFY(!sPagePath.isEmpty());
    QVERIFY(!QFile::exists(sPagePath));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmWizard::OpenWizard());
}

void tst_frmWizard::previewShowsThePopup()
{
    TestSupport::CountingTally tally;
    AlertForms::Install({}, &tally);
    const auto restore = qScopeGuard([] {
        for (frmKestro* pPopup : TestSupport::ShownWindows<frmKestro>())
            pPopup->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PluginHost::SetFormFactory(nullptr);
        modKestro::ResetForTesting();
    });
    m_alertsToAdd = {
        makeAlert(QStringLiteral("Price"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("12.50"))};
    frmWizard* pWizard = openWizard();
    clickNext(pWizard);
    edit(pWizard, "txtVendor")->setText(QStringLiteral("Acme"));
    edit(pWizard, "txtDescription")->setText(QStringLiteral("Kettle"));
    QTest::mouseClick(button(pWizard, "cmdNew"), Qt::LeftButton);

    QPushButton* pPreview = button(pWizard, "cmdPreview");
    QVERIFY(pPreview->isEnabled());
    QTest::mouseClick(pPreview, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::ShownWindows<frmKestro>().size(), 1, kHangMs);
    // With nothing to ask, the preview has ended by the time its popup shows.
    QTRY_VERIFY_WITH_TIMEOUT(pPreview->isEnabled(), kHangMs);
    frmKestro* pPopup = TestSupport::ShownWindows<frmKestro>().first();
    QVERIFY(pPopup->DoNotCountAsDisplayedAlert);
    QCOMPARE(tally.lCount, 0);
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());
}

void tst_frmWizard::urlOptionsLinkSharesTheRecord()
{
    const QDateTime now(QDate(2026, 12, 13), QTime(9, 30));
    PluginHost::SetClock([now] { return now; });
    const auto restore = qScopeGuard([] { PluginHost::SetClock(nullptr); });
    frmWizard* pWizard = openWizard();
    for (int i = 0; i < 3; ++i)
        clickNext(pWizard);
    edit(pWizard, "txtURL")->setText(QStringLiteral("http://127.0.0.1:9/page"));
    QVERIFY(!pWizard->Draft().URLOptions);
    QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkURLOptions"), Qt::LeftButton);

    QVERIFY(pWizard->Draft().URLOptions);
    QCOMPARE(pWizard->Draft().URLOptions->sClickURL, QStringLiteral("http://127.0.0.1:9/page"));
    QCOMPARE(pWizard->Draft().URLOptions->sPluginURL, QStringLiteral("http://127.0.0.1:9/page"));
    QCOMPARE(pWizard->Draft().URLOptions->lMiscellaneousFinalUpdate, modUtilities::DateToUnixTime(now.addDays(7)));
    frmWizardAdvancedURL* pWindow = frmWizardAdvancedURL::Instance();
    QVERIFY(pWindow && pWindow->isVisible());
    TestSupport::Child<QCheckBox>(pWindow, "chkUseAuthentication")->setChecked(true);
    TestSupport::Child<QLineEdit>(pWindow, "txtDefaultUsername")->setText(QStringLiteral("ann"));
    QTest::mouseClick(TestSupport::Child<QPushButton>(pWindow, "cmdOk"), Qt::LeftButton);
    QVERIFY(pWizard->Draft().URLOptions->bAuthenticationEnabled);
    QCOMPARE(pWizard->Draft().URLOptions->sAuthenticationDefaultUsername, QStringLiteral("ann"));

    // A second opening keeps the record and its own click URL; a changed URL box is the plugin URL.
    edit(pWizard, "txtURL")->setText(QStringLiteral("http://127.0.0.1:9/other"));
    const std::shared_ptr<clsWizardURLOptions> record = pWizard->Draft().URLOptions;
    // From the keyboard this time: Tab reaches the link, Space follows it.
    auto* pLink = TestSupport::Child<QLabel>(pWizard, "lnkURLOptions");
    QCOMPARE(pLink->focusPolicy(), Qt::StrongFocus);
    pLink->setFocus();
    QTest::keyClick(pLink, Qt::Key_Space);
    QCOMPARE(pWizard->Draft().URLOptions, record);
    QCOMPARE(record->sClickURL, QStringLiteral("http://127.0.0.1:9/page"));
    QCOMPARE(record->sPluginURL, QStringLiteral("http://127.0.0.1:9/other"));
    QVERIFY(frmWizardAdvancedURL::Instance());
    // Moving to another step closes it.
    clickNext(pWizard);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmWizardAdvancedURL::Instance());
}

void tst_frmWizard::testURLTellsAProtectedPage_data()
{
    QTest::addColumn<bool>("bProtected");
    QTest::addColumn<QString>("sMessage");
    QTest::newRow("asks for a login") << true << QStringLiteral("The URL you have entered requires authentication");
    QTest::newRow("open") << false << QStringLiteral("The URL you have entered does not require authentication");
}

void tst_frmWizard::testURLTellsAProtectedPage()
{
    QFETCH(bool, bProtected);
    QFETCH(QString, sMessage);
    TestSupport::LocalHttpServer server;
    QVERIFY(server.isListening());
    TestSupport::LocalHttpServer::Response response;
    response.body = "<html>hello</html>";
    if (bProtected) {
        response.requiredUser = "ann";
        response.requiredPassword = "secret";
    }
    server.setResponse("/page", response);

    frmWizard* pWizard = openWizard();
    for (int i = 0; i < 3; ++i)
        clickNext(pWizard);
    edit(pWizard, "txtURL")->setText(server.url(QStringLiteral("/page")));
    QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkURLOptions"), Qt::LeftButton);
    frmWizardAdvancedURL* pWindow = frmWizardAdvancedURL::Instance();
    QVERIFY(pWindow);
    auto* pUse = TestSupport::Child<QCheckBox>(pWindow, "chkUseAuthentication");
    pUse->setChecked(!bProtected);
    QTest::mouseClick(TestSupport::Child<QPushButton>(pWindow, "cmdTestURL"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages, QStringList{sMessage}, kHangMs);
    QCOMPARE(pUse->isChecked(), bProtected);
    QVERIFY(TestSupport::Child<QPushButton>(pWindow, "cmdTestURL")->isEnabled());
    QVERIFY(!server.requests().isEmpty());
}

void tst_frmWizard::logoOptionsLinkProposesAFileName()
{
    frmWizard* pWizard = openWizard();
    clickNext(pWizard);
    edit(pWizard, "txtVendor")->setText(QStringLiteral("Acme"));
    edit(pWizard, "txtDescription")->setText(QStringLiteral("Logo"));
    clickNext(pWizard);
    edit(pWizard, "txtLogoURL")->setText(QStringLiteral("http://127.0.0.1:9/img/logo.gif"));
    QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkLogoOptions"), Qt::LeftButton);
    QVERIFY(pWizard->Draft().LogoOptions);
    QCOMPARE(pWizard->Draft().LogoOptions->iLogoAdvancedOption, 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,4}\\.logo\\.gif$"))
                 .match(pWizard->Draft().LogoOptions->sLogoSaveFilename)
                 .hasMatch(),
             qPrintable(pWizard->Draft().LogoOptions->sLogoSaveFilename));
    auto* pWindow = TestSupport::ShownWindows<frmWizardAdvancedLogo>().value(0);
    QVERIFY(pWindow);
    TestSupport::Child<QRadioButton>(pWindow, "optOption1")->setChecked(true);
    QTest::mouseClick(TestSupport::Child<QPushButton>(pWindow, "cmdOk"), Qt::LeftButton);
    QCOMPARE(pWizard->Draft().LogoOptions->iLogoAdvancedOption, 1);

    // Finishing writes the option into the logo element.
    clickNext(pWizard);
    edit(pWizard, "txtURL")->setText(QStringLiteral("http://127.0.0.1:9/page"));
    while (pWizard->CurrentStep() < 6)
        clickNext(pWizard);
    const QString sPath = pWizard->SavePlugin();
    QVERIFY(!sPath.isEmpty());
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::ReadXMLFromFile(document, sPath));
    QCOMPARE(modXMLUtilities::CountXMLNodes(document, QStringLiteral("kestro/plugin/logo/alertChange")), 1);
}

void tst_frmWizard::loadExistingPlugin()
{
    const QString sFile = m_home->filePath(QStringLiteral("Shop & Co.xml"));
    QVERIFY(QFile::copy(TestSupport::FixturePath(QStringLiteral("plugins/wizard-made.xml")), sFile));
    const QByteArray before = TestSupport::ReadBytes(sFile);
    // Alerts added by hand before loading are replaced by the loaded ones.
    m_alertsToAdd = {
        makeAlert(QStringLiteral("Mine"), QStringLiteral("<i>"), QStringLiteral("</i>"), QStringLiteral("x"))};
    frmWizard* pWizard = openWizard();
    for (int i = 0; i < 4; ++i)
        clickNext(pWizard);
    QTest::mouseClick(button(pWizard, "cmdNew"), Qt::LeftButton);
    QCOMPARE(pWizard->Draft().Alerts.size(), 1);
    while (pWizard->CurrentStep() > 1)
        clickBack(pWizard);

    const auto chosen = TestSupport::WhenShown<QFileDialog>([&sFile](QFileDialog* pDialog) {
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Load existing plugin"));
        QCOMPARE(QDir(pDialog->directory()).canonicalPath(), QDir(PluginLibrary::PluginsFolder()).canonicalPath());
        chooseFile(pDialog, sFile);
    });
    QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkLoadPlugin"), Qt::LeftButton);
    QVERIFY(*chosen);

    QCOMPARE(edit(pWizard, "txtVendor")->text(), QStringLiteral("Shop & Co"));
    QCOMPARE(edit(pWizard, "txtDescription")->text(), QStringLiteral("Price of the blue kettle"));
    QCOMPARE(edit(pWizard, "txtURL")->text(), QStringLiteral("https://shop.example/item?id=7&x=1"));
    QCOMPARE(edit(pWizard, "txtLogoURL")->text(), QStringLiteral("https://shop.example/img/logo.gif"));
    QCOMPARE(edit(pWizard, "txtInterval")->text(), QStringLiteral("90"));
    QCOMPARE(TestSupport::Child<QComboBox>(pWizard, "cboInterval")->currentIndex(), 0);
    QVERIFY(TestSupport::Child<QCheckBox>(pWizard, "chkSticky")->isChecked());
    QCOMPARE(rowTexts(TestSupport::Child<QComboBox>(pWizard, "cboAlerts")),
             (QStringList{QStringLiteral("Price"), QStringLiteral("No desc.: (value)")}));
    QCOMPARE(pWizard->Draft().Alerts.size(), 2);
    QVERIFY(pWizard->Draft().URLOptions && pWizard->Draft().LogoOptions);
    QCOMPARE(pWizard->Draft().URLOptions->cHTTPParameters.size(), 2);
    QCOMPARE(pWizard->Draft().LogoOptions->iLogoAdvancedOption, 1);
    QVERIFY(!TestSupport::Child<QLabel>(pWizard, "picLoadPlugin")->isVisible());
    QCOMPARE(TestSupport::Child<QLabel>(pWizard, "lnkLoadPlugin")->text(),
             QStringLiteral("Loaded plugin: 'Shop & Co'"));
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(TestSupport::ReadBytes(sFile), before);

    // Once loaded, the link does nothing.
    {
        QObject scope;
        const auto again = TestSupport::WhenShown<QFileDialog>([](QFileDialog* pDialog) { pDialog->reject(); }, &scope);
        QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkLoadPlugin"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!*again);
    }

    // Saved again, the plugin reads as it was loaded.
    while (pWizard->CurrentStep() < 6)
        clickNext(pWizard);
    const QString sPath = pWizard->SavePlugin();
    QVERIFY(!sPath.isEmpty());
    std::optional<LoadedPlugin> first = LoadPluginForWizard(sFile);
    std::optional<LoadedPlugin> second = LoadPluginForWizard(sPath);
    QVERIFY(first && second);
    QCOMPARE(WritePluginText(second->definition), WritePluginText(first->definition));
}

void tst_frmWizard::loadedPluginWithRunStateTellsWhatIsNotKept()
{
    const QString sFile = TestSupport::FixturePath(QStringLiteral("plugins/run-state.xml"));
    frmWizard* pWizard = openWizard();
    TestSupport::WhenShown<QFileDialog>([&sFile](QFileDialog* pDialog) { chooseFile(pDialog, sFile); });
    QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkLoadPlugin"), Qt::LeftButton);
    QCOMPARE(edit(pWizard, "txtVendor")->text(), QStringLiteral("Weather"));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().startsWith(
                 QStringLiteral("When you save this plugin from the wizard, these parts of it are not kept:\r\n\r\n")),
             qPrintable(m_messages.first()));
    QVERIFY2(m_messages.first().contains(QStringLiteral("The remembered value")), qPrintable(m_messages.first()));
}

void tst_frmWizard::loadingANonPluginOpensAFreshWizard()
{
    const QString sFile = m_home->filePath(QStringLiteral("notes.kst"));
    TestSupport::WriteBytes(sFile, "<kestro><plugin><vendor>only a vendor</vendor></plugin></kestro>");
    frmWizard* pWizard = openWizard();
    edit(pWizard, "txtVendor")->setText(QStringLiteral("typed before"));
    QPointer<frmWizard> pFirst(pWizard);
    TestSupport::WhenShown<QFileDialog>([&](QFileDialog* pDialog) { chooseFile(pDialog, sFile); });
    QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkLoadPlugin"), Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{QStringLiteral("The file 'notes' does not\r\nappear to be a Kestro plugin")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pFirst);
    frmWizard* pFresh = frmWizard::OpenWizard();
    QVERIFY(pFresh);
    QCOMPARE(edit(pFresh, "txtVendor")->text(), QString());
    QCOMPARE(TestSupport::Child<QLabel>(pFresh, "lnkLoadPlugin")->text(), QStringLiteral("Load existing plugin"));
}

void tst_frmWizard::wizardClosedWhileChoosingAFile()
{
    const QString sFile = TestSupport::FixturePath(QStringLiteral("plugins/minimal.xml"));
    frmWizard* pWizard = openWizard();
    QPointer<frmWizard> pGuard(pWizard);
    const auto chosen = TestSupport::WhenShown<QFileDialog>([&](QFileDialog* pDialog) {
        chooseFile(pDialog, sFile);
        delete pGuard.data();
    });
    QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkLoadPlugin"), Qt::LeftButton);
    QVERIFY(*chosen);
    QVERIFY(!pGuard);
    QCOMPARE(m_messages, QStringList());
}

void tst_frmWizard::askedURLMaySaveABlankBox()
{
    frmWizard* pWizard = openWizard();
    pWizard->Draft().URLOptions = std::make_shared<clsWizardURLOptions>();
    pWizard->Draft().URLOptions->bMiscellaneousAskUserURL = true;
    pWizard->Draft().URLOptions->sMiscellaneousAskUserURLQuestion = QStringLiteral("Which page?");
    clickNext(pWizard);
    edit(pWizard, "txtVendor")->setText(QStringLiteral("Acme"));
    edit(pWizard, "txtDescription")->setText(QStringLiteral("Any page"));
    while (pWizard->CurrentStep() < 6)
        clickNext(pWizard);
    const QString sPath = pWizard->SavePlugin();
    QVERIFY(!sPath.isEmpty());
    QCOMPARE(m_messages, QStringList());
    pugi::xml_document document;
    QVERIFY(modXMLUtilities::ReadXMLFromFile(document, sPath));
    QVERIFY(modXMLUtilities::GetXMLBoolean(document, QStringLiteral("kestro/plugin/url"), QStringLiteral("ask")));
}

void tst_frmWizard::closingAsksBeforeDiscarding_data()
{
    QTest::addColumn<QString>("how");     // "Cancel", "Escape" or "close box"
    QTest::addColumn<QString>("entered"); // "nothing", "vendor", "interval", "alert" or "loaded plugin"
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");

    QTest::newRow("nothing entered, Cancel") << "Cancel"
                                             << "nothing" << false << false << true;
    QTest::newRow("nothing entered, Escape") << "Escape"
                                             << "nothing" << false << false << true;
    QTest::newRow("nothing entered, close box") << "close box"
                                                << "nothing" << false << false << true;
    QTest::newRow("vendor, Cancel, kept") << "Cancel"
                                          << "vendor" << false << true << false;
    QTest::newRow("vendor, Cancel, discarded") << "Cancel"
                                               << "vendor" << true << true << true;
    QTest::newRow("interval, Escape, kept") << "Escape"
                                            << "interval" << false << true << false;
    QTest::newRow("alert, Escape, kept") << "Escape"
                                         << "alert" << false << true << false;
    QTest::newRow("alert, Escape, discarded") << "Escape"
                                              << "alert" << true << true << true;
    QTest::newRow("alert, close box, kept") << "close box"
                                            << "alert" << false << true << false;
    QTest::newRow("loaded plugin, Cancel, kept") << "Cancel"
                                                 << "loaded plugin" << false << true << false;
    QTest::newRow("loaded plugin, close box, discarded") << "close box"
                                                         << "loaded plugin" << true << true << true;
}

void tst_frmWizard::closingAsksBeforeDiscarding()
{
    QFETCH(QString, how);
    QFETCH(QString, entered);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);

    QPointer<frmWizard> pWizard = openWizard();
    if (entered == QLatin1StringView("vendor")) {
        clickNext(pWizard);
        edit(pWizard, "txtVendor")->setText(QStringLiteral("Acme"));
    } else if (entered == QLatin1StringView("interval")) {
        edit(pWizard, "txtInterval")->setText(QStringLiteral("10"));
    } else if (entered == QLatin1StringView("alert")) {
        m_alertsToAdd = {
            makeAlert(QStringLiteral("Price"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("12.50"))};
        while (pWizard->CurrentStep() < 5)
            clickNext(pWizard);
        QTest::mouseClick(button(pWizard, "cmdNew"), Qt::LeftButton);
        QCOMPARE(pWizard->Draft().Alerts.size(), 1);
    } else if (entered == QLatin1StringView("loaded plugin")) {
        const QString sFile = m_home->filePath(QStringLiteral("loaded.xml"));
        QVERIFY(QFile::copy(TestSupport::FixturePath(QStringLiteral("plugins/wizard-made.xml")), sFile));
        const auto chosen =
            TestSupport::WhenShown<QFileDialog>([&sFile](QFileDialog* pDialog) { chooseFile(pDialog, sFile); });
        QTest::mouseClick(TestSupport::Child<QLabel>(pWizard, "lnkLoadPlugin"), Qt::LeftButton);
        QVERIFY(*chosen);
        QVERIFY(!pWizard->Draft().Alerts.isEmpty());
    }

    m_bAnswer = answer;
    if (how == QLatin1StringView("Cancel"))
        QTest::mouseClick(button(pWizard, "cmdCancel"), Qt::LeftButton);
    else if (how == QLatin1StringView("Escape"))
        QTest::keyClick(pWizard, Qt::Key_Escape);
    else
        pWizard->close(); // as the close box does: a close event
    QCOMPARE(m_questions, asked ? QStringList{QStringLiteral("Discard this plugin?")} : QStringList());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(!pWizard, closed);
    QCOMPARE(frmWizard::OpenWizard() == nullptr, closed);
    if (!closed) {
        QVERIFY(pWizard->isVisible());
        // Kept as it was: the author goes on where they were.
        if (entered == QLatin1StringView("vendor"))
            QCOMPARE(edit(pWizard, "txtVendor")->text(), QStringLiteral("Acme"));
        if (entered == QLatin1StringView("alert"))
            QCOMPARE(pWizard->Draft().Alerts.size(), 1);
    }
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());
}

void tst_frmWizard::closingItselfAsksNothing()
{
    m_bAnswer = false;
    // After a save.
    m_alertsToAdd = {
        makeAlert(QStringLiteral("Price"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("12.50"))};
    QPointer<frmWizard> pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QStringLiteral("Price"));
    clickBack(pWizard);
    QTest::mouseClick(button(pWizard, "cmdNew"), Qt::LeftButton);
    clickNext(pWizard);
    clickNext(pWizard); // Finish
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pWizard);
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()).size(), 1);

    // At the program's exit.
    pWizard = openWizard();
    clickNext(pWizard);
    edit(pWizard, "txtVendor")->setText(QStringLiteral("Half"));
    ProgramState::SetExiting(true);
    pWizard->close();
    ProgramState::SetExiting(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pWizard);

    // With the library gone.
    pWizard = openWizard();
    clickNext(pWizard);
    edit(pWizard, "txtVendor")->setText(QStringLiteral("Half"));
    m_dialogs.reset();
    m_tree.reset();
    m_controller.reset();
    m_library.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pWizard);
    QCOMPARE(m_questions, QStringList());
}

void tst_frmWizard::finishAsksAboutAPluginThatShowsNothing_data()
{
    QTest::addColumn<bool>("alert");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("urlAsked"); // the plugin asks its user for the URL
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question"); // "" for none
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("step"); // where the wizard stays when not saved

    const QString sURL = QStringLiteral("http://127.0.0.1:9/page");
    const QString sNoAlert = QStringLiteral("This plugin has no alert, so it can never show anything. Save it anyway?");
    const QString sNoURL = QStringLiteral("This plugin has no URL, so it can never show anything. Save it anyway?");
    const QString sNeither =
        QStringLiteral("This plugin has no alert and no URL, so it can never show anything. Save it anyway?");
    QTest::newRow("alert and URL") << true << sURL << false << false << "" << true << 0;
    QTest::newRow("no alert, not saved") << false << sURL << false << false << sNoAlert << false << 5;
    QTest::newRow("no alert, saved anyway") << false << sURL << false << true << sNoAlert << true << 0;
    QTest::newRow("no URL, not saved") << true << "" << false << false << sNoURL << false << 4;
    QTest::newRow("only blanks for a URL, saved anyway") << true << "   " << false << true << sNoURL << true << 0;
    QTest::newRow("neither, not saved") << false << "" << false << false << sNeither << false << 4;
    QTest::newRow("no URL, but asked of the user") << true << "" << true << false << "" << true << 0;
}

void tst_frmWizard::finishAsksAboutAPluginThatShowsNothing()
{
    QFETCH(bool, alert);
    QFETCH(QString, url);
    QFETCH(bool, urlAsked);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(bool, saved);
    QFETCH(int, step);

    QPointer<frmWizard> pWizard = openWizard();
    if (urlAsked) {
        pWizard->Draft().URLOptions = std::make_shared<clsWizardURLOptions>();
        pWizard->Draft().URLOptions->bMiscellaneousAskUserURL = true;
        pWizard->Draft().URLOptions->sMiscellaneousAskUserURLQuestion = QStringLiteral("Which page?");
    }
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QStringLiteral("Price"));
    if (alert)
        pWizard->AddAlert(
            makeAlert(QStringLiteral("Price"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("12.50")));
    edit(pWizard, "txtURL")->setText(url);
    m_bAnswer = answer;
    clickNext(pWizard); // Finish

    QCOMPARE(m_questions, question.isEmpty() ? QStringList() : QStringList{question});
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()).size(), saved ? 1 : 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(!pWizard, saved);
    if (!saved)
        QCOMPARE(pWizard->CurrentStep(), step);
}

void tst_frmWizard::wizardGoneDuringAQuestion_data()
{
    QTest::addColumn<bool>("finishing"); // the question of Finish, else the one of Cancel
    QTest::addColumn<bool>("exiting");   // the program starts exiting, else the wizard is deleted
    QTest::newRow("discard, wizard deleted") << false << false;
    QTest::newRow("discard, program exiting") << false << true;
    QTest::newRow("save anyway, wizard deleted") << true << false;
    QTest::newRow("save anyway, program exiting") << true << true;
}

void tst_frmWizard::wizardGoneDuringAQuestion()
{
    QFETCH(bool, finishing);
    QFETCH(bool, exiting);
    QPointer<frmWizard> pWizard = openWizard();
    fillAndWalkToFinish(pWizard, QStringLiteral("Acme"), QStringLiteral("Price"));
    // While the question waits, the main window closes and takes the wizard with it, or the
    // program's exit closes every window; the answer is then "yes" to nothing.
    m_onQuestion = [exiting] {
        if (exiting) {
            ProgramState::SetExiting(true);
            frmWizard::OpenWizard()->close();
        } else {
            delete frmWizard::OpenWizard();
        }
    };
    // Called as the buttons call them: a button that goes with its window cannot be clicked to the end.
    if (finishing)
        pWizard->Next();
    else
        pWizard->reject();
    QCOMPARE(m_questions.size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pWizard);
    QCOMPARE(filesIn(PluginLibrary::NotActiveFolder()), QStringList());
}

QTEST_MAIN(tst_frmWizard)
#include "tst_frmWizard.moc"