#pragma once

// Logo pictures: loads a plugin's logo from an address or a file, keeps a copy in the images folder
// when asked, and gives the CRC-32 text of the picture's file, which a plugin run compares with the
// value it stored last time to tell whether the logo changed.

#include "LogoPicture.h"
#include "modHttp.h"

#include <QString>

#include <optional>

namespace modShowImage {

// Loads the picture of sLoadFilename (an address when it contains "://", else a file path) into
// picture (checked by its bytes, see LogoPicture), trying the address with a cache-breaking number first, then with a
// cache-breaking number pair, then as written. A picture that cannot be loaded leaves picture empty.
//
// sSaveFilename, when not empty, is a plain file name: the picture is kept in the images folder
// under it, byte for byte as it was loaded. A name that could leave the images folder (a separator,
// a leading full stop, a character CleanFileName removes, ".", "..") refuses the whole call: the
// result is empty and nothing is loaded, shown or saved.
//
// With bReturnCRC32 the result is the CRC-32 text (upper-case hexadecimal without leading zeros) of
// the kept file, or of the picture's bytes for an address without a save name, or of the file
// sLoadFilename itself otherwise; empty when there is none, when no CRC is asked, or when saving
// failed.
QString ShowLogo(LogoPicture& picture, const QString& sLoadFilename, const QString& sSaveFilename, bool bReturnCRC32);

// A picture's first try fetched ahead of time (a plugin run's watched logo comes in with its page).
// While an object of this class lives, the first try of ShowLogo for that address takes this result
// instead of fetching it, once. Objects nest; the innermost is asked.
class FetchedAhead final
{
public:
    FetchedAhead(const QString& sAddress, const modHttp::DownloadBytesResult& result);
    ~FetchedAhead();
    FetchedAhead(const FetchedAhead&) = delete;
    FetchedAhead& operator=(const FetchedAhead&) = delete;

    // The result for the address, once; none for any other address or the second time.
    static std::optional<modHttp::DownloadBytesResult> Take(const QString& sAddress);

private:
    QString m_sAddress;
    std::optional<modHttp::DownloadBytesResult> m_result;
    FetchedAhead* m_pOuter = nullptr;
};

// The picture at the address (http and https only) or in the file, or a null picture.
LogoPicture LoadPictureFromPath(const QString& sPath);

// The data folder + "/images/", where logos are kept.
QString ImagesFolder();

} // namespace modShowImage
