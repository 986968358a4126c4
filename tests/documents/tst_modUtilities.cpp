/*
 * Exercises modUtilities' file and text helpers against real temporary files. ReadFile decodes
 * Windows-1252 into text with CR LF line ends, and WriteTextFile and WriteFileBytes replace a file
 * so that a failed write leaves the folder as it was. Further tests cover path splitting and
 * cleaning, temporary files, Unix time with a fixed bias, and line-end normalisation checked
 * against a one-character-at-a-time reference. The swappable handlers for messages, confirmations
 * and recycling are also covered. Failures are provoked by SafeFile::InjectFault, by an immutable
 * file made with chattr, and by a TestSupport::FullDisk. Most tests undo an injected fault,
 * attribute or handler before their assertions, so a failed check leaves no state behind for later
 * tests.
 */
#include "modUtilities.h"

#include "FullDisk.h"
#include "SafeFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace modUtilities;

// Registers the fault enum with Qt's meta-type system so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(SafeFile::Fault)

class tst_modUtilities : public QObject
{
    Q_OBJECT

private slots:
    void readFile_data();
    void readFile();
    void readFileFailures();
    void writeTextFile();
    void writeTextFileFailureKeepsOldFile();
    void failedWriteLeavesTheFolderAsItWas_data();
    void failedWriteLeavesTheFolderAsItWas();
    void writeOnAFullDisk();
    void readsOnlyRegularFiles_data();
    void readsOnlyRegularFiles();
    void splitPath_data();
    void splitPath();
    void cleanFileName_data();
    void cleanFileName();
    void tempFiles();
    void unixTime_data();
    void unixTime();
    void unixTimeUsesStandardBiasOnly();
    void normaliseLineEnds();
    void normaliseLineEndsAnywhere_data();
    void normaliseLineEndsAnywhere();
    void normaliseLineEndsRandomTexts();
    void checkValues();
    void infoMessageHandler();
    void confirmationHandler();
    void recycleFileAsksOnlyForAFile_data();
    void recycleFileAsksOnlyForAFile();
    void recycleFileWithoutAConfirmationMovesNothing();
};

void tst_modUtilities::readFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // An empty file stays empty: no line end is added when there is no text.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("CR LF lines") << QByteArray("a\r\nb\r\n") << "a\r\nb\r\n";
    // A missing final line end is supplied, so "a\r\nb" becomes "a\r\nb\r\n".
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << "a\r\nb\r\n";
    // A lone LF is not a line end, so "a\nb\n" is one line and gets a single CR LF after it.
    QTest::newRow("lone LF stays in one line") << QByteArray("a\nb\n") << "a\nb\n\r\n";
    // A lone CR does end a line and becomes CR LF, so "a\rb" reads as two lines.
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb") << "a\r\nb\r\n";
    // Bytes are decoded as Windows-1252, where 0x80 is the euro sign, and not as Latin-1.
    QTest::newRow("Windows-1252") << QByteArray("\x80\xE9") << QStringLiteral("\u20ac\u00e9\r\n");
}

void tst_modUtilities::readFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString sPath = dir.filePath(QStringLiteral("f.txt"));
    TestSupport::WriteBytes(sPath, bytes);
    QCOMPARE(ReadFile(sPath), expected);
}

void tst_modUtilities::readFileFailures()
{
    QTemporaryDir dir;
    // A missing file, and a folder path with a trailing separator of either kind or with none, all
    // read as an empty string.
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("missing.txt"))), QString());
    QCOMPARE(ReadFile(dir.path() + QLatin1Char('/')), QString());
    QCOMPARE(ReadFile(dir.path() + QLatin1Char('\\')), QString());
    QCOMPARE(ReadFile(dir.path()), QString());
}

void tst_modUtilities::writeTextFile()
{
    QTemporaryDir dir;
    const QString sPath = dir.filePath(QStringLiteral("f.txt"));
    // The old content is longer than the new, so leftover bytes would show if the file were
    // overwritten in place instead of replaced.
    TestSupport::WriteBytes(sPath, "a much longer old content");
    QVERIFY(WriteTextFile(sPath, QStringLiteral("\u20ac x \u4e2d")));
    // The euro sign becomes its Windows-1252 byte 0x80, and the CJK character, which Windows-1252
    // lacks, becomes "?".
    QCOMPARE(TestSupport::ReadBytes(sPath), QByteArray("\x80 x ?"));
    // Only the file itself is left in the folder: the new file replaced the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.txt")});
}

