// Reading the plugin files of an import: which are refused and how the user is told, which become
// activate requests, each file once. Real files in a temporary folder.

#include "ActivateBatch.h"

#include "TestSupport.h"
#include "modUtilities.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Builds the smallest plugin file these tests need. The vendor is always "V" and the description
// is sDescription, so a.kst loads with the title "V - a.kst", which readsOneFileAtATime expects.
// sExtra is spliced in after the interval; the expired and newer fixtures use it to add a
// finalUpdate or a version element.
QByteArray pluginXml(const QString& sDescription, const QString& sExtra = {})
{
    return (QStringLiteral("<?xml version=\"1.0\"?><kestro><plugin><vendor>V</vendor><description>") + sDescription +
            QStringLiteral("</description><url address=\"http://127.0.0.1:9/\"/><interval>60</interval>") + sExtra +
            QStringLiteral("</plugin></kestro>"))
        .toUtf8();
}

// Turns a brace list of UTF-8 literals into a QStringList, so the data rows can be written as
// list({"a", "b"}) instead of one QStringLiteral per item.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* pItem : items)
        result.append(QString::fromUtf8(pItem));
    return result;
}

// Makes a named pipe that only the owner can read and write. It returns false when mkfifo fails,
// for example when something already exists at the path.
bool makeFifo(const QString& sPath)
{
    return ::mkfifo(QFile::encodeName(sPath).constData(), 0600) == 0;
}

// The date the expired fixtures carry (finalUpdate 1000, read as Unix time), in the current
// locale's short format. This is the text the refusal messages are expected to contain, so the
// tests hold in any locale.
QString expiryText()
{
    return QLocale().toString(modUtilities::UnixTimeToDate(1000), QLocale::ShortFormat);
}

} // namespace

// Each test function and data row gets a fresh folder from init, so the same file names can be
// reused from row to row without meeting each other's files.
class tst_ActivateBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsAListOfFiles_data();
    void readsAListOfFiles();
    void oneFileIsToldAsTheDialogTellsIt_data();
    void oneFileIsToldAsTheDialogTellsIt();
    void readingLeavesTheFilesAsTheyWere();
    void unableToImportMessage_data();
    void unableToImportMessage();
    void readsOneFileAtATime();

private:
    // Makes the file a token names, and gives the path it is handed in by. "valid:a.kst", "plain:",
    // "expired:", "newer:", "missing:", "fifo:" and "fifolink:" (a link to a FIFO) name what is at the
    // path; "again:a.kst" is a.kst spelt
    // another way; "blank" is a name of spaces.
    QString make(const QString& sToken);
    // The text with "{d}" as the folder (native separators, with a trailing one) and "{expiry}" as
    // the date the expired fixtures expired at.
    QString expand(const QString& sText) const;

    // Replaced in init before every test function and data row; replacing it destroys the old
    // QTemporaryDir, which removes the old folder and what it holds.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ActivateBatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// "blank" returns before any path is built. For other tokens, the text before the first colon
// picks the kind and the rest is the file name. "missing", and any kind not listed, writes
// nothing, so the returned path names no file. "again" also writes nothing: it returns the folder,
// then "/./", then the name, which is the same file spelt another way.
QString tst_ActivateBatch::make(const QString& sToken)
{
    if (sToken == QStringLiteral("blank"))
        return QStringLiteral("   ");
    // For example "valid:a.kst" gives the kind "valid" and the name "a.kst"; section(…, 1) keeps
    // everything after the first colon, so a name may itself contain colons.
    const QString sKind = sToken.section(QLatin1Char(':'), 0, 0);
    const QString sName = sToken.section(QLatin1Char(':'), 1);
    const QString sPath = m_dir->filePath(sName);
    if (sKind == QStringLiteral("valid"))
        TestSupport::WriteBytes(sPath, pluginXml(sName));
    else if (sKind == QStringLiteral("plain"))
        TestSupport::WriteBytes(sPath, "<kestro/>");
    else if (sKind == QStringLiteral("expired"))
        TestSupport::WriteBytes(sPath, pluginXml(sName, QStringLiteral("<finalUpdate>1000</finalUpdate>")));
    else if (sKind == QStringLiteral("newer"))
        TestSupport::WriteBytes(sPath, pluginXml(sName, QStringLiteral("<version>3</version>")));
    else if (sKind == QStringLiteral("again"))
        return m_dir->path() + QStringLiteral("/./") + sName;
    else if (sKind == QStringLiteral("fifo"))
        makeFifo(sPath);
    else if (sKind == QStringLiteral("fifolink") && makeFifo(sPath + QStringLiteral(".fifo")))
        QFile::link(sPath + QStringLiteral(".fifo"), sPath);
    // Kinds that create nothing end up here with a path to nothing. A fifolink whose FIFO could
    // not be made gets no link either.
    return sPath;
}

