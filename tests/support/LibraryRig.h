#pragma once

// The plugin library as the program wires it, without the main window: the update cycle, the
// library, its tree and its dialogs, each handed the others. For tests that link the main layer.

#include "LibraryDialogs.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "UpdateCycle.h"

#include <memory>

namespace TestSupport {

// Makes the four parts, wires them and sets up the tree's two branches. The caller keeps them and
// lets them go in the opposite order.
inline void MakeLibraryRig(std::unique_ptr<UpdateCycle>& cycle, std::unique_ptr<PluginLibrary>& library,
                           std::unique_ptr<PluginTree>& tree, std::unique_ptr<LibraryDialogs>& dialogs)
{
    cycle = std::make_unique<UpdateCycle>();
    library = std::make_unique<PluginLibrary>(*cycle);
    tree = std::make_unique<PluginTree>(*cycle, *library);
    PluginLibrary* pLibrary = library.get();
    dialogs =
        std::make_unique<LibraryDialogs>(tree.get(), [pLibrary](const QString& sFilename, bool bSticky, bool bCopy,
                                                                const QString& sCopyName, bool bImport) {
            pLibrary->ActivatePlugin(sFilename, bSticky, bCopy, sCopyName, bImport);
        });
    library->SetParts({tree.get(), dialogs.get(), nullptr});
    cycle->SetParts({tree.get(), nullptr, nullptr, library.get()});
    tree->InitialiseTree();
}

} // namespace TestSupport
