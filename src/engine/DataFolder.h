#pragma once

// The per-user data folder, under which the plugin library and the logo pictures live.

#include <QString>

namespace DataFolder {

// Without a trailing separator: the application-data folder + "/Kestro", or the program's own folder
// when there is none. SetDataFolder overrides it (tests, kestro-check); an empty text restores the
// default.
QString GetDataFolder();
void SetDataFolder(const QString& sFolder);

} // namespace DataFolder
