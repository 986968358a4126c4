/*
 * Holds the active plugins as shared pointers in a vector and looks them up by position,
 * identifier or object identity. Append ignores null and any object already in the list, and
 * Remove hands back the pointer it took out.
 */
#include "ActivePluginList.h"

#include "clsPlugin.h"

#include <algorithm>

std::shared_ptr<clsPlugin> ActivePluginList::At(qsizetype i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return m_plugins[size_t(i)];
}

std::shared_ptr<clsPlugin> ActivePluginList::Find(qint16 iPluginID) const
{
    // Identifier 0 never matches, even if a plugin carries it.
    if (iPluginID == 0)
        return nullptr;
    const auto it =
        std::find_if(m_plugins.cbegin(), m_plugins.cend(),
                     [iPluginID](const std::shared_ptr<clsPlugin>& p) { return p->iPluginID == iPluginID; });
    return it != m_plugins.cend() ? *it : nullptr;
}

bool ActivePluginList::Contains(const clsPlugin& plugin) const
{
    // Compares object addresses, not identifiers, so two distinct objects with one identifier can
    // both be in the list.
    return std::any_of(m_plugins.cbegin(), m_plugins.cend(),
                       [&plugin](const std::shared_ptr<clsPlugin>& p) { return p.get() == &plugin; });
}

void ActivePluginList::Append(std::shared_ptr<clsPlugin> plugin)
{
    if (plugin && !Contains(*plugin))
        m_plugins.push_back(std::move(plugin));
}

std::shared_ptr<clsPlugin> ActivePluginList::Remove(qint16 iPluginID)
{
    const auto it = std::find_if(m_plugins.begin(), m_plugins.end(), [iPluginID](const std::shared_ptr<clsPlugin>& p) {
        return p->iPluginID == iPluginID;
    });
    // Identifier 0 gives nullptr here as in Find.
    if (iPluginID == 0 || it == m_plugins.end())
        return nullptr;
    // Moved out before erase, so the caller receives the pointer, and the plugin lives on while it
    // holds it.
    std::shared_ptr<clsPlugin> plugin = std::move(*it);
    m_plugins.erase(it);
    return plugin;
}
