#pragma once

// A quick read of a few values from a large settings file. QSettings parses every value of a group
// when one is asked for, which takes seconds for a file of many megabytes; the settings need a dozen
// numbers. The scan reads them in one pass over the bytes, and only from a file as QSettings writes
// plain numbers and texts: anything whose reading only QSettings follows exactly (quotes, escapes,
// comments, carriage returns, other groups, a name written twice or in other letter case, a value of
// one of the names that is not a plain number) makes it decline, and the caller asks QSettings.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <optional>

namespace IniScan {

// The values of the names in the file's general group (before any group, or under [General]), as
// written; a name that is not there is left out. Empty when the scan declines.
std::optional<QHash<QByteArray, QByteArray>> PlainValues(QByteArrayView data, const QList<QByteArray>& names);

} // namespace IniScan
