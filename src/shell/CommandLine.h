#pragma once

// The command line that a later start hands to the running instance, and its splitting into the
// plugin files to import.

#include <QString>
#include <QStringList>

namespace CommandLine {

// What a later start sends: "_OPEN" without arguments; otherwise each argument made absolute against
// the current folder and put in double quotes, joined by one space.
QString HandOverText(const QStringList& arguments);

// Splits a command-line text into its arguments. A double quote flips the inside-quotes state; a
// closing one completes the argument (even when empty) and skips the character after it. A space
// outside quotes completes the argument, even when empty. An argument left at the end completes when
// it is not empty.
QStringList SplitCommandLine(const QString& sCommand);

} // namespace CommandLine
