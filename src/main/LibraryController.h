#pragma once

// Carries out what the user chose in the plugin tree, on the plugin library and the update cycle, and
// answers the tree's questions about the active plugins. It holds no window.
//
// A command is chosen in a menu, which is a wait: it finds its plugin or file again by the node's key
// and does nothing when the plugin is no longer active.

#include "TreeCommands.h"

#include <QObject>

class PluginLibrary;
class UpdateCycle;

class LibraryController final : public QObject, public IActivePluginDirectory
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibraryController)

public:
    LibraryController(UpdateCycle& cycle, PluginLibrary& library, QObject* parent = nullptr);
    ~LibraryController() override;

    // The command, for the node with this key.
    void Carry(TreeCommand command, const QString& sKey);

    // "Sticky" follows the update style: locked and ticked when every alert is sticky, the plugin's
    // own flag when mixed, locked and clear otherwise (a damaged style too); "&Properties" only for a
    // plugin with questions.
    std::optional<ActiveMenuEntries> ActiveMenu(qint16 iPluginID) const override;
    std::optional<QString> ActiveTitle(qint16 iPluginID) const override;

private:
    void CarryForActive(TreeCommand command, qint16 iPluginID);
    void CarryForNotActive(TreeCommand command, const QString& sFilename);

    UpdateCycle& m_cycle;
    PluginLibrary& m_library;
};
