// Plugin file content of any bytes, through the Windows-1252 codec, the armour and the XML loading.
//
// Besides not crashing, it holds these:
// - the codec gives the bytes back, and encoding then decoding with the armour gives the text back;
// - a file that loads loads again to the same document (the first load may rewrite it armoured);
// - only a plain file that reads as a plugin is rewritten: any other is left byte for byte as it
//   was, and so is every file while files are read only;
// - decoding one stage gives what unwrapping first and decoding the symbols one group at a time
//   gives, whatever blanks and line breaks the text holds.

#include "CrOps.h"
#include "PluginDocument.h"
#include "Windows1252.h"
#include "XMLWriter.h"
#include "modXMLUtilities.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

namespace {

void Require(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

// One plugin file for the whole run, in a folder that is removed at exit. The folder is in memory
// where the system offers one: every input writes the file, and on a disk each write of a
// truncated file waits for the disk, which is no part of what is tested.
const QString& PluginFile()
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/kestro-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/kestro-fuzz-XXXXXX"));
    static const QString sFile = folder.filePath(QStringLiteral("fuzz.kst"));
    return sFile;
}

bool WriteBytes(const QString& sFile, const QByteArray& bytes)
{
    QFile file(sFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
           file.write(bytes) == bytes.size();
}

// What tells a file changed without reading it: a replacing write makes a new file, an
// overwriting one a new modification time.
struct FileState
{
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};

    bool operator==(const FileState& other) const
    {
        return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileState StateOf(const QString& sFile)
{
    struct stat status
    {};
    if (stat(QFile::encodeName(sFile).constData(), &status) != 0)
        return {};
    return {status.st_ino, status.st_size, status.st_mtim};
}

// A document as a plugin file stores it. Loading a plain file and loading its armoured form give
// the same: the values alike, though a CDATA section may come back split around a reference. A
// document with a name Windows-1252 lacks is never stored (nor rewritten): its serialisation.
QByteArray Stored(const pugi::xml_document& document)
{
    QByteArray bytes;
    if (XMLWriter::Write(document, XMLWriter::Charset::Windows1252, bytes))
        return bytes;
    return "(not storable) " + modXMLUtilities::GetXML(document).toUtf8();
}

QByteArray ReadBytes(const QString& sFile)
{
    QFile file(sFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stage-1 symbols decoded group by group, the plain way: four symbols give up to three bytes;
// "=", a symbol outside the alphabet or a missing one counts as -1 and suppresses the byte it
// would complete.
QByteArray ReferenceStage1Decode(const QString& sArmoured)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const QByteArray symbols = Windows1252::Encode(CrOps::Unwrap(sArmoured));
    QByteArray out;
    for (qsizetype i = 0; i < symbols.size(); i += 4) {
        int c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = i + k < symbols.size() && symbols[i + k] != '=' ? int(alphabet.indexOf(symbols[i + k])) : -1;
        if (c[1] != -1)
            out.append(char((c[0] * 4 + c[1] / 16) & 0xFF));
        if (c[2] != -1)
            out.append(char((c[1] * 16 + c[2] / 4) & 0xFF));
        if (c[3] != -1)
            out.append(char((c[2] * 64 + c[3]) & 0xFF));
    }
    return out;
}

void CheckArmourRoundTrip(const QString& sText)
{
    Require(ArmourText(ArmourText(sText, false), true) == sText);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString sText = Windows1252::Decode(bytes);
    Require(Windows1252::Encode(sText) == bytes);
    CheckArmourRoundTrip(sText);
    Require(Windows1252::Encode(CrOps::B64Decode(sText, 1)) == ReferenceStage1Decode(sText));
    Require(CrOps::DecodeBytes(bytes, 1) == ReferenceStage1Decode(sText));

    const QString sDecoded = ArmourText(sText, true);
    CheckArmourRoundTrip(sDecoded);
    pugi::xml_document document;
    if (modXMLUtilities::LoadXMLText(document, sDecoded))
        (void)modXMLUtilities::GetXML(document);

    // The file: loaded read only, then as the program loads it. It stays as it was unless it is a
    // plain plugin, which is rewritten armoured and loads again to the same document.
    const QString& sFile = PluginFile();
    Require(WriteBytes(sFile, bytes));
    const FileState before = StateOf(sFile);
    modXMLUtilities::SetReadOnly(true);
    pugi::xml_document kept;
    const bool bRead = modXMLUtilities::LoadXMLFromFile(kept, sFile);
    modXMLUtilities::SetReadOnly(false);
    Require(StateOf(sFile) == before);

    pugi::xml_document loaded;
    Require(modXMLUtilities::LoadXMLFromFile(loaded, sFile) == bRead);
    if (bRead)
        Require(Stored(loaded) == Stored(kept));
    if (StateOf(sFile) != before) {
        Require(bRead && PluginDocument::IsValidPlugin(kept));
        Require(ReadBytes(sFile).startsWith(CrOps::sBeginMarker.data()));
        pugi::xml_document again;
        Require(modXMLUtilities::LoadXMLFromFile(again, sFile));
        Require(Stored(again) == Stored(kept));
    }
    return 0;
}
