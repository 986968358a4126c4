#pragma once

// The plugin library: the plugin files the program knows, in two folders under the data folder.
// Files in plugins/active run; files in plugins/notactive are only listed (the wizard saves new
// plugins there too). The folder a file is in decides whether it runs, nothing inside the file does.
//
// This class does the file work of every library operation: loading the library at start, import,
// activation (also as a named copy), duplication, deactivation, deletion to the trash, the sticky
// flag, renaming a copy, opening a plugin's page. It holds no window: the tree, the dialogs and the
// tray menu are reached through LibraryInterfaces.h, the active plugins and the user's update style
// through the update cycle. Failures are told to the user with ShowInfoMessage: one line naming the
// failure, a line break, the path.
//
// Everything runs on the user interface thread. An operation may be called while an update cycle
// waits for a page; deactivations then wait for the end of the cycle, so that the list of active
// plugins does not change under it.

#include "CycleInterfaces.h"
#include "LibraryInterfaces.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class UpdateCycle;
class clsPlugin;

class PluginLibrary final : public QObject, public IPluginLibrary
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PluginLibrary)

public:
    using Parts = LibraryParts;

    // Candidates tried for a free file name before an activation or a deactivation gives up.
    static constexpr int kNameTries = 100;

    // The folders below the data folder (DataFolder::GetDataFolder()), each without a trailing
    // separator.
    static QString ImagesFolder();
    static QString PluginsFolder();
    static QString ActiveFolder();
    static QString NotActiveFolder();

    // Takes a free path for a new plugin file in the folder: the cleaned name with the extension,
    // then the same with a random number below 10000 and a full stop in front, kNameTries candidates
    // in all. The path is taken with an empty file, so that nothing written there meanwhile is
    // overwritten; the caller replaces or removes that file. Empty when every candidate is taken.
    static QString TakeFreePath(const QString& sFolder, const QString& sName, const QString& sExtension);

    explicit PluginLibrary(UpdateCycle& cycle, const Parts& parts = {}, QObject* parent = nullptr);
    ~PluginLibrary() override;

    void SetParts(const Parts& parts);

    // Start-up: makes the data folder and its folders where they are missing. A folder that cannot be
    // made (a file in its place, no rights) is named in a message; false when any is missing then.
    bool CreateDirectoryStructure();
    // Start-up: every file of the not-active folder, then every file of the active folder. Dot-files,
    // sub-folders and files that are not plugins are passed over.
    void LoadAllPlugins();
    // Loads one file into the library: an active plugin joins the active plugins, a not-active one is
    // only listed. False when the file is not a plugin.
    bool LoadPlugin(const QString& sFilename, bool bActive);

    // Checks the file and opens the activate dialog for it; a dialog already open for exactly this
    // path comes to the front instead.
    void OpenActivatePluginDialog(const QString& sFilename, bool bImport, bool bDuplicate);
    // Imports many files at once (the command line, a later start handing its files over): reads
    // them all, showing progress while that takes long, tells the files that cannot be activated in
    // one message, then opens the activate dialog for the one file that can, or one dialog for all of
    // them. Each file is offered once; a file whose activate dialog is open brings it forward.
    void OpenActivatePluginDialogs(const QStringList& files);
    // Activates the files chosen in the dialog for many files, one after the other through
    // ActivatePlugin, with progress; the files that cannot be activated are named in one message at
    // the end. A cancelled progress activates no more.
    void ActivatePlugins(const QList<ActivateChoice>& activations);
    // Writes the plugin into the active folder under a free name and starts it. Unless it is a copy
    // or an import, the source file is removed (activating a not-active plugin moves it).
    void ActivatePlugin(const QString& sFilename, bool bStickyUpdates, bool bCreateAsCopy, const QString& sCopyName,
                        bool bImport);
    // Moves the active plugin into the not-active folder; gives its new path, or empty when it was
    // queued (a cycle is in progress), is running, is unknown or could not be moved.
    QString DeactivatePlugin(qint16 iPluginID) override;
    // Sends a plugin file to the trash after the user has confirmed: the not-active file sKey, or
    // (sKey empty) the active plugin iPluginID, which is deactivated first.
    void DeletePlugin(qint16 iPluginID, const QString& sKey);
    // The open-file dialog, then the activate dialog for the chosen file.
    void ImportPlugin();
    // Opens the plugin's go URL in the browser: the not-active file sFilename, or (sFilename empty)
    // the active plugin iPluginID.
    void OpenGoURL(qint16 iPluginID, const QString& sFilename);
    // Switches the active plugin's sticky flag, in memory and in its file; gives the new flag.
    bool ToggleSticky(qint16 iPluginID);
    // Asks the active plugin's questions again.
    void EditPlugin(qint16 iPluginID);
    // Opens the rename dialog for the plugin, or brings its open one to the front.
    void OpenRenameCopyDialog(const std::shared_ptr<clsPlugin>& plugin);
    std::shared_ptr<clsPlugin> FindActivePlugin(qint16 iPluginID) const;

private:
    // What an activate dialog's "&Activate now" calls: ActivatePlugin, while the library is there.
    ActivateHandler ActivateOne();
    // Tells that a file could not be activated: at once, or at the end of ActivatePlugins.
    void ImportFailed(const QString& sPath);

    UpdateCycle& m_cycle;
    Parts m_parts;
    std::vector<std::shared_ptr<clsPlugin>> m_askingPlugins; // not-active plugins asking for a go URL
    QStringList* m_pImportFailures = nullptr;                // collected while ActivatePlugins runs
};