QString tst_ActivateBatch::expand(const QString& sText) const
{
    QString sExpanded = sText;
    // The trailing separator lets a line such as "{d}m1.kst" expand to the full native path of
    // m1.kst; on Windows the slashes become backslashes.
    sExpanded.replace(QStringLiteral("{d}"), QDir::toNativeSeparators(m_dir->path() + QLatin1Char('/')));
    sExpanded.replace(QStringLiteral("{expiry}"), expiryText());
    return sExpanded;
}

void tst_ActivateBatch::readsAListOfFiles_data()
{
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QStringList>("messageLines"); // the one message, a line each; none: no message
    QTest::addColumn<QStringList>("requested");    // file names of the requests, in order
    QTest::addColumn<QStringList>("outOfService"); // file names whose tree nodes are marked

    // Valid files raise no message and become requests in the order given.
    QTest::newRow("all valid") << list({"valid:a.kst", "valid:b.kst", "valid:c.kst"}) << QStringList{}
                               << list({"a.kst", "b.kst", "c.kst"}) << QStringList{};
    // Every missing file goes into one section, and its header turns plural once it names more
    // than one file.
    QTest::newRow("missing ones in one message")
        << list({"missing:m1.kst", "valid:a.kst", "missing:m2.kst"})
        << list({"Unable to import plugins:", "{d}m1.kst", "{d}m2.kst"}) << list({"a.kst"}) << QStringList{};
    QTest::newRow("not plugins and missing together")
        << list({"plain:p.kst", "missing:m.kst"}) << list({"Unable to import plugins:", "{d}p.kst", "{d}m.kst"})
        << QStringList{} << QStringList{};
    // Each kind of refusal gets its own section, in the order unable, expired, newer, with an
    // empty line between sections. The expired and newer files are also reported out of service,
    // in the order they were handed in (n before e), not in the order the message lists them.
    QTest::newRow("one of each refusal")
        << list({"newer:n.kst", "expired:e.kst", "missing:m.kst", "valid:a.kst"})
        << list({"Unable to import plugin:", "{d}m.kst", "",
                 "The following plugin is expired as of {expiry}:", "{d}e.kst", "",
                 "The following plugin is only compatible with Kestro version 3 or higher:", "{d}n.kst"})
        << list({"a.kst"}) << list({"n.kst", "e.kst"});
    // With several files in a section, the header switches to a general wording and each file's
    // line carries its own date or version.
    QTest::newRow("several expired and newer")
        << list({"expired:e1.kst", "newer:n1.kst", "expired:e2.kst", "newer:n2.kst"})
        << list({"The following plugins are expired:", "{d}e1.kst (as of {expiry})", "{d}e2.kst (as of {expiry})", "",
                 "The following plugins are only compatible with newer versions of Kestro:",
                 "{d}n1.kst (version 3 or higher)", "{d}n2.kst (version 3 or higher)"})
        << QStringList{} << list({"e1.kst", "n1.kst", "e2.kst", "n2.kst"});
    // "again:a.kst" and the second "valid:a.kst" resolve to the first a.kst, and "blank" is
    // dropped, so only two requests are made and no message is raised.
    QTest::newRow("duplicates offered once")
        << list({"valid:a.kst", "valid:b.kst", "again:a.kst", "valid:a.kst", "blank"}) << QStringList{}
        << list({"a.kst", "b.kst"}) << QStringList{};
    // Nobody writes into them: a read that waited would wait for good.
    QTest::newRow("a FIFO and a link to one are refused, not waited for")
        << list({"fifo:f.kst", "fifolink:l.kst", "valid:a.kst"})
        << list({"Unable to import plugins:", "{d}f.kst", "{d}l.kst"}) << list({"a.kst"}) << QStringList{};
    // The second spelling of m.kst is recognised as the same file, so the header stays singular.
    QTest::newRow("a missing file given twice is named once")
        << list({"missing:m.kst", "again:m.kst", "valid:a.kst"}) << list({"Unable to import plugin:", "{d}m.kst"})
        << list({"a.kst"}) << QStringList{};
    // Only blank names: no message, no requests and nothing marked.
    QTest::newRow("nothing but blanks") << list({"blank", "blank"}) << QStringList{} << QStringList{} << QStringList{};

    // Long lists name the first files and count the rest.
    QStringList many;
    // With 25 missing files, only the first kListedFiles are named and the rest are counted. The
    // expected "... and 5 more" holds only when kListedFiles is 20.
    QStringList manyLines{QStringLiteral("Unable to import plugins:")};
    for (int i = 1; i <= 25; ++i) {
        // The width-2, zero-padded argument turns 1 into "m01.kst", so the names match the message
        // lines character for character.
        many.append(QStringLiteral("missing:m%1.kst").arg(i, 2, 10, QLatin1Char('0')));
        if (i <= ActivateBatch::kListedFiles)
            manyLines.append(QStringLiteral("{d}m%1.kst").arg(i, 2, 10, QLatin1Char('0')));
    }
    manyLines.append(QStringLiteral("... and 5 more"));
    QTest::newRow("more than the message lists") << many << manyLines << QStringList{} << QStringList{};

    // The listed-file limit covers all sections together. The 19 missing files take 19 lines, so
    // the expired section has room to name only e1 and counts e2 and e3 as "... and 2 more".
    // Section headers and empty lines do not count against the limit. The valid a.kst between them
    // still becomes a request.
    QStringList mixed;
    QStringList mixedLines{QStringLiteral("Unable to import plugins:")};
    for (int i = 1; i <= 19; ++i) {
        mixed.append(QStringLiteral("missing:m%1.kst").arg(i, 2, 10, QLatin1Char('0')));
        mixedLines.append(QStringLiteral("{d}m%1.kst").arg(i, 2, 10, QLatin1Char('0')));
    }
    mixed << QStringLiteral("expired:e1.kst") << QStringLiteral("valid:a.kst") << QStringLiteral("expired:e2.kst")
          << QStringLiteral("expired:e3.kst");
    mixedLines << QStringLiteral("") << QStringLiteral("The following plugins are expired:")
               << QStringLiteral("{d}e1.kst (as of {expiry})") << QStringLiteral("... and 2 more");
    QTest::newRow("the count of lines is shared by the sections")
        << mixed << mixedLines << list({"a.kst"}) << list({"e1.kst", "e2.kst", "e3.kst"});
}

