#pragma once

// Fitting a text into a width by cutting it short with "...", as the library's dialogs and the
// wizard show plugin titles.

#include <QString>

#include <functional>

// The text as it fits into lMaxWidth twips, as measure gives text widths in twips: while the text is
// wider, its last four characters become "...", so each pass makes it one character shorter. A text
// of fewer than four characters is not cut further, and a surrogate pair is never split.
QString ShortenToFit(QString sText, int lMaxWidth, const std::function<int(const QString&)>& measure);
