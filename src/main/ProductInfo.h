#pragma once

// What the program says about itself: its name, its version as the user reads it, and its legal
// notice.

#include <QString>

namespace ProductInfo {

inline const QString sProductName = QStringLiteral("Kestro");
inline const QString sLegalNotice = QStringLiteral("Copyright \u00A9 2026 the Kestro developers. All rights reserved.");

// major.minor.revision of the program's version, e.g. "1.0.137".
QString VersionText();

} // namespace ProductInfo
