#pragma once

// kestro-check run: runs plugins headless, as forced runs, and prints what each run gives.

#include <QStringList>

#include <cstdio>

namespace RunCommand {

// Exit code: 0 when no run alerted, 1 when any did, 2 when any file is not a plugin (this one wins).
int Run(const QStringList& arguments, std::FILE* out, std::FILE* err);

} // namespace RunCommand
