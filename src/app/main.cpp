// The Kestro desktop program.

#include "AlertForms.h"
#include "AlertPreview.h"
#include "EngineSettings.h"
#include "Platform.h"
#include "frmTray.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QNetworkProxyFactory>

int main(int argc, char** argv)
{
    // Called before the QApplication is constructed, because Qt picks its platform plugin while
    // the application object is being made.
    Platform::PreferX11();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRO_VERSION));
    // Closing the last window does not end the program; in a preview, the event loop ends only
    // when the preview's finished signal calls quit.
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
    // QCommandLineParser::process handles --help and --version itself by printing and exiting, and
    // it exits with an error on an unknown option, so only valid command lines reach the code
    // below.
    parser.process(app);

    if (!parser.isSet(QStringLiteral("preview"))) {
        frmTray tray;
        const int iExitCode = tray.Start(parser.positionalArguments());
        // A non-negative result from Start ends the program at once with that code; a negative one
        // enters the event loop instead.
        if (iExitCode >= 0)
            return iExitCode;
        return QApplication::exec();
    }
    // A preview shows what a run gives and changes nothing: the plugin files keep their values.
    EngineSettings engine;
    // The settings are in place before the forms are installed and the preview is made and
    // started.
    engine.bRememberPreviousValue = false;
    EngineSettings::Set(engine);
    AlertForms::Install();
    AlertPreview preview(parser.isSet(QStringLiteral("sticky")));
    QObject::connect(&preview, &AlertPreview::finished, &app, &QCoreApplication::quit);
    // When Start gives 0, the program exits with 2 without entering the event loop.
    if (preview.Start(parser.positionalArguments()) == 0)
        return 2;
    return QApplication::exec();
}
