#include "RunCommand.h"

#include "CheckCommands.h"
#include "DataFolder.h"
#include "EngineSettings.h"
#include "HeadlessForms.h"
#include "PluginHost.h"
#include "PopupContent.h"
#include "RunQueue.h"
#include "clsPlugin.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace RunCommand {

namespace {

struct Options
{
    bool bJson = false;
    int iRepeat = 1;
    bool bNoSave = false;
    QString sDataDir;
    QStringList files;
};

// The main window's part, as far as a headless run needs it: a forced run asked for after the
// questions were answered is noted and made at once by the runner.
class RunnerHost final : public IMainWindowHost
{
public:
    explicit RunnerHost(std::FILE* err) : m_err(err) {}

    void Updating(const QString&, qint16) override {}
    void FinishedUpdating(qint16) override {}
    void Update(bool bForcedUpdate, qint16) override { bRunAgain = bRunAgain || bForcedUpdate; }
    void UpdateActiveBranchTitles() override {}
    void PluginFileSaved(const QString& sFile, bool bSaved, const QString& sError) override;

    bool bRunAgain = false;
    bool bSaveFailed = false; // a run could not store what it saw in its file

private:
    std::FILE* m_err;
};

struct Outcome
{
    QString sOutcome; // popup, none, questions, invalid
    QJsonArray rows;
    bool bLogoChanged = false;
};

// Each text goes out at once: a line already printed is not lost if the process then dies.
void print(std::FILE* stream, const QString& sText)
{
    const QByteArray bytes = sText.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void RunnerHost::PluginFileSaved(const QString& sFile, bool bSaved, const QString& sError)
{
    if (bSaved)
        return;
    bSaveFailed = true;
    print(m_err,
          QStringLiteral("kestro-check: could not save ") + sFile + QStringLiteral(": ") + sError + QLatin1Char('\n'));
}

// A JSON value as compact text.
QString jsonText(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.sliced(1, array.size() - 2)); // without the brackets
}

bool parse(const QStringList& arguments, Options& options, QString& sError)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& sArgument = arguments[i];
        if (sArgument == QLatin1StringView("--json")) {
            options.bJson = true;
        } else if (sArgument == QLatin1StringView("--no-save")) {
            options.bNoSave = true;
        } else if (sArgument == QLatin1StringView("--repeat") || sArgument == QLatin1StringView("--data-dir")) {
            if (++i == arguments.size()) {
                sError = sArgument + QStringLiteral(" needs a value");
                return false;
            }
            if (sArgument == QLatin1StringView("--data-dir")) {
                options.sDataDir = arguments[i];
                continue;
            }
            bool bOk = false;
            options.iRepeat = arguments[i].toInt(&bOk);
            if (!bOk || options.iRepeat < 1) {
                sError = QStringLiteral("--repeat needs a whole number of 1 or more");
                return false;
            }
        } else if (sArgument.startsWith(QLatin1StringView("--"))) {
            sError = QStringLiteral("unknown option: ") + sArgument;
            return false;
        } else {
            options.files.append(sArgument);
        }
    }
    if (options.files.isEmpty()) {
        sError = QStringLiteral("run needs at least one FILE");
        return false;
    }
    return true;
}

// The plugin of the file; null when the file is not a plugin. A plugin that may save is the
// runner's to keep: a plain one has its file armoured, as the library does with its own.
std::shared_ptr<clsPlugin> load(const QString& sFile, clsPlugin::FileAccess access)
{
    auto plugin = std::make_shared<clsPlugin>();
    if (!plugin->LoadPluginFromFile(sFile, access))
        return nullptr;
    plugin->ArmourPlainFile();
    return plugin;
}

// For each file, whether it was named before it.
std::vector<bool> namedBefore(const QStringList& files)
{
    std::vector<bool> later(size_t(files.size()), false);
    QSet<QString> named;
    for (qsizetype iFile = 0; iFile < files.size(); ++iFile) {
        const QString sPath = QFileInfo(files[iFile]).absoluteFilePath();
        later[size_t(iFile)] = named.contains(sPath);
        named.insert(sPath);
    }
    return later;
}

// One forced run. Questions are answered with their proposed answers, which makes the plugin ask
// for a forced run again, as the desktop program does; that run is the outcome.

Outcome runOnce(clsPlugin& plugin, RunnerHost& host)
{
    UpdateResult result = plugin.Update(true, plugin.bSticky);
    for (int iAttempt = 0; iAttempt < 2 && result.pQuestionDialog; ++iAttempt) {
        auto* pDialog = dynamic_cast<HeadlessQuestionDialog*>(result.pQuestionDialog);
        if (!pDialog)
            break;
        host.bRunAgain = false;
        pDialog->Ok();
        if (!host.bRunAgain)
            break;
        result = plugin.Update(true, plugin.bSticky);
    }

    Outcome outcome;
    if (result.popup) {
        outcome.sOutcome = QStringLiteral("popup");
        for (const PopupItem& item : result.popup->Items())
            outcome.rows.append(QJsonObject{{QStringLiteral("label"), item.sLabel},
                                            {QStringLiteral("value"), item.sValue},
                                            {QStringLiteral("position"), item.iPosition}});
        outcome.bLogoChanged = result.bLogoChanged;
    } else {
        outcome.sOutcome = result.pQuestionDialog ? QStringLiteral("questions") : QStringLiteral("none");
    }
    return outcome;
}

