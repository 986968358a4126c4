// The wizard's preview driver: its question list, request and body as plain functions, and the whole
// action with the real question dialog and popups under the offscreen platform.

#include "clsPluginPreview.h"

#include "AlertForms.h"
#include "CountingTally.h"
#include "DataFolder.h"
#include "HeadlessForms.h"
#include "LocalHttpServer.h"
#include "ProgramState.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "clsWizardAlert.h"
#include "clsWizardURLOptions.h"
#include "frmInput.h"
#include "frmKestro.h"
#include "frmStickyKestro.h"
#include "modKestro.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Action = clsPluginPreview::Action;

// The plugin as the wizard holds it: request options (null when never opened) and alerts.
struct Definition
{
    // Null stands for request options the wizard never opened; the functions under test then ask
    // nothing and send a plain GET.
    std::shared_ptr<clsWizardURLOptions> options;
    // Entries may be null; the question list skips them.
    QList<std::shared_ptr<clsWizardAlert>> alerts;
};

// A GET parameter (type 0). Giving sAsk makes it asked, with sAsk as its question text and sValue
// as the proposed answer.
clsHTTPParameter Get(const QString& sName, const QString& sValue, const QString& sAsk = {})
{
    clsHTTPParameter parameter;
    parameter.iType = 0;
    parameter.sName = sName;
    parameter.sValue = sValue;
    parameter.bAsk = !sAsk.isEmpty();
    parameter.sDescription = sAsk;
    return parameter;
}

clsHTTPParameter Post(const QString& sName, const QString& sValue, const QString& sAsk = {})
{
    clsHTTPParameter parameter = Get(sName, sValue, sAsk);
    // Type 1 makes it a POST parameter, sent in the body rather than in the URL.
    parameter.iType = 1;
    return parameter;
}

std::shared_ptr<clsWizardURLOptions> Options(const QList<clsHTTPParameter>& parameters = {})
{
    // Only the parameter list is set; authentication and the asked URL keep the class's defaults
    // until WithLogin or WithAskedURL change them.
    auto options = std::make_shared<clsWizardURLOptions>();
    options->cHTTPParameters = parameters;
    return options;
}

// Authentication with the defaults ann / pw; the user name and the password asked when told.
std::shared_ptr<clsWizardURLOptions> WithLogin(std::shared_ptr<clsWizardURLOptions> options, bool bAskUser,
                                               bool bAskPassword, bool bEnabled = true)
{
    // bEnabled false keeps the login out of both the questions and the request, even when asking
    // is turned on.
    options->bAuthenticationEnabled = bEnabled;
    options->sAuthenticationDefaultUsername = QStringLiteral("ann");
    options->sAuthenticationDefaultPassword = QStringLiteral("pw");
    options->bAuthenticationAskUsername = bAskUser;
    options->bAuthenticationAskPassword = bAskPassword;
    options->sAuthenticationAskUsernameQuestion = QStringLiteral("User");
    options->sAuthenticationAskPasswordQuestion = QStringLiteral("Password");
    return options;
}

std::shared_ptr<clsWizardURLOptions> WithAskedURL(std::shared_ptr<clsWizardURLOptions> options)
{
    // Makes the URL itself a question, which proposes the URL box.
    options->bMiscellaneousAskUserURL = true;
    options->sMiscellaneousAskUserURLQuestion = QStringLiteral("Address");
    return options;
}

clsWizardAlertContainsWord Word(const QString& sWord, const QString& sAsk = {})
{
    // A word of a contains rule; a non-empty sAsk makes the word a question whose proposed answer
    // is the word itself.
    clsWizardAlertContainsWord word;
    word.sWord = sWord;
    word.bAsk = !sAsk.isEmpty();
    word.sQuestion = sAsk;
    return word;
}

std::shared_ptr<clsWizardAlert> Alert(const QString& sDescription, const QString& sValue)
{
    auto alert = std::make_shared<clsWizardAlert>();
    alert->sDescription = sDescription;
    // Sets the value the preview shows for this alert.
    alert->SetCurrentValueForPreviewOnly(sValue);
    return alert;
}

// bRule false leaves the rule off; its words, asked or not, then produce no question.
std::shared_ptr<clsWizardAlert> ContainsAlert(const QList<clsWizardAlertContainsWord>& words, bool bRule = true)
{
    auto alert = Alert(QStringLiteral("Words"), QStringLiteral("text"));
    alert->bAlertContains = bRule;
    alert->cAlertContainsWords = words;
    return alert;
}

// One question as a line: type, question, proposed answer, parameter name and position, masking.
QString Describe(const clsPluginQuestion& question)
{
    // Formats one question. The asked password of WithLogin becomes "1|Password|pw||0|masked":
    // type 1, the question, the proposed answer, no parameter name, position 0. The three-string
    // arg fills %2 to %4 at once.
    return QStringLiteral("%1|%2|%3|%4|%5%6")
        .arg(question.QuestionType)
        .arg(question.Question, question.Answer, question.QuestionName)
        .arg(question.URLParameterSequence)
        .arg(question.IsPassword ? QStringLiteral("|masked") : QString());
}

QStringList Describe(const QList<clsPluginQuestion>& questions)
{
    QStringList lines;
    for (const clsPluginQuestion& question : questions)
        lines << Describe(question);
    return lines;
}

// Gives one entry per parameter in order, empty where sPreviewValue was never set; a null pointer
// gives an empty list. The expectations show RequestURL setting it for GET parameters and PostBody
// for POST ones.
QStringList PreviewValues(const clsWizardURLOptions* pOptions)
{
    QStringList values;
    if (pOptions) {
        for (const clsHTTPParameter& parameter : pOptions->cHTTPParameters)
            values << parameter.sPreviewValue;
    }
    return values;
}

// The wizard as the driver sees it.
class FakeWizard final : public QObject, public IWizardPreviewSource
{
public:
    // The returned object is the wizard itself; destroying the wizard during an action ends that
    // action.
    QObject* LifetimeObject() override { return this; }
    QString GetVendor() const override { return sVendor; }
    QString GetDescription() const override { return sDescription; }
    QString GetURLText() const override { return sURL; }
    QString GetLogoURL() const override { return sLogoURL; }
    bool IsStickyChecked() const override { return bSticky; }
    QList<std::shared_ptr<clsWizardAlert>> GetAlerts() const override { return definition.alerts; }
    std::shared_ptr<clsWizardURLOptions> GetURLOptions() const override { return definition.options; }

