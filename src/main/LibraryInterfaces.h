#pragma once

// What the plugin library asks of the windows around it: the plugin tree, the library's dialogs and
// the tray menu. The main window and the tray implement them; tests hand in fakes. A part that is not
// handed in is skipped.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class clsPlugin;

// The plugin tree, as the library changes it.
class ILibraryTree
{
public:
    virtual ~ILibraryTree() = default;
    // Adds a plugin node under "Active plugins" (bActive) or "Non-active plugins". Its icon is
    // "LeafExpired" when bExpired, else "LeafPin" when bSticky, else "Leaf"; a not-active node is grey.
    virtual void AddToTree(const QString& sKey, const QString& sTitle, bool bActive, bool bSticky, bool bExpired) = 0;
    // Removes the first node with exactly this key, if there is one.
    virtual void RemoveNode(const QString& sKey) = 0;
    // Gives every node with this key the icon "LeafExpired".
    virtual void SetNodesExpired(const QString& sKey) = 0;
};

// What the activate dialog is opened with.
struct ActivateDialogRequest
{
    QString sFilename;
    bool bImport = false;    // handed on to ActivatePlugin: the source file stays where it is
    bool bDuplicate = false; // "Create as copy, &named:" ticked and locked
    bool bSticky = false;
    QString sTitle;
    QString sURL; // shown in the status bar
};

// One activation of a plugin file, as the library's ActivatePlugin takes it.
struct ActivateChoice
{
    QString sFilename;
    bool bStickyUpdates = false;
    bool bCreateAsCopy = false;
    QString sCopyName;
    bool bImport = false;

    bool operator==(const ActivateChoice&) const = default;
};

// Carries out one activation chosen in the activate dialog: the file path, "sticky" ticked, "copy"
// ticked, the copy name and the import flag (the library's ActivatePlugin).
using ActivateHandler = std::function<void(const QString& sFilename, bool bStickyUpdates, bool bCreateAsCopy,
                                           const QString& sCopyName, bool bImport)>;
// Carries out the activations chosen in the dialog for many files (the library's ActivatePlugins).
using ActivateAllHandler = std::function<void(const QList<ActivateChoice>& activations)>;

// The progress of a long task of the library, as its dialogs show it. It ends when the object goes,
// whatever else has gone meanwhile.
class ILibraryProgress
{
public:
    virtual ~ILibraryProgress() = default;
    // iDone steps are done. Lets pending events run: a wait, after which the caller looks whether
    // its world is still there. False when the user cancelled the task, or the progress is gone.
    virtual bool Step(int iDone) = 0;
};

// The library's dialogs.
class ILibraryDialogs
{
public:
    virtual ~ILibraryDialogs() = default;
    // Brings the open activate dialog of exactly this path to the front; false when none is open.
    virtual bool RaiseActivateDialog(const QString& sFilename) = 0;
    // Opens a new, modeless activate dialog. Its "&Activate now" hands the choices to activate.
    virtual void OpenActivateDialog(const ActivateDialogRequest& request, ActivateHandler activate) = 0;
    // Opens one modeless dialog that activates all these files, each with the choices of the activate
    // dialog. Its "&Activate now" closes it and hands the choices to activateAll; "&Cancel" activates
    // none. While it is open, RaiseActivateDialog of any of its files brings it forward.
    virtual void OpenActivateDialogs(const QList<ActivateDialogRequest>& requests, ActivateAllHandler activateAll) = 0;
    // Starts telling how far a long task of iTotal steps is, under sText; it shows after a short
    // delay and ends with the object given back.
    virtual std::unique_ptr<ILibraryProgress> StartProgress(const QString& sText, int iTotal) = 0;
    // Brings the open rename dialog of this plugin to the front; false when none is open.
    virtual bool RaiseRenameDialog(const clsPlugin& plugin) = 0;
    // Opens a new, modeless rename dialog for the plugin.
    virtual void OpenRenameDialog(const std::shared_ptr<clsPlugin>& plugin) = 0;
    // The system's open-file dialog for plugin files: the chosen path, trimmed, or empty.
    virtual QString ShowOpenFileDialog(const QString& sTitle, const QString& sInitialFolder) = 0;
};

// The tray's menu.
class ITrayMenu
{
public:
    virtual ~ITrayMenu() = default;
    // Rebuilds the menu's per-plugin lists from the active plugins.
    virtual void ResetMenu() = 0;
};

// The parts the library talks to; any may be left out.
struct LibraryParts
{
    ILibraryTree* pTree = nullptr;
    ILibraryDialogs* pDialogs = nullptr;
    ITrayMenu* pTrayMenu = nullptr;
};
