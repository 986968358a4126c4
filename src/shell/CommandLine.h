#pragma once

// The arguments a later start hands to the running instance.

#include <QString>
#include <QStringList>

namespace CommandLine {

// What a start asks of the running program when it was given no files: show its main window.
inline constexpr QLatin1StringView sOpen{"_OPEN"};

// What a later start hands over: "_OPEN" alone without arguments; otherwise each argument made
// absolute against the current folder (the running instance may run elsewhere) and without "." or
// ".." steps, so that one file is named alike by every start; as a list.
QStringList HandOverList(const QStringList& arguments);

// Whether a list handed over asks to show the main window rather than to open files.
bool IsOpenRequest(const QStringList& handOver);

} // namespace CommandLine
