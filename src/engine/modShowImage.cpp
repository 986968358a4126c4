#include "modShowImage.h"

#include "DataFolder.h"
#include "PluginHost.h"
#include "SafeFile.h"
#include "modCrc.h"
#include "modDebug.h"
#include "modHttp.h"
#include "modUtilities.h"

#include <QDir>

#include <optional>
#include <utility>

using modDebug::WriteDebugLog;

namespace modShowImage {

namespace {

// Logos are small pictures; anything larger is not read, so a hostile address or file cannot make
// the program hold an arbitrary amount of memory. A header that claims more pixels than a decoder
// would allocate is refused as well (LogoPicture::kMaxPixels).
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

// The raw bytes behind an http or https address. Like a page fetch, an HTTP error status still
// gives its body; the decoder then decides whether it is a picture. Empty on any failure.
QByteArray FetchPictureBytes(const QString& sURL, std::optional<modHttp::DownloadBytesResult> fetched)
{
    modHttp::DownloadBytesResult result = fetched ? std::move(*fetched) : PluginHost::FetchPicture(sURL);
    if (result.bFailed || result.bTimedOut || result.bytes.size() > kMaxPictureBytes)
        return {};
    return std::move(result.bytes);
}

QByteArray ReadPictureFile(const QString& sPath)
{
    // The shared reader takes regular files only and never waits to open one: a FIFO or a pipe named
    // as a logo would never end.
    QByteArray bytes;
    modUtilities::ReadFileBytes(sPath, kMaxPictureBytes, bytes);
    return bytes;
}

// fetched, when given, is what the address gave already. The picture's bytes are what gets kept in
// the images folder and what the CRC is taken of.
LogoPicture LoadPicture(const QString& sPath, std::optional<modHttp::DownloadBytesResult> fetched = {})
{
    if (sPath.isEmpty())
        return {};
    QByteArray bytes = modHttp::IsURL(sPath) ? FetchPictureBytes(sPath, std::move(fetched)) : ReadPictureFile(sPath);
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes)
        return {};
    return LogoPicture::FromBytes(std::move(bytes));
}

// A save name is a plain file name inside the images folder, or empty for no save.
bool IsAcceptedSaveName(const QString& sSaveFilename)
{
    if (sSaveFilename.isEmpty())
        return true;
    if (sSaveFilename.contains(QLatin1Char('\\')) || sSaveFilename.contains(QLatin1Char('/')))
        return false;
    return modUtilities::CleanFileName(sSaveFilename) == sSaveFilename;
}

bool KeepInImagesFolder(const QString& sPath, const QByteArray& bytes)
{
    if (!QDir().mkpath(ImagesFolder()))
        return false;
    QString sError;
    if (SafeFile::Write(sPath, bytes, &sError))
        return true;
    WriteDebugLog(QLatin1StringView("Could not keep the logo in ") + sPath + QLatin1StringView(": ") + sError);
    return false;
}

} // namespace

namespace {

FetchedAhead*& innermostAhead()
{
    static FetchedAhead* pInnermost = nullptr;
    return pInnermost;
}

} // namespace

FetchedAhead::FetchedAhead(const QString& sAddress, const modHttp::DownloadBytesResult& result)
    : m_sAddress(sAddress), m_result(result), m_pOuter(innermostAhead())
{
    innermostAhead() = this;
}

FetchedAhead::~FetchedAhead()
{
    if (innermostAhead() == this)
        innermostAhead() = m_pOuter;
}

std::optional<modHttp::DownloadBytesResult> FetchedAhead::Take(const QString& sAddress)
{
    FetchedAhead* pAhead = innermostAhead();
    if (!pAhead || pAhead->m_sAddress != sAddress)
        return std::nullopt;
    return std::exchange(pAhead->m_result, std::nullopt);
}

QString ImagesFolder()
{
    return DataFolder::GetDataFolder() + QLatin1StringView("/images/");
}

LogoPicture LoadPictureFromPath(const QString& sPath)
{
    return LoadPicture(sPath);
}

QString ShowLogo(LogoPicture& picture, const QString& sLoadFilename, const QString& sSaveFilename, bool bReturnCRC32)
{
    if (!IsAcceptedSaveName(sSaveFilename)) {
        WriteDebugLog(QLatin1StringView("ShowLogo: refused save name ") + sSaveFilename);
        return {};
    }

    // The random numbers keep caches from answering with an old picture; the address as written
    // comes last, for servers that refuse extra query text. A file path is the same in all three.
    const QString tries[] = {modHttp::AddCacheBuster(sLoadFilename, false),
                             modHttp::AddCacheBuster(sLoadFilename, true), sLoadFilename};
    LogoPicture loaded;
    QString sLoadedFrom;
    std::optional<modHttp::DownloadBytesResult> ahead =
        modHttp::IsURL(sLoadFilename) ? FetchedAhead::Take(sLoadFilename) : std::nullopt;
    for (const QString& sTry : tries) {
        sLoadedFrom = sTry;
        loaded = LoadPicture(sTry, std::exchange(ahead, std::nullopt));
        if (!loaded.isNull() || ProgramState::IsExiting())
            break;
    }
    picture = loaded;

    bool bKept = false;
    const QString sKeptPath = ImagesFolder() + sSaveFilename;
    if (!sSaveFilename.isEmpty() && !loaded.isNull()) {
        bKept = KeepInImagesFolder(sKeptPath, loaded.bytes());
        if (!bKept)
            WriteDebugLog(QLatin1StringView("ShowLogo: cannot save ") + sKeptPath);
    }

    if (!bReturnCRC32)
        return {};
    if (!sSaveFilename.isEmpty())
        return bKept ? modCrc::GetFileCRC32(sKeptPath) : QString();
    if (modHttp::IsURL(sLoadedFrom)) {
        // The CRC of the picture's file as it would be kept: the bytes that were loaded. Writing them
        // to a temporary file first and taking that file's CRC gives the same text.
        return loaded.isNull() ? QString() : modCrc::CRC32Text(modCrc::CRC32(loaded.bytes()));
    }
    return modCrc::GetFileCRC32(sLoadFilename);
}

} // namespace modShowImage
