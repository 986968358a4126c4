/*
 * Keeps the debug log lines, the optional sink and the download counters in one function-local
 * static Log, created on first use and shared by every function here. AppendLine stamps each line,
 * stores it and passes it to the sink; the other functions read, clear or count.
 */
#include "modDebug.h"

#include <QDateTime>
#include <QLocale>

namespace modDebug {

namespace {

// The log keeps its newest lines; older ones are dropped so a long session does not grow without bound.
constexpr qsizetype kMaxLines = 20000;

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

} // namespace

void AppendLine(const QString& sText)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString sLine = QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          now.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1StringView(": ") + sText;
    Log& l = log();
    // At the cap, the oldest lines are removed so that the list holds exactly kMaxLines after the
    // append: at 20000 lines, one is dropped.
    if (l.lines.size() >= kMaxLines)
        l.lines.remove(0, l.lines.size() - kMaxLines + 1);
    l.lines.append(sLine);
    // The sink receives the stamped line after it is stored; an empty sink is skipped.
    if (l.sink)
        l.sink(sLine);
}

QStringList LogLines()
{
    return log().lines;
}

void ClearLog()
{
    // Only the lines are cleared; the download counters and the sink stay as they are.
    log().lines.clear();
}

void CountDownload(qsizetype iCharacters)
{
    // Each call counts as one page, whatever the character count, zero included.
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
