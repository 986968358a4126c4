/*
 * Builds the list a later start hands over and recognizes the show-window request, which only a
 * start with no arguments produces.
 */
#include "CommandLine.h"

#include <QDir>
#include <QFileInfo>

namespace CommandLine {

QStringList HandOverList(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return {sOpen};
    QStringList paths;
    paths.reserve(arguments.size());
    for (const QString& sArgument : arguments)
        paths.append(sArgument.isEmpty() ? sArgument : QDir::cleanPath(QFileInfo(sArgument).absoluteFilePath()));
    return paths;
}

bool IsOpenRequest(const QStringList& handOver)
{
    return handOver.size() == 1 && handOver.first() == sOpen;
}

} // namespace CommandLine
