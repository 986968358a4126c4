#pragma once

// frmMain, the program's one window besides the popups and dialogs: a header with the user's status
// and update style (each opens its menu), the plugin tree, a panel of three shortcuts, the status bar
// and the menus. It is made once at start-up and lives until the program ends; closing it only hides
// it, and the tray brings it back.
//
// The update cycle and the plugin library are the program's and are lent to the window: it shows
// what they hold (IMainWindowView) and keeps the tree they change. From the user's settings it takes
// the status, the update style, the branches' state and its rectangle when they are loaded, follows
// the update style as it changes, and hands them back before they are saved. What lives above it (the
// options dialog, the wizard) it reaches through the commands it is given.

#include "CycleInterfaces.h"
#include "UserSettings.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <functional>

class PluginLibrary;
class LibraryController;
class PluginTree;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class UpdateCycle;
class ITrayMenu;

struct MainWindowCommands
{
    std::function<void()> ShowOptions;     // "&Options...": the options dialog, not modal
    std::function<void()> CreateNewPlugin; // the wizard; empty until there is one
};

class frmMain final : public QMainWindow, public IMainWindowView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMain)

public:
    // The tree's commands go to the controller, which outlives the window.
    frmMain(UpdateCycle& cycle, PluginLibrary& library, LibraryController& controller, UserSettings& settings,
            MainWindowCommands commands, QWidget* parent = nullptr);
    ~frmMain() override;

    // The window's start-up, in order: menus, work area, tree, status, the library loaded, the tray
    // menu rebuilt, the settings loaded and the window placed from them, then the statistics popup.
    // Does nothing when the program is already ending (the window closes at once).
    void Load(ITrayMenu* pTrayMenu);

    // The program is ending: closing the window closes it for good and stores its rectangle and the
    // settings.
    bool bExiting = false;
    // Without a notification area the window is the program's handle: closing it minimises it.
    bool bMinimiseOnClose = false;

    void ShowForm();
    void HideForm();
    // Lays out the tree and the shortcut panel for the window's size.
    void Resize();

    void CreateNewPlugin();
    void GoHomePage();
    void GoHelpPage();
    void GoFeedback();
    void GoFindMorePlugins();
    // The statistics popup: at start-up only when some alerts have been shown and a plugin is active,
    // from "&Statistics" always.
    void WelcomeToKestro(bool bFromMenu);

    PluginTree& tvwPlugins() const { return *m_tvwPlugins; }
    // The hidden pop-up menus of the header.
    QMenu* mnuStatus() const { return m_mnuStatus; }
    QMenu* mnuUpdates() const { return m_mnuUpdates; }

    // IMainWindowView
    void SetStatusBarText(const QString& sText) override;
    void ShowMyStatus(bool bHere, const QString& sStatus, const QString& sDescription) override;
    void ShowMyUpdateStyle(qint16 iStyle, const QString& sLabel) override;
    void LayOut() override { Resize(); }

    // Where the header's pop-up menus open: just below the status value or the style value.
    QPoint StatusMenuPosition() const;
    QPoint UpdatesMenuPosition() const;
    // A click on the header's picture at this position (in the header's pixels) opens the menu of the
    // half it falls in: "&Updates" below the middle, "&Status" above.
    QMenu* HeaderMenuAt(QPoint pos) const;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void BuildHeader(QWidget* pCentral);
    void BuildPanel(QWidget* pCentral);
    void BuildMenus();
    void SetMenuCaptions();
    void InitialiseStatusBar();
    void Position();
    // The loaded settings shown: status, update style, the branches' state.
    void TakeSettings();
    // What the window keeps of the settings, handed back before a save.
    void HandInSettings();
    void PlaceFromSettings();
    // Moves and shrinks a shown window whose frame reaches past its screen's work area back onto it.
    void KeepOnScreen();
    // Stores the window's rectangle in the settings, in whole twips.
    void StoreRectangle();
    void PopUp(QMenu* pMenu, QPoint globalPos);
    void OpenSitePage(QLatin1StringView sPath);
    void ShowAbout();

    UpdateCycle& m_cycle;
    PluginLibrary& m_library;
    UserSettings& m_settings;
    MainWindowCommands m_commands;

    QWidget* m_header = nullptr;
    QLabel* m_lblMyStatus = nullptr;
    QLabel* m_imgMyStatus = nullptr;
    QLabel* m_lblOutMyStatus = nullptr;
    QLabel* m_lblOutMyStatusDescription = nullptr;
    QLabel* m_lblMyUpdates = nullptr;
    QLabel* m_imgMyUpdates = nullptr;
    QLabel* m_lblOutMyUpdates = nullptr;
    PluginTree* m_tvwPlugins = nullptr;
    QWidget* m_picControls = nullptr;
    QLabel* m_statusText = nullptr;
    QPushButton* m_cmdCancel = nullptr;

    QMenu* m_mnuStatus = nullptr;
    QAction* m_mnuStatusHere = nullptr;
    QAction* m_mnuStatusAway = nullptr;
    QMenu* m_mnuUpdates = nullptr;
    QAction* m_mnuUpdatesStyle[3] = {};
    QAction* m_mnuFileHome = nullptr;
    QAction* m_mnuHelpAbout = nullptr;
    QAction* m_mnuHelpHome = nullptr;

    int lHiddenLeft = 0;    // the left of the window while it is hidden
    bool m_bLoaded = false; // the start-up has read the settings and placed the window
    int m_lPanelWidth = 0;
};
