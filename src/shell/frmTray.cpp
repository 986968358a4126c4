#include "frmTray.h"

#include "AlertForms.h"
#include "CommandLine.h"
#include "DesktopMessages.h"
#include "Platform.h"
#include "ProgramState.h"
#include "frmInput.h"
#include "modConfiguration.h"
#include "modHttp.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// A page of the product web site, with the program's version.
void openSitePage(QLatin1StringView sPath)
{
    modHttp::OpenInBrowser(QLatin1StringView(KESTRO_WEBSITE) + sPath +
                           QLatin1StringView("?app_version=" KESTRO_VERSION));
}

} // namespace

frmTray::frmTray(QObject* parent)
    : QObject(parent), m_library(m_cycle),
      m_dialogs(nullptr,
                [this](const QString& sFilename, bool bSticky, bool bCopy, const QString& sCopyName, bool bImport) {
                    m_library.ActivatePlugin(sFilename, bSticky, bCopy, sCopyName, bImport);
                }),
      m_tray(m_cycle, TrayCommands{[] { openSitePage(QLatin1StringView("/")); },
                                   [] { openSitePage(QLatin1StringView("/plugins/")); },
                                   [this](qint16 iPluginID) { m_library.OpenGoURL(iPluginID, {}); },
                                   {}, // the main window comes with its own issue
                                   [this] { ExitProgram(); }})
{
    CycleParts parts;
    parts.pTray = &m_tray;
    parts.pIdleMonitor = &m_idleMonitor;
    parts.pLibrary = &m_library;
    m_cycle.SetParts(parts);
    m_library.SetParts({nullptr, &m_dialogs, &m_tray});
}

frmTray::~frmTray() = default;

int frmTray::Start(const QStringList& arguments)
{
    if (ProgramState::IsExiting())
        return 0;

    // One Kestro per user: a later start hands its command line (or "_OPEN") to the running one and
    // ends. The running one takes it from its event loop, so the later start ends at once.
    if (!m_instance.Start()) {
        if (m_instance.SendToRunning(CommandLine::HandOverText(arguments))) {
            ProgramState::SetExiting(true);
            return 0;
        }
        if (!m_instance.IsFirstInstance()) {
            std::fputs("kestro: Kestro is running but did not answer\n", stderr);
            return 1;
        }
    }
    connect(&m_instance, &SingleInstance::messageReceived, this,
            [this](const QString& sText) { QTimer::singleShot(0, this, [this, sText] { TakeHandOver(sText); }); });

    // The idle monitor takes its threshold from the settings and sets the user Away on the ticks.
    modConfiguration::SetTargets({&m_tray, nullptr, &m_idleSettings});
    modConfiguration::LoadConfiguration();
    // The history keeps the style and size it starts with until the program ends.
    m_tray.SetHistoryLimits(modConfiguration::Settings().iHistoryStyle, modConfiguration::Settings().iHistorySize);
    AddTrayIcon(kTrayTries);
    AlertForms::Install();
    DesktopMessages::Install();
    QGuiApplication::setWindowIcon(TrayIcon::ApplicationIcon());
    // The system's requests to end (SIGTERM, Ctrl+C, SIGHUP) and the end of the desktop session end
    // the program the normal way, settings stored.
    Platform::OnTerminationRequest([this] { ExitProgram(); });
    if (auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(pApp, &QGuiApplication::commitDataRequest, this, &frmTray::ExitProgram);

    // A folder that cannot be made has been named; the program goes on with the ones it has.
    m_library.CreateDirectoryStructure();
    m_library.LoadAllPlugins();
    m_tray.ResetMenu();
    m_cycle.SetMyStatus(true);
    m_cycle.SetMyUpdateStyle(modConfiguration::Settings().iUpdateStyle);
    m_cycle.Start();
    std::fprintf(
        stderr, "kestro: %d active plugin(s) in %s, run every %d s while due\n", int(m_cycle.ActivePlugins().Count()),
        qUtf8Printable(QDir::toNativeSeparators(PluginLibrary::ActiveFolder())), UpdateCycle::kUpdateIntervalMs / 1000);

    if (!arguments.isEmpty())
        ProcessCommandLine(CommandLine::HandOverText(arguments));
    return -1;
}

void frmTray::AddTrayIcon(int iTriesLeft)
{
    if (ProgramState::IsExiting() || m_tray.ShellTrayAdd())
        return;
    if (iTriesLeft > 1) {
        QTimer::singleShot(1000, this, [this, iTriesLeft] { AddTrayIcon(iTriesLeft - 1); });
        return;
    }
    std::fputs("kestro: this desktop has no notification area; Kestro runs without its icon\n", stderr);
}

void frmTray::TakeHandOver(const QString& sText)
{
    if (ProgramState::IsExiting() || sText.isEmpty())
        return;
    std::fprintf(stderr, "kestro: taken over from a later start: %s\n", qUtf8Printable(sText));
    if (sText == QLatin1StringView("_OPEN"))
        return; // the main window comes to the front, once there is one
    ProcessCommandLine(sText);
}

void frmTray::ProcessCommandLine(const QString& sCommand)
{
    const QPointer<frmTray> self(this);
    for (const QString& sFile : CommandLine::SplitCommandLine(sCommand)) {
        // Each file may tell of a failure and wait; the program may end meanwhile.
        if (!self || ProgramState::IsExiting())
            return;
        m_library.OpenActivatePluginDialog(sFile, true, false);
    }
}

void frmTray::ExitProgram()
{
    if (m_bExited)
        return;
    m_bExited = true;
    ProgramState::SetExiting(true);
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
    modConfiguration::SaveConfiguration();
    m_tray.RemoveTrayIcon();
    QCoreApplication::exit(0);
}
