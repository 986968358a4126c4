// Plugin file content of any bytes, through the Windows-1252 codec, the armour and the XML loading.
//
// Besides not crashing, it holds these:
// - the codec gives the bytes back, and encoding then decoding with the armour gives the text back;
// - a file that loads loads again to the same document (the first load may rewrite it armoured);
// - a file that neither decodes nor parses as plain XML is left byte for byte as it was;
// - decoding one stage gives what unwrapping first and decoding the symbols one group at a time
//   gives, whatever blanks and line breaks the text holds.

#include "CrOps.h"
#include "Windows1252.h"
#include "modXMLUtilities.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>

namespace {

void Require(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

// One plugin file for the whole run, in a folder that is removed at exit.
const QString& PluginFile()
{
    static QTemporaryDir folder;
    static const QString sFile = folder.filePath(QStringLiteral("fuzz.kst"));
    return sFile;
}

bool WriteBytes(const QString& sFile, const QByteArray& bytes)
{
    QFile file(sFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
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

    const QString& sFile = PluginFile();
    Require(WriteBytes(sFile, bytes));
    pugi::xml_document plain;
    const bool bPlain = modXMLUtilities::LoadXMLFile(plain, sFile);
    pugi::xml_document loaded;
    if (modXMLUtilities::LoadXMLFromFile(loaded, sFile)) {
        pugi::xml_document again;
        Require(modXMLUtilities::LoadXMLFromFile(again, sFile));
        Require(modXMLUtilities::GetXML(again) == modXMLUtilities::GetXML(loaded));
    } else if (!bPlain) {
        Require(ReadBytes(sFile) == bytes);
    }
    return 0;
}
