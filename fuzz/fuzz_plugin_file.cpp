// A plugin file of any bytes, loaded as the library loads the plugin files of its folders: loaded,
// then, when it held plain XML, handed to the armouring step.
//
// Besides not crashing, it holds these:
// - loading changes no file;
// - only a plain file that reads as a plugin is rewritten (armoured): any other is left as it
//   was, byte for byte;
// - a loaded document is its root element alone (whatever stood outside it is not kept);
// - a rewritten file loads again to the same document.

#include "CrOps.h"
#include "PluginDocument.h"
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

// Whether the document holds its root element and nothing beside it.
bool RootAlone(const pugi::xml_document& document)
{
    const pugi::xml_node root = document.first_child();
    return root.type() == pugi::node_element && !root.next_sibling();
}

QByteArray ReadBytes(const QString& sFile)
{
    QFile file(sFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Loading leaves the file as it was. The armouring step leaves it too unless it is a plain
    // plugin, which is rewritten armoured; only then is there a write to test further: the
    // armoured file loads again to the same document.
    const QString& sFile = PluginFile();
    Require(WriteBytes(sFile, bytes));
    const FileState before = StateOf(sFile);
    pugi::xml_document loaded;
    modXMLUtilities::FileForm form = modXMLUtilities::FileForm::Armoured;
    const bool bLoaded = modXMLUtilities::LoadXMLFromFile(loaded, sFile, &form);
    Require(!bLoaded || RootAlone(loaded));
    Require(StateOf(sFile) == before);
    if (!bLoaded || form != modXMLUtilities::FileForm::Plain || !modXMLUtilities::ArmourPlainFile(loaded, sFile)) {
        Require(StateOf(sFile) == before);
        return 0;
    }
    Require(PluginDocument::IsValidPlugin(loaded));
    Require(ReadBytes(sFile).startsWith(CrOps::sBeginMarker.data()));
    pugi::xml_document again;
    Require(modXMLUtilities::LoadXMLFromFile(again, sFile));
    Require(Stored(again) == Stored(loaded));
    return 0;
}