// Every token becomes a real path in the order given. The batch is then read to its end one file
// at a time before its message, requests and out-of-service list are checked.
void tst_ActivateBatch::readsAListOfFiles()
{
    QFETCH(QStringList, tokens);
    QFETCH(QStringList, messageLines);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, outOfService);
    QStringList files;
    for (const QString& sToken : std::as_const(tokens))
        files.append(make(sToken));

    ActivateBatch batch(files);
    while (!batch.AtEnd())
        batch.ReadNext();

    // The expected lines are joined with CRLF, the separator the message uses, before the
    // placeholders are filled in.
    QCOMPARE(batch.FailureMessage(), expand(messageLines.join(QStringLiteral("\r\n"))));
    QStringList requestedNames;
    for (const ActivateDialogRequest& request : batch.Requests()) {
        // Every request from an import must be marked as an import and must not be marked as a
        // duplicate.
        QVERIFY(request.bImport);
        QVERIFY(!request.bDuplicate);
        // Only the file names are compared, because the path a request keeps may be spelt
        // differently from the path handed in, for example through "/./".
        requestedNames.append(QFileInfo(request.sFilename).fileName());
    }
    QCOMPARE(requestedNames, requested);
    QStringList outNames;
    for (const QString& sFile : batch.OutOfService())
        outNames.append(QFileInfo(sFile).fileName());
    QCOMPARE(outNames, outOfService);
}

// One file of each kind, with the message the single-file check gives for it. A valid file gives
// an empty message.
void tst_ActivateBatch::oneFileIsToldAsTheDialogTellsIt_data()
{
    QTest::addColumn<QString>("sToken");
    QTest::addColumn<QString>("sMessage");
    QTest::newRow("missing") << QStringLiteral("missing:m.kst")
                             << QStringLiteral("Unable to import plugin:\r\n{d}m.kst");
    QTest::newRow("not a plugin") << QStringLiteral("plain:p.kst")
                                  << QStringLiteral("Unable to import plugin:\r\n{d}p.kst");
    QTest::newRow("expired") << QStringLiteral("expired:e.kst")
                             << QStringLiteral("The following plugin is expired as of {expiry}:\r\n{d}e.kst");
    QTest::newRow("newer")
        << QStringLiteral("newer:n.kst")
        << QStringLiteral("The following plugin is only compatible with Kestro version 3 or higher:\r\n{d}n.kst");
    QTest::newRow("valid") << QStringLiteral("valid:a.kst") << QStringLiteral("");
}

