#pragma once

// What the update cycle asks of the parts of the program around it: the plugin tree, the tray,
// the main window's own controls, the plugin library, the idle monitor and the alert windows. The
// main window, the tray and the shell implement them; tests hand in fakes. A part that is not
// handed in is skipped.

#include <QList>
#include <QString>

#include <memory>

class PopupContent;

// The "Active plugins" branch of the plugin tree.
class IPluginTree
{
public:
    virtual ~IPluginTree() = default;
    // The plugin identifiers of the nodes of the "Active plugins" branch, in the tree's order.
    virtual QList<qint16> ActiveNodePluginIDs() const = 0;
    // Greys the text of every node of the active plugin (it is about to be deactivated).
    virtual void SetActiveNodeGrey(qint16 iPluginID) = 0;
    virtual void SetActiveNodeBold(qint16 iPluginID, bool bBold) = 0;
    // "LeafPin" when bPinned, else "Leaf".
    virtual void SetActiveNodeIcon(qint16 iPluginID, bool bPinned) = 0;
    virtual void UpdateActiveBranchTitles() = 0;
};

// The tray icon and its history.
class ITrayIcon
{
public:
    virtual ~ITrayIcon() = default;
    virtual bool IsHistoryTracked() const = 0;
    virtual void AddToHistory(const QString& sText, const QString& sURL) = 0;
    // Keeps a hidden copy of the popup; the popup itself may go afterwards.
    virtual void AddNotificationToHistory(const PopupContent& popup) = 0;
    virtual void SetIcon(bool bHere) = 0;
    virtual void SetTrayToolTip(const QString& sText) = 0;
};

// The main window's controls that show the status and the update style.
class IMainWindowView
{
public:
    virtual ~IMainWindowView() = default;
    // The text of the status bar's single panel.
    virtual void SetStatusBarText(const QString& sText) = 0;
    // Checks "Here" or "Away" in the status menus and sets the two status labels.
    virtual void ShowMyStatus(bool bHere, const QString& sStatus, const QString& sDescription) = 0;
    // Checks only the menu entry of the style (0 Animated, 1 Sticky, 2 Mixed) and sets its label.
    virtual void ShowMyUpdateStyle(qint16 iStyle, const QString& sLabel) = 0;
    // Lays the main window out again.
    virtual void LayOut() = 0;
};

// The plugin library.
class IPluginLibrary
{
public:
    virtual ~IPluginLibrary() = default;
    // Takes the active plugin out of service (moves its file to the not-active folder); gives its
    // new path, or empty.
    virtual QString DeactivatePlugin(qint16 iPluginID) = 0;
};

// The idle monitor.
class IIdleMonitor
{
public:
    virtual ~IIdleMonitor() = default;
    // Seconds without input after which the user counts as idle; 0 or less: the monitor is off.
    virtual qint32 GetIdleThreshold() const = 0;
    virtual bool IsUserIdle() const = 0;
};

// The alert windows on screen.
class IAlertWindows
{
public:
    virtual ~IAlertWindows() = default;
    // The first open, visible sticky popup of the plugin; nullptr when there is none.
    virtual PopupContent* FindStickyWindow(qint16 iPluginID) = 0;
    // Moves the content of a new sticky popup into the open one of the same plugin.
    virtual void TransferDataFrom(PopupContent& openWindow, const PopupContent& newWindow) = 0;
    // Takes a popup that has just been animated. A window owns itself from then on.
    virtual void Adopt(std::unique_ptr<PopupContent> popup) = 0;
};

// The parts the update cycle talks to; any may be left out.
struct CycleParts
{
    IPluginTree* pTree = nullptr;
    ITrayIcon* pTray = nullptr;
    IMainWindowView* pView = nullptr;
    IPluginLibrary* pLibrary = nullptr;
    IIdleMonitor* pIdleMonitor = nullptr;
    IAlertWindows* pWindows = nullptr; // nullptr: the program's real windows
};