    QString sVendor = QStringLiteral("Shop");
    QString sDescription = QStringLiteral("Price");
    QString sURL = QStringLiteral("http://example.com/price");
    // Empty unless a logo test sets it.
    QString sLogoURL;
    bool bSticky = false;
    Definition definition;
};

// The alert window and the URL options window, writing down what reaches them.
class FakeTarget final : public QObject, public IPageDownloadTarget, public IAuthenticationProbeTarget
{
public:
    QObject* LifetimeObject() override { return this; }
    // Records the call and the request it carries: URL, POST body and credentials.
    void DownloadDocument_2(const QString& sURL, const QString& sPOST, const modHttp::Credentials& credentials) override
    {
        calls << QStringLiteral("DownloadDocument_2");
        m_sURL = sURL;
        m_sPOST = sPOST;
        m_credentials = credentials;
    }
    // Only recorded; the cancel rows expect it after a cancelled or abandoned download.
    void DownloadDocument_Cancel() override { calls << QStringLiteral("DownloadDocument_Cancel"); }
    // A URL test carries no credentials, which is why the test rows expect an empty login.
    void TestURL_2(const QString& sURL, const QString& sPOST) override
    {
        calls << QStringLiteral("TestURL_2");
        m_sURL = sURL;
        m_sPOST = sPOST;
    }

    // Every call in the order made; the checks compare the whole list.
    QStringList calls;
    QString m_sURL;
    QString m_sPOST;
    modHttp::Credentials m_credentials;
};

// A new driver started on the action; it deletes itself when the action has ended.
QPointer<clsPluginPreview> StartAction(FakeWizard& wizard, FakeTarget& target, Action action,
                                       QSignalSpy** ppEnded = nullptr)
{
    // Made without a parent; the driver deletes itself after emitting Ended.
    auto* pDriver = new clsPluginPreview(wizard);
    // The spy must exist before the action starts, since an action without questions ends inside
    // the start call.
    if (ppEnded)
        *ppEnded = new QSignalSpy(pDriver, &clsPluginPreview::Ended);
    // Taken before the action, so the caller can see when the driver has been deleted.
    const QPointer<clsPluginPreview> driver(pDriver);
    switch (action) {
    case Action::Preview:
        pDriver->DoPreview();
        break;
    case Action::Download:
        pDriver->DoDownloadHTML(target);
        break;
    case Action::Test:
        pDriver->DoTestURL(target);
        break;
    // None starts nothing, and the driver stays idle.
    case Action::None:
        break;
    }
    return driver;
}

void DeleteDeferred()
{
    // Runs pending deleteLater calls, the driver's own among them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

frmInput* ShownDialog()
{
    const QList<frmInput*> dialogs = TestSupport::ShownWindows<frmInput>();
    // Null unless exactly one question dialog is visible.
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
}

// Counts every top-level question dialog, hidden or not, so one that is closed but not yet deleted
// still counts.
int AllDialogs()
{
    int iCount = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        iCount += qobject_cast<frmInput*>(pWidget) ? 1 : 0;
    return iCount;
}

int ShownPopups()
{
    // Animated and sticky popups together.
    return int(TestSupport::ShownWindows<frmKestro>().size() + TestSupport::ShownWindows<frmStickyKestro>().size());
}

// Every file under the folder with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& sFolder)
{
    QMap<QString, QByteArray> files;
    // Recursive and including hidden files, keyed by full path, so a file that is added, removed
    // or changed makes two snapshots differ.
    QDirIterator it(sFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString sPath = it.next();
        files.insert(sPath, TestSupport::ReadBytes(sPath));
    }
    return files;
}

// The offscreen platform cannot raise windows and says so each time a dialog comes to the front.
QtMessageHandler previousHandler = nullptr;
void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& sMessage)
{
    // Only this exact text is dropped.
    if (sMessage != QLatin1StringView("This plugin does not support raise()"))
        previousHandler(type, context, sMessage);
}

} // namespace

// Needed so Definition and Action can be data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(Definition)
Q_DECLARE_METATYPE(clsPluginPreview::Action)

class tst_clsPluginPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void questionList_data();
    void questionList();
    void requestURL_data();
    void requestURL();
    void postBody_data();
    void postBody();
    void previewPopupContent_data();
    void previewPopupContent();

    void noQuestionsActsAtOnce_data();
    void noQuestionsActsAtOnce();
    void answersFeedTheRequest_data();
    void answersFeedTheRequest();
    void cancelEndsTheAction_data();
    void cancelEndsTheAction();
    void previewPopupWindow_data();
    void previewPopupWindow();
    void previewCountsAndSavesNothing();
    void goneWhileTheDialogIsOpen_data();
    void goneWhileTheDialogIsOpen();
    void wizardGoneWhileTheLogoLoads_data();
    void wizardGoneWhileTheLogoLoads();
    void previewLogos_data();
    void previewLogos();

private:
    // Shared by every test: it holds the data folder, and previewCountsAndSavesNothing snapshots
    // all of it.
    QTemporaryDir m_dir;
    // One server for the whole run; tests that fetch logos from it clear its request log at their
    // end.
    TestSupport::LocalHttpServer m_server;
};

namespace {

// Where the program's popups count themselves when shown.
TestSupport::CountingTally g_tally;

} // namespace

void tst_clsPluginPreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.isListening());
    // The handler must be in place before the first dialog is raised.
    previousHandler = qInstallMessageHandler(DropRaiseWarning);
    DataFolder::SetDataFolder(m_dir.filePath(QStringLiteral("data")));
    // A fixed work area for popup placement, the same for every test whatever the offscreen screen
    // reports.
    modKestro::SetWorkAreaProvider([] { return QRect(0, 0, 19200, 11520); });
    // Every popup the program shows counts into g_tally.
    AlertForms::Install({}, &g_tally);
}

void tst_clsPluginPreview::init()
{
    // Reset first; the work-area edges are then read again from the provider set in initTestCase.
    modKestro::ResetForTesting();
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
}

