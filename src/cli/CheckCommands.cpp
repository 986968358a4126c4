/*
 * Implements the decode, encode and help commands of kestro-check and hands run to RunCommand. Run
 * treats the first argument as the command and passes the rest on, and each command returns one of
 * the exit codes declared in CheckCommands.h. Every wrong command line prints a message, then the
 * whole usage text, to err. Both decode and encode read their file through readPlugin, which fills
 * a LoadedPlugin and leaves the reason in sProblem when it refuses the file. Only a file with an
 * empty sProblem is printed or saved.
 */
#include "CheckCommands.h"

#include "PluginDocument.h"
#include "RunCommand.h"
#include "modXMLUtilities.h"

#include <QFileInfo>

namespace CheckCommands {

namespace {

// Printed to err after every usage error, and to out for help.
const char kUsage[] = "Usage: kestro-check COMMAND [OPTIONS] FILE...\n"
                      "\n"
                      "Checks Kestro plugin files (.kst).\n"
                      "\n"
                      "Commands:\n"
                      "  decode FILE             Print the plain XML of a plugin file.\n"
                      "  encode FILE [-o OUT]    Write the armoured form of a plugin file to OUT\n"
                      "                          (default: FILE itself). FILE may be plain XML.\n"
                      "  run [--json] [--repeat N] [--no-save] [--data-dir DIR] FILE...\n"
                      "                          Run each plugin N times (default 1) as a forced run,\n"
                      "                          answering its questions with the proposed answers,\n"
                      "                          and print the alert each run gives, or \"No update\".\n"
                      "      --json              One JSON object per run and line: file, run, title,\n"
                      "                          outcome (popup, none, questions, invalid), rows\n"
                      "                          (label, value, position), logoChanged, nextUpdate\n"
                      "                          (Unix seconds).\n"
                      "      --no-save           Leave every file byte for byte as it is: remember\n"
                      "                          no values, and rewrite no plain plugin armoured.\n"
                      "      --data-dir DIR      The data folder (logos are kept in DIR/images).\n"
                      "  help                    Show this text.\n"
                      "\n"
                      "Exit codes: 0 done and, for run, no alert; 1 a run alerted; 2 a file is not a\n"
                      "plugin (it is left as it was); 3 a file could not be saved (it is left as it\n"
                      "was, and the reason is printed); 64 the command line is wrong.\n";

// Writes the text as UTF-8 bytes as they are: no line end is added and nothing is flushed, so
// callers supply their own line ends.
void print(std::FILE* stream, const QString& sText)
{
    const QByteArray bytes = sText.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// Always returns 64: the message, a blank line, then the usage text.
int usageError(std::FILE* err, const QString& sMessage)
{
    print(err, QStringLiteral("kestro-check: ") + sMessage + QStringLiteral("\n\n"));
    std::fputs(kUsage, err);
    return iExitUsage;
}

// Returns 2 and prints one line, for example "kestro-check: a.kst: not a plugin: the file cannot
// be read".
int notAPlugin(std::FILE* err, const QString& sFile, const QString& sReason)
{
    print(err,
          QStringLiteral("kestro-check: ") + sFile + QStringLiteral(": not a plugin: ") + sReason + QLatin1Char('\n'));
    return iExitNotAPlugin;
}

// A plugin file read without changing it: armoured, or plain XML by its declared encoding.
struct LoadedPlugin
{
    pugi::xml_document document;
    QString sText;    // the plain XML text as stored
    QString sProblem; // why it is not a plugin; empty when it is one
};

// The checks run from cheapest to dearest and stop at the first failure. The size is checked
// before any reading, so an oversized file is never parsed. The limit is shown in whole MiB by
// integer division, so a limit of 1.5 MiB would read as "1 MiB".
void readPlugin(const QString& sFile, LoadedPlugin& plugin)
{
    const QFileInfo info(sFile);
    if (!info.isFile() || !info.isReadable()) {
        plugin.sProblem = QStringLiteral("the file cannot be read");
        return;
    }
    if (info.size() > modXMLUtilities::iMaxPluginFileSize) {
        plugin.sProblem = QStringLiteral("it is larger than a plugin file may be (") +
                          QString::number(modXMLUtilities::iMaxPluginFileSize / (1024 * 1024)) +
                          QStringLiteral(" MiB)");
        return;
    }
    if (!modXMLUtilities::ReadXMLFromFile(plugin.document, sFile, &plugin.sText)) {
        plugin.sProblem = QStringLiteral("it is neither an armoured plugin nor well-formed XML");
        return;
    }
    // Reached only when the document parsed; if it passes, sProblem stays empty, and that empty
    // value is what the callers test.
    if (!PluginDocument::IsValidPlugin(plugin.document))
        plugin.sProblem = QStringLiteral("it needs exactly one vendor, one description and one interval");
}

int decode(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    if (arguments.size() != 1)
        return usageError(err, QStringLiteral("decode takes one FILE"));
    LoadedPlugin plugin;
    readPlugin(arguments.first(), plugin);
    if (!plugin.sProblem.isEmpty())
        return notAPlugin(err, arguments.first(), plugin.sProblem);
    QString sText = plugin.sText;
    // Windows line ends become plain ones, and a final line end is added when missing, so the
    // printed text always ends with exactly one.
    sText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!sText.endsWith(QLatin1Char('\n')))
        sText += QLatin1Char('\n');
    print(out, sText);
    return iExitOk;
}

int encode(const QStringList& arguments, std::FILE* err)
{
    QString sFile, sOut;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& sArgument = arguments[i];
        // -o may come before or after FILE, and a later -o replaces an earlier one: "encode a.kst
        // -o b -o c" writes c. A trailing -o with no name is a usage error.
        if (sArgument == QLatin1StringView("-o") || sArgument == QLatin1StringView("--output")) {
            if (++i == arguments.size())
                return usageError(err, QStringLiteral("-o needs a file name"));
            sOut = arguments[i];
        } else if (sFile.isEmpty() && !sArgument.startsWith(QLatin1Char('-'))) {
            sFile = sArgument;
        } else {
            // Reached by any other option and by a second file name.
            return usageError(err, QStringLiteral("unexpected argument: ") + sArgument);
        }
    }
    if (sFile.isEmpty())
        return usageError(err, QStringLiteral("encode needs a FILE"));
    // With no -o the file is rewritten in place, and only after it has been read and accepted as a
    // plugin.
    if (sOut.isEmpty())
        sOut = sFile;

