#include "Platform.h"

#include <QStandardPaths>

namespace Platform {

SettingsLocation UserSettingsLocation()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QLatin1StringView("/Kestro/Kestro.conf"),
            QSettings::IniFormat};
}

bool IsStartWithSystem(const QString& /*sExecutablePath*/)
{
    return false;
}

bool SetStartWithSystem(const QString& /*sExecutablePath*/, bool bStart)
{
    return !bStart;
}

} // namespace Platform