void tst_clsPluginPreview::cleanup()
{
    // goneWhileTheDialogIsOpen sets the exiting flag; it is cleared here so no following test
    // starts with it set.
    ProgramState::SetExiting(false);
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        // Question dialogs are torn down with Destroy and popups of both kinds closed;
        // DeleteDeferred then removes them.
        if (auto* pDialog = qobject_cast<frmInput*>(pWindow))
            pDialog->Destroy();
        else if (qobject_cast<frmKestro*>(pWindow) || qobject_cast<frmStickyKestro*>(pWindow))
            pWindow->close();
    }
    DeleteDeferred();
    modKestro::ResetForTesting();
}

// ---------------------------------------------------------------------------------------------------
// Plain functions

void tst_clsPluginPreview::questionList_data()
{
    QTest::addColumn<Definition>("definition");
    QTest::addColumn<QStringList>("expected");

    // Without options nothing is asked.
    QTest::newRow("nothing asked of a definition without options") << Definition{} << QStringList{};
    // Parameters and a login that are not asked produce no question.
    QTest::newRow("options that ask nothing")
        << Definition{WithLogin(Options({Get(QStringLiteral("a"), QStringLiteral("1"))}), false, false), {}}
        << QStringList{};
    // Type 0 for the user and type 1 for the password, each proposing its default; only the
    // password is masked.
    QTest::newRow("login asked") << Definition{WithLogin(Options(), true, true), {}}
                                 << QStringList{QStringLiteral("0|User|ann||0"),
                                                QStringLiteral("1|Password|pw||0|masked")};
    // With authentication off, asking is ignored.
    QTest::newRow("login asked while authentication is off")
        << Definition{WithLogin(Options(), true, true, false), {}} << QStringList{};
    QTest::newRow("URL asked: proposes the URL box without user info")
        << Definition{WithAskedURL(Options()), {}}
        << QStringList{QStringLiteral("4|Address|http://example.com/price||0")};
    // Type 2 marks an asked GET parameter and type 3 a POST one. The position counts every
    // parameter from 0, asked or not, so q is 1 and p is 2 even though a is not asked.
    QTest::newRow("parameters: position counted over all of them")
        << Definition{Options({Get(QStringLiteral("a"), QStringLiteral("1")),
                               Get(QStringLiteral("q"), QStringLiteral("x y"), QStringLiteral("Search")),
                               Post(QStringLiteral("p"), QStringLiteral("2"), QStringLiteral("Page"))}),
                      {}}
        << QStringList{QStringLiteral("2|Search|x y|q|1"), QStringLiteral("3|Page|2|p|2")};
    // Each asked word of an alert whose contains rule is on gives a type 5 question. "sale" is not
    // asked, the rule-off alert and the null alert add nothing, and an empty word is still asked
    // with an empty proposal.
    QTest::newRow("asked words of contains rules only")
        << Definition{nullptr,
                      {ContainsAlert(
                           {Word(QStringLiteral("sale")), Word(QStringLiteral("red"), QStringLiteral("Colour"))}),
                       ContainsAlert({Word(QStringLiteral("blue"), QStringLiteral("Other"))}, false), nullptr,
                       ContainsAlert({Word(QString(), QStringLiteral("Size"))})}}
        << QStringList{QStringLiteral("5|Colour|red||0"), QStringLiteral("5|Size|||0")};
    // The order the saved plugin's run asks them in.
    QTest::newRow("order: login, URL, words, parameters")
        << Definition{WithAskedURL(
                          WithLogin(Options({Post(QStringLiteral("p"), QStringLiteral("2"), QStringLiteral("Page"))}),
                                    true, true)),
                      {ContainsAlert({Word(QStringLiteral("red"), QStringLiteral("Colour"))})}}
        << QStringList{QStringLiteral("0|User|ann||0"), QStringLiteral("1|Password|pw||0|masked"),
                       QStringLiteral("4|Address|http://example.com/price||0"), QStringLiteral("5|Colour|red||0"),
                       QStringLiteral("3|Page|2|p|0")};
}

void tst_clsPluginPreview::questionList()
{
    QFETCH(Definition, definition);
    QFETCH(QStringList, expected);
    // The URL box comes with blanks and user info, which the URL question must drop.
    const QList<clsPluginQuestion> questions = clsPluginPreview::QuestionList(
        definition.options.get(), definition.alerts, QStringLiteral(" http://ann:pw@example.com/price "));
    QCOMPARE(Describe(questions), expected);
}

