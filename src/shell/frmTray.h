#pragma once

// The start of the desktop program and its end. frmTray makes the program's parts (the update cycle,
// the plugin library and its dialogs, the idle monitor), loads the settings and the library, takes
// the files of the command line, and runs ExitProgram when the user or the system ends the program.
//
// It holds no window of its own: what the hidden tray window did is done here, the tray icon and its
// menu are a TrayIcon, and the main window is made by it too.

#include "LibraryController.h"
#include "LibraryDialogs.h"
#include "LibraryPluginStore.h"
#include "PluginLibrary.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TrayIcon.h"
#include "UpdateCycle.h"
#include "frmMain.h"
#include "modIdle.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QScreen;

class frmTray final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmTray)

public:
    explicit frmTray(QObject* parent = nullptr);
    // With the settings store given (tests), not the one in the user's place.
    explicit frmTray(const Platform::SettingsLocation& settingsLocation, QObject* parent = nullptr);
    ~frmTray() override;

    // The start-up, in order. Gives the exit code when the program is to end at once, or -1 when it
    // runs on (the caller starts the event loop).
    int Start(const QStringList& arguments);
    // Offers the plugin files the program was given (absolute paths, never split from one text) for
    // activation: one message for those that fail, one dialog for the rest.
    void ProcessCommandLine(const QStringList& files);
    // Ends the program: no more runs or fetches, the question dialogs destroyed, every window closed,
    // the settings stored, then the event loop (every nested one too) ends. Runs once.
    void ExitProgram();

    Settings& SettingsStore() { return m_settings; }
    UpdateCycle& Cycle() { return m_cycle; }
    PluginLibrary& Library() { return m_library; }
    TrayIcon& Tray() { return m_tray; }
    // The main window, once Start has made it.
    frmMain* MainWindow() const { return m_main.get(); }

    // How long start-up waits for a notification area, in one-second tries.
    static constexpr int kTrayTries = 30;
    // How long a later start waits for the running instance to take each message in.
    static constexpr int kHandOverTimeoutMs = 5000;

private:
    // What a later start handed over: "_OPEN", or its files.
    void TakeHandOver(const QStringList& texts);
    // What a later start says when its files did not reach the running instance.
    static QString HandOverFailure(SingleInstance::HandOver result, const QStringList& files);
    // Makes the main window, which holds the tree the cycle and the library change, shows the status
    // and owns the library's dialogs, and hands it to the parts that reach it.
    void MakeMainWindow();
#if KESTRO_DIAGNOSTICS
    // A diagnostics build opens the debug window with the program; the cycle ticks faster while it is open.
    void OpenDebugWindow();
#endif
    // Adds the tray icon; while the desktop has no notification area, tries again each second for
    // up to 30 s, then says once that it runs without one.
    void AddTrayIcon(int iTriesLeft);
    // Keeps the popups' work area and the main window's layout current as screens come, go and change.
    void WatchScreens();
    void WatchScreen(QScreen* pScreen);
    void ScreensChanged();

    SingleInstance m_instance;
    Settings m_settings;
    modIdle::IdleMonitor m_idleMonitor;
    UpdateCycle m_cycle;
    PluginLibrary m_library;
    LibraryController m_controller;
    LibraryPluginStore m_pluginStore; // where the wizard saves its plugins
    LibraryDialogs m_dialogs;
    TrayIcon m_tray;
    std::unique_ptr<frmMain> m_main;
    bool m_bTrayShown = false;
    bool m_bExited = false;
};
