// One whole plugin run without the network: the plugin document and the page both come from the
// input, and the run cuts, applies its rules, cleans up the text and saves the plugin file.
//
// The input is the plugin file's bytes, a NUL, then the page's bytes (UTF-8); without a NUL the
// whole input is the plugin and the page is empty. The plugin file is written to a temporary folder
// (in memory when /dev/shm is there: every save replaces the file and syncs it), loaded, and run
// twice as a forced run, so the second run compares with what the first remembered. Questions are
// answered with Ok. Pictures come back empty.
//
// It checks that nothing crashes, leaks through a sanitizer or hangs; whether a saved document reads
// back is the writer's own property, not checked here.

#include "DataFolder.h"
#include "EngineSettings.h"
#include "HeadlessForms.h"
#include "PluginHost.h"
#include "PopupContent.h"
#include "clsPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void Require(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

struct Setup
{
    int argc = 1;
    char name[16] = "fuzz_plugin_run";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    std::unique_ptr<QTemporaryDir> dir;
    QString sFile;
    QString sPage;

    Setup()
    {
        if (QDir(QStringLiteral("/dev/shm")).exists())
            dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/kestro-fuzz-XXXXXX"));
        if (!dir || !dir->isValid())
            dir = std::make_unique<QTemporaryDir>();
        Require(dir->isValid());
        sFile = dir->filePath(QStringLiteral("plugin.kst"));
        DataFolder::SetDataFolder(dir->path());
        EngineSettings::Set({.bRememberPreviousValue = true});
        PluginHost::SetClock([] { return QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0)); });
        PluginHost::SetPageSource(
            [this](const QString&, const QString&) {
                modHttp::DownloadResult result;
                result.sPage = sPage;
                return result;
            },
            [](const QString&) { return modHttp::DownloadBytesResult{}; });
    }
};

bool WriteFile(const QString& sPath, const QByteArray& bytes)
{
    QFile file(sPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void RunOnce(clsPlugin& plugin)
{
    UpdateResult result = plugin.Update(true, false);
    if (auto* pDialog = dynamic_cast<HeadlessQuestionDialog*>(result.pQuestionDialog))
        pDialog->Ok();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const size_t pluginSize = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size;
    const QByteArray plugin(bytes, static_cast<qsizetype>(pluginSize));
    setup.sPage =
        nul ? QString::fromUtf8(bytes + pluginSize + 1, static_cast<qsizetype>(size - pluginSize - 1)) : QString();
    Require(WriteFile(setup.sFile, plugin));

    clsPlugin live;
    if (!live.LoadPluginFromFile(setup.sFile))
        return 0;
    live.ArmourPlainFile(); // as the library loads its own files
    RunOnce(live);
    RunOnce(live);
    return 0;
}
