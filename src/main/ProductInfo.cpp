/*
 * Joins the major, minor and revision version numbers with dots, e.g. "1.0.137".
 */
#include "ProductInfo.h"

QString ProductInfo::VersionText()
{
    return QString::number(KESTRO_VERSION_MAJOR) + QLatin1Char('.') + QString::number(KESTRO_VERSION_MINOR) +
           QLatin1Char('.') + QString::number(KESTRO_VERSION_REVISION);
}
