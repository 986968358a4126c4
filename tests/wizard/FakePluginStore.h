#pragma once

// A plugin store for the wizard's tests that need no library: it hands out paths in a folder of
// its own (the name as given, no second try), and records what it was asked.

#include "PluginStore.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>

class FakePluginStore final : public IPluginStore
{
public:
    explicit FakePluginStore(const QString& sFolder = QDir::tempPath()) : m_sFolder(sFolder) {}

    QObject lifetime;
    QStringList added;     // the files handed to the store
    QStringList activated; // the files offered for activation
    bool bTakesPlugins = true;

    QObject* LifetimeObject() override { return &lifetime; }
    QString ChoosePluginFile(const QString&, QWidget*) override { return {}; }
    QString TakeNewPluginPath(const QString& sName, const QString& sExtension) override
    {
        QFile file(m_sFolder + QLatin1Char('/') + sName + sExtension);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ? file.fileName() : QString();
    }
    bool AddPlugin(const QString& sPath) override
    {
        added << sPath;
        return bTakesPlugins;
    }
    void OfferActivation(const QString& sPath) override { activated << sPath; }

private:
    QString m_sFolder;
};
