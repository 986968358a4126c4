#include "PluginLibrary.h"

#include "ActivateBatch.h"
#include "ActivateChoices.h"
#include "DataFolder.h"
#include "PluginDocument.h"
#include "ProgramState.h"
#include "UpdateCycle.h"
#include "clsPlugin.h"
#include "modDebug.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

using modDebug::WriteDebugLog;
using modUtilities::ShowInfoMessage;

namespace {

constexpr QLatin1StringView sUnableToImport("Unable to import plugin:");
constexpr QLatin1StringView sUnableToDeactivate("Unable to deactivate plugin:");
constexpr QLatin1StringView sUnableToCreateFolder("Unable to create folder:");
constexpr QLatin1StringView sUnableToReadFolder("Unable to read folder:");
constexpr QLatin1StringView sUnableToSave("Unable to save plugin:");
constexpr QLatin1StringView sCrLf("\r\n");

// The longest file name, in UTF-8 bytes, given to a plugin file: the file systems the program runs on
// take 255, and a save writes a temporary file with a longer name beside it.
constexpr qsizetype kMaxFileNameBytes = 200;

void showFailure(QLatin1StringView sFailure, const QString& sPath)
{
    ShowInfoMessage(sFailure + sCrLf + QDir::toNativeSeparators(sPath));
}

QString activeKey(qint16 iPluginID)
{
    return QLatin1Char('_') + QString::number(iPluginID);
}

// Nothing at all is at the path: no file, no folder, not even a link that leads nowhere.
bool isFree(const QString& sPath)
{
    const QFileInfo info(sPath);
    return !info.exists() && !info.isSymLink();
}

// Drops a copy suffix from a file name: " (name)" at the end of the name, as activations write it.
// Only a "(" after the first character and before the first ")" counts; the character just before
// it (the blank) goes too.
QString withoutCopySuffix(const QString& sName)
{
    const qsizetype iOpen = sName.indexOf(QLatin1Char('('));
    const qsizetype iClose = sName.indexOf(QLatin1Char(')'));
    if (iOpen >= 1 && iClose > iOpen)
        return sName.left(iOpen - 1);
    return sName;
}

// The file name of one candidate, cut so that it fits the file system: the copy name goes first,
// then the end of the plugin's own name.
QString candidateName(const QString& sPrefix, QString sName, QString sCopyName, const QString& sExtension)
{
    const auto compose = [&]() -> QString {
        QString sFile = sPrefix + sName;
        if (!sCopyName.isEmpty())
            sFile += QStringLiteral(" (") + sCopyName + QLatin1Char(')');
        return sFile + sExtension;
    };
    QString sFile = compose();
    while (sFile.toUtf8().size() > kMaxFileNameBytes && (!sCopyName.isEmpty() || sName.size() > 1)) {
        if (!sCopyName.isEmpty())
            sCopyName.chop(1);
        else
            sName.chop(1);
        sFile = compose();
    }
    return sFile;
}

// Finds a free path in the folder and takes it with an empty file, so that nothing written there
// meanwhile is overwritten; empty when every candidate is taken.
QString takeFreePath(const QString& sFolder, const QString& sName, const QString& sCopyName, const QString& sExtension)
{
    for (int iTry = 1; iTry <= PluginLibrary::kNameTries; ++iTry) {
        const QString sPrefix =
            iTry == 1 ? QString() : QString::number(QRandomGenerator::global()->bounded(10000)) + QLatin1Char('.');
        const QString sPath = sFolder + QLatin1Char('/') + candidateName(sPrefix, sName, sCopyName, sExtension);
        if (!isFree(sPath))
            continue;
        QFile file(sPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return sPath;
    }
    return {};
}

// The plugin's own part of a file name: what CleanFileName keeps, never a dot-file.
QString cleanName(const QString& sName)
{
    const QString sClean = modUtilities::CleanFileName(sName);
    return sClean.isEmpty() ? QStringLiteral("plugin") : sClean;
}

} // namespace

QString PluginLibrary::TakeFreePath(const QString& sFolder, const QString& sName, const QString& sExtension)
{
    return takeFreePath(sFolder, cleanName(sName), QString(), sExtension);
}

QString PluginLibrary::ImagesFolder()
{
    return DataFolder::GetDataFolder() + QStringLiteral("/images");
}

QString PluginLibrary::PluginsFolder()
{
    return DataFolder::GetDataFolder() + QStringLiteral("/plugins");
}

QString PluginLibrary::ActiveFolder()
{
    return PluginsFolder() + QStringLiteral("/active");
}

QString PluginLibrary::NotActiveFolder()
{
    return PluginsFolder() + QStringLiteral("/notactive");
}

PluginLibrary::PluginLibrary(UpdateCycle& cycle, const Parts& parts, QObject* parent)
    : QObject(parent), m_cycle(cycle), m_parts(parts)
{}

PluginLibrary::~PluginLibrary() = default;

void PluginLibrary::SetParts(const Parts& parts)
{
    m_parts = parts;
}

bool PluginLibrary::CreateDirectoryStructure()
{
    const QString sData = DataFolder::GetDataFolder();
    WriteDebugLog(QLatin1StringView("CreateDirectoryStructure (") + sData + QLatin1Char(')'));
    // A folder that cannot be made is named once; the folders below it are not tried. A message is
    // a wait, after which this object may be gone.
    const QPointer<PluginLibrary> self(this);
    const auto ensure = [](const QString& sPath) {
        WriteDebugLog(QLatin1StringView("Checking if directory exists: ") + sPath);
        if (QFileInfo(sPath).isDir()) {
            WriteDebugLog(QStringLiteral("Yes"));
            return true;
        }
        WriteDebugLog(QStringLiteral("No, creating..."));
        if (QDir().mkpath(sPath)) // with its parents: ~/.local/share may be missing too
            return true;
        showFailure(sUnableToCreateFolder, sPath);
        return false;
    };
    if (!ensure(sData) || !self)
        return false;
    const bool bImages = ensure(ImagesFolder());
    if (!self || !ensure(PluginsFolder()) || !self)
        return false;
    const bool bActive = ensure(ActiveFolder());
    if (!self)
        return false;
    const bool bNotActive = ensure(NotActiveFolder());
    return self && bImages && bActive && bNotActive;
}

void PluginLibrary::LoadAllPlugins()
{
    const QPointer<PluginLibrary> self(this);
    for (const auto& [sFolder, bActive] : {std::pair{NotActiveFolder(), false}, std::pair{ActiveFolder(), true}}) {
        const QFileInfo folder(sFolder);
        if (!folder.isDir())
            continue; // already named by CreateDirectoryStructure
        if (!folder.isReadable()) {
            showFailure(sUnableToReadFolder, sFolder);
            if (!self)
                return;
            continue;
        }
        // Dot-files and sub-folders are not listed; every other file is tried.
        const QDir dir(sFolder);
        const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString& sName : names)
            LoadPlugin(dir.filePath(sName), bActive);
    }
}

