#include "modUtilities.h"

#include "Platform.h"
#include "SafeFile.h"
#include "Windows1252.h"
#include "modDebug.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimeZone>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace modUtilities {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

qsizetype lastSeparator(const QString& sPath)
{
    return std::max(sPath.lastIndexOf(QLatin1Char('\\')), sPath.lastIndexOf(QLatin1Char('/')));
}

void defaultInfoMessage(const QString& sMessage)
{
    std::fprintf(stderr, "Kestro: %s\n", qUtf8Printable(sMessage));
}

InfoMessageHandler& infoMessageHandler()
{
    static InfoMessageHandler handler = defaultInfoMessage;
    return handler;
}

void logReadError(const QFile& file)
{
    modDebug::WriteDebugLog(QLatin1StringView("[ReadFile] ") + QString::number(file.error()) + QLatin1StringView(". ") +
                            file.errorString());
}

// Only a regular file is read, and opening it never waits (a FIFO would, for a writer).
bool openForReading(QFile& file, QIODevice::OpenMode mode)
{
    QString sError;
    if (Platform::OpenRegularFile(file, mode, &sError))
        return true;
    modDebug::WriteDebugLog(QLatin1StringView("[ReadFile] ") + sError);
    return false;
}

} // namespace

QString ReadFile(const QString& sPath)
{
    if (sPath.isEmpty() || isSeparator(sPath.back()))
        return {};
    QFile file(sPath);
    if (!openForReading(file, {}))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        logReadError(file);
    return Windows1252::Decode(WithCrLfLines(bytes));
}

bool WriteTextFile(const QString& sPath, const QString& sText, QString* psError)
{
    return WriteFileBytes(sPath, Windows1252::Encode(sText), psError);
}

FileRead ReadFileBytes(const QString& sPath, qint64 iMaxSize, QByteArray& bytes)
{
    bytes.clear();
    if (sPath.isEmpty() || isSeparator(sPath.back()))
        return FileRead::Failed;
    QFile file(sPath);
    // Read in one go: Qt's read buffer would only add a copy.
    if (!openForReading(file, QIODevice::Unbuffered))
        return FileRead::Failed;
    const bool bSequential = file.isSequential();
    const qint64 iSize = bSequential ? 0 : file.size();
    if (iSize > iMaxSize)
        return FileRead::TooLarge;
    // A buffer of the file's size and one byte more, which tells a file that grew meanwhile; it
    // grows (up to the limit and that byte) only for a file that is larger than it said.
    const qint64 iFirst = bSequential ? qint64(64 * 1024) : iSize + 1;
    bytes.resize(static_cast<qsizetype>(std::min(iFirst, iMaxSize + 1)));
    qsizetype iRead = 0;
    while (true) {
        if (iRead == bytes.size()) {
            if (iRead > iMaxSize)
                break;
            bytes.resize(static_cast<qsizetype>(std::min(qint64(iRead) * 2, iMaxSize + 1)));
        }
        const qint64 iGot = file.read(bytes.data() + iRead, bytes.size() - iRead);
        if (iGot < 0) {
            logReadError(file);
            bytes.clear();
            return FileRead::Failed;
        }
        if (iGot == 0)
            break;
        iRead += static_cast<qsizetype>(iGot);
    }
    bytes.truncate(iRead);
    if (iRead > iMaxSize) {
        bytes.clear();
        return FileRead::TooLarge;
    }
    return FileRead::Read;
}

bool WriteFileBytes(const QString& sPath, QByteArrayView bytes, QString* psError)
{
    return SafeFile::Write(sPath, bytes, psError);
}

