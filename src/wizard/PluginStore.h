#pragma once

// Where the wizard's plugins come from and go to: the library. The wizard loads an existing plugin
// file the author picks from it, and a finished plugin is written under a free name where new plugins
// wait, taken into the library and offered for activation. The program hands in one over its plugin
// library; tests may hand in their own.

#include <QString>

class QObject;
class QWidget;

class IPluginStore
{
public:
    virtual ~IPluginStore() = default;
    // The object whose destruction means the store is gone: the wizard then closes. Must not be null.
    virtual QObject* LifetimeObject() = 0;
    // Lets the author pick a plugin file, starting in the plugins folder, in a dialog owned by pOwner.
    // Empty when none was picked. Waits for the author: the owner may be gone afterwards.
    virtual QString ChoosePluginFile(const QString& sTitle, QWidget* pOwner) = 0;
    // Takes a free path for a new plugin file named after sName where new plugins wait. The path is
    // taken with an empty file, which the caller replaces or removes. Empty when no name is free.
    virtual QString TakeNewPluginPath(const QString& sName, const QString& sExtension) = 0;
    // The written file joins the library, not active; false when it is not a plugin.
    virtual bool AddPlugin(const QString& sPath) = 0;
    // Offers to activate the plugin of the file. May wait for the author.
    virtual void OfferActivation(const QString& sPath) = 0;
};