bool PluginLibrary::LoadPlugin(const QString& sFilename, bool bActive)
{
    auto plugin = std::make_shared<clsPlugin>();
    if (!plugin->LoadPluginFromFile(sFilename))
        return false;
    // The library's files are its own: a plain plugin among them is armoured once read.
    plugin->ArmourPlainFile();
    if (bActive) {
        if (m_parts.pTree)
            m_parts.pTree->AddToTree(activeKey(plugin->iPluginID), plugin->GetTitle(), true, plugin->bSticky, false);
        m_cycle.ActivePlugins().Append(std::move(plugin));
    } else if (m_parts.pTree) {
        m_parts.pTree->AddToTree(sFilename, plugin->GetTitle(), false, false,
                                 plugin->IsExpired() || !plugin->IsVersionCompatible());
    }
    return true;
}

void PluginLibrary::OpenActivatePluginDialog(const QString& sFilename, bool bImport, bool bDuplicate)
{
    if (sFilename.trimmed().isEmpty())
        return;
    if (m_parts.pDialogs && m_parts.pDialogs->RaiseActivateDialog(sFilename))
        return;

    // A file brought in from outside the library is only read: the user may still cancel, and it
    // stays as it was whatever happens.
    const ActivateFileCheck check = ActivateBatch::CheckFile(sFilename, bImport, bDuplicate);
    if (check.outcome == ActivateFileCheck::Outcome::Expired ||
        check.outcome == ActivateFileCheck::Outcome::NeedsNewerVersion) {
        if (m_parts.pTree)
            m_parts.pTree->SetNodesExpired(sFilename);
    }
    if (check.outcome != ActivateFileCheck::Outcome::Valid) {
        ShowInfoMessage(ActivateBatch::FailureMessage(check));
        return;
    }
    if (m_parts.pDialogs)
        m_parts.pDialogs->OpenActivateDialog(check.request, ActivateOne());
}