void tst_clsPluginPreview::requestURL_data()
{
    QTest::addColumn<Definition>("definition");
    QTest::addColumn<QString>("sURLBox");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("expectedURL");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedPassword");
    QTest::addColumn<QStringList>("expectedPreviewValues");

    // The URL box used by most rows, and the expected URL when nothing is added to it.
    const QString sBox = QStringLiteral("http://example.com/p");
    // A name with a space, to show it form-encoded as "my+param".
    const QString sAsked = QStringLiteral("my param");

    // Without options the box is sent unchanged and with no login.
    QTest::newRow("no options") << Definition{} << sBox << Action::Download << QStringList{} << sBox << QString()
                                << QString() << QStringList{};
    // Blanks around the box and "ann:pw@" are removed from the URL sent; the user info does not
    // become credentials either.
    QTest::newRow("blanks around the URL and user info go")
        << Definition{} << QStringLiteral("  http://ann:pw@example.com/p  ") << Action::Download << QStringList{}
        << sBox << QString() << QString() << QStringList{};
    // The answer replaces the value x. Names and values are form-encoded with spaces as +, giving
    // "?my+param=a+b", and the answer is recorded as the preview value.
    QTest::newRow("asked GET parameter answered")
        << Definition{Options({Get(sAsked, QStringLiteral("x"), QStringLiteral("Q"))}), {}} << sBox << Action::Download
        << QStringList{QStringLiteral("a b")} << QStringLiteral("http://example.com/p?my+param=a+b") << QString()
        << QString() << QStringList{QStringLiteral("a b")};
    // A box already holding "?id=7" gets the parameters after "&".
    QTest::newRow("URL already holding a query gets &")
        << Definition{Options({Get(sAsked, QStringLiteral("x"), QStringLiteral("Q"))}), {}}
        << QStringLiteral("http://example.com/p?id=7") << Action::Test << QStringList{QStringLiteral("a b")}
        << QStringLiteral("http://example.com/p?id=7&my+param=a+b") << QString() << QString()
        << QStringList{QStringLiteral("a b")};
    // GET parameters go into the query in order; the POST parameter b stays out of the URL, and
    // its preview value stays empty.
    QTest::newRow("unasked GET parameters keep their values; POST ones stay out")
        << Definition{Options({Get(QStringLiteral("a"), QStringLiteral("1")),
                               Post(QStringLiteral("b"), QStringLiteral("2")),
                               Get(QStringLiteral("c"), QStringLiteral("x y"))}),
                      {}}
        << sBox << Action::Download << QStringList{} << QStringLiteral("http://example.com/p?a=1&c=x+y") << QString()
        << QString() << QStringList{QStringLiteral("1"), QString(), QStringLiteral("x y")};
    // Reserved characters in names and answers are percent-encoded: "a&b=c" becomes "a%26b%3Dc"
    // and "1&2=3#4" becomes "1%262%3D3%234". é is sent as its UTF-8 bytes %C3%A9 and the tab as
    // %09.
    QTest::newRow("names and values form-encoded")
        << Definition{Options({Get(QStringLiteral("a&b=c"), QStringLiteral("#+;%"), QStringLiteral("Q")),
                               Get(QStringLiteral("k"), QStringLiteral("%41 100% \u00e9\t"))}),
                      {}}
        << sBox << Action::Download << QStringList{QStringLiteral("1&2=3#4")}
        << QStringLiteral("http://example.com/p?a%26b%3Dc=1%262%3D3%234&k=%41+100%25+%C3%A9%09") << QString()
        << QString() << QStringList{QStringLiteral("1&2=3#4"), QStringLiteral("%41 100% \u00e9\t")};
    // A download sends the default login when nothing is asked.
    QTest::newRow("download sends the default login")
        << Definition{WithLogin(Options(), false, false), {}} << sBox << Action::Download << QStringList{} << sBox
        << QStringLiteral("ann") << QStringLiteral("pw") << QStringList{};
    // The answers fill user and password in question order; ":" and "@" pass through as typed.
    QTest::newRow("download sends the answered login")
        << Definition{WithLogin(Options(), true, true), {}} << sBox << Action::Download
        << QStringList{QStringLiteral("bob"), QStringLiteral("s:cr@t")} << sBox << QStringLiteral("bob")
        << QStringLiteral("s:cr@t") << QStringList{};
    // A URL test never carries credentials, even with the user name answered.
    QTest::newRow("test sends no login, asked or not")
        << Definition{WithLogin(Options(), true, false), {}} << sBox << Action::Test
        << QStringList{QStringLiteral("bob")} << sBox << QString() << QString() << QStringList{};
    // Disabled authentication sends no login.
    QTest::newRow("login of disabled authentication is not sent")
        << Definition{WithLogin(Options(), false, false, false), {}} << sBox << Action::Download << QStringList{}
        << sBox << QString() << QString() << QStringList{};
    // The answered URL is trimmed and stripped of "u:p@", then replaces the box and still gets the
    // GET parameters.
    QTest::newRow("answered URL replaces the box, without its user info")
        << Definition{WithAskedURL(Options({Get(QStringLiteral("a"), QStringLiteral("1"))})), {}} << sBox
        << Action::Download << QStringList{QStringLiteral(" http://u:p@other.example/q ")}
        << QStringLiteral("http://other.example/q?a=1") << QString() << QString() << QStringList{QStringLiteral("1")};
    // An empty answer list leaves every asked value at its default: x in the query and ann / pw as
    // the login.
    QTest::newRow("questions without answers keep their defaults")
        << Definition{WithLogin(Options({Get(sAsked, QStringLiteral("x"), QStringLiteral("Q"))}), true, false), {}}
        << sBox << Action::Download << QStringList{} << QStringLiteral("http://example.com/p?my+param=x")
        << QStringLiteral("ann") << QStringLiteral("pw") << QStringList{QStringLiteral("x")};
}

void tst_clsPluginPreview::requestURL()
{
    QFETCH(Definition, definition);
    QFETCH(QString, sURLBox);
    QFETCH(Action, action);
    QFETCH(QStringList, answers);
    // The questions are built from the same box, so answer i belongs to question i.
    const QList<clsPluginQuestion> questions =
        clsPluginPreview::QuestionList(definition.options.get(), definition.alerts, sURLBox);
    const clsPluginPreview::RequestTarget target =
        clsPluginPreview::RequestURL(action, sURLBox, definition.options.get(), questions, answers);
    QTEST(target.sURL, "expectedURL");
    QTEST(target.credentials.sUserName, "expectedUser");
    QTEST(target.credentials.sPassword, "expectedPassword");
    // Read after the call, since RequestURL records the values it used into the shared options
    // object.
    QTEST(PreviewValues(definition.options.get()), "expectedPreviewValues");
}

void tst_clsPluginPreview::postBody_data()
{
    QTest::addColumn<Definition>("definition");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("expectedBody");
    QTest::addColumn<QStringList>("expectedPreviewValues");

    // An empty body means a GET.
    QTest::newRow("no options: a GET") << Definition{} << QStringList{} << QString() << QStringList{};
    // GET parameters never enter the body, and PostBody leaves their preview value empty.
    QTest::newRow("no POST parameters: a GET")
        << Definition{Options({Get(QStringLiteral("a"), QStringLiteral("1"))}), {}} << QStringList{} << QString()
        << QStringList{QString()};
    // POST parameters are joined in order by "&"; the GET one between them is skipped.
    QTest::newRow("two POST parameters") << Definition{Options({Post(QStringLiteral("a"), QStringLiteral("1")),
                                                                Get(QStringLiteral("g"), QStringLiteral("0")),
                                                                Post(QStringLiteral("b"), QStringLiteral("2"))}),
                                                       {}}
                                         << QStringList{} << QStringLiteral("a=1&b=2")
                                         << QStringList{QStringLiteral("1"), QString(), QStringLiteral("2")};
    // Answers follow the question list, so the first answer belongs to the GET question and is not
    // used; the second replaces x.
    QTest::newRow("asked POST parameter answered")
        << Definition{Options({Get(QStringLiteral("g"), QStringLiteral("0"), QStringLiteral("G")),
                               Post(QStringLiteral("my q"), QStringLiteral("x"), QStringLiteral("Q"))}),
                      {}}
        << QStringList{QStringLiteral("not in the body"), QStringLiteral("a b")} << QStringLiteral("my+q=a+b")
        << QStringList{QString(), QStringLiteral("a b")};
    // Reserved characters and ü are percent-encoded, and the space becomes +.
    QTest::newRow("form-encoded")
        << Definition{Options({Post(QStringLiteral("x"), QStringLiteral("&#+%;= \u00fc%2F"))}), {}} << QStringList{}
        << QStringLiteral("x=%26%23%2B%25%3B%3D+%C3%BC%2F") << QStringList{QStringLiteral("&#+%;= \u00fc%2F")};
}