void report(const Options& options, std::FILE* out, const QString& sFile, int iRun, const QString& sTitle,
            const Outcome& outcome, qint64 llNextUpdate)
{
    if (options.bJson) {
        // The keys in a fixed order, so that the lines read the same every time.
        const QList<QPair<QLatin1StringView, QJsonValue>> fields = {
            {QLatin1StringView("file"), sFile},
            {QLatin1StringView("run"), iRun},
            {QLatin1StringView("title"), sTitle},
            {QLatin1StringView("outcome"), outcome.sOutcome},
            {QLatin1StringView("rows"), outcome.rows},
            {QLatin1StringView("logoChanged"), outcome.bLogoChanged},
            {QLatin1StringView("nextUpdate"), llNextUpdate}};
        QString sLine = QStringLiteral("{");
        for (const auto& [sKey, value] : fields) {
            if (sLine.size() > 1)
                sLine += QLatin1Char(',');
            sLine += QLatin1Char('"') + sKey + QStringLiteral("\":") + jsonText(value);
        }
        print(out, sLine + QStringLiteral("}\n"));
        return;
    }
    QString sText = sTitle;
    if (options.iRepeat > 1)
        sText += QStringLiteral(" (run ") + QString::number(iRun) + QLatin1Char(')');
    sText += QLatin1Char('\n');
    if (outcome.sOutcome == QLatin1StringView("popup")) {
        for (const QJsonValue& row : outcome.rows)
            sText += QStringLiteral("  ") + row[QStringLiteral("label")].toString() + QLatin1Char(' ') +
                     row[QStringLiteral("value")].toString() + QLatin1Char('\n');
        if (outcome.bLogoChanged)
            sText += QStringLiteral("  (the logo changed)\n");
    } else if (outcome.sOutcome == QLatin1StringView("questions")) {
        sText += QStringLiteral("  Questions are still waiting for answers\n");
    } else {
        sText += QStringLiteral("  No update\n");
    }
    print(out, sText);
}

} // namespace

int Run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    Options options;
    QString sError;
    if (!parse(arguments, options, sError)) {
        print(err, QStringLiteral("kestro-check: ") + sError + QStringLiteral("\nSee kestro-check --help.\n"));
        return CheckCommands::iExitUsage;
    }

    EngineSettings engine;
    engine.bRememberPreviousValue = !options.bNoSave;
    EngineSettings::Set(engine);
    const clsPlugin::FileAccess access =
        options.bNoSave ? clsPlugin::FileAccess::ReadOnly : clsPlugin::FileAccess::ReadWrite;
    if (!options.sDataDir.isEmpty())
        DataFolder::SetDataFolder(options.sDataDir);
    RunnerHost host(err);
    PluginHost::SetMainWindow(&host);

    // The runs go one file after another, each with the page fetched ahead for it by the run queue,
    // which keeps the order of the files whatever the wait, so the lines come out in that order. A
    // file named again is loaded when its turn comes, so that it starts from what the run before it
    // saved, and fetches as it runs.
    const std::vector<bool> later = namedBefore(options.files);
    std::vector<std::shared_ptr<clsPlugin>> plugins(later.size());
    std::vector<std::weak_ptr<clsPlugin>> walk;
    for (size_t iFile = 0; iFile < later.size(); ++iFile) {
        if (!later[iFile])
            plugins[iFile] = load(options.files[qsizetype(iFile)], access);
        if (plugins[iFile])
            walk.push_back(plugins[iFile]);
    }
    RunQueue queue(EngineSettings::Current().Fetch());
    queue.SetStragglerDelay(std::nullopt);
    queue.BeginWalk(walk, true, true);

    bool bAlerted = false;
    bool bInvalid = false;
    for (qsizetype iFile = 0; iFile < options.files.size(); ++iFile) {
        const QString& sFile = options.files[iFile];
        std::shared_ptr<clsPlugin> plugin = std::exchange(plugins[size_t(iFile)], nullptr);
        if (later[size_t(iFile)])
            plugin = load(sFile, access);
        else if (plugin)
            queue.Next(); // gives this file's plugin, once its page has come
        if (!plugin) {
            bInvalid = true;
            print(err, QStringLiteral("kestro-check: ") + sFile + QStringLiteral(": not a plugin\n"));
            if (options.bJson)
                report(options, out, sFile, 1, QString(), {QStringLiteral("invalid"), {}, false}, 0);
            continue;
        }
        for (int iRun = 1; iRun <= options.iRepeat; ++iRun) {
            const Outcome outcome = runOnce(*plugin, host);
            bAlerted = bAlerted || outcome.sOutcome == QLatin1StringView("popup");
            const QDateTime dtNext = plugin->GetNextUpdate();
            report(options, out, sFile, iRun, plugin->GetTitle(), outcome,
                   dtNext.isValid() ? dtNext.toSecsSinceEpoch() : 0);
        }
    }
    queue.EndWalk();
    PluginHost::SetMainWindow(nullptr);
    if (host.bSaveFailed)
        return CheckCommands::iExitNotSaved;
    if (bInvalid)
        return CheckCommands::iExitNotAPlugin;
    return bAlerted ? 1 : 0;
}

} // namespace RunCommand
