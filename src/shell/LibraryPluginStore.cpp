/*
 * Forwards each store request of the wizard to the plugin library, which is also the store's
 * QObject parent, so the store never outlives it.
 */
#include "LibraryPluginStore.h"

#include "LibraryDialogs.h"
#include "PluginLibrary.h"

LibraryPluginStore::LibraryPluginStore(PluginLibrary& library) : QObject(&library), m_library(library) {}

QString LibraryPluginStore::ChoosePluginFile(const QString& sTitle, QWidget* pOwner)
{
    return ShowOpenFileDialog(sTitle, pOwner, PluginLibrary::PluginsFolder());
}

QString LibraryPluginStore::TakeNewPluginPath(const QString& sName, const QString& sExtension)
{
    // The path is taken in the not-active folder, so a new plugin waits there until the activate
    // dialog is answered.
    return PluginLibrary::TakeFreePath(PluginLibrary::NotActiveFolder(), sName, sExtension);
}

bool LibraryPluginStore::AddPlugin(const QString& sPath)
{
    return m_library.LoadPlugin(sPath, false);
}

void LibraryPluginStore::OfferActivation(const QString& sPath)
{
    m_library.OpenActivatePluginDialog(sPath, false, false);
}
