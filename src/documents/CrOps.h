#pragma once

// The armour of plugin files: Base64 in two stages, each wrapped between marker lines.
//
// Stage 1 uses the standard alphabet, stage 2 a fixed permutation of it. The armour keeps plugin
// files from being edited by hand by accident; it is an encoding, not encryption.

#include <QByteArray>
#include <QString>

class CrOps
{
public:
    static constexpr QLatin1StringView sBeginMarker{"----- BEGIN KESTRO PLUGIN -----"};
    static constexpr QLatin1StringView sEndMarker{"----- END KESTRO PLUGIN -----"};

    // Armoured text of sTxt: the begin marker line, 60-character lines, the end marker.
    static QString Wrap(const QString& sTxt);
    // The text between the markers with every CR LF removed and blanks trimmed; empty when a marker is missing.
    static QString Unwrap(const QString& sTxt);
    // Wrap of the Base64 of sIn (each character taken as its Windows-1252 byte) in the stage's alphabet.
    static QString B64Encode(const QString& sIn, int iStage);
    // Base64 decoding of Unwrap(sIn) in the stage's alphabet, the bytes read as Windows-1252.
    static QString B64Decode(const QString& sIn, int iStage);

    // The same operations over bytes, for callers that already hold them.
    static QByteArray WrapBytes(QByteArrayView base64);
    static QByteArray UnwrapBytes(QByteArrayView armoured);
    static QByteArray EncodeBytes(QByteArrayView bytes, int iStage);
    static QByteArray DecodeBytes(QByteArrayView armoured, int iStage);
};

// The two-stage transform between a plugin's XML text and its armoured form: encoding applies
// stage 2 then stage 1, decoding stage 1 then stage 2.
QString ArmourText(const QString& sText, bool bDecode);
// The same over Windows-1252 bytes.
QByteArray ArmourBytes(QByteArrayView bytes, bool bDecode);
