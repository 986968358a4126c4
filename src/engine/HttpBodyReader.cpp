#include "HttpBodyReader.h"

#include <QList>

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <utility>

class BodyReader::Decoder
{
public:
    virtual ~Decoder() = default;
    // Appends what the input decompresses to, stopping once the output passes iLimit bytes. False
    // when the input is not data of this coding.
    virtual bool Feed(QByteArrayView input, QByteArray& output, qint64 iLimit) = 0;
    // Whether the compressed data was complete; a body that carried none counts as complete.
    virtual bool Finished() const = 0;
};

namespace {

// Output grows by this much at a time.
constexpr qsizetype kStep = 64 * 1024;

// Undoes gzip or deflate. "deflate" is meant to be a zlib stream, but some servers send bare
// deflate data; as in browsers, the first bytes tell which.
class Inflater final : public BodyReader::Decoder
{
public:
    explicit Inflater(bool bGzip) : m_bGzip(bGzip) {}
    ~Inflater() override
    {
        if (m_bStarted)
            inflateEnd(&m_stream);
    }
    Q_DISABLE_COPY_MOVE(Inflater)

    bool Feed(QByteArrayView input, QByteArray& output, qint64 iLimit) override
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

    bool Finished() const override { return m_bEnded || (!m_bStarted && m_head.isEmpty()); }

private:
    bool m_bGzip;
    bool m_bStarted = false;
    bool m_bEnded = false;
    QByteArray m_head;
    z_stream m_stream{};
};

// Undoes br (Brotli).
class BrotliDecoder final : public BodyReader::Decoder
{
public:
    BrotliDecoder() : m_pState(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliDecoder() override
    {
        if (m_pState)
            BrotliDecoderDestroyInstance(m_pState);
    }
    Q_DISABLE_COPY_MOVE(BrotliDecoder)

    bool Feed(QByteArrayView input, QByteArray& output, qint64 iLimit) override
    {
        if (!m_pState)
            return false;
        if (m_bEnded || input.isEmpty())
            return true;
        m_bStarted = true;
        size_t iAvailableIn = static_cast<size_t>(input.size());
        auto pNextIn = reinterpret_cast<const uint8_t*>(input.data());
        while (output.size() <= iLimit) {
            const qsizetype iOld = output.size();
            output.resize(iOld + kStep);
            size_t iAvailableOut = static_cast<size_t>(kStep);
            auto pNextOut = reinterpret_cast<uint8_t*>(output.data() + iOld);
            const BrotliDecoderResult result =
                BrotliDecoderDecompressStream(m_pState, &iAvailableIn, &pNextIn, &iAvailableOut, &pNextOut, nullptr);
            output.resize(iOld + kStep - static_cast<qsizetype>(iAvailableOut));
            if (result == BROTLI_DECODER_RESULT_ERROR)
                return false;
            if (result == BROTLI_DECODER_RESULT_SUCCESS) {
                m_bEnded = true;
                break;
            }
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                break;
        }
        return true;
    }

    bool Finished() const override { return m_bEnded || !m_bStarted; }

private:
    BrotliDecoderState* m_pState;
    bool m_bStarted = false;
    bool m_bEnded = false;
};

// Undoes zstd: one frame or several in a row.
class ZstdDecoder final : public BodyReader::Decoder
{
public:
    ZstdDecoder() : m_pStream(ZSTD_createDStream()) {}
    ~ZstdDecoder() override
    {
        if (m_pStream)
            ZSTD_freeDStream(m_pStream);
    }
    Q_DISABLE_COPY_MOVE(ZstdDecoder)

    bool Feed(QByteArrayView input, QByteArray& output, qint64 iLimit) override
    {
        if (!m_pStream)
            return false;
        if (input.isEmpty())
            return true;
        ZSTD_inBuffer in{input.data(), static_cast<size_t>(input.size()), 0};
        while (output.size() <= iLimit) {
            const qsizetype iOld = output.size();
            output.resize(iOld + kStep);
            ZSTD_outBuffer out{output.data() + iOld, static_cast<size_t>(kStep), 0};
            const size_t iResult = ZSTD_decompressStream(m_pStream, &out, &in);
            output.resize(iOld + static_cast<qsizetype>(out.pos));
            if (ZSTD_isError(iResult))
                return false;
            m_bInFrame = iResult != 0; // 0: a frame has just ended
            if (in.pos == in.size && out.pos < out.size)
                break;
        }
        return true;
    }

    bool Finished() const override { return !m_bInFrame; }

private:
    ZSTD_DStream* m_pStream;
    bool m_bInFrame = false;
};

} // namespace

BodyReader::BodyReader(const QByteArray& contentEncoding, qint64 iLimit) : m_iLimit(iLimit)
{
    for (QByteArray coding : contentEncoding.split(',')) {
        coding = coding.trimmed().toLower();
        if (coding == "gzip" || coding == "x-gzip")
            m_decoders.push_back(std::make_unique<Inflater>(true));
        else if (coding == "deflate")
            m_decoders.push_back(std::make_unique<Inflater>(false));
        else if (coding == "br")
            m_decoders.push_back(std::make_unique<BrotliDecoder>());
        else if (coding == "zstd")
            m_decoders.push_back(std::make_unique<ZstdDecoder>());
    }
    // The codings were applied in the order listed, so they are undone from the last.
    std::reverse(m_decoders.begin(), m_decoders.end());
    if (m_decoders.size() > kMaxCodings)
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
    if (m_decoders.empty()) {
        m_body += bytes;
        return m_status;
    }
    QByteArray data = bytes.toByteArray();
    for (size_t i = 0; i < m_decoders.size(); ++i) {
        // The last coding decodes into the body: it may give only the room the body has left, so
        // a compression bomb never holds much more than the limit.
        const qint64 iRoom = i + 1 == m_decoders.size() ? m_iLimit - m_body.size() : m_iLimit;
        QByteArray decoded;
        if (!m_decoders[i]->Feed(data, decoded, iRoom))
            return m_status = Status::Undecodable;
        data = std::move(decoded);
        if (data.size() > iRoom)
            return m_status = Status::TooLarge;
    }
    m_body += data;
    return m_status;
}

BodyReader::Status BodyReader::Finish()
{
    if (m_status == Status::Reading) {
        for (const std::unique_ptr<Decoder>& pDecoder : m_decoders) {
            if (!pDecoder->Finished())
                m_status = Status::Undecodable;
        }
    }
    return m_status;
}

QByteArray BodyReader::TakeBody()
{
    return std::exchange(m_body, {});
}

QByteArray BodyReader::AcceptedEncodings()
{
    return QByteArrayLiteral("gzip, deflate, br, zstd");
}
