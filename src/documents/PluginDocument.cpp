#include "PluginDocument.h"

#include "modXMLUtilities.h"

namespace PluginDocument {

bool IsValidPlugin(const pugi::xml_node& document)
{
    for (const QLatin1StringView sPath : {sVendorPath, sDescriptionPath, sIntervalPath}) {
        if (modXMLUtilities::CountXMLNodes(document, sPath) != 1)
            return false;
    }
    return true;
}

} // namespace PluginDocument
