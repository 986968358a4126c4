// The Kestro desktop program.

#include "AlertForms.h"
#include "AlertPreview.h"
#include "DesktopMessages.h"
#include "LibraryDialogs.h"
#include "PluginLibrary.h"
#include "UpdateCycle.h"
#include "modConfiguration.h"
#include "modIdle.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QNetworkProxyFactory>

#include <cstdio>

namespace {

// Until the main window lands: the plugin library is loaded from the data folder, its active plugins
// run through the update cycle with the status Here, and every file named on the command line is
// offered for activation. The program ends when it is stopped.
int RunLibrary(const QStringList& files)
{
    // The idle monitor takes its threshold from the settings and sets the user Away on the ticks.
    modIdle::IdleMonitorSettings idleSettings;
    modConfiguration::SetTargets({nullptr, nullptr, &idleSettings});
    modConfiguration::LoadConfiguration();
    AlertForms::Install();
    DesktopMessages::Install();

    modIdle::IdleMonitor idleMonitor;
    CycleParts parts;
    parts.pIdleMonitor = &idleMonitor;
    UpdateCycle cycle(parts);
    PluginLibrary library(cycle);
    LibraryDialogs dialogs(
        nullptr, [&library](const QString& sFilename, bool bSticky, bool bCopy, const QString& sCopyName,
                            bool bImport) { library.ActivatePlugin(sFilename, bSticky, bCopy, sCopyName, bImport); });
    library.SetParts({nullptr, &dialogs, nullptr});
    parts.pLibrary = &library;
    cycle.SetParts(parts);

    // A folder that cannot be made has been named; the program goes on with the ones it has.
    library.CreateDirectoryStructure();
    library.LoadAllPlugins();
    cycle.SetMyStatus(true);
    cycle.SetMyUpdateStyle(modConfiguration::Settings().iUpdateStyle);
    cycle.Start();
    std::fprintf(
        stderr, "kestro: %d active plugin(s) in %s, run every %d s while due\n", int(cycle.ActivePlugins().Count()),
        qUtf8Printable(QDir::toNativeSeparators(PluginLibrary::ActiveFolder())), UpdateCycle::kUpdateIntervalMs / 1000);
    for (const QString& sFile : files)
        library.OpenActivatePluginDialog(QFileInfo(sFile).absoluteFilePath(), true, false);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // Pages are fetched through the proxy the system is set up with.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Watches web pages and raises alerts when they change."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("preview"), QStringLiteral("Run each plugin FILE once and show its alert.")});
    parser.addOption({QStringLiteral("sticky"), QStringLiteral("With --preview: show sticky popups.")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Plugin files (.kst) to activate, or with --preview to run."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    if (!parser.isSet(QStringLiteral("preview")))
        return RunLibrary(parser.positionalArguments());
    // A preview shows what a run gives and changes nothing: the plugin files keep their values.
    modConfiguration::Settings().bRememberPreviousValue = false;
    AlertForms::Install();
    AlertPreview preview(parser.isSet(QStringLiteral("sticky")));
    QObject::connect(&preview, &AlertPreview::finished, &app, &QCoreApplication::quit);
    if (preview.Start(parser.positionalArguments()) == 0)
        return 2;
    return QApplication::exec();
}
