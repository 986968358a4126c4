#pragma once

// What the user chooses in the plugin tree, and what the tree needs to know to offer it. The tree
// only shows nodes and tells which command was chosen on which node's key; the library controller
// carries the command out.
//
// A node's key: "_" and the identifier for an active plugin, the file path for a not-active one.

#include <QString>
#include <QtGlobal>

#include <optional>

enum class TreeCommand {
    RunNow,
    OpenURL,
    ToggleSticky,
    RenameCopy,
    Deactivate,
    Duplicate,
    Delete,
    Properties,
    Activate,
};

// The entries of an active plugin's menu that depend on the plugin and the update style.
struct ActiveMenuEntries
{
    bool bStickyEnabled = false;
    bool bStickyChecked = false;
    bool bPropertiesEnabled = false;

    bool operator==(const ActiveMenuEntries&) const = default;
};

// What the tree asks about the active plugins it shows.
class IActivePluginDirectory
{
public:
    virtual ~IActivePluginDirectory() = default;
    // The menu entries for the active plugin; nothing when it is not (or no longer) active.
    virtual std::optional<ActiveMenuEntries> ActiveMenu(qint16 iPluginID) const = 0;
    // The active plugin's title; nothing when it is not active.
    virtual std::optional<QString> ActiveTitle(qint16 iPluginID) const = 0;
};

namespace TreeKeys {

// The key of an active plugin's node.
QString ActiveKey(qint16 iPluginID);
// Whether the key is an active plugin's ("_" and a number).
bool IsActiveKey(const QString& sKey);
// The identifier in an active key (the number after its first character); 0 otherwise.
qint16 PluginID(const QString& sKey);

} // namespace TreeKeys
