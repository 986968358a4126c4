#include "CommandLine.h"

#include <QFileInfo>

namespace CommandLine {

QString HandOverText(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return QStringLiteral("_OPEN");
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& sArgument : arguments) {
        const QString sPath = sArgument.isEmpty() ? sArgument : QFileInfo(sArgument).absoluteFilePath();
        quoted.append(QLatin1Char('"') + sPath + QLatin1Char('"'));
    }
    return quoted.join(QLatin1Char(' '));
}

QStringList SplitCommandLine(const QString& sCommand)
{
    QStringList arguments;
    QString sArgument;
    bool bInQuotes = false;
    for (qsizetype i = 0; i < sCommand.size(); ++i) {
        const QChar c = sCommand.at(i);
        if (c == QLatin1Char('"')) {
            if (bInQuotes) {
                arguments.append(sArgument);
                sArgument.clear();
                ++i;
            }
            bInQuotes = !bInQuotes;
        } else if (c != QLatin1Char(' ') || bInQuotes) {
            sArgument += c;
        } else {
            arguments.append(sArgument);
            sArgument.clear();
        }
    }
    if (!sArgument.isEmpty())
        arguments.append(sArgument);
    return arguments;
}

} // namespace CommandLine
