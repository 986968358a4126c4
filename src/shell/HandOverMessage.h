#pragma once

// What one start of the program hands to the running one: a list of texts (the files it was given, or
// "_OPEN"), sent as one frame on the local socket. A frame is a 32-bit big-endian byte count followed by
// that many bytes; inside, each text is its own 32-bit big-endian byte count and that many bytes of
// UTF-8. A list is never joined into one text, so no character of a file name means anything.

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace HandOverMessage {

inline constexpr qsizetype HeaderBytes = 4;

// The frame that carries the texts.
QByteArray Frame(const QStringList& texts);
// The texts inside a frame's bytes (after its header); nothing when they do not fill it exactly or one
// is not UTF-8.
std::optional<QStringList> Texts(const QByteArray& body);
// The texts split, in order, into lists whose frames hold at most iMaxBodyBytes each after the header
// (an empty list is one empty message); nothing when one text alone does not fit.
std::optional<QList<QStringList>> Pieces(const QStringList& texts, qsizetype iMaxBodyBytes);

} // namespace HandOverMessage
