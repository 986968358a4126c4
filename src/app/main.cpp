// The Kestro desktop program.

#include "AlertForms.h"
#include "AlertPreview.h"
#include "UpdateCycle.h"
#include "clsPlugin.h"
#include "modConfiguration.h"
#include "modIdle.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QNetworkProxyFactory>

#include <cstdio>
#include <memory>

namespace {

// Until the main window lands: every plugin file of the active folder runs through the update
// cycle, status Here, and its alerts come up. The program ends when it is stopped.
int RunActivePlugins()
{
    // The idle monitor takes its threshold from the settings and sets the user Away on the ticks.
    modIdle::IdleMonitorSettings idleSettings;
    modConfiguration::SetTargets({nullptr, nullptr, &idleSettings});
    modConfiguration::LoadConfiguration();
    AlertForms::Install();

    const QString sActive = modConfiguration::GetDataFolder() + QStringLiteral("/plugins/active");
    if (!QDir().mkpath(sActive)) {
        std::fprintf(stderr, "kestro: cannot create %s\n", qUtf8Printable(QDir::toNativeSeparators(sActive)));
        return 1;
    }
    modIdle::IdleMonitor idleMonitor;
    CycleParts parts;
    parts.pIdleMonitor = &idleMonitor;
    UpdateCycle cycle(parts);
    const QDir folder(sActive);
    const QStringList files =
        folder.entryList({QStringLiteral("*.kst")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& sName : files) {
        auto plugin = std::make_shared<clsPlugin>();
        if (plugin->LoadPluginFromFile(folder.filePath(sName)))
            cycle.ActivePlugins().Append(std::move(plugin));
        else
            std::fprintf(stderr, "kestro: %s: not a plugin\n", qUtf8Printable(sName));
    }
    cycle.SetMyStatus(true);
    cycle.SetMyUpdateStyle(modConfiguration::Settings().iUpdateStyle);
    cycle.Start();
    std::fprintf(stderr, "kestro: %d active plugin(s) in %s, run every %d s while due\n",
                 int(cycle.ActivePlugins().Count()), qUtf8Printable(QDir::toNativeSeparators(sActive)),
                 UpdateCycle::kUpdateIntervalMs / 1000);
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
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Plugin files (.kst)."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    if (!parser.isSet(QStringLiteral("preview"))) {
        if (!parser.positionalArguments().isEmpty()) {
            std::fputs("kestro: importing files is not finished yet; use kestro --preview FILE...\n", stderr);
            return 64;
        }
        return RunActivePlugins();
    }
    // A preview shows what a run gives and changes nothing: the plugin files keep their values.
    modConfiguration::Settings().bRememberPreviousValue = false;
    AlertForms::Install();
    AlertPreview preview(parser.isSet(QStringLiteral("sticky")));
    QObject::connect(&preview, &AlertPreview::finished, &app, &QCoreApplication::quit);
    if (preview.Start(parser.positionalArguments()) == 0)
        return 2;
    return QApplication::exec();
}
