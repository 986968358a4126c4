/*
 * TreeKeys writes an active plugin's node key as "_" followed by its identifier and reads it back.
 * LibraryController decodes a node's key and sends the command to one of two handlers. Active keys
 * go, by identifier, to the handler for active plugins. Other non-empty keys go, as a file path,
 * to the handler for files that are not active. Both handlers call PluginLibrary and UpdateCycle.
 * The menu and title queries look the plugin up afresh on every call.
 */
#include "LibraryController.h"

#include "PluginLibrary.h"
#include "UpdateCycle.h"
#include "clsPlugin.h"

#include <QPointer>

namespace TreeKeys {

QString ActiveKey(qint16 iPluginID)
{
    // For example, identifier 42 gives "_42".
    return QLatin1Char('_') + QString::number(iPluginID);
}

bool IsActiveKey(const QString& sKey)
{
    // "_0", "_abc" or "_-3" are not active keys, so Carry hands them on as file names.
    return sKey.startsWith(QLatin1Char('_')) && PluginID(sKey) != 0;
}

qint16 PluginID(const QString& sKey)
{
    bool bOk = false;
    const int iID = sKey.mid(1).toInt(&bOk);
    // Only 1 to 32767, the positive range of qint16, is kept; "_40000" or a non-number gives 0.
    return bOk && iID > 0 && iID <= 32767 ? qint16(iID) : qint16(0);
}

} // namespace TreeKeys

LibraryController::LibraryController(UpdateCycle& cycle, PluginLibrary& library, QObject* parent)
    : QObject(parent), m_cycle(cycle), m_library(library)
{}

LibraryController::~LibraryController() = default;

void LibraryController::Carry(TreeCommand command, const QString& sKey)
{
    // Any key that is not an active key is taken as the plugin file's path; an empty key does
    // nothing.
    if (!TreeKeys::IsActiveKey(sKey)) {
        if (!sKey.isEmpty())
            CarryForNotActive(command, sKey);
        return;
    }
    const qint16 iPluginID = TreeKeys::PluginID(sKey);
    // The plugin is looked up again, so a command for a plugin deactivated while the menu was open
    // does nothing.
    if (m_library.FindActivePlugin(iPluginID))
        CarryForActive(command, iPluginID);
}

void LibraryController::CarryForActive(TreeCommand command, qint16 iPluginID)
{
    switch (command) {
    case TreeCommand::RunNow:
        // The update cycle is handed this plugin's identifier with true as its first argument.
        m_cycle.Update(true, iPluginID);
        break;
    case TreeCommand::OpenURL:
        m_library.OpenGoURL(iPluginID, QString());
        break;
    case TreeCommand::ToggleSticky: {
        // Saving the flag may tell the user of a failure, a wait after which this may be gone.
        const QPointer<LibraryController> self(this);
        m_library.ToggleSticky(iPluginID);
        if (self) // the tree's icons follow the flag
            m_cycle.SetMyUpdateStyle(m_cycle.GetMyUpdateStyle());
        break;
    }
    case TreeCommand::RenameCopy:
        m_library.OpenRenameCopyDialog(m_library.FindActivePlugin(iPluginID));
        break;
    case TreeCommand::Deactivate:
        m_library.DeactivatePlugin(iPluginID);
        break;
    case TreeCommand::Duplicate:
        // Carry found this plugin just before the switch, and the lookup here runs with nothing in
        // between. The activate dialog opens on the plugin's own file with both flags true, where
        // Activate for a file that is not active passes false.
        m_library.OpenActivatePluginDialog(m_library.FindActivePlugin(iPluginID)->GetFilename(), true, true);
        break;
    case TreeCommand::Delete:
        // The library is given either an identifier with an empty path or, for a file that is not
        // active, 0 with the path.
        m_library.DeletePlugin(iPluginID, QString());
        break;
    case TreeCommand::Properties:
        m_library.EditPlugin(iPluginID);
        break;
    case TreeCommand::Activate: // an active plugin is active already
        break;
    }
}

void LibraryController::CarryForNotActive(TreeCommand command, const QString& sFilename)
{
    switch (command) {
    case TreeCommand::OpenURL:
        m_library.OpenGoURL(0, sFilename);
        break;
    case TreeCommand::Activate:
        m_library.OpenActivatePluginDialog(sFilename, false, false);
        break;
    case TreeCommand::Delete:
        m_library.DeletePlugin(0, sFilename);
        break;
    default: // the rest act on active plugins only
        break;
    }
}

std::optional<ActiveMenuEntries> LibraryController::ActiveMenu(qint16 iPluginID) const
{
    const std::shared_ptr<clsPlugin> plugin = m_library.FindActivePlugin(iPluginID);
    if (!plugin)
        return std::nullopt;
    ActiveMenuEntries entries;
    switch (m_cycle.GetMyUpdateStyle()) {
    case 1: // Sticky: every plugin's alerts are sticky
        entries.bStickyChecked = true;
        break;
    case 2: // Mixed: the plugin's own choice
        entries.bStickyEnabled = true;
        entries.bStickyChecked = plugin->bSticky;
        break;
    default: // Animated, and a damaged style, which gives animated popups too
        break;
    }
    // "&Properties" is enabled only when the plugin has questions.
    entries.bPropertiesEnabled = plugin->HasQuestions();
    return entries;
}

std::optional<QString> LibraryController::ActiveTitle(qint16 iPluginID) const
{
    const std::shared_ptr<clsPlugin> plugin = m_library.FindActivePlugin(iPluginID);
    // Empty when the plugin is not active.
    return plugin ? std::optional<QString>(plugin->GetTitle()) : std::nullopt;
}