void tst_modUtilities::writeTextFileFailureKeepsOldFile()
{
    QTemporaryDir dir;
    QString sError;
    // A missing parent folder makes the write fail and fills the error text.
    QVERIFY(!WriteTextFile(dir.filePath(QStringLiteral("missing/f.txt")), QStringLiteral("x"), &sError));
    QVERIFY(!sError.isEmpty());

    const QString sPath = dir.filePath(QStringLiteral("keep.txt"));
    TestSupport::WriteBytes(sPath, "old");
    // chattr +i makes the file immutable, which stops even a root process from replacing it; where
    // the tool or the file system lacks this, the test is skipped.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), sPath}) != 0)
        QSKIP("chattr +i is not available here");
    const bool bWritten = WriteTextFile(sPath, QStringLiteral("new"));
    // The attribute is cleared before the checks, so a failed check does not leave behind a file
    // that QTemporaryDir cannot delete.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), sPath});
    QVERIFY(!bWritten);
    QCOMPARE(TestSupport::ReadBytes(sPath), QByteArray("old"));
}

void tst_modUtilities::failedWriteLeavesTheFolderAsItWas_data()
{
    QTest::addColumn<SafeFile::Fault>("fault");
    QTest::addColumn<bool>("existing");
    // Each failing step, the write and the sync, is tried both over an existing file and for a
    // file that does not yet exist.
    QTest::newRow("write fails, old file") << SafeFile::Fault::Write << true;
    QTest::newRow("sync fails, old file") << SafeFile::Fault::Sync << true;
    QTest::newRow("write fails, new file") << SafeFile::Fault::Write << false;
    QTest::newRow("sync fails, new file") << SafeFile::Fault::Sync << false;
}

// Whatever step fails, the old file keeps every byte, a new one is not made, and nothing is left
// behind in the folder.
void tst_modUtilities::failedWriteLeavesTheFolderAsItWas()
{
    QFETCH(SafeFile::Fault, fault);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString sPath = dir.filePath(QStringLiteral("plugin.kst"));
    if (existing)
        TestSupport::WriteBytes(sPath, "old content");
    // Hidden files are listed too, so a temporary file left over from the failed write would
    // change the list.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    SafeFile::InjectFault(fault);
    QString sError;
    const bool bWritten = WriteTextFile(sPath, QStringLiteral("new content"), &sError);
    // The fault is cleared before asserting, so a failed check cannot leave later writes failing.
    SafeFile::InjectFault(SafeFile::Fault::None);

    QVERIFY(!bWritten);
    QVERIFY(!sError.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    if (existing)
        QCOMPARE(TestSupport::ReadBytes(sPath), QByteArray("old content"));
    // Once the disk works again, so does the write.
    QVERIFY(WriteTextFile(sPath, QStringLiteral("new content")));
    // The same path written again after the fault is cleared must succeed, which shows the failed
    // attempt left nothing in the way.
    QCOMPARE(TestSupport::ReadBytes(sPath), QByteArray("new content"));
}

void tst_modUtilities::writeOnAFullDisk()
{
    TestSupport::FullDisk disk;
    KESTRO_REQUIRE_FULL_DISK(disk);
    const QString sPath = disk.FilePath(QStringLiteral("watch.xml"));
    TestSupport::WriteBytes(sPath, "old content");
    // The file is written before the disk is filled, so there is old content to keep.
    disk.Fill();

    // Small enough to sit in a write buffer: the refusal must still be seen.
    QString sError;
    QVERIFY(!WriteFileBytes(sPath, QByteArray(3000, 'n'), &sError));
    // The error must carry the system's no-space message; QVERIFY2 prints the actual text if it
    // does not.
    QVERIFY2(sError.contains(QLatin1StringView("No space left")), qPrintable(sError));
    QCOMPARE(TestSupport::ReadBytes(sPath), QByteArray("old content"));

    // Freeing space must let the very same write through, so the refusal came from the full disk
    // alone.
    disk.Free();
    QVERIFY(WriteFileBytes(sPath, QByteArray(3000, 'n')));
    QCOMPARE(TestSupport::ReadBytes(sPath), QByteArray(3000, 'n'));
}

void tst_modUtilities::readsOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::newRow("a file") << QStringLiteral("file") << true;
    QTest::newRow("a link to a file") << QStringLiteral("link to file") << true;
    // Opening a FIFO for reading blocks until a writer appears, so a reader that opened it before
    // checking the file type would hang here.
    QTest::newRow("a FIFO nobody writes to") << QStringLiteral("fifo") << false;
    QTest::newRow("a link to a FIFO") << QStringLiteral("link to fifo") << false;
    QTest::newRow("an open pipe of this process") << QStringLiteral("pipe") << false;
    QTest::newRow("a device") << QStringLiteral("device") << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << false;
}

