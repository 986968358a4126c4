#pragma once

// The debug log. Its switch is fixed when the program is built (the CMake option
// KESTRO_DIAGNOSTICS, off by default); while it is off, WriteDebugLog compiles to nothing.

#include "ProgramState.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#ifndef KESTRO_DIAGNOSTICS
#define KESTRO_DIAGNOSTICS 0
#endif

namespace modDebug {

inline constexpr bool bDiagnostics = KESTRO_DIAGNOSTICS != 0;

// Appends "<local date and time>: <text>" to the log. Always built, so that it can be tested; the
// program calls it only through WriteDebugLog. The log shows what it is given: callers give it
// only what it may show (URLs without user info or password parameters, documents with their
// credentials blanked, armoured text by its length).
void AppendLine(const QString& sText);

// One line of the log. The text is built only when the switch is on, so a normal build pays nothing
// for the log lines it carries.
template <typename Text>
inline void WriteDebugLog(Text&& text)
{
    if constexpr (bDiagnostics) {
        if (!ProgramState::IsExiting())
            AppendLine(QString(std::forward<Text>(text)));
    } else {
        (void)text;
    }
}

// The lines written so far (the debug window shows them when it opens), and a sink that is told of
// every new line.
QStringList LogLines();
void ClearLog();
using LogSink = std::function<void(const QString& sLine)>;
void SetLogSink(LogSink sink);

// What the runs downloaded so far, counted while the switch is on; the debug window shows it.
void CountDownload(qsizetype iCharacters);
qint64 CharactersDownloaded();
qint64 PagesDownloaded();

} // namespace modDebug
