/*
 * Encodes a list of texts as one length-prefixed frame, decodes a frame's body back into texts,
 * and splits a long list into lists whose bodies each fit a size limit. Texts reads only the body,
 * so the caller strips the frame's outer header first, and Pieces counts each text as Frame lays
 * it out: four header bytes plus its UTF-8 bytes.
 */
#include "HandOverMessage.h"

#include <QStringDecoder>
#include <QtEndian>

namespace HandOverMessage {

namespace {

void appendCount(QByteArray& bytes, qsizetype iCount)
{
    char header[HeaderBytes];
    qToBigEndian(static_cast<quint32>(iCount), header);
    bytes.append(header, HeaderBytes);
}

} // namespace

QByteArray Frame(const QStringList& texts)
{
    QByteArray body;
    for (const QString& sText : texts) {
        const QByteArray text = sText.toUtf8();
        appendCount(body, text.size());
        body += text;
    }
    QByteArray frame;
    frame.reserve(HeaderBytes + body.size());
    // The outer count covers only the body, so an empty list gives a frame of four zero bytes.
    appendCount(frame, body.size());
    return frame + body;
}

std::optional<QStringList> Texts(const QByteArray& body)
{
    QStringList texts;
    qsizetype iAt = 0;
    while (iAt < body.size()) {
        if (body.size() - iAt < HeaderBytes)
            return std::nullopt;
        const quint32 iLength = qFromBigEndian<quint32>(body.constData() + iAt);
        iAt += HeaderBytes;
        // Compared in 64 bits so that a length near the 32-bit limit cannot wrap; a length running
        // past the end makes the whole body invalid.
        if (iLength > quint64(body.size() - iAt))
            return std::nullopt;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString sText = decoder.decode(QByteArrayView(body).sliced(iAt, iLength));
        if (decoder.hasError())
            return std::nullopt;
        texts.append(std::move(sText));
        iAt += iLength;
    }
    return texts;
}

std::optional<QList<QStringList>> Pieces(const QStringList& texts, qsizetype iMaxBodyBytes)
{
    QList<QStringList> pieces{QStringList()};
    qsizetype iBodyBytes = 0;
    for (const QString& sText : texts) {
        const qsizetype iBytes = HeaderBytes + sText.toUtf8().size();
        if (iBytes > iMaxBodyBytes)
            return std::nullopt;
        if (iBodyBytes + iBytes > iMaxBodyBytes) {
            pieces.append(QStringList());
            iBodyBytes = 0;
        }
        pieces.last().append(sText);
        iBodyBytes += iBytes;
    }
    return pieces;
}

} // namespace HandOverMessage
