#pragma once

// A response body gathered as it arrives, its content codings undone (gzip and deflate; other
// codings are kept as they came, as browsers do), and refused once it passes a limit, whether
// counted as it came or decompressed.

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

private:
    class Inflater;

    static constexpr size_t kMaxCodings = 4;
    qint64 m_iLimit;
    qint64 m_iReceived = 0;
    Status m_status = Status::Reading;
    std::vector<std::unique_ptr<Inflater>> m_inflaters;
    QByteArray m_body;
};