QByteArray WithCrLfLines(const QByteArray& bytes)
{
    // Copies the runs between carriage returns; a text whose every CR is followed by LF and that
    // ends in CR LF (as the program writes files) is given back as it is.
    const qsizetype n = bytes.size();
    const char* data = bytes.constData();
    bool bLoneCR = false;
    for (qsizetype i = bytes.indexOf('\r'); i >= 0 && !bLoneCR; i = bytes.indexOf('\r', i + 1))
        bLoneCR = i + 1 == n || data[i + 1] != '\n';
    if (!bLoneCR && (n == 0 || bytes.endsWith("\r\n")))
        return bytes;

    QByteArray out;
    out.reserve(n + n / 32 + 2);
    qsizetype runStart = 0;
    for (qsizetype i = bytes.indexOf('\r'); i >= 0; i = bytes.indexOf('\r', runStart)) {
        out.append(data + runStart, i - runStart).append("\r\n", 2);
        runStart = i + 1 < n && data[i + 1] == '\n' ? i + 2 : i + 1;
    }
    out.append(data + runStart, n - runStart);
    if (!bytes.isEmpty() && !bytes.endsWith('\r') && !bytes.endsWith("\r\n"))
        out.append("\r\n", 2);
    return out;
}

PathParts SplitPath(const QString& sPath)
{
    PathParts parts;
    const qsizetype separator = lastSeparator(sPath);
    parts.sFolder = sPath.left(separator + 1);
    const QString sFileName = sPath.mid(separator + 1);
    const qsizetype dot = sFileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        parts.sName = sFileName.left(dot);
        parts.sExtension = sFileName.mid(dot);
    } else {
        parts.sName = sFileName;
    }
    return parts;
}

QString CleanFileName(const QString& sFileName)
{
    QString sClean;
    sClean.reserve(sFileName.size());
    for (const QChar c : sFileName) {
        if (!QStringView(u"\\/:*?\"<>|").contains(c))
            sClean.append(c);
    }
    if (sClean.endsWith(QLatin1Char('.')))
        sClean.chop(1);
    // A name never starts with a full stop: no hidden files, no "." or "..".
    qsizetype leading = 0;
    while (leading < sClean.size() && sClean[leading] == QLatin1Char('.'))
        ++leading;
    return sClean.mid(leading);
}

std::unique_ptr<QTemporaryFile> GetTempFilePath(const QString& sExtension)
{
    QString sSuffix = sExtension;
    if (!sSuffix.isEmpty() && !sSuffix.startsWith(QLatin1Char('.')))
        sSuffix.prepend(QLatin1Char('.'));
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QLatin1StringView("/kestro-XXXXXX") + sSuffix);
    if (!file->open())
        return nullptr;
    file->close();
    return file;
}

QString GetSpecialFolder(int iFolder)
{
    if (iFolder != iSpecialFolderAppData)
        return {};
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

int GetTimeZoneBias()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return -zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60;
}

QDateTime UnixTimeToDate(qint64 lUnixTime)
{
    return UnixTimeToDate(lUnixTime, GetTimeZoneBias());
}

QDateTime UnixTimeToDate(qint64 lUnixTime, int iBias)
{
    return QDateTime::fromSecsSinceEpoch(lUnixTime, Qt::OffsetFromUTC, -iBias * 60);
}

qint64 DateToUnixTime(const QDateTime& dtLocal)
{
    return DateToUnixTime(dtLocal, GetTimeZoneBias());
}

qint64 DateToUnixTime(const QDateTime& dtLocal, int iBias)
{
    if (!dtLocal.isValid())
        return 0;
    return QDateTime(dtLocal.date(), dtLocal.time(), Qt::UTC).toSecsSinceEpoch() + qint64(iBias) * 60;
}

namespace {

// The first CR or LF in [p, pEnd), or pEnd. Eight characters at a time with vector instructions:
// most of a page is text between line breaks.
const char16_t* nextLineBreak(const char16_t* p, const char16_t* pEnd)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; pEnd - p >= 8; p += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chars, cr), _mm_cmpeq_epi16(chars, lf))));
        if (mask != 0)
            return p + std::countr_zero(mask) / 2; // two mask bits a character
    }
#endif
    for (; p < pEnd; ++p) {
        if (*p == u'\r' || *p == u'\n')
            return p;
    }
    return pEnd;
}

} // namespace

