#pragma once

// ActivePlugins: the active plugin objects in the order they were loaded and then activated.
// Position 0 runs first. The plugins are shared so that a run in progress keeps its plugin alive
// when the plugin is taken out of the list meanwhile.

#include <QtGlobal>

#include <memory>
#include <vector>

class clsPlugin;

class ActivePluginList final
{
public:
    qsizetype Count() const { return qsizetype(m_plugins.size()); }
    // The plugin at position i (from 0), or nullptr beyond the end.
    std::shared_ptr<clsPlugin> At(qsizetype i) const;
    // The plugin with this identifier, or nullptr. Identifier 0 names no plugin.
    std::shared_ptr<clsPlugin> Find(qint16 iPluginID) const;
    bool Contains(const clsPlugin& plugin) const;

    // Appends the plugin at the end; a plugin already in the list is not added twice.
    void Append(std::shared_ptr<clsPlugin> plugin);
    // Takes the plugin out of the list and gives it back; nullptr when it is not there.
    std::shared_ptr<clsPlugin> Remove(qint16 iPluginID);
    void Clear() { m_plugins.clear(); }

    const std::vector<std::shared_ptr<clsPlugin>>& Plugins() const { return m_plugins; }

private:
    std::vector<std::shared_ptr<clsPlugin>> m_plugins;
};