void tst_clsPluginPreview::postBody()
{
    QFETCH(Definition, definition);
    QFETCH(QStringList, answers);
    // No URL question is asked here, so the empty box does not shift the answers.
    const QList<clsPluginQuestion> questions =
        clsPluginPreview::QuestionList(definition.options.get(), definition.alerts, QString());
    QTEST(clsPluginPreview::PostBody(definition.options.get(), questions, answers), "expectedBody");
    QTEST(PreviewValues(definition.options.get()), "expectedPreviewValues");
}

void tst_clsPluginPreview::previewPopupContent_data()
{
    QTest::addColumn<QString>("sVendor");
    QTest::addColumn<QString>("sDescription");
    QTest::addColumn<Definition>("definition");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QStringList>("expectedRows");

    // An alert that is only always-included gets no row.
    auto alwaysOnly = Alert(QStringLiteral("Always"), QStringLiteral("kept"));
    alwaysOnly->bAlwaysItem = true;
    // Interval and next-update timing alone give no row either.
    auto timing = Alert(QStringLiteral("Interval"), QStringLiteral("60"));
    timing->bAlertInterval = true;
    timing->bAlertNextUpdate = true;
    // HTML is stripped, entities decoded and whitespace trimmed and collapsed: "  <b>1 &amp;\r\n
    // 2</b>  " shows as "1 & 2".
    auto every = Alert(QStringLiteral("Price"), QStringLiteral("  <b>1 &amp;\r\n 2</b>  "));
    every->bAlert = true;
    every->bStripHTML = true;
    every->bTrimWhitespace = true;
    // A change alert without cleaning keeps " <i>x</i> " as it is.
    auto change = Alert(QStringLiteral("Raw"), QStringLiteral(" <i>x</i> "));
    change->bAlertChange = true;
    // No description gives an empty label.
    auto minimum = Alert(QString(), QStringLiteral("5"));
    minimum->bAlertChangeMinimum = true;
    auto contains = ContainsAlert({Word(QStringLiteral("sale"))});
    // A contains row shows the word's display text rather than the alert's value.
    contains->cAlertContainsWords.first().sDisplay = QStringLiteral("On sale!");

    QTest::newRow("always-include only: a title, no rows")
        << QStringLiteral("Shop") << QStringLiteral("Price") << Definition{nullptr, {alwaysOnly}}
        << QStringLiteral("Shop - Price") << QStringList{};
    // With neither vendor nor description the title is empty, not " - ".
    QTest::newRow("nothing: no title, no rows") << QString() << QString() << Definition{} << QString() << QStringList{};
    // The separator is added as soon as there is a vendor.
    QTest::newRow("vendor alone still makes a title")
        << QStringLiteral("Shop") << QString() << Definition{} << QStringLiteral("Shop - ") << QStringList{};
    // Positions count every alert from 1, shown or not, so the rows are 2, 4, 5 and 6; each label
    // is the description with ":" appended.
    QTest::newRow("rows numbered over every alert, values cleaned")
        << QStringLiteral("Shop") << QStringLiteral("Price")
        << Definition{nullptr, {alwaysOnly, every, timing, change, minimum, contains}} << QStringLiteral("Shop - Price")
        << QStringList{QStringLiteral("2|Price:|1 & 2"), QStringLiteral("4|Raw:| <i>x</i> "), QStringLiteral("5||5"),
                       QStringLiteral("6|Words:|On sale!")};
}

void tst_clsPluginPreview::previewPopupContent()
{
    QFETCH(QString, sVendor);
    QFETCH(QString, sDescription);
    QFETCH(Definition, definition);
    // Popup content without a window, filled directly by FillPreviewPopup.
    HeadlessPopup popup(false);
    clsPluginPreview::FillPreviewPopup(popup, sVendor, sDescription, definition.alerts);
    QStringList rows;
    for (const PopupItem& item : popup.Items())
        rows << QStringLiteral("%1|%2|%3").arg(item.iPosition).arg(item.sLabel, item.sValue);
    QTEST(popup.GetTitle(), "expectedTitle");
    QTEST(rows, "expectedRows");
}

// ---------------------------------------------------------------------------------------------------
// The whole action, with the real windows

void tst_clsPluginPreview::noQuestionsActsAtOnce_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<int>("expectedPopups");

    // Preview shows one popup and calls nothing on the target; download and test make one call
    // each.
    QTest::newRow("preview") << Action::Preview << QStringList{} << 1;
    QTest::newRow("download") << Action::Download << QStringList{QStringLiteral("DownloadDocument_2")} << 0;
    QTest::newRow("test") << Action::Test << QStringList{QStringLiteral("TestURL_2")} << 0;
}

void tst_clsPluginPreview::noQuestionsActsAtOnce()
{
    QFETCH(Action, action);
    FakeWizard wizard;
    // One unasked POST parameter: no question is asked, but download and test send the body "a=1".
    wizard.definition.options = Options({Post(QStringLiteral("a"), QStringLiteral("1"))});
    FakeTarget target;
    QSignalSpy* pEnded = nullptr;
    const QPointer<clsPluginPreview> driver = StartAction(wizard, target, action, &pEnded);
    const std::unique_ptr<QSignalSpy> ended(pEnded);

    // No dialog at all, shown or hidden.
    QCOMPARE(AllDialogs(), 0);
    QTEST(target.calls, "expectedCalls");
    QTEST(ShownPopups(), "expectedPopups");
    // The action ended within the start call.
    QCOMPARE(ended->count(), 1);
    if (action != Action::Preview) {
        QCOMPARE(target.m_sURL, QStringLiteral("http://example.com/price"));
        QCOMPARE(target.m_sPOST, QStringLiteral("a=1"));
    }
    // One action per driver: a second start does nothing.
    QVERIFY(driver);
    // A second start on the same driver is ignored: the test row keeps its one TestURL_2, and the
    // other rows have none.
    driver->DoTestURL(target);
    QCOMPARE(target.calls.count(QStringLiteral("TestURL_2")), action == Action::Test ? 1 : 0);
    // The driver has queued its own deletion; running it empties the QPointer, with no further
    // Ended.
    DeleteDeferred();
    QVERIFY(!driver);
    QCOMPARE(ended->count(), 1);
}