void PluginLibrary::OpenActivatePluginDialogs(const QStringList& files)
{
    // A file whose activate dialog is open is not read again: its dialog comes forward.
    QStringList toRead;
    for (const QString& sFile : ActivateBatch::UniqueFiles(files)) {
        if (!m_parts.pDialogs || !m_parts.pDialogs->RaiseActivateDialog(sFile))
            toRead.append(sFile);
    }
    ActivateBatch batch(toRead);
    if (batch.Count() == 0)
        return;

    // Reading many files takes a while: the progress shows and events run between files. Each of
    // those waits may end the library or the program; the progress ends with this function.
    const QPointer<PluginLibrary> self(this);
    std::unique_ptr<ILibraryProgress> progress;
    if (batch.Count() > 1 && m_parts.pDialogs)
        progress = m_parts.pDialogs->StartProgress(ActivateBatch::sReadingText, batch.Count());
    while (!batch.AtEnd()) {
        batch.ReadNext();
        if (!progress || batch.AtEnd())
            continue;
        const bool bGoOn = progress->Step(batch.Done());
        if (!self || ProgramState::IsExiting() || !bGoOn)
            return;
    }
    progress.reset();

    if (m_parts.pTree) {
        for (const QString& sFile : batch.OutOfService())
            m_parts.pTree->SetNodesExpired(sFile);
    }
    if (const QString sMessage = batch.FailureMessage(); !sMessage.isEmpty()) {
        ShowInfoMessage(sMessage); // a wait
        if (!self || ProgramState::IsExiting())
            return;
    }
    if (!m_parts.pDialogs)
        return;
    // A later start may have offered some of the same files while this waited: their dialog stands.
    QList<ActivateDialogRequest> requests = batch.Requests();
    requests.removeIf([this](const ActivateDialogRequest& request) {
        return m_parts.pDialogs->RaiseActivateDialog(request.sFilename);
    });
    if (requests.isEmpty())
        return;
    if (requests.size() == 1) {
        m_parts.pDialogs->OpenActivateDialog(requests.first(), ActivateOne());
        return;
    }
    // The dialog may outlive the library.
    m_parts.pDialogs->OpenActivateDialogs(requests, [self](const QList<ActivateChoice>& activations) {
        if (self)
            self->ActivatePlugins(activations);
    });
}

ActivateHandler PluginLibrary::ActivateOne()
{
    // The dialog may outlive the library.
    return [self = QPointer<PluginLibrary>(this)](const QString& sFilename, bool bStickyUpdates, bool bCreateAsCopy,
                                                  const QString& sCopyName, bool bImport) {
        if (self)
            self->ActivatePlugin(sFilename, bStickyUpdates, bCreateAsCopy, sCopyName, bImport);
    };
}

void PluginLibrary::ActivatePlugins(const QList<ActivateChoice>& activations)
{
    // The progress lets events run between two activations, and each of those waits may end the
    // library or the program. Files that cannot be activated meanwhile are told together at the end.
    const QPointer<PluginLibrary> self(this);
    const int iTotal = int(activations.size());
    std::unique_ptr<ILibraryProgress> progress;
    if (iTotal > 1 && m_parts.pDialogs)
        progress = m_parts.pDialogs->StartProgress(ActivateChoices::sActivatingText, iTotal);
    QStringList failed;
    QStringList* const pOuterFailures = m_pImportFailures;
    m_pImportFailures = &failed;
    for (int i = 0; i < iTotal; ++i) {
        const ActivateChoice& choice = activations.at(i);
        ActivatePlugin(choice.sFilename, choice.bStickyUpdates, choice.bCreateAsCopy, choice.sCopyName, choice.bImport);
        if (!progress || i + 1 == iTotal)
            continue;
        const bool bGoOn = progress->Step(i + 1);
        if (!self)
            return;
        if (ProgramState::IsExiting() || !bGoOn)
            break; // the rest are not activated
    }
    m_pImportFailures = pOuterFailures;
    if (m_parts.pTrayMenu && !m_pImportFailures)
        m_parts.pTrayMenu->ResetMenu();
    progress.reset();
    if (!failed.isEmpty() && !ProgramState::IsExiting())
        ShowInfoMessage(ActivateBatch::UnableToImportMessage(failed));
}

