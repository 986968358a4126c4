#pragma once

// The icon in the notification area, its tool tip and pictures, and the tray menu: the product's web
// pages, the active plugins (open a plugin's URL, run it now), the history of recent alerts, and the
// entries that open the main window and end the program.
//
// The history remembers the last alerts twice: as menu entries (text, with the go URL as the tag)
// and, in history style 1, as hidden copies of their popups, which the menu shows again. Entry k
// and slot k belong to the same alert as long as every alert passes through AddToHistory and then
// AddNotificationToHistory, as the update cycle does. Slot 0 and entry 0 are the newest.
//
// The menu and the history work whether or not the desktop offers a notification area, so they can
// be driven without one.
//
// From the settings it takes the history's style and size in effect when they are first loaded, and
// keeps the tracking flag there.

#include "CycleInterfaces.h"
#include "LibraryInterfaces.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class Settings;
class UpdateCycle;

// What the tray menu asks of the windows that live elsewhere. An empty command is skipped.
struct TrayCommands
{
    std::function<void()> GoHomePage;
    std::function<void()> GoFindMorePlugins;
    std::function<void(qint16 iPluginID)> OpenGoURL;
    std::function<void()> ShowForm;
    std::function<void()> ExitProgram;
};

class TrayIcon final : public QObject, public ITrayIcon, public ITrayMenu
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    // The tool tip keeps at most this many characters.
    static constexpr qsizetype kMaxToolTip = 64;

    enum class Picture {
        Application, // shown when the icon is added
        Here,
        Away,
    };

    TrayIcon(UpdateCycle& cycle, TrayCommands commands, Settings& settings, QObject* parent = nullptr);
    ~TrayIcon() override;

    // The program's pictures, drawn at any size.
    static QIcon ApplicationIcon();
    static QIcon HereIcon();
    static QIcon AwayIcon();

    // Shows the icon with the application picture and the tool tip "Kestro". False when the desktop
    // has no notification area (the icon is then set up all the same, and shows when one comes).
    bool ShellTrayAdd();
    // Takes the icon out of the notification area.
    void RemoveTrayIcon();
    // The tip text, cut to its first 64 characters. The application picture becomes Here; Here and
    // Away stay as they are.
    void SetTrayToolTip(const QString& sNewText) override;
    // The Here or the Away picture. The icon keeps it when the notification area restarts.
    void SetIcon(bool bHere) override;
    QString TrayToolTip() const;
    Picture ShownPicture() const { return m_picture; }

    // The history's style and size in effect, fixed from start-up until exit. Call once, before
    // the first alert; later calls are ignored. Style 1 keeps popup copies; a size of 0 or less keeps
    // nothing.
    void SetHistoryLimits(qint16 iStyle, qint16 iSize);
    qint16 HistoryStyle() const { return m_iHistoryStyle; }
    qint16 HistorySize() const { return m_iHistorySize; }

    // Rebuilds the per-plugin lists of the menu from the active plugins.
    void ResetMenu() override;

    // The tracking flag lives in the settings (it is saved with them); the menu's tick follows it.
    void SetHistoryTrack(bool bHistoryTrack);
    bool IsHistoryTracked() const override;
    // Adds a history entry at the top (when tracking); the oldest falls off when the menu is full.
    void AddToHistory(const QString& sText, const QString& sURL) override;
    // Keeps a hidden copy of the popup, of the same kind, in slot 0 (history style 1, tracking).
    void AddNotificationToHistory(const PopupContent& popup) override;
    // What choosing history entry k does: nothing for an empty tag; style 1 shows a new copy of
    // slot k's popup; any other style opens the tag in the browser.
    void ChooseHistoryEntry(qsizetype k);
    // Empties every entry and slot.
    void ClearHistory();
    // Opens the history menu on its own at the mouse pointer, as the tray menu would show it.
    void ShowHistoryMenu();
    // The popup copy of slot k, or nullptr.
    const PopupContent* HistorySlot(qsizetype k) const;

    // What a click on the icon does: the context button opens the menu (the platform does that
    // through the context menu), a double click calls ShowForm, anything else nothing.
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QMenu* mnuTray() const { return m_mnuTray.get(); }
    QMenu* mnuTrayOpenURL() const { return m_mnuTrayOpenURL; }
    QMenu* mnuTrayUpdate() const { return m_mnuTrayUpdate; }
    QMenu* mnuTrayHistory() const { return m_mnuTrayHistory; }
    // The list entries, from 0, in the order of the menu.
    const QList<QAction*>& mnuTrayOpenURLURL() const { return m_openURLEntries; }
    const QList<QAction*>& mnuTrayUpdatePlugin() const { return m_updateEntries; }
    const QList<QAction*>& mnuTrayHistoryItem() const { return m_historyEntries; }
    QSystemTrayIcon* systemTrayIcon() const { return m_tray; }

private:
    void BuildMenu();
    QAction* AddPluginEntry(QMenu* pMenu, QList<QAction*>& entries, QAction* pBefore, const char* pName,
                            const QString& sCaption);
    void OpenURLEntryChosen(const QAction* pEntry);
    void UpdateEntryChosen(const QAction* pEntry);
    void Call(const std::function<void()>& command) const;

    UpdateCycle& m_cycle;
    TrayCommands m_commands;
    Settings& m_settings;
    QSystemTrayIcon* m_tray = nullptr;
    QIcon m_appIcon;
    QIcon m_hereIcon;
    QIcon m_awayIcon;
    Picture m_picture = Picture::Application;
    QString m_sToolTip;

    std::unique_ptr<QMenu> m_mnuTray;
    QAction* m_mnuTrayHome = nullptr;
    QAction* m_mnuTrayFindMorePlugins = nullptr;
    QMenu* m_mnuTrayOpenURL = nullptr;
    QMenu* m_mnuTrayUpdate = nullptr;
    QAction* m_mnuTrayUpdateUpdateAllNow = nullptr;
    QAction* m_mnuTrayUpdateSeparator = nullptr;
    QMenu* m_mnuTrayHistory = nullptr;
    QAction* m_mnuTrayHistorySeparator = nullptr;
    QAction* m_mnuTrayHistoryClear = nullptr;
    QAction* m_mnuTrayHistoryTrack = nullptr;
    QAction* m_mnuTrayOpen = nullptr;
    QAction* m_mnuTrayExit = nullptr;
    QList<QAction*> m_openURLEntries;
    QList<QAction*> m_updateEntries;
    QList<QAction*> m_historyEntries;

    bool m_bLimitsSet = false;
    qint16 m_iHistoryStyle = 0;
    qint16 m_iHistorySize = 0;
    std::vector<std::unique_ptr<PopupContent>> m_slots;
};