void tst_clsPluginPreview::answersFeedTheRequest_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedPassword");

    QTest::newRow("download sends the answered login")
        << Action::Download << QStringLiteral("bob") << QStringLiteral("s3cret");
    QTest::newRow("test sends no login") << Action::Test << QString() << QString();
}

void tst_clsPluginPreview::answersFeedTheRequest()
{
    QFETCH(Action, action);
    FakeWizard wizard;
    // The URL already has a query, so the GET answer is appended after "&".
    wizard.sURL = QStringLiteral("http://example.com/search?lang=en");
    // This definition gives five questions: user, password, the asked word, the GET parameter and
    // the POST page; sort is not asked.
    wizard.definition.options =
        WithLogin(Options({Get(QStringLiteral("my param"), QStringLiteral("x"), QStringLiteral("Search for")),
                           Post(QStringLiteral("page"), QStringLiteral("1"), QStringLiteral("Page")),
                           Post(QStringLiteral("sort"), QStringLiteral("up"))}),
                  true, true);
    wizard.definition.alerts = {ContainsAlert({Word(QStringLiteral("red"), QStringLiteral("Colour"))})};
    FakeTarget target;
    QSignalSpy* pEnded = nullptr;
    const QPointer<clsPluginPreview> driver = StartAction(wizard, target, action, &pEnded);
    const std::unique_ptr<QSignalSpy> ended(pEnded);

    // Nothing happens before the author answers.
    QVERIFY(target.calls.isEmpty());
    // The driver waits, with the dialog flagged as active.
    QCOMPARE(ended->count(), 0);
    QVERIFY(driver && driver->bInputFormActive);
    frmInput* pDialog = ShownDialog();
    QVERIFY(pDialog);
    // The dialog is titled with vendor and description.
    QCOMPARE(pDialog->windowTitle(), QStringLiteral("Shop - Price"));
    // Read-only: nothing of a preview can be saved.
    QVERIFY(!TestSupport::Child<QPushButton>(pDialog, "cmdRemember")->isEnabled());
    QVERIFY(!TestSupport::Child<QCheckBox>(pDialog, "chkDoNotAskMeAgain")->isEnabled());
    // User, password, word, GET parameter, POST parameter: as the saved plugin's run asks them.
    QVERIFY(!pDialog->findChild<QLineEdit*>(QStringLiteral("txtInput6")));
    QCOMPARE(TestSupport::Child<QLineEdit>(pDialog, "txtInput1")->text(), QStringLiteral("ann"));
    QCOMPARE(TestSupport::Child<QLineEdit>(pDialog, "txtInput2")->echoMode(), QLineEdit::Password);
    QCOMPARE(TestSupport::Child<QLineEdit>(pDialog, "txtInput3")->text(), QStringLiteral("red"));
    TestSupport::Child<QLineEdit>(pDialog, "txtInput1")->setText(QStringLiteral("bob"));
    TestSupport::Child<QLineEdit>(pDialog, "txtInput2")->setText(QStringLiteral("s3cret"));
    // Box 4 answers the GET parameter and box 5 the POST page; the word keeps red.
    TestSupport::Child<QLineEdit>(pDialog, "txtInput4")->setText(QStringLiteral("a b"));
    TestSupport::Child<QLineEdit>(pDialog, "txtInput5")->setText(QStringLiteral("2&3"));
    QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);

    QCOMPARE(target.calls.size(), 1);
    // "a b" went into the query as a+b, and "2&3" into the body as 2%263, followed by the unasked
    // sort=up.
    QCOMPARE(target.m_sURL, QStringLiteral("http://example.com/search?lang=en&my+param=a+b"));
    QCOMPARE(target.m_sPOST, QStringLiteral("page=2%263&sort=up"));
    QTEST(target.m_credentials.sUserName, "expectedUser");
    QTEST(target.m_credentials.sPassword, "expectedPassword");
    // The preview values record what was sent for each parameter, answered or not.
    QCOMPARE(PreviewValues(wizard.definition.options.get()),
             (QStringList{QStringLiteral("a b"), QStringLiteral("2&3"), QStringLiteral("up")}));
    QCOMPARE(ended->count(), 1);
    DeleteDeferred();
    QVERIFY(!driver);
    QCOMPARE(AllDialogs(), 0);
}

void tst_clsPluginPreview::cancelEndsTheAction_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("expectedCalls");

    QTest::newRow("download tells the alert window")
        << Action::Download << QStringList{QStringLiteral("DownloadDocument_Cancel")};
    QTest::newRow("preview shows nothing") << Action::Preview << QStringList{};
    QTest::newRow("test does nothing") << Action::Test << QStringList{};
}

void tst_clsPluginPreview::cancelEndsTheAction()
{
    QFETCH(Action, action);
    FakeWizard wizard;
    // The asked URL is the only question, so a dialog opens.
    wizard.definition.options = WithAskedURL(Options());
    FakeTarget target;
    QSignalSpy* pEnded = nullptr;
    const QPointer<clsPluginPreview> driver = StartAction(wizard, target, action, &pEnded);
    const std::unique_ptr<QSignalSpy> ended(pEnded);
    frmInput* pDialog = ShownDialog();
    QVERIFY(pDialog);
    // Escape cancels the dialog.
    QTest::keyClick(pDialog, Qt::Key_Escape);

    // Only a download tells its target; in no case is anything shown or sent.
    QTEST(target.calls, "expectedCalls");
    QCOMPARE(ShownPopups(), 0);
    QCOMPARE(ended->count(), 1);
    QVERIFY(driver && !driver->bInputFormActive); // the dialog cleared it after the cancel
    DeleteDeferred();
    QVERIFY(!driver);
    QCOMPARE(AllDialogs(), 0);
}

