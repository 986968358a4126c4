/*
 * Gives the stored override when set, else the application-data folder plus "/Kestro", else the
 * program's folder; SetDataFolder only stores the override.
 */
#include "DataFolder.h"

#include "modUtilities.h"

#include <QCoreApplication>

namespace DataFolder {

namespace {

QString g_sOverridden; // empty: the default folder

} // namespace

QString GetDataFolder()
{
    if (!g_sOverridden.isEmpty())
        return g_sOverridden;
    const QString sAppData = modUtilities::GetSpecialFolder(modUtilities::iSpecialFolderAppData);
    if (sAppData.isEmpty())
        return QCoreApplication::applicationDirPath();
    return sAppData + QLatin1StringView("/Kestro");
}

void SetDataFolder(const QString& sFolder)
{
    QString sClean = sFolder;
    // Trailing separators are cut, keeping one character: "C:/data//" becomes "C:/data", "/" stays
    // "/".
    while (sClean.size() > 1 && (sClean.endsWith(QLatin1Char('/')) || sClean.endsWith(QLatin1Char('\\'))))
        sClean.chop(1);
    g_sOverridden = sClean;
}

} // namespace DataFolder
