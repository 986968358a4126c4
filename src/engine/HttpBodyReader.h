#pragma once

// A response body gathered as it arrives, its content codings undone (gzip, deflate, br and zstd;
// other codings are kept as they came, as browsers do), and refused once it passes a limit, whether
// counted as it came or decompressed. A compressed body that is cut short or damaged is
// undecodable.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

class BodyReader
{
public:
    enum class Status { Reading, TooLarge, Undecodable };

    // contentEncoding is the Content-Encoding header of the answer that carries the body.
    BodyReader(const QByteArray& contentEncoding, qint64 iLimit);
    ~BodyReader();
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    Status Add(QByteArrayView bytes);
    // After the last bytes: whether the compressed data was whole.
    Status Finish();
    QByteArray TakeBody();
    // What an Accept-Encoding header may offer: the codings this reader undoes.
    static QByteArray AcceptedEncodings();

    // Undoes one content coding as the bytes arrive (defined with the reader).
    class Decoder;

private:
    static constexpr size_t kMaxCodings = 4;
    qint64 m_iLimit;
    qint64 m_iReceived = 0;
    Status m_status = Status::Reading;
    std::vector<std::unique_ptr<Decoder>> m_decoders;
    QByteArray m_body;
};