    LoadedPlugin plugin;
    readPlugin(sFile, plugin);
    if (!plugin.sProblem.isEmpty())
        return notAPlugin(err, sFile, plugin.sProblem);
    QString sError;
    // The parsed document is saved, not the stored text, so plain XML input comes out in the
    // armoured form.
    if (!modXMLUtilities::SaveXML(plugin.document, sOut, &sError)) {
        print(err, QStringLiteral("kestro-check: could not save ") + sOut + QStringLiteral(": ") + sError +
                       QLatin1Char('\n'));
        return iExitNotSaved;
    }
    return iExitOk;
}

} // namespace

int Run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    // Commands are matched exactly. help, --help and -h print the usage to out and return 0;
    // anything else unknown returns 64.
    if (arguments.isEmpty())
        return usageError(err, QStringLiteral("no command given"));
    const QString sCommand = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (sCommand == QLatin1StringView("decode"))
        return decode(rest, out, err);
    if (sCommand == QLatin1StringView("encode"))
        return encode(rest, err);
    if (sCommand == QLatin1StringView("run"))
        return RunCommand::Run(rest, out, err);
    if (sCommand == QLatin1StringView("help") || sCommand == QLatin1StringView("--help") ||
        sCommand == QLatin1StringView("-h")) {
        std::fputs(kUsage, out);
        return iExitOk;
    }
    return usageError(err, QStringLiteral("unknown command: ") + sCommand);
}

} // namespace CheckCommands
