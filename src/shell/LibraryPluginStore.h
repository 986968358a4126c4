#pragma once

// The plugin library as the wizard's store: a new plugin is written into the not-active folder,
// loaded there, and offered in the activate dialog; an existing one is picked in the library's open
// dialog. It belongs to the library and goes with it.

#include "PluginStore.h"

#include <QObject>

class PluginLibrary;

class LibraryPluginStore final : public QObject, public IPluginStore
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibraryPluginStore)

public:
    explicit LibraryPluginStore(PluginLibrary& library);

    QObject* LifetimeObject() override { return this; }
    QString ChoosePluginFile(const QString& sTitle, QWidget* pOwner) override;
    QString TakeNewPluginPath(const QString& sName, const QString& sExtension) override;
    bool AddPlugin(const QString& sPath) override;
    void OfferActivation(const QString& sPath) override;

private:
    PluginLibrary& m_library;
};