void tst_ActivateBatch::oneFileIsToldAsTheDialogTellsIt()
{
    // One file read alone or in a list says the same.
    QFETCH(QString, sToken);
    QFETCH(QString, sMessage);
    const QString sFile = make(sToken);
    // CheckFile's result for the file alone is turned into text by the static FailureMessage. The
    // batch below adds a valid file, which adds nothing to the message, so both texts must be
    // equal.
    QCOMPARE(ActivateBatch::FailureMessage(ActivateBatch::CheckFile(sFile, true, false)), expand(sMessage));
    ActivateBatch batch({sFile, make(QStringLiteral("valid:other.kst"))});
    while (!batch.AtEnd())
        batch.ReadNext();
    QCOMPARE(batch.FailureMessage(), expand(sMessage));
}

void tst_ActivateBatch::readingLeavesTheFilesAsTheyWere()
{
    // A plain plugin read in the library is armoured; read for an import it stays as it is.
    const QString sImported = make(QStringLiteral("valid:imported.kst"));
    const QString sOwn = make(QStringLiteral("valid:own.kst"));
    // The imported file's bytes are kept so the test can show that reading it for an import does
    // not rewrite it.
    const QByteArray before = TestSupport::ReadBytes(sImported);
    ActivateBatch batch({sImported});
    batch.ReadNext();
    QCOMPARE(batch.Requests().size(), 1);
    QCOMPARE(TestSupport::ReadBytes(sImported), before);

    // Read with the other pair of flags, the check still reports the file valid, but its request
    // is not an import and is marked as a duplicate.
    const ActivateFileCheck own = ActivateBatch::CheckFile(sOwn, false, true);
    QCOMPARE(own.outcome, ActivateFileCheck::Outcome::Valid);
    QVERIFY(!own.request.bImport && own.request.bDuplicate);
    QVERIFY(TestSupport::ReadBytes(sOwn) != before);
}

void tst_ActivateBatch::unableToImportMessage_data()
{
    // Activations that failed, told together.
    QTest::addColumn<int>("iPaths");
    QTest::addColumn<QStringList>("messageLines");
    QTest::newRow("one") << 1 << list({"Unable to import plugin:", "{d}f1.kst"});
    QTest::newRow("two") << 2 << list({"Unable to import plugins:", "{d}f1.kst", "{d}f2.kst"});
    QStringList many{QStringLiteral("Unable to import plugins:")};
    for (int i = 1; i <= ActivateBatch::kListedFiles; ++i)
        many.append(QStringLiteral("{d}f%1.kst").arg(i));
    // kListedFiles + 3 paths: the first kListedFiles are named and the last three are counted.
    many.append(QStringLiteral("... and 3 more"));
    QTest::newRow("more than the message lists") << ActivateBatch::kListedFiles + 3 << many;
}

void tst_ActivateBatch::unableToImportMessage()
{
    QFETCH(int, iPaths);
    QFETCH(QStringList, messageLines);
    // The paths are never created, so the message is expected to come from the list of paths
    // alone.
    QStringList paths;
    for (int i = 1; i <= iPaths; ++i)
        paths.append(m_dir->filePath(QStringLiteral("f%1.kst").arg(i)));
    QCOMPARE(ActivateBatch::UnableToImportMessage(paths), expand(messageLines.join(QStringLiteral("\r\n"))));
}

void tst_ActivateBatch::readsOneFileAtATime()
{
    const QString sA = make(QStringLiteral("valid:a.kst"));
    const QString sB = make(QStringLiteral("missing:b.kst"));
    // sA is handed in twice; the batch keeps it once, at its first place.
    ActivateBatch batch({sA, sB, sA});
    QCOMPARE(batch.Files(), (QStringList{sA, sB}));
    QCOMPARE(batch.Count(), 2);
    // Nothing is read at construction; each ReadNext reads one file and raises Done by one.
    QCOMPARE(batch.Done(), 0);
    batch.ReadNext();
    QCOMPARE(batch.Done(), 1);
    QVERIFY(!batch.AtEnd());
    QCOMPARE(batch.Requests().size(), 1);
    QCOMPARE(batch.Requests().first().sTitle, QStringLiteral("V - a.kst"));
    QCOMPARE(batch.Requests().first().sURL, QStringLiteral("http://127.0.0.1:9/"));
    // b.kst has not been read yet, so there is no message so far.
    QVERIFY(batch.FailureMessage().isEmpty());
    batch.ReadNext();
    QVERIFY(batch.AtEnd());
    // Reading past the end changes nothing: Done stays at the count and b.kst is the only file
    // refused.
    batch.ReadNext(); // nothing more
    QCOMPARE(batch.Done(), 2);
    QCOMPARE(batch.Refused().size(), 1);
}

KESTRO_TEST_MAIN(tst_ActivateBatch)
#include "tst_ActivateBatch.moc"
