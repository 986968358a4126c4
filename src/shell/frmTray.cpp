#include "frmTray.h"

#include "AlertForms.h"
#include "CommandLine.h"
#include "DesktopMessages.h"
#include "Platform.h"
#include "PluginTree.h"
#include "ProgramState.h"
#include "frmInput.h"
#include "frmOptions.h"
#include "frmWizard.h"
#include "frmWizardAdvancedAlerts.h"
#if KESTRO_DIAGNOSTICS
#include "frmDebug.h"
#endif
#include "modHttp.h"
#include "modKestro.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

frmTray::frmTray(QObject* parent) : frmTray(Platform::UserSettingsLocation(), parent) {}

frmTray::frmTray(const Platform::SettingsLocation& settingsLocation, QObject* parent)
    : QObject(parent), m_settings(settingsLocation), m_library(m_cycle), m_controller(m_cycle, m_library),
      m_pluginStore(m_library), m_dialogs(nullptr),
      m_tray(m_cycle,
             TrayCommands{[this] {
                              if (m_main)
                                  m_main->GoHomePage();
                          },
                          [this] {
                              if (m_main)
                                  m_main->GoFindMorePlugins();
                          },
                          [this](qint16 iPluginID) { m_library.OpenGoURL(iPluginID, {}); },
                          [this] {
                              if (m_main)
                                  m_main->ShowForm();
                          },
                          [this] { ExitProgram(); }},
             m_settings)
{
    // The idle monitor takes its threshold from the settings.
    modIdle::FollowSettings(m_settings);
}

frmTray::~frmTray()
{
    // The parts that point into the main window let go of it before it goes.
    m_cycle.SetParts({});
    m_library.SetParts({});
}

int frmTray::Start(const QStringList& arguments)
{
    if (ProgramState::IsExiting())
        return 0;

    // One Kestro per user: a later start hands its files (or "_OPEN") to the running one and ends. The
    // running one takes them from its event loop, so the later start ends at once.
    const QStringList handOver = CommandLine::HandOverList(arguments);
    QStringList files = arguments.isEmpty() ? QStringList() : handOver;
    if (!m_instance.Start()) {
        qsizetype iDelivered = 0;
        const SingleInstance::HandOver result = m_instance.SendToRunning(handOver, kHandOverTimeoutMs, &iDelivered);
        files = files.mid(iDelivered);
        if (result == SingleInstance::HandOver::Delivered) {
            ProgramState::SetExiting(true);
            return 0;
        }
        if (result != SingleInstance::HandOver::BecameFirst) {
            // Nothing handed over is lost without a word: the files this start was given are named.
            std::fputs(qUtf8Printable(HandOverFailure(result, files) + QLatin1Char('\n')), stderr);
            return 1;
        }
    }
    connect(&m_instance, &SingleInstance::messageReceived, this,
            [this](const QStringList& texts) { QTimer::singleShot(0, this, [this, texts] { TakeHandOver(texts); }); });

    AddTrayIcon(kTrayTries);
    AlertForms::Install([this] { m_tray.ShowHistoryMenu(); }, &m_settings);
    DesktopMessages::Install();
    QGuiApplication::setWindowIcon(TrayIcon::ApplicationIcon());
    // The system's requests to end (SIGTERM, Ctrl+C, SIGHUP) and the end of the desktop session end
    // the program the normal way, settings stored.
    Platform::OnTerminationRequest([this] { ExitProgram(); });
    if (auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(pApp, &QGuiApplication::commitDataRequest, this, &frmTray::ExitProgram);

    // The wizard defines its alerts in the alert window.
    frmWizard::AlertWindowOpener() = [](IWizardAlertOwner& owner, std::shared_ptr<clsWizardAlert> oEditAlert) {
        frmWizardAdvancedAlerts::Display(owner, std::move(oEditAlert));
    };

    MakeMainWindow();
    // The main window's start-up creates and loads the library and loads the settings; a folder that
    // cannot be made has been named, and the program goes on with the ones it has.
    m_main->Load(&m_tray);
    // A message of the start-up (a folder that cannot be made) is a wait the user may end the program
    // in; the event loop that would end is not running yet, so the start says so.
    if (ProgramState::IsExiting())
        return 0;
    WatchScreens();
    m_main->ShowForm();
#if KESTRO_DIAGNOSTICS
    OpenDebugWindow();
#endif
    m_cycle.Start();
    std::fprintf(
        stderr, "kestro: %d active plugin(s) in %s, run every %d s while due\n", int(m_cycle.ActivePlugins().Count()),
        qUtf8Printable(QDir::toNativeSeparators(PluginLibrary::ActiveFolder())), UpdateCycle::kUpdateIntervalMs / 1000);

    if (!files.isEmpty())
        ProcessCommandLine(files);
    return ProgramState::IsExiting() ? 0 : -1;
}

void frmTray::MakeMainWindow()
{
    m_main =
        std::make_unique<frmMain>(m_cycle, m_library, m_controller, m_settings,
                                  MainWindowCommands{[this] { frmOptions::ShowOptions(m_settings, m_main.get()); },
                                                     [this] { frmWizard::ShowWizard(m_pluginStore, m_main.get()); }});
    m_main->bMinimiseOnClose = !m_bTrayShown;
    CycleParts parts;
    parts.pTree = &m_main->tvwPlugins();
    parts.pTray = &m_tray;
    parts.pView = m_main.get();
    parts.pIdleMonitor = &m_idleMonitor;
    parts.pLibrary = &m_library;
    m_cycle.SetParts(parts);
    m_dialogs.SetOwner(m_main.get());
    m_library.SetParts({&m_main->tvwPlugins(), &m_dialogs, &m_tray});
}

#if KESTRO_DIAGNOSTICS
void frmTray::OpenDebugWindow()
{
    auto* pDebug = new frmDebug();
    pDebug->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<frmTray> self(this);
    connect(pDebug, &QObject::destroyed, this, [this] { m_cycle.SetDebugWindowOpen(false); });
    pDebug->Open([self](int) {
        if (self)
            self->m_cycle.SetDebugWindowOpen(true);
    });
}
#endif

void frmTray::AddTrayIcon(int iTriesLeft)
{
    if (ProgramState::IsExiting())
        return;
    // While there is no icon, the main window is the program's handle: closing it minimises it.
    m_bTrayShown = m_tray.ShellTrayAdd();
    if (m_main)
        m_main->bMinimiseOnClose = !m_bTrayShown;
    if (m_bTrayShown)
        return;
    if (iTriesLeft > 1) {
        QTimer::singleShot(1000, this, [this, iTriesLeft] { AddTrayIcon(iTriesLeft - 1); });
        return;
    }
    std::fputs("kestro: this desktop has no notification area; Kestro runs without its icon\n", stderr);
}

void frmTray::WatchScreens()
{
    auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!pApp)
        return;
    for (QScreen* pScreen : QGuiApplication::screens())
        WatchScreen(pScreen);
    connect(pApp, &QGuiApplication::screenAdded, this, [this](QScreen* pScreen) {
        WatchScreen(pScreen);
        ScreensChanged();
    });
    connect(pApp, &QGuiApplication::screenRemoved, this, &frmTray::ScreensChanged);
    connect(pApp, &QGuiApplication::primaryScreenChanged, this, &frmTray::ScreensChanged);
}

