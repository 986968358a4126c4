#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace Platform {

namespace {

QString autostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1StringView("/autostart/kestro.desktop");
}

// A path as one quoted argument of an Exec= line: inside the quotes, ", `, $ and \ are escaped with
// a backslash, and % is doubled because it starts a field code.
QString quotedExecArgument(const QString& sPath)
{
    QString sQuoted = QStringLiteral("\"");
    for (const QChar c : sPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            sQuoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            sQuoted += QLatin1Char('%');
        sQuoted += c;
    }
    sQuoted += QLatin1Char('"');
    return sQuoted;
}

} // namespace

SettingsLocation UserSettingsLocation()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QLatin1StringView("/Kestro/Kestro.conf"),
            QSettings::IniFormat};
}

bool IsStartWithSystem(const QString& /*sExecutablePath*/)
{
    return QFile::exists(autostartFile());
}

bool SetStartWithSystem(const QString& sExecutablePath, bool bStart)
{
    const QString sFile = autostartFile();
    if (!bStart) {
        QFile::remove(sFile);
        return true;
    }
    if (!QDir().mkpath(QFileInfo(sFile).path()))
        return false;
    const QString sEntry = QLatin1StringView("[Desktop Entry]\nType=Application\nName=Kestro\n"
                                             "Comment=Watches web pages and raises alerts when they change\n"
                                             "Exec=") +
                           quotedExecArgument(sExecutablePath) +
                           QLatin1StringView("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    QSaveFile file(sFile);
    const QByteArray bytes = sEntry.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace Platform