void tst_clsPluginPreview::previewPopupWindow_data()
{
    QTest::addColumn<bool>("bSticky");
    QTest::addColumn<bool>("bQuestions");

    QTest::newRow("animated") << false << false;
    QTest::newRow("sticky") << true << false;
    QTest::newRow("sticky, after the questions") << true << true;
}

void tst_clsPluginPreview::previewPopupWindow()
{
    QFETCH(bool, bSticky);
    QFETCH(bool, bQuestions);
    FakeWizard wizard;
    // The sticky flag chooses between the two popup classes.
    wizard.bSticky = bSticky;
    auto alert = Alert(QStringLiteral("Price"), QStringLiteral("EUR 14.90"));
    alert->bAlertChange = true;
    wizard.definition.alerts = {alert};
    // One question, the user name, answered with its proposal by pressing Ok.
    if (bQuestions)
        wizard.definition.options = WithLogin(Options(), true, false);
    FakeTarget target;
    QSignalSpy* pEnded = nullptr;
    StartAction(wizard, target, Action::Preview, &pEnded);
    const std::unique_ptr<QSignalSpy> ended(pEnded);
    if (bQuestions) {
        // No popup appears before the answer.
        QCOMPARE(ShownPopups(), 0);
        frmInput* pDialog = ShownDialog();
        QVERIFY(pDialog);
        QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);
    }
    QCOMPARE(ended->count(), 1);

    PopupContent* pPopup = nullptr;
    if (bSticky) {
        QCOMPARE(TestSupport::ShownWindows<frmKestro>().size(), 0);
        const QList<frmStickyKestro*> windows = TestSupport::ShownWindows<frmStickyKestro>();
        QCOMPARE(windows.size(), 1);
        pPopup = windows.first();
    } else {
        QCOMPARE(TestSupport::ShownWindows<frmStickyKestro>().size(), 0);
        const QList<frmKestro*> windows = TestSupport::ShownWindows<frmKestro>();
        QCOMPARE(windows.size(), 1);
        pPopup = windows.first();
    }
    QCOMPARE(pPopup->IsSticky(), bSticky);
    QCOMPARE(pPopup->GetTitle(), QStringLiteral("Shop - Price"));
    QCOMPARE(pPopup->Items().size(), 1);
    QCOMPARE(pPopup->Items().first().sValue, QStringLiteral("EUR 14.90"));
    // A preview popup has a last-update text and a time multiplier of 1, is not counted as a
    // displayed alert, and carries plugin ID 0.
    QVERIFY(!pPopup->GetLastUpdate().isEmpty());
    QCOMPARE(pPopup->TimeMultiplier, qint16(1));
    QVERIFY(pPopup->DoNotCountAsDisplayedAlert);
    QCOMPARE(pPopup->iPluginID, qint16(0));
}

void tst_clsPluginPreview::previewCountsAndSavesNothing()
{
    const QString sData = DataFolder::GetDataFolder();
    // An existing plugin file, so the snapshot covers more than an empty folder.
    QVERIFY(QDir().mkpath(sData + QStringLiteral("/plugins/active")));
    TestSupport::WriteBytes(sData + QStringLiteral("/plugins/active/a.kst"), "<kestro/>");
    // Non-zero, so that any count or reset shows as a change.
    g_tally.lCount = 1;
    // Every file under the test's folder, the data folder included, byte for byte.
    const QMap<QString, QByteArray> before = Snapshot(m_dir.path());

    FakeWizard wizard;
    auto alert = Alert(QStringLiteral("Price"), QStringLiteral("1"));
    alert->bAlert = true;
    wizard.definition.alerts = {alert};
    wizard.definition.options = WithLogin(Options(), true, false);
    FakeTarget target;
    // One animated and one sticky preview, each answering the user question with bob.
    for (const bool bSticky : {false, true}) {
        wizard.bSticky = bSticky;
        StartAction(wizard, target, Action::Preview);
        frmInput* pDialog = ShownDialog();
        QVERIFY(pDialog);
        TestSupport::Child<QLineEdit>(pDialog, "txtInput1")->setText(QStringLiteral("bob"));
        QTest::mouseClick(TestSupport::Child<QPushButton>(pDialog, "cmdOk"), Qt::LeftButton);
        // Deletes the finished driver before the next round.
        DeleteDeferred();
    }
    QCOMPARE(ShownPopups(), 2);
    // Shown to the end: the animated one slides in, stays and goes.
    for (frmKestro* pPopup : TestSupport::ShownWindows<frmKestro>()) {
        QPointer<frmKestro> guard(pPopup);
        // Ticks the animated popup by hand until it leaves the shown state or is deleted; the
        // 100000 ticks only bound the loop. The sticky popup is not ticked.
        for (int i = 0; i < 100000 && guard && guard->State() == frmKestro::PopupState::Shown; ++i)
            guard->Tick();
    }
    QCOMPARE(g_tally.lCount, 1);
    // Not a byte was written, even after the animated popup has gone.
    QCOMPARE(Snapshot(m_dir.path()), before);
    // The wizard's own records keep their answers out too.
    QCOMPARE(wizard.definition.options->sAuthenticationDefaultUsername, QStringLiteral("ann"));
}

void tst_clsPluginPreview::goneWhileTheDialogIsOpen_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("sGone"); // wizard, target, dialog (the exit procedure), exiting (then Ok)
    QTest::addColumn<QStringList>("expectedCalls");

    const QStringList none;
    // Only a download abandoned by the wizard tells its target.
    const QStringList cancelled{QStringLiteral("DownloadDocument_Cancel")};
    QTest::newRow("wizard, preview") << Action::Preview << QStringLiteral("wizard") << none;
    QTest::newRow("wizard, download: the alert window is told")
        << Action::Download << QStringLiteral("wizard") << cancelled;
    QTest::newRow("wizard, test") << Action::Test << QStringLiteral("wizard") << none;
    QTest::newRow("alert window, download") << Action::Download << QStringLiteral("target") << none;
    QTest::newRow("URL options window, test") << Action::Test << QStringLiteral("target") << none;
    QTest::newRow("program exits, preview") << Action::Preview << QStringLiteral("dialog") << none;
    QTest::newRow("program exits, download") << Action::Download << QStringLiteral("dialog") << none;
    QTest::newRow("exiting flag set, then Ok") << Action::Download << QStringLiteral("exiting") << none;
}