void frmTray::WatchScreen(QScreen* pScreen)
{
    connect(pScreen, &QScreen::availableGeometryChanged, this, &frmTray::ScreensChanged);
    connect(pScreen, &QScreen::logicalDotsPerInchChanged, this, &frmTray::ScreensChanged);
}

void frmTray::ScreensChanged()
{
    if (ProgramState::IsExiting())
        return;
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    if (m_main)
        m_main->Resize();
}

QString frmTray::HandOverFailure(SingleInstance::HandOver result, const QStringList& files)
{
    QString sMessage;
    switch (result) {
    case SingleInstance::HandOver::NotThisUser:
        sMessage = QStringLiteral("kestro: the program listening on %1 runs as another user; nothing was handed "
                                  "over to it")
                       .arg(QDir::toNativeSeparators(SingleInstance::ServerName()));
        break;
    case SingleInstance::HandOver::TooLong:
        sMessage = QStringLiteral("kestro: a file name is too long to hand over to the running Kestro");
        break;
    default:
        sMessage = QStringLiteral("kestro: Kestro is running but did not answer");
        break;
    }
    if (!files.isEmpty())
        sMessage += QStringLiteral("; these files were not opened:\n  ") + files.join(QStringLiteral("\n  "));
    return sMessage;
}

void frmTray::TakeHandOver(const QStringList& texts)
{
    if (ProgramState::IsExiting() || texts.isEmpty())
        return;
    std::fprintf(
        stderr, "kestro: taken over from a later start: %s\n",
        qUtf8Printable(texts.size() == 1 ? texts.first() : QString::number(texts.size()) + QStringLiteral(" files")));
    if (CommandLine::IsOpenRequest(texts)) {
        if (m_main)
            m_main->ShowForm();
        return;
    }
    // The files' dialogs come up in front of the main window, which comes forward if it is shown.
    if (m_main && m_main->isVisible()) {
        m_main->raise();
        m_main->activateWindow();
    }
    ProcessCommandLine(texts);
}

void frmTray::ProcessCommandLine(const QStringList& files)
{
    // Those that cannot be imported are named in one message; the rest come up in one dialog.
    m_library.OpenActivatePluginDialogs(files);
}

void frmTray::ExitProgram()
{
    if (m_bExited)
        return;
    m_bExited = true;
    ProgramState::SetExiting(true);
    if (m_main)
        m_main->bExiting = true;
    m_cycle.SetExiting();
    modHttp::AbortAll();

    // Every window goes: question dialogs through their owners' protocol, the rest closed.
    QList<QPointer<QWidget>> windows;
    for (QWidget* pWindow : QApplication::topLevelWidgets())
        windows.append(pWindow);
    for (const QPointer<QWidget>& pWindow : std::as_const(windows)) {
        if (!pWindow)
            continue;
        if (auto* pInput = qobject_cast<frmInput*>(pWindow.data()))
            pInput->Destroy();
        else
            pWindow->close();
    }
    // Closing the main window stored its rectangle and the settings; without one they are stored here.
    if (!m_main)
        m_settings.Save();
    m_tray.RemoveTrayIcon();
    QCoreApplication::exit(0);
}