// Only a regular file is read; anything else is refused at once, never waited on.
void tst_modUtilities::readsOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("file"));
    TestSupport::WriteBytes(sFile, "content");
    const QString sFifo = dir.filePath(QStringLiteral("fifo"));
    // The named pipe gets no writer at any point during the test.
    QCOMPARE(::mkfifo(QFile::encodeName(sFifo).constData(), 0600), 0);
    int pipeEnds[2] = {-1, -1};
    QCOMPARE(::pipe(pipeEnds), 0);
    // The scope guard closes both pipe ends however the test leaves, including an early return
    // from a failed QCOMPARE or QVERIFY.
    const auto closePipe = qScopeGuard([&pipeEnds] {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    });
    QString sPath = dir.filePath(QStringLiteral("tested"));
    // Each kind is turned into sPath. The links are made at the "tested" name, the pipe is reached
    // through its read end under /proc/self/fd, and /dev/zero is a device that never reaches end
    // of file.
    if (kind == QLatin1StringView("file"))
        sPath = sFile;
    else if (kind == QLatin1StringView("link to file"))
        QVERIFY(QFile::link(sFile, sPath));
    else if (kind == QLatin1StringView("fifo"))
        sPath = sFifo;
    else if (kind == QLatin1StringView("link to fifo"))
        QVERIFY(QFile::link(sFifo, sPath));
    else if (kind == QLatin1StringView("pipe"))
        sPath = QStringLiteral("/proc/self/fd/") + QString::number(pipeEnds[0]);
    else if (kind == QLatin1StringView("device"))
        sPath = QStringLiteral("/dev/zero");
    else if (kind == QLatin1StringView("folder"))
        sPath = dir.path();

    QByteArray bytes;
    // 1024 is the byte limit passed in; a refusal must leave the buffer empty, not partly filled.
    QCOMPARE(ReadFileBytes(sPath, 1024, bytes) == FileRead::Read, read);
    QCOMPARE(bytes, read ? QByteArray("content") : QByteArray());
    // ReadFile also adds the closing CR LF for the one-line file.
    QCOMPARE(ReadFile(sPath), read ? QStringLiteral("content\r\n") : QString());
}

void tst_modUtilities::splitPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    // A full stop in a folder name is not an extension: only the part after the last separator is
    // split.
    QTest::newRow("folder with a full stop") << "C:\\a.b\\c"
                                             << "C:\\a.b\\"
                                             << "c"
                                             << "";
    // Only the last full stop starts the extension.
    QTest::newRow("two extensions") << "x.tar.gz"
                                    << ""
                                    << "x.tar"
                                    << ".gz";
    QTest::newRow("slashes") << "/home/u/p.kst"
                             << "/home/u/"
                             << "p"
                             << ".kst";
    // Slash and backslash both count as separators, wherever they occur.
    QTest::newRow("mixed separators") << "C:\\a/b\\c.kst"
                                      << "C:\\a/b\\"
                                      << "c"
                                      << ".kst";
    // A path ending in a separator has an empty name and an empty extension.
    QTest::newRow("folder only") << "C:\\a\\"
                                 << "C:\\a\\"
                                 << ""
                                 << "";
    // A name that starts with its only full stop is all extension, with an empty name.
    QTest::newRow("dot file") << ".hidden"
                              << ""
                              << ""
                              << ".hidden";
}

void tst_modUtilities::splitPath()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    const PathParts parts = SplitPath(path);
    QCOMPARE(parts.sFolder, folder);
    QCOMPARE(parts.sName, name);
    QCOMPARE(parts.sExtension, extension);
}

