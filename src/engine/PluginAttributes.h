#pragma once

// An attribute of a plugin document's element, read as the document's paths read values: the
// text trimmed and empty when missing, a flag true only for "true" in any letter case.

#include <QString>

#include <pugixml.hpp>

namespace PluginAttributes {

inline QString Text(const pugi::xml_node& element, const char* sName)
{
    return QString::fromUtf8(element.attribute(sName).value()).trimmed();
}

inline bool Flag(const pugi::xml_node& element, const char* sName)
{
    return Text(element, sName).compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
}

} // namespace PluginAttributes