QString NormaliseLineEnds(const QString& sText)
{
    // From line break to line break: the run between is copied whole, the break written as CR LF.
    if (sText.isEmpty())
        return sText;
    const char16_t* pIn = reinterpret_cast<const char16_t*>(sText.constData());
    const char16_t* const pInEnd = pIn + sText.size();
    const char16_t* pBreak = nextLineBreak(pIn, pInEnd);
    if (pBreak == pInEnd)
        return sText; // shared, not copied
    // Room for the text and one line feed in 32 made CR LF, allocated to size (a page may wait in
    // memory for its run); more is made when a text needs it.
    QString sOut(sText.size() + sText.size() / 32 + 2, Qt::Uninitialized);
    qsizetype iOut = 0;
    while (true) {
        const qsizetype iRun = pBreak - pIn;
        if (iOut + iRun + 2 > sOut.size())
            sOut.resize(std::max(sOut.size() * 2, iOut + iRun + 2));
        char16_t* pOut = reinterpret_cast<char16_t*>(sOut.data()) + iOut;
        std::copy_n(pIn, iRun, pOut);
        iOut += iRun;
        if (pBreak == pInEnd)
            break;
        pOut[iRun] = u'\r';
        pOut[iRun + 1] = u'\n';
        iOut += 2;
        pIn = pBreak + (*pBreak == u'\r' && pBreak + 1 < pInEnd && pBreak[1] == u'\n' ? 2 : 1);
        pBreak = nextLineBreak(pIn, pInEnd);
    }
    sOut.resize(iOut);
    return sOut;
}

void ShowInfoMessage(const QString& sMessage)
{
    infoMessageHandler()(sMessage);
}

InfoMessageHandler SetInfoMessageHandler(InfoMessageHandler handler)
{
    InfoMessageHandler previous = std::move(infoMessageHandler());
    infoMessageHandler() = handler ? std::move(handler) : InfoMessageHandler(defaultInfoMessage);
    return previous;
}

namespace {

ConfirmationHandler& confirmationHandler()
{
    static ConfirmationHandler handler;
    return handler;
}

} // namespace

bool Confirm(const QString& sQuestion)
{
    const ConfirmationHandler& confirm = confirmationHandler();
    return confirm && confirm(sQuestion);
}

ConfirmationHandler SetConfirmationHandler(ConfirmationHandler handler)
{
    ConfirmationHandler previous = std::move(confirmationHandler());
    confirmationHandler() = std::move(handler);
    return previous;
}

namespace {

RecycleConfirmationHandler& recycleConfirmationHandler()
{
    static RecycleConfirmationHandler handler;
    return handler;
}

bool isNormalFile(const QString& sPath)
{
    const QFileInfo info(sPath);
    // A link to a file counts: the link itself goes to the trash.
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

// Anything at the path, a link that leads nowhere included.
bool isThere(const QString& sPath)
{
    const QFileInfo info(sPath);
    return info.exists() || info.isSymLink();
}

} // namespace

QString RecycleQuestion(const QString& sPath)
{
    return QStringLiteral("Are you sure you want to move this file to the trash?\r\n") +
           QDir::toNativeSeparators(sPath);
}

bool RecycleFile(const QString& sPath)
{
    const QString sTrimmed = sPath.trimmed();
    if (sTrimmed.isEmpty() || !isNormalFile(sTrimmed))
        return false;
    const RecycleConfirmationHandler& confirm = recycleConfirmationHandler();
    if (!confirm || !confirm(sTrimmed))
        return false;
    // The user may have taken a while: the file is checked again.
    if (!isNormalFile(sTrimmed))
        return !isThere(sTrimmed);
    if (!Platform::MoveToTrash(sTrimmed)) {
        modDebug::WriteDebugLog(QLatin1StringView("RecycleFile: the trash did not take ") + sTrimmed);
        ShowInfoMessage(sRecycleFailedMessage + QLatin1StringView("\r\n") + QDir::toNativeSeparators(sTrimmed));
        return false;
    }
    return !isThere(sTrimmed);
}

RecycleConfirmationHandler SetRecycleConfirmationHandler(RecycleConfirmationHandler handler)
{
    return std::exchange(recycleConfirmationHandler(), std::move(handler));
}

} // namespace modUtilities
