#pragma once

// Where things stand in a plugin document, and what makes a document a plugin.

#include <QLatin1StringView>
#include <QString>

#include <pugixml.hpp>

namespace PluginDocument {

// Elements of the whole document.
inline constexpr QLatin1StringView sPluginPath{"//kestro/plugin"};
inline constexpr QLatin1StringView sVendorPath{"//kestro/plugin/vendor"};
inline constexpr QLatin1StringView sDescriptionPath{"//kestro/plugin/description"};
inline constexpr QLatin1StringView sIntervalPath{"//kestro/plugin/interval"};
inline constexpr QLatin1StringView sURLPath{"//kestro/plugin/url"};
inline constexpr QLatin1StringView sUsernamePath{"//kestro/plugin/url/username"};
inline constexpr QLatin1StringView sPasswordPath{"//kestro/plugin/url/password"};
inline constexpr QLatin1StringView sParameterPath{"//kestro/plugin/url/parameter"};
inline constexpr QLatin1StringView sClickURLPath{"//kestro/plugin/clickurl"};
inline constexpr QLatin1StringView sAlertTimeoutPath{"//kestro/plugin/alertTimeout"};
inline constexpr QLatin1StringView sFinalUpdatePath{"//kestro/plugin/finalUpdate"};
inline constexpr QLatin1StringView sVersionPath{"//kestro/plugin/version"};
inline constexpr QLatin1StringView sLogoPath{"//kestro/plugin/logo"};
inline constexpr QLatin1StringView sLogoAlertChangePath{"//kestro/plugin/logo/alertChange"};
inline constexpr QLatin1StringView sLogoPreviousValuePath{"//kestro/plugin/logo/previousValue"};
inline constexpr QLatin1StringView sDataPath{"//kestro/plugin/data"};
inline constexpr QLatin1StringView sStickyPath{"//kestro/plugin/sticky"};
inline constexpr QLatin1StringView sCopyNamePath{"//kestro/plugin/copyName"};
inline constexpr QLatin1StringView sDoNotAskAgainPath{"//kestro/plugin/doNotAskAgain"};

// Elements of one data item taken out as a document of its own (LoadXMLFromNode on sDataPath).
inline constexpr QLatin1StringView sItemPath{"//data"};
inline constexpr QLatin1StringView sItemDescriptionPath{"//data/description"};
inline constexpr QLatin1StringView sItemDataStartPath{"//data/dataStart"};
inline constexpr QLatin1StringView sItemDataEndPath{"//data/dataEnd"};
inline constexpr QLatin1StringView sItemAlertPath{"//data/alert"};
inline constexpr QLatin1StringView sItemAlertChangePath{"//data/alertChange"};
inline constexpr QLatin1StringView sItemAlertIntervalPath{"//data/alertInterval"};
inline constexpr QLatin1StringView sItemAlertNextUpdatePath{"//data/alertNextUpdate"};
inline constexpr QLatin1StringView sItemAlertContainsPath{"//data/alertContains"};
inline constexpr QLatin1StringView sItemPreviousValuePath{"//data/previousValue"};

// True only when vendor, description and interval each select exactly one element. Nothing else is
// required of a plugin.
bool IsValidPlugin(const pugi::xml_node& document);

// The serialisation of a document or node (as GetXML gives it) with its credentials blanked: the
// content of every username and password element and of every parameter whose password attribute
// reads true, and the user info of the URLs in address and src attributes. For the debug log; the
// node itself is not changed.
QString GetXMLWithoutCredentials(const pugi::xml_node& node);

} // namespace PluginDocument
