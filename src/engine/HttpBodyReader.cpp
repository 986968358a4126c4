#include "HttpBodyReader.h"

#include <QList>

#include <zlib.h>

#include <algorithm>
#include <utility>

// Undoes one content coding (gzip or deflate) as the bytes arrive. "deflate" is meant to be a zlib
// stream, but some servers send bare deflate data; as in browsers, the first bytes tell which.
class BodyReader::Inflater
{
public:
    explicit Inflater(bool bGzip) : m_bGzip(bGzip) {}
    ~Inflater()
    {
        if (m_bStarted)
            inflateEnd(&m_stream);
    }
    Q_DISABLE_COPY_MOVE(Inflater)

    // Appends what the input decompresses to, stopping once the output passes iLimit bytes. False
    // when the input is not data of this coding.
    bool Feed(QByteArrayView input, QByteArray& output, qint64 iLimit)
    {
        if (m_bEnded || input.isEmpty())
            return true; // what follows the end of the compressed data is ignored, as in browsers
        if (!m_bStarted) {
            // Two bytes tell a zlib header from bare deflate data.
            m_head += input;
            if (!m_bGzip && m_head.size() < 2)
                return true;
            const auto b0 = static_cast<unsigned char>(m_head[0]);
            const bool bZlib =
                !m_bGzip && (b0 & 0x0F) == 8 && (b0 * 256 + static_cast<unsigned char>(m_head[1])) % 31 == 0;
            const int iWindowBits = m_bGzip ? 16 + MAX_WBITS : (bZlib ? MAX_WBITS : -MAX_WBITS);
            if (inflateInit2(&m_stream, iWindowBits) != Z_OK)
                return false;
            m_bStarted = true;
            const QByteArray head = std::exchange(m_head, {});
            return Feed(head, output, iLimit);
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = static_cast<uInt>(input.size());
        constexpr qsizetype kStep = 64 * 1024;
        while (!m_bEnded && output.size() <= iLimit) {
            const qsizetype iOld = output.size();
            output.resize(iOld + kStep);
            m_stream.next_out = reinterpret_cast<Bytef*>(output.data() + iOld);
            m_stream.avail_out = static_cast<uInt>(kStep);
            const int iResult = inflate(&m_stream, Z_NO_FLUSH);
            output.resize(iOld + kStep - m_stream.avail_out);
            if (iResult == Z_STREAM_END)
                m_bEnded = true;
            else if (iResult != Z_OK && iResult != Z_BUF_ERROR)
                return false;
            if (m_stream.avail_in == 0 && m_stream.avail_out != 0)
                break; // all input taken and all output given
            if (iResult == Z_BUF_ERROR && m_stream.avail_in == 0)
                break;
        }
        return true;
    }

    // Whether the compressed data was complete; a body that carried none counts as complete.
    bool Finished() const { return m_bEnded || (!m_bStarted && m_head.isEmpty()); }

private:
    bool m_bGzip;
    bool m_bStarted = false;
    bool m_bEnded = false;
    QByteArray m_head;
    z_stream m_stream{};
};

BodyReader::BodyReader(const QByteArray& contentEncoding, qint64 iLimit) : m_iLimit(iLimit)
{
    for (QByteArray coding : contentEncoding.split(',')) {
        coding = coding.trimmed().toLower();
        if (coding == "gzip" || coding == "x-gzip")
            m_inflaters.push_back(std::make_unique<Inflater>(true));
        else if (coding == "deflate")
            m_inflaters.push_back(std::make_unique<Inflater>(false));
    }
    // The codings were applied in the order listed, so they are undone from the last.
    std::reverse(m_inflaters.begin(), m_inflaters.end());
    if (m_inflaters.size() > kMaxCodings)
        m_status = Status::Undecodable;
}

BodyReader::~BodyReader() = default;

BodyReader::Status BodyReader::Add(QByteArrayView bytes)
{
    if (m_status != Status::Reading || bytes.isEmpty())
        return m_status;
    m_iReceived += bytes.size();
    if (m_iReceived > m_iLimit)
        return m_status = Status::TooLarge;
    if (m_inflaters.empty()) {
        m_body += bytes;
        return m_status;
    }
    QByteArray data = bytes.toByteArray();
    for (const std::unique_ptr<Inflater>& pInflater : m_inflaters) {
        QByteArray decoded;
        if (!pInflater->Feed(data, decoded, m_iLimit))
            return m_status = Status::Undecodable;
        data = std::move(decoded);
        if (data.size() > m_iLimit)
            return m_status = Status::TooLarge;
    }
    m_body += data;
    if (m_body.size() > m_iLimit)
        m_status = Status::TooLarge;
    return m_status;
}

BodyReader::Status BodyReader::Finish()
{
    if (m_status == Status::Reading) {
        for (const std::unique_ptr<Inflater>& pInflater : m_inflaters) {
            if (!pInflater->Finished())
                m_status = Status::Undecodable;
        }
    }
    return m_status;
}

QByteArray BodyReader::TakeBody()
{
    return std::exchange(m_body, {});
}
