#pragma once

// Writing a whole file so that a failure never costs its old content: the new bytes go into a new
// file beside it, which takes the old one's place only when every byte was written and is on the
// disk. A full disk, a quota or a failing device leaves the old file exactly as it was, and the
// caller is told.

#include <QByteArrayView>
#include <QString>

namespace SafeFile {

// Writes bytes as the whole content of sPath. On failure the file at sPath is untouched, false is
// returned and, when asked, the reason (the system's words, such as "No space left on device").
bool Write(const QString& sPath, QByteArrayView bytes, QString* psError = nullptr);

// For tests: makes every following write fail at one step, as a full or failing disk would, until
// it is set back to Fault::None.
enum class Fault { None, Write, Sync };
void InjectFault(Fault fault);

} // namespace SafeFile