void PluginLibrary::ActivatePlugin(const QString& sFilename, bool bStickyUpdates, bool bCreateAsCopy,
                                   const QString& sCopyName, bool bImport)
{
    if (sFilename.trimmed().isEmpty())
        return;

    // The file is read first: one that went away or stopped being a plugin since the dialog opened
    // is not activated, and nothing is written.
    pugi::xml_document document;
    if (!modXMLUtilities::ReadXMLFromFile(document, sFilename) || !PluginDocument::IsValidPlugin(document)) {
        ImportFailed(sFilename);
        return;
    }

    const modUtilities::PathParts parts = modUtilities::SplitPath(sFilename);
    const QString sName = cleanName(withoutCopySuffix(parts.sName));
    const QString sFileCopyName =
        bCreateAsCopy && !sCopyName.trimmed().isEmpty() ? modUtilities::CleanFileName(sCopyName) : QString();
    const QString sNewPath = takeFreePath(ActiveFolder(), sName, sFileCopyName, parts.sExtension);
    if (sNewPath.isEmpty()) {
        ImportFailed(sFilename);
        return;
    }

    const pugi::xml_node pluginNode = document.select_node("//kestro/plugin").node();
    if (bCreateAsCopy) {
        modXMLUtilities::SetNodeText(modXMLUtilities::GetOrCreateChild(pluginNode, QStringLiteral("copyName")),
                                     sCopyName);
        modXMLUtilities::SetNodeText(modXMLUtilities::GetOrCreateChild(pluginNode, QStringLiteral("doNotAskAgain")),
                                     QStringLiteral("False"));
    }
    modXMLUtilities::SetNodeText(modXMLUtilities::GetOrCreateChild(pluginNode, QStringLiteral("sticky")),
                                 bStickyUpdates ? QStringLiteral("true") : QStringLiteral("false"));
    if (!modXMLUtilities::SaveXML(document, sNewPath)) {
        QFile::remove(sNewPath); // the empty file that held the name
        ImportFailed(sNewPath);
        return;
    }

    auto plugin = std::make_shared<clsPlugin>();
    if (!plugin->LoadPluginFromFile(sNewPath)) {
        ImportFailed(sNewPath);
        return;
    }
    // Activating a not-active plugin moves it; an import or a copy leaves its source where it is. A
    // source that cannot be removed would leave the plugin in both folders: the activation is undone.
    if (!bCreateAsCopy && !bImport) {
        if (!QFile::remove(sFilename)) {
            QFile::remove(sNewPath);
            ImportFailed(sFilename);
            return;
        }
        if (m_parts.pTree)
            m_parts.pTree->RemoveNode(sFilename);
    }
    if (m_parts.pTree)
        m_parts.pTree->AddToTree(activeKey(plugin->iPluginID), plugin->GetTitle(), true, plugin->bSticky, false);
    m_cycle.ActivePlugins().Append(std::move(plugin));
    m_cycle.SetMyUpdateStyle(m_cycle.GetMyUpdateStyle());
    // Many activated together rebuild the tray's menu once, at the end.
    if (m_parts.pTrayMenu && !m_pImportFailures)
        m_parts.pTrayMenu->ResetMenu();
}

void PluginLibrary::ImportFailed(const QString& sPath)
{
    if (m_pImportFailures)
        m_pImportFailures->append(sPath);
    else
        showFailure(sUnableToImport, sPath);
}

