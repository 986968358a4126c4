#include "modDebug.h"

#include "CrOps.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace modDebug {

namespace {

// The log keeps its newest lines; older ones are dropped so a long session does not grow without bound.
constexpr qsizetype kMaxLines = 20000;
constexpr QLatin1StringView kHidden{"***"};

struct Log
{
    QStringList lines;
    LogSink sink;
    qint64 llCharactersDownloaded = 0;
    qint64 llPagesDownloaded = 0;
};

Log& log()
{
    static Log instance;
    return instance;
}

QString hideArmouredBlocks(const QString& sText)
{
    QString sOut;
    qsizetype pos = 0;
    while (true) {
        const qsizetype begin = sText.indexOf(CrOps::sBeginMarker, pos);
        if (begin < 0)
            break;
        qsizetype end = sText.indexOf(CrOps::sEndMarker, begin);
        end = end < 0 ? sText.size() : end + CrOps::sEndMarker.size();
        sOut += QStringView(sText).sliced(pos, begin - pos);
        sOut += QLatin1StringView("[armoured plugin text, ") + QString::number(end - begin) +
                QLatin1StringView(" characters]");
        pos = end;
    }
    if (pos == 0)
        return sText;
    sOut += QStringView(sText).sliced(pos);
    return sOut;
}

} // namespace

QString RedactSecrets(const QString& sText)
{
    using Options = QRegularExpression::PatternOptions;
    static const QRegularExpression credentialElement(
        QStringLiteral(R"((<(username|password)\b[^>]*>)(.*?)(</\2\s*>))"),
        Options(QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression passwordParameter(
        QStringLiteral(R"((<parameter\b[^>]*\bpassword\s*=\s*["']\s*true\s*["'][^>]*>)(.*?)(</parameter\s*>))"),
        Options(QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption));
    static const QRegularExpression urlUserInfo(QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.-]*://)[^/\s@"'<>]*@)"));

    QString sOut = hideArmouredBlocks(sText);
    sOut.replace(credentialElement, QLatin1StringView("\\1") + kHidden + QLatin1StringView("\\4"));
    sOut.replace(passwordParameter, QLatin1StringView("\\1") + kHidden + QLatin1StringView("\\3"));
    sOut.replace(urlUserInfo, QLatin1StringView("\\1") + kHidden + QLatin1Char('@'));
    return sOut;
}

void AppendLine(const QString& sText)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString sLine = QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          now.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1StringView(": ") +
                          RedactSecrets(sText);
    Log& l = log();
    if (l.lines.size() >= kMaxLines)
        l.lines.remove(0, l.lines.size() - kMaxLines + 1);
    l.lines.append(sLine);
    if (l.sink)
        l.sink(sLine);
}

QStringList LogLines()
{
    return log().lines;
}

void ClearLog()
{
    log().lines.clear();
}

void CountDownload(qsizetype iCharacters)
{
    log().llCharactersDownloaded += iCharacters;
    ++log().llPagesDownloaded;
}

qint64 CharactersDownloaded()
{
    return log().llCharactersDownloaded;
}

qint64 PagesDownloaded()
{
    return log().llPagesDownloaded;
}

void SetLogSink(LogSink sink)
{
    log().sink = std::move(sink);
}

} // namespace modDebug
