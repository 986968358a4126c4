// Any bytes through the Windows-1252 codec, the armour and the XML text of a plugin file, in memory
// (fuzz_plugin_file loads them from a file).
//
// Besides not crashing, it holds these:
// - the codec gives the bytes back, and encoding then decoding with the armour gives them back;
// - decoding one stage gives what unwrapping first and decoding the symbols one group at a time
//   gives, whatever blanks and line breaks the text holds; the text and byte decoders agree;
// - a document the armour holds, stored again, reads back to what it stores.

#include "CrOps.h"
#include "Windows1252.h"
#include "XMLWriter.h"
#include "modXMLUtilities.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>

namespace {

void Require(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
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

// A document as a plugin file stores it; empty when a name cannot be stored.
QByteArray Stored(const pugi::xml_document& document)
{
    QByteArray bytes;
    return XMLWriter::Write(document, XMLWriter::Charset::Windows1252, bytes) ? bytes : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Each check takes the bytes through the armour once: the round trip over the bytes, the text
    // functions against the byte functions, one stage against the plain reference.
    const QString sText = Windows1252::Decode(bytes);
    Require(Windows1252::Encode(sText) == bytes);
    const QByteArray armoured = ArmourBytes(bytes, false);
    Require(ArmourBytes(armoured, true) == bytes);
    Require(ArmourText(sText, false) == QLatin1StringView(armoured));
    const QByteArray reference = ReferenceStage1Decode(sText);
    Require(Windows1252::Encode(CrOps::B64Decode(sText, 1)) == reference);
    Require(CrOps::DecodeBytes(bytes, 1) == reference);

    const QByteArray decoded = ArmourBytes(bytes, true);
    Require(Windows1252::Encode(ArmourText(sText, true)) == decoded);
    pugi::xml_document document;
    if (decoded.isEmpty() || !modXMLUtilities::LoadXMLText(document, Windows1252::Decode(decoded)))
        return 0;
    const QByteArray stored = Stored(document);
    if (stored.isEmpty())
        return 0;
    pugi::xml_document reread;
    Require(modXMLUtilities::LoadXMLText(reread, Windows1252::Decode(stored)));
    Require(Stored(reread) == stored);
    return 0;
}