QString PluginLibrary::DeactivatePlugin(qint16 iPluginID)
{
    if (m_cycle.IsUpdating()) {
        m_cycle.QueueDeactivation(iPluginID);
        return {};
    }
    const std::shared_ptr<clsPlugin> plugin = FindActivePlugin(iPluginID);
    if (!plugin || plugin->IsCurrentlyUpdating())
        return {};
    const QString sOldPath = plugin->GetFilename();
    const QString sTitle = plugin->GetTitle();
    m_cycle.ActivePlugins().Remove(iPluginID);
    if (m_parts.pTrayMenu)
        m_parts.pTrayMenu->ResetMenu();

    const auto failed = [&sOldPath] {
        showFailure(sUnableToDeactivate, sOldPath);
        return QString();
    };
    pugi::xml_document document;
    if (!modXMLUtilities::LoadXMLFromFile(document, sOldPath) || !PluginDocument::IsValidPlugin(document))
        return failed();
    const modUtilities::PathParts parts = modUtilities::SplitPath(sOldPath);
    const QString sNewPath = takeFreePath(NotActiveFolder(), cleanName(parts.sName), {}, parts.sExtension);
    if (sNewPath.isEmpty())
        return failed();
    clsPlugin moved;
    if (!modXMLUtilities::SaveXML(document, sNewPath) || !moved.LoadPluginFromFile(sNewPath)) {
        QFile::remove(sNewPath);
        return failed();
    }
    // A plugin left in both folders would run again at the next start: the move is undone instead.
    if (!QFile::remove(sOldPath)) {
        QFile::remove(sNewPath);
        return failed();
    }
    if (m_parts.pTree) {
        m_parts.pTree->RemoveNode(activeKey(iPluginID));
        m_parts.pTree->AddToTree(sNewPath, sTitle, false, false, moved.IsExpired() || !moved.IsVersionCompatible());
    }
    return sNewPath;
}

void PluginLibrary::DeletePlugin(qint16 iPluginID, const QString& sKey)
{
    QString sPath = sKey;
    if (sPath.isEmpty() && FindActivePlugin(iPluginID))
        sPath = DeactivatePlugin(iPluginID);
    if (sPath.isEmpty())
        return;
    const QPointer<PluginLibrary> self(this);
    const bool bGone = modUtilities::RecycleFile(sPath); // the user confirms: a wait
    if (bGone && self && m_parts.pTree)
        m_parts.pTree->RemoveNode(sPath);
}

void PluginLibrary::ImportPlugin()
{
    if (!m_parts.pDialogs)
        return;
    const QPointer<PluginLibrary> self(this);
    const QString sPath = m_parts.pDialogs->ShowOpenFileDialog(QStringLiteral("Import Plugin"), {});
    if (self)
        OpenActivatePluginDialog(sPath, true, false);
}

void PluginLibrary::OpenGoURL(qint16 iPluginID, const QString& sFilename)
{
    if (sFilename.isEmpty()) {
        if (const std::shared_ptr<clsPlugin> plugin = FindActivePlugin(iPluginID))
            plugin->GetOrLaunchGoURL(true);
        return;
    }
    // A not-active plugin whose go URL needs answers asks its questions; it is kept while its
    // dialog is open, so that the dialog's Ok can still open the page.
    std::erase_if(m_askingPlugins, [](const std::shared_ptr<clsPlugin>& plugin) { return !plugin->bInputFormActive; });
    auto plugin = std::make_shared<clsPlugin>();
    if (!plugin->LoadPluginFromFile(sFilename))
        return;
    plugin->GetOrLaunchGoURL(true);
    if (plugin->bInputFormActive)
        m_askingPlugins.push_back(std::move(plugin));
}

bool PluginLibrary::ToggleSticky(qint16 iPluginID)
{
    const std::shared_ptr<clsPlugin> plugin = FindActivePlugin(iPluginID);
    if (!plugin)
        return false;
    const bool bSticky = !plugin->bSticky;
    // The flag is written through a second object loaded from the file, so that no run state of
    // the running plugin reaches the file. A flag that cannot be stored is not changed either.
    clsPlugin stored;
    bool bStored = stored.LoadPluginFromFile(plugin->GetFilename());
    if (bStored) {
        stored.SetSticky(bSticky);
        bStored = stored.SavePlugin();
    }
    if (!bStored) {
        showFailure(sUnableToSave, plugin->GetFilename());
        return plugin->bSticky;
    }
    plugin->SetSticky(bSticky);
    return bSticky;
}

void PluginLibrary::EditPlugin(qint16 iPluginID)
{
    if (const std::shared_ptr<clsPlugin> plugin = FindActivePlugin(iPluginID))
        plugin->Edit();
}

void PluginLibrary::OpenRenameCopyDialog(const std::shared_ptr<clsPlugin>& plugin)
{
    if (!plugin || !m_parts.pDialogs)
        return;
    if (!m_parts.pDialogs->RaiseRenameDialog(*plugin))
        m_parts.pDialogs->OpenRenameDialog(plugin);
}

std::shared_ptr<clsPlugin> PluginLibrary::FindActivePlugin(qint16 iPluginID) const
{
    return m_cycle.ActivePlugins().Find(iPluginID);
}
