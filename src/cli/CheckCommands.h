#pragma once

// The commands of kestro-check, the command-line tool for plugin authors.

#include <QStringList>

#include <cstdio>

namespace CheckCommands {

// Exit codes shared by every command.
inline constexpr int iExitOk = 0;
inline constexpr int iExitNotAPlugin = 2;
inline constexpr int iExitNotSaved = 3; // a file could not be written; it is as it was
inline constexpr int iExitUsage = 64;

// Runs the command named by the first argument (the program name already removed), writing its
// results to out and its messages to err.
int Run(const QStringList& arguments, std::FILE* out, std::FILE* err);

} // namespace CheckCommands