void tst_modUtilities::cleanFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The separators, colon and question mark are dropped and one trailing full stop is removed,
    // so "a/b:c?.gif." gives "abc.gif".
    QTest::newRow("forbidden characters and one trailing stop") << "a/b:c?.gif."
                                                                << "abc.gif";
    // Only one trailing full stop is removed, so "name.." keeps one.
    QTest::newRow("two trailing stops keep one") << "name.."
                                                 << "name.";
    QTest::newRow("all nine") << "\\/:*?\"<>|x"
                              << "x";
    // Names meaning the current or parent folder become empty.
    QTest::newRow("parent folder") << ".."
                                   << "";
    QTest::newRow("current folder") << "."
                                    << "";
    // Dropping the slashes and the leading stops flattens the path into one name, "etcpasswd".
    QTest::newRow("traversal") << "../../etc/passwd"
                               << "etcpasswd";
    // A leading full stop is dropped, so no hidden name results.
    QTest::newRow("no leading stop") << ".profile"
                                     << "profile";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_modUtilities::cleanFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(CleanFileName(name), expected);
}

void tst_modUtilities::tempFiles()
{
    // The extension is accepted with or without its full stop, and the stop is never doubled into
    // "..gif".
    auto first = GetTempFilePath(QStringLiteral("gif"));
    const auto second = GetTempFilePath(QStringLiteral(".gif"));
    QVERIFY(first && second);
    QVERIFY(first->fileName() != second->fileName());
    QVERIFY(first->fileName().endsWith(QStringLiteral(".gif")));
    QVERIFY(!first->fileName().endsWith(QStringLiteral("..gif")));
    QVERIFY(QFile::exists(first->fileName()));
    // Neither the group nor others may read the file.
    QCOMPARE(QFile::permissions(first->fileName()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    const QString sName = first->fileName();
    // Resetting the returned owner removes the file from disk.
    first.reset();
    QVERIFY(!QFile::exists(sName));
    QVERIFY(!GetSpecialFolder(iSpecialFolderAppData).isEmpty());
    // Folder id 5 gives an empty string.
    QCOMPARE(GetSpecialFolder(5), QString());
}

void tst_modUtilities::unixTime_data()
{
    QTest::addColumn<qint64>("unixTime");
    QTest::addColumn<int>("bias");
    QTest::addColumn<QString>("local");
    // The bias is in minutes and is subtracted from UTC, so a bias of -60 turns the epoch into
    // 01:00 local time.
    QTest::newRow("epoch, one hour east") << qint64(0) << -60 << "1970-01-01T01:00:00";
    QTest::newRow("summer, one hour east") << qint64(1751371200) << -60 << "2025-07-01T13:00:00";
    // A bias of 300 is five hours behind UTC, so the epoch becomes 19:00 on the day before.
    QTest::newRow("five hours west") << qint64(0) << 300 << "1969-12-31T19:00:00";
    // A time beyond the range of a signed 32-bit count of seconds.
    QTest::newRow("past 2038") << qint64(4102444800) << 0 << "2100-01-01T00:00:00";
}

void tst_modUtilities::unixTime()
{
    QFETCH(qint64, unixTime);
    QFETCH(int, bias);
    QFETCH(QString, local);
    const QDateTime dt = UnixTimeToDate(unixTime, bias);
    // Only the first 19 characters are compared, which drops any zone suffix the ISO form carries.
    QCOMPARE(dt.toString(Qt::ISODate).left(19), local);
    // Converting back with the same bias must give the same count of seconds.
    QCOMPARE(DateToUnixTime(dt, bias), unixTime);
    // Only the wall clock counts on the way back, whatever the date-time's own zone.
    QCOMPARE(DateToUnixTime(QDateTime(dt.date(), dt.time(), Qt::LocalTime), bias), unixTime);
}

void tst_modUtilities::unixTimeUsesStandardBiasOnly()
{
    // Central Europe: bias -60 in winter and summer alike.
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library read TZ again.
    tzset();
    QCOMPARE(GetTimeZoneBias(), -60);
    // The summer instant is shifted by the standard hour only, not by two hours.
    QCOMPARE(UnixTimeToDate(1751371200).toString(Qt::ISODate).left(19), QStringLiteral("2025-07-01T13:00:00"));
    qunsetenv("TZ");
    // TZ is removed and reread, so later tests see the machine's own zone again.
    tzset();
    // An invalid date-time converts to 0.
    QCOMPARE(DateToUnixTime(QDateTime()), qint64(0));
}

void tst_modUtilities::normaliseLineEnds()
{
    // A CR LF stays one break, a lone CR or LF becomes CR LF, and LF followed by CR is two breaks,
    // so "d\n\re" gives "d\r\n\r\ne".
    QCOMPARE(NormaliseLineEnds(QStringLiteral("a\r\nb\rc\nd\n\re")), QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne"));
    QCOMPARE(NormaliseLineEnds(QString()), QString());
}

namespace {

// Line ends made CR LF one character at a time, to compare with.
QString plainNormalised(const QString& sText)
{
    QString sOut;
    for (qsizetype i = 0; i < sText.size(); ++i) {
        const QChar c = sText.at(i);
        if (c == u'\r' || c == u'\n') {
            sOut += QStringLiteral("\r\n");
            // Only CR then LF forms a pair: the LF is skipped so the pair yields one CR LF, while
            // LF then CR yields two.
            if (c == u'\r' && i + 1 < sText.size() && sText.at(i + 1) == u'\n')
                ++i;
        } else {
            sOut += c;
        }
    }
    return sOut;
}

} // namespace

// The text is looked at eight characters at a time: line breaks at either edge of such a group,
// a CR LF split between two groups, a short tail, and a text that needs more room than one line
// break in 32 gives.
void tst_modUtilities::normaliseLineEndsAnywhere_data()
{
    QTest::addColumn<QString>("text");

    const QString sSeven = QStringLiteral("abcdefg");
    QTest::newRow("no line break, long") << QString(100, u'x');
    QTest::newRow("no line break, short") << QStringLiteral("abc");
    QTest::newRow("only a line feed") << QStringLiteral("\n");
    QTest::newRow("only a carriage return") << QStringLiteral("\r");
    // The LF is at index 8, the first character of the second group.
    QTest::newRow("break first in a group") << QStringLiteral("abcdefgh\nijklmnop");
    // Seven characters put the LF at index 7, the last of the first group.
    QTest::newRow("break last in a group") << sSeven + QStringLiteral("\nijklmnopq");
    // The CR sits at index 7 and its LF at index 8, so the pair spans two groups.
    QTest::newRow("CR LF split over two groups") << sSeven + QStringLiteral("\r\nxyz0123456789");
    // Fifteen characters put the CR at index 15, last in the text, with nothing after it to pair
    // with.
    QTest::newRow("CR last of the text") << QString(15, u'y') + QStringLiteral("\r");
    // Sixteen characters fill two groups exactly, leaving a five-character tail that holds a CR
    // and an LF.
    QTest::newRow("break in the short tail") << QString(16, u'z') + QStringLiteral("a\rb\nc");
    // Every LF becomes CR LF, so 200 characters become 400, twice the length.
    QTest::newRow("every character a line feed") << QString(200, u'\n');
    // Each LF CR is two breaks, so 80 characters become 160.
    QTest::newRow("LF CR pairs") << QStringLiteral("\n\r").repeated(40);
    // Surrogate pairs and U+2028 are not line breaks and must pass through unchanged beside CR and
    // LF.
    QTest::newRow("beyond the basic plane") << QStringLiteral("\U0001F600\n\U0001F601\r\n\u2028x").repeated(5);
}

void tst_modUtilities::normaliseLineEndsAnywhere()
{
    QFETCH(QString, text);
    QCOMPARE(NormaliseLineEnds(text), plainNormalised(text));
}

void tst_modUtilities::normaliseLineEndsRandomTexts()
{
    // A fixed seed makes every run test the same texts.
    QRandomGenerator random(4711);
    // Both break characters appear beside plain and non-ASCII letters, so pairs, lone breaks and
    // runs of breaks all occur.
    const char16_t alphabet[] = {u'a', u'\r', u'\n', u'b', u'\u00E9'};
    for (int iRound = 0; iRound < 300; ++iRound) {
        QString sText;
        // Lengths run from 0 to 69, which includes the empty text.
        const int iLength = random.bounded(0, 70);
        for (int i = 0; i < iLength; ++i)
            sText.append(QChar(alphabet[random.bounded(5)]));
        QCOMPARE(NormaliseLineEnds(sText), plainNormalised(sText));
    }
}

void tst_modUtilities::checkValues()
{
    QVERIFY(CheckValueToBoolean(1));
    QVERIFY(!CheckValueToBoolean(0));
    // Only 1 means checked; any other value, such as 2, gives false.
    QVERIFY(!CheckValueToBoolean(2));
    QCOMPARE(BooleanToCheckValue(true), 1);
    QCOMPARE(BooleanToCheckValue(false), 0);
}

void tst_modUtilities::infoMessageHandler()
{
    QStringList shown;
    // The setter returns the handler it replaced, which is put back once the message has been
    // shown.
    const InfoMessageHandler previous = SetInfoMessageHandler([&](const QString& s) { shown.append(s); });
    ShowInfoMessage(QStringLiteral("Unable to save configuration"));
    SetInfoMessageHandler(previous);
    QCOMPARE(shown, QStringList{QStringLiteral("Unable to save configuration")});
}

void tst_modUtilities::confirmationHandler()
{
    // Nobody to ask: the answer is no.
    const ConfirmationHandler previous = SetConfirmationHandler({});
    // With an empty handler installed, Confirm answers no without asking anyone.
    QVERIFY(!Confirm(QStringLiteral("Discard this plugin?")));

    QStringList asked;
    bool bAnswer = true;
    SetConfirmationHandler([&](const QString& s) {
        asked.append(s);
        return bAnswer;
    });
    QVERIFY(Confirm(QStringLiteral("Discard this plugin?")));
    bAnswer = false;
    QVERIFY(!Confirm(QStringLiteral("Save it anyway?")));
    SetConfirmationHandler(previous);
    // The handler saw both questions in order, whatever it answered.
    QCOMPARE(asked, (QStringList{QStringLiteral("Discard this plugin?"), QStringLiteral("Save it anyway?")}));
}

void tst_modUtilities::recycleFileAsksOnlyForAFile_data()
{
    QTest::addColumn<QString>("sWhat");
    QTest::addColumn<bool>("bAsked");
    QTest::newRow("file") << "file.kst" << true;
    // Blanks around the path are trimmed, and the question names the trimmed path.
    QTest::newRow("file, blanks around the path") << " file.kst " << true;
    // In this and the following rows the handler must not be asked: an empty path, a missing file,
    // a folder, a dot-file and a dangling link.
    QTest::newRow("empty path") << "" << false;
    QTest::newRow("missing") << "missing.kst" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("dot-file") << ".hidden.kst" << false;
    QTest::newRow("link that leads nowhere") << "dangling.kst" << false;
}

void tst_modUtilities::recycleFileAsksOnlyForAFile()
{
    // Only a normal file is offered to the trash; the user's No leaves it where it is.
    QFETCH(QString, sWhat);
    QFETCH(bool, bAsked);
    QTemporaryDir dir;
    TestSupport::WriteBytes(dir.filePath(QStringLiteral("file.kst")), "x");
    TestSupport::WriteBytes(dir.filePath(QStringLiteral(".hidden.kst")), "x");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // The link points at a name that is never created, so it leads nowhere.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling.kst"))));
    const QString sName = sWhat.trimmed();
    // An empty name stays an empty path instead of becoming the folder itself.
    QString sPath = sName.isEmpty() ? QString() : dir.filePath(sName);
    // The blanks go around the whole path, so RecycleFile is the one that must trim them.
    if (sWhat.startsWith(QLatin1Char(' ')))
        sPath = QLatin1Char(' ') + sPath + QLatin1Char(' ');
    QStringList asked;
    // The handler records each question and answers no, so nothing may be moved.
    const auto previous = modUtilities::SetRecycleConfirmationHandler([&asked](const QString& s) {
        asked.append(s);
        return false;
    });
    QVERIFY(!modUtilities::RecycleFile(sPath));
    modUtilities::SetRecycleConfirmationHandler(previous);
    // The handler is asked only for a plain file, and with the trimmed path.
    QCOMPARE(asked, bAsked ? QStringList{sPath.trimmed()} : QStringList{});
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("file.kst"))));
    // The dangling link itself is left in place.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("dangling.kst"))).isSymLink());
}

void tst_modUtilities::recycleFileWithoutAConfirmationMovesNothing()
{
    QTemporaryDir dir;
    const QString sFile = dir.filePath(QStringLiteral("file.kst"));
    TestSupport::WriteBytes(sFile, "x");
    // With no recycle handler there is no yes, so RecycleFile refuses and the file stays.
    const auto previous = modUtilities::SetRecycleConfirmationHandler({});
    QVERIFY(!modUtilities::RecycleFile(sFile));
    modUtilities::SetRecycleConfirmationHandler(previous);
    QVERIFY(QFileInfo::exists(sFile));
    // The question ends with a CR LF followed by the path in native separators.
    QVERIFY(modUtilities::RecycleQuestion(sFile).endsWith(QStringLiteral("\r\n") + QDir::toNativeSeparators(sFile)));
}

KESTRO_TEST_MAIN(tst_modUtilities)
#include "tst_modUtilities.moc"