void tst_clsPluginPreview::goneWhileTheDialogIsOpen()
{
    QFETCH(Action, action);
    QFETCH(QString, sGone);
    // Held in unique_ptrs so a row can destroy them while the dialog is open.
    auto wizard = std::make_unique<FakeWizard>();
    wizard->definition.options = WithAskedURL(Options());
    auto target = std::make_unique<FakeTarget>();
    QSignalSpy* pEnded = nullptr;
    const QPointer<clsPluginPreview> driver = StartAction(*wizard, *target, action, &pEnded);
    const std::unique_ptr<QSignalSpy> ended(pEnded);
    const QPointer<frmInput> dialog = ShownDialog();
    QVERIFY(dialog);

    if (sGone == QLatin1StringView("wizard")) {
        // The wizard going away ends the action; a download also tells its target.
        wizard.reset();
    } else if (sGone == QLatin1StringView("target")) {
        // The target going away ends the action, so its calls can no longer be checked.
        target.reset();
    } else if (sGone == QLatin1StringView("dialog")) {
        // As the exit procedure does.
        ProgramState::SetExiting(true);
        dialog->Destroy();
        DeleteDeferred();
    } else {
        // Ok pressed while the program is exiting ends the action without any request.
        ProgramState::SetExiting(true);
        QTest::mouseClick(TestSupport::Child<QPushButton>(dialog.data(), "cmdOk"), Qt::LeftButton);
    }

    // Each case ends the action exactly once and shows no popup.
    QCOMPARE(ended->count(), 1);
    if (target)
        QTEST(target->calls, "expectedCalls");
    QCOMPARE(ShownPopups(), 0);
    DeleteDeferred();
    QVERIFY(!driver);
    // The dialog has been deleted too.
    QVERIFY(!dialog);
    QCOMPARE(AllDialogs(), 0);
}

void tst_clsPluginPreview::wizardGoneWhileTheLogoLoads_data()
{
    QTest::addColumn<bool>("bQuestions");

    QTest::newRow("the question dialog's logo") << true;
    QTest::newRow("the popup's logo") << false;
}

void tst_clsPluginPreview::wizardGoneWhileTheLogoLoads()
{
    QFETCH(bool, bQuestions);
    // The logo comes late; the wizard closes while it is on its way.
    TestSupport::LocalHttpServer::Response slow;
    // A body that is not a picture, arriving after 300 ms.
    slow.body = "not a picture";
    slow.iDelayMs = 300;
    m_server.setResponse("/logo.gif", slow);

    auto wizard = std::make_unique<FakeWizard>();
    wizard->sLogoURL = m_server.url(QStringLiteral("/logo.gif"));
    if (bQuestions)
        wizard->definition.options = WithAskedURL(Options());
    FakeTarget target;
    // Fires at the first turn of the event loop, which comes while the driver waits for the logo,
    // so the wizard is destroyed mid-wait.
    QTimer::singleShot(0, wizard.get(), [&wizard] { wizard.reset(); });
    QSignalSpy* pEnded = nullptr;
    const QPointer<clsPluginPreview> driver = StartAction(*wizard, target, Action::Preview, &pEnded);
    const std::unique_ptr<QSignalSpy> ended(pEnded);

    // StartAction returns only after that wait, so the wizard is already gone here.
    QVERIFY(!wizard);
    QVERIFY(!m_server.requests().isEmpty()); // the logo was asked for: the driver waited
    QCOMPARE(ended->count(), 1);
    // No dialog or popup follows once the wizard is gone.
    QVERIFY(!ShownDialog());
    QCOMPARE(ShownPopups(), 0);
    DeleteDeferred();
    QVERIFY(!driver);
    QCOMPARE(AllDialogs(), 0);
    // Clears the shared server's log for the following tests.
    m_server.clearRequests();
}

void tst_clsPluginPreview::previewLogos_data()
{
    QTest::addColumn<QByteArray>("path"); // on the wizard's server; another server holds /real.png
    QTest::addColumn<bool>("bLogo");      // the popup shows a logo

    QTest::newRow("a picture") << QByteArray("/logo.png") << true;
    QTest::newRow("not a picture") << QByteArray("/page.html") << false;
    QTest::newRow("20 MB") << QByteArray("/huge.png") << false;
    QTest::newRow("redirected to another server") << QByteArray("/moved.png") << true;
}

void tst_clsPluginPreview::previewLogos()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, bLogo);
    // A 16 by 16 PNG built in memory and served as the real logo.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(image.save(&buffer, "PNG"));
    // A second server for the redirect to land on.
    TestSupport::LocalHttpServer other;
    QVERIFY(other.isListening());
    other.setPage("/real.png", png, "image/png");
    m_server.setPage("/logo.png", png, "image/png");
    m_server.setPage("/page.html", "<html>no picture</html>");
    // A real picture's bytes followed by padding up to 20 MB.
    m_server.setPage("/huge.png", png + QByteArray(20 * 1024 * 1024, '\0'), "image/png");
    TestSupport::LocalHttpServer::Response moved;
    // A 302 whose Location points at the PNG on the other server; following it gives a logo.
    moved.iStatus = 302;
    moved.reason = "Found";
    moved.addHeader("Location", other.url(QStringLiteral("/real.png")).toUtf8());
    m_server.setResponse("/moved.png", moved);

    FakeWizard wizard;
    wizard.sLogoURL = m_server.url(QString::fromLatin1(path));
    FakeTarget target;
    QSignalSpy* pEnded = nullptr;
    StartAction(wizard, target, Action::Preview, &pEnded);
    const std::unique_ptr<QSignalSpy> ended(pEnded);
    // There are no questions here, so the preview ends within the start call, whether the logo was
    // fetched or not.
    QCOMPARE(ended->count(), 1);
    // Whatever the logo, the preview shows.
    const QList<frmKestro*> windows = TestSupport::ShownWindows<frmKestro>();
    QCOMPARE(windows.size(), 1);
    // A logo shows only for a real picture reached directly or by redirect; an HTML page or the 20
    // MB body gives none.
    QCOMPARE(!windows.first()->Logo().isNull(), bLogo);
    // Clears the log of the server shared with the other tests.
    m_server.clearRequests();
}

KESTRO_WIDGETS_TEST_MAIN(tst_clsPluginPreview)
#include "tst_clsPluginPreview.moc"
