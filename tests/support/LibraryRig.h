#pragma once

// The plugin library as the program wires it, without the main window: the update cycle, the
// library, its controller, its tree and its dialogs, each handed the others. For tests that link the
// main layer.

#include "LibraryController.h"
#include "LibraryDialogs.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "UpdateCycle.h"

#include <memory>

namespace TestSupport {

// Makes the five parts, wires them and sets up the tree's two branches. The caller keeps them and
// lets them go in the opposite order.
inline void MakeLibraryRig(std::unique_ptr<UpdateCycle>& cycle, std::unique_ptr<PluginLibrary>& library,
                           std::unique_ptr<LibraryController>& controller, std::unique_ptr<PluginTree>& tree,
                           std::unique_ptr<LibraryDialogs>& dialogs)
{
    cycle = std::make_unique<UpdateCycle>();
    library = std::make_unique<PluginLibrary>(*cycle);
    controller = std::make_unique<LibraryController>(*cycle, *library);
    tree = std::make_unique<PluginTree>(*controller);
    QObject::connect(tree.get(), &PluginTree::commandChosen, controller.get(), &LibraryController::Carry);
    dialogs = std::make_unique<LibraryDialogs>(tree.get());
    library->SetParts({tree.get(), dialogs.get(), nullptr});
    cycle->SetParts({tree.get(), nullptr, nullptr, library.get()});
    tree->InitialiseTree();
}

} // namespace TestSupport
