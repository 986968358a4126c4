#include "CrOps.h"

#include "Windows1252.h"

#include <array>

namespace {

constexpr QByteArrayView kCrLf{"\r\n"};
constexpr qsizetype kLineLength = 60;

// Stage 1: the standard Base64 alphabet.
constexpr char kStage1Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Stage 2: one fixed permutation of the same 64 symbols. Every plugin file depends on this exact
// order; it is a fixed encoding, not a secret and not encryption. Never change it.
constexpr char kStage2Alphabet[] = "aPe3u9cmWLQNrBwHxEM6hvUtyzZCD0JVRkqjbg7l8Y1OdXIFA2n/ofpsK45GST+i";

struct Alphabet
{
    const char* symbols;
    std::array<signed char, 256> values; // symbol -> 6-bit value, -1 outside the alphabet
};

constexpr Alphabet makeAlphabet(const char* symbols)
{
    Alphabet alphabet{symbols, {}};
    alphabet.values.fill(-1);
    for (int i = 0; i < 64; ++i)
        alphabet.values[static_cast<unsigned char>(symbols[i])] = static_cast<signed char>(i);
    return alphabet;
}

constexpr Alphabet kStage1 = makeAlphabet(kStage1Alphabet);
constexpr Alphabet kStage2 = makeAlphabet(kStage2Alphabet);

const Alphabet& alphabetFor(int iStage)
{
    return iStage == 2 ? kStage2 : kStage1;
}

QByteArray encodeBase64(QByteArrayView bytes, const Alphabet& alphabet)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QByteArray out;
    out.reserve((n + 2) / 3 * 4 + 4);
    const char* a = alphabet.symbols;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        const char group[4] = {a[b0 >> 2], a[((b0 & 3) << 4) | (b1 >> 4)], a[((b1 & 15) << 2) | (b2 >> 6)], a[b2 & 63]};
        out.append(group, 4);
    }
    if (i < n) {
        const unsigned b0 = in[i];
        const unsigned b1 = i + 1 < n ? in[i + 1] : 0;
        out.append(a[b0 >> 2]);
        out.append(a[((b0 & 3) << 4) | (b1 >> 4)]);
        if (i + 1 < n)
            out.append(a[(b1 & 15) << 2]);
    }
    // Fill: a result shorter than 5 characters grows to 4, any other to a multiple of 4; so the
    // empty text encodes as "====".
    const qsizetype target = out.size() < 5 ? 4 : (out.size() + 3) / 4 * 4;
    out.append(target - out.size(), '=');
    return out;
}

QByteArray decodeBase64(QByteArrayView text, const Alphabet& alphabet)
{
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    const auto& v = alphabet.values;
    QByteArray out(n / 4 * 3 + 3, Qt::Uninitialized);
    char* o = out.data();
    qsizetype i = 0;
    // Whole groups of four valid symbols: the common case, three bytes each.
    for (; i + 4 <= n; i += 4) {
        const int c0 = v[in[i]], c1 = v[in[i + 1]], c2 = v[in[i + 2]], c3 = v[in[i + 3]];
        if ((c0 | c1 | c2 | c3) < 0)
            break;
        *o++ = static_cast<char>((c0 << 2) | (c1 >> 4));
        *o++ = static_cast<char>(((c1 << 4) | (c2 >> 2)) & 0xFF);
        *o++ = static_cast<char>(((c2 << 6) | c3) & 0xFF);
    }
    // The rest, group by group: "=", a symbol outside the alphabet or a missing one counts as -1,
    // and a byte is emitted only when the symbol that completes it is not -1. The arithmetic is
    // modulo 256, also for the -1 values of a damaged text.
    for (; i < n; i += 4) {
        int c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = i + k < n ? v[in[i + k]] : -1;
        if (c[1] != -1)
            *o++ = static_cast<char>((c[0] * 4 + c[1] / 16) & 0xFF);
        if (c[2] != -1)
            *o++ = static_cast<char>((c[1] * 16 + c[2] / 4) & 0xFF);
        if (c[3] != -1)
            *o++ = static_cast<char>((c[2] * 64 + c[3]) & 0xFF);
    }
    out.truncate(o - out.data());
    return out;
}

} // namespace

QByteArray CrOps::WrapBytes(QByteArrayView base64)
{
    const QByteArrayView begin(sBeginMarker.data(), sBeginMarker.size());
    const QByteArrayView end(sEndMarker.data(), sEndMarker.size());
    QByteArray out;
    out.reserve(begin.size() + end.size() + base64.size() + (base64.size() / kLineLength + 2) * 2);
    out.append(begin).append(kCrLf);
    qsizetype pos = 0;
    while (base64.size() - pos > kLineLength + 1) {
        out.append(base64.sliced(pos, kLineLength)).append(kCrLf);
        pos += kLineLength;
    }
    out.append(base64.sliced(pos)).append(kCrLf);
    out.append(end);
    return out;
}

QByteArray CrOps::UnwrapBytes(QByteArrayView armoured)
{
    QByteArray beginLine = QByteArray(sBeginMarker.data(), sBeginMarker.size()) + kCrLf;
    const QByteArrayView end(sEndMarker.data(), sEndMarker.size());
    const qsizetype beginAt = armoured.indexOf(beginLine);
    if (beginAt < 0)
        return {};
    const qsizetype from = beginAt + beginLine.size();
    const qsizetype endAt = armoured.indexOf(end, from);
    if (endAt < 0)
        return {};

    QByteArray body;
    body.reserve(endAt - from);
    qsizetype pos = from;
    while (pos < endAt) {
        qsizetype crlf = armoured.indexOf(kCrLf, pos);
        if (crlf < 0 || crlf > endAt)
            crlf = endAt;
        body.append(armoured.sliced(pos, crlf - pos));
        pos = crlf + 2;
    }
    qsizetype first = 0, last = body.size();
    while (first < last && body[first] == ' ')
        ++first;
    while (last > first && body[last - 1] == ' ')
        --last;
    return body.sliced(first, last - first);
}

QByteArray CrOps::EncodeBytes(QByteArrayView bytes, int iStage)
{
    return WrapBytes(encodeBase64(bytes, alphabetFor(iStage)));
}

QByteArray CrOps::DecodeBytes(QByteArrayView armoured, int iStage)
{
    return decodeBase64(UnwrapBytes(armoured), alphabetFor(iStage));
}

QString CrOps::Wrap(const QString& sTxt)
{
    return Windows1252::Decode(WrapBytes(Windows1252::Encode(sTxt)));
}

QString CrOps::Unwrap(const QString& sTxt)
{
    return Windows1252::Decode(UnwrapBytes(Windows1252::Encode(sTxt)));
}

QString CrOps::B64Encode(const QString& sIn, int iStage)
{
    return QString::fromLatin1(EncodeBytes(Windows1252::Encode(sIn), iStage));
}

QString CrOps::B64Decode(const QString& sIn, int iStage)
{
    return Windows1252::Decode(DecodeBytes(Windows1252::Encode(sIn), iStage));
}

QString ArmourText(const QString& sText, bool bDecode)
{
    const QByteArray bytes = Windows1252::Encode(sText);
    if (bDecode)
        return Windows1252::Decode(CrOps::DecodeBytes(CrOps::DecodeBytes(bytes, 1), 2));
    return QString::fromLatin1(CrOps::EncodeBytes(CrOps::EncodeBytes(bytes, 2), 1));
}
