#include "PluginLibrary.h"

#include "UpdateCycle.h"
#include "clsPlugin.h"
#include "modConfiguration.h"

PluginLibrary::PluginLibrary(UpdateCycle& cycle, const Parts& parts, QObject* parent)
    : QObject(parent), m_cycle(cycle), m_parts(parts)
{}

PluginLibrary::~PluginLibrary() = default;

void PluginLibrary::SetParts(const Parts& parts)
{
    m_parts = parts;
}

QString PluginLibrary::ImagesFolder()
{
    return modConfiguration::GetDataFolder() + QStringLiteral("/images");
}

QString PluginLibrary::PluginsFolder()
{
    return modConfiguration::GetDataFolder() + QStringLiteral("/plugins");
}

QString PluginLibrary::ActiveFolder()
{
    return PluginsFolder() + QStringLiteral("/active");
}

QString PluginLibrary::NotActiveFolder()
{
    return PluginsFolder() + QStringLiteral("/notactive");
}

bool PluginLibrary::CreateDirectoryStructure()
{
    return false;
}

void PluginLibrary::LoadAllPlugins() {}

bool PluginLibrary::LoadPlugin(const QString&, bool)
{
    return false;
}

void PluginLibrary::OpenActivatePluginDialog(const QString&, bool, bool) {}

void PluginLibrary::ActivatePlugin(const QString&, bool, bool, const QString&, bool) {}

QString PluginLibrary::DeactivatePlugin(qint16)
{
    return {};
}

void PluginLibrary::DeletePlugin(qint16, const QString&) {}

void PluginLibrary::ImportPlugin() {}

void PluginLibrary::OpenGoURL(qint16, const QString&) {}

bool PluginLibrary::ToggleSticky(qint16)
{
    return false;
}

void PluginLibrary::EditPlugin(qint16) {}

void PluginLibrary::OpenRenameCopyDialog(const std::shared_ptr<clsPlugin>&) {}

std::shared_ptr<clsPlugin> PluginLibrary::FindActivePlugin(qint16 iPluginID) const
{
    return m_cycle.ActivePlugins().Find(iPluginID);
}
