#include "CrOps.h"

#include "Windows1252.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace {

constexpr QByteArrayView kCrLf{"\r\n"};
constexpr qsizetype kLineLength = 60;
// The begin marker and the CR LF that must follow it.
constexpr QLatin1StringView kBeginLine{"----- BEGIN KESTRO PLUGIN -----\r\n"};

// Stage 1: the standard Base64 alphabet.
constexpr char kStage1Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Stage 2: one fixed permutation of the same 64 symbols. Every plugin file depends on this exact
// order; it is a fixed encoding, not a secret and not encryption. Never change it.
constexpr char kStage2Alphabet[] = "aPe3u9cmWLQNrBwHxEM6hvUtyzZCD0JVRkqjbg7l8Y1OdXIFA2n/ofpsK45GST+i";

// What a byte of a body is to the one-pass decoder, besides a symbol's value or -1.
constexpr signed char kCarriageReturn = -2;
constexpr signed char kNotInStandardBody = -3; // a blank or a line feed of its own

struct Alphabet
{
    const char* symbols;
    std::array<signed char, 256> values;  // symbol -> 6-bit value, -1 outside the alphabet
    std::array<signed char, 128> classes; // the same for ASCII, with CR, LF and blank told apart
};

constexpr Alphabet makeAlphabet(const char* symbols)
{
    Alphabet alphabet{symbols, {}, {}};
    alphabet.values.fill(-1);
    for (int i = 0; i < 64; ++i)
        alphabet.values[static_cast<unsigned char>(symbols[i])] = static_cast<signed char>(i);
    for (int c = 0; c < 128; ++c)
        alphabet.classes[c] = alphabet.values[c];
    alphabet.classes['\r'] = kCarriageReturn;
    alphabet.classes['\n'] = alphabet.classes[' '] = kNotInStandardBody;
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
    // Fill: a result shorter than 5 characters grows to 4, any other to a multiple of 4; so the
    // empty text encodes as "====".
    const qsizetype symbols = n / 3 * 4 + (n % 3 == 0 ? 0 : n % 3 + 1);
    const qsizetype total = symbols < 5 ? 4 : (symbols + 3) / 4 * 4;
    QByteArray out(total, '=');
    char* o = out.data();
    const char* a = alphabet.symbols;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        o[0] = a[b0 >> 2];
        o[1] = a[((b0 & 3) << 4) | (b1 >> 4)];
        o[2] = a[((b1 & 15) << 2) | (b2 >> 6)];
        o[3] = a[b2 & 63];
        o += 4;
    }
    if (i < n) {
        const unsigned b0 = in[i];
        const unsigned b1 = i + 1 < n ? in[i + 1] : 0;
        *o++ = a[b0 >> 2];
        *o++ = a[((b0 & 3) << 4) | (b1 >> 4)];
        if (i + 1 < n)
            *o++ = a[(b1 & 15) << 2];
    }
    return out;
}

// Appends the bytes of one group of four symbol values; -1 stands for "=", a symbol outside the
// alphabet or a missing one. A byte is emitted only when the symbol that completes it is not -1,
// and the arithmetic is modulo 256, also for the -1 values of a damaged text.
inline void emitGroup(const int c[4], char*& o)
{
    if ((c[0] | c[1] | c[2] | c[3]) >= 0) {
        *o++ = static_cast<char>((c[0] << 2) | (c[1] >> 4));
        *o++ = static_cast<char>(((c[1] << 4) | (c[2] >> 2)) & 0xFF);
        *o++ = static_cast<char>(((c[2] << 6) | c[3]) & 0xFF);
        return;
    }
    if (c[1] != -1)
        *o++ = static_cast<char>((c[0] * 4 + c[1] / 16) & 0xFF);
    if (c[2] != -1)
        *o++ = static_cast<char>((c[1] * 16 + c[2] / 4) & 0xFF);
    if (c[3] != -1)
        *o++ = static_cast<char>((c[2] * 64 + c[3]) & 0xFF);
}

QByteArray decodeBase64(QByteArrayView text, const Alphabet& alphabet)
{
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    QByteArray out(n / 4 * 3 + 3, Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype i = 0; i < n; i += 4) {
        int c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = i + k < n ? alphabet.values[in[i + k]] : -1;
        emitGroup(c, o);
    }
    out.truncate(o - out.data());
    return out;
}

// Unwraps and decodes in one pass the body of armour in the form the program writes: symbol lines
// separated by CR LF, with no blanks and no lone CR or LF. Returns false for any other body, which
// then takes the general path (unwrap first, then decode), so that both give the same bytes.
// Every character that is not ASCII lies outside the alphabet.
template <typename Char>
bool decodeStandardBody(const Char* in, qsizetype n, const Alphabet& alphabet, QByteArray& out)
{
    out.resize(n / 4 * 3 + 3);
    char* o = out.data();
    int c[4];
    int k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto code = static_cast<std::make_unsigned_t<Char>>(in[i]);
        int value = -1;
        if (code < 0x80) {
            value = alphabet.classes[code];
            if (value < -1) {
                if (value == kCarriageReturn && i + 1 < n && in[i + 1] == Char('\n')) {
                    ++i;
                    continue;
                }
                return false;
            }
        } else if constexpr (sizeof(Char) == 2) {
            // A character outside the basic plane is one character, taken as one "?".
            if (QChar::isHighSurrogate(code) && i + 1 < n && QChar::isLowSurrogate(in[i + 1]))
                ++i;
        }
        c[k++] = value;
        if (k == 4) {
            emitGroup(c, o);
            k = 0;
        }
    }
    if (k > 0) {
        for (int j = k; j < 4; ++j)
            c[j] = -1;
        emitGroup(c, o);
    }
    out.truncate(o - out.data());
    return true;
}

// The body of armoured text: [from, to) between the begin marker line and the end marker that
// follows it; false when either marker is missing.
template <typename View>
bool findBody(View text, qsizetype& from, qsizetype& to)
{
    const qsizetype beginAt = text.indexOf(kBeginLine);
    if (beginAt < 0)
        return false;
    from = beginAt + kBeginLine.size();
    to = text.indexOf(CrOps::sEndMarker, from);
    return to >= 0;
}

// Decodes armoured text of one stage into out: the fast path for the standard form, else unwrap
// and decode.
void decodeArmoured(QByteArrayView armoured, const Alphabet& alphabet, QByteArray& out)
{
    qsizetype from = 0, to = 0;
    if (!findBody(QLatin1StringView(armoured.data(), armoured.size()), from, to)) {
        out.resize(0);
        return;
    }
    const auto* body = reinterpret_cast<const unsigned char*>(armoured.data()) + from;
    if (!decodeStandardBody(body, to - from, alphabet, out))
        out = decodeBase64(CrOps::UnwrapBytes(armoured), alphabet);
}

void decodeArmoured(QStringView armoured, const Alphabet& alphabet, QByteArray& out)
{
    qsizetype from = 0, to = 0;
    if (!findBody(armoured, from, to)) {
        out.resize(0);
        return;
    }
    if (!decodeStandardBody(armoured.utf16() + from, to - from, alphabet, out))
        out = decodeBase64(CrOps::UnwrapBytes(Windows1252::Encode(armoured)), alphabet);
}

template <typename View>
QByteArray decodeArmoured(View armoured, const Alphabet& alphabet)
{
    QByteArray out;
    decodeArmoured(armoured, alphabet, out);
    return out;
}

} // namespace

QByteArray CrOps::WrapBytes(QByteArrayView base64)
{
    const QByteArrayView begin(sBeginMarker.data(), sBeginMarker.size());
    const QByteArrayView end(sEndMarker.data(), sEndMarker.size());
    // Full lines while more than 61 characters remain, then the rest as the last line.
    const qsizetype n = base64.size();
    const qsizetype fullLines = n > kLineLength + 1 ? (n - 2) / kLineLength : 0;
    QByteArray out(begin.size() + 2 + n + (fullLines + 1) * 2 + end.size(), Qt::Uninitialized);
    char* o = out.data();
    const auto put = [&o](QByteArrayView bytes) {
        std::memcpy(o, bytes.data(), static_cast<size_t>(bytes.size()));
        o += bytes.size();
    };
    put(begin);
    put(kCrLf);
    qsizetype pos = 0;
    for (qsizetype line = 0; line < fullLines; ++line, pos += kLineLength) {
        put(base64.sliced(pos, kLineLength));
        put(kCrLf);
    }
    put(base64.sliced(pos));
    put(kCrLf);
    put(end);
    return out;
}

QByteArray CrOps::UnwrapBytes(QByteArrayView armoured)
{
    qsizetype from = 0, endAt = 0;
    if (!findBody(QLatin1StringView(armoured.data(), armoured.size()), from, endAt))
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
    return decodeArmoured(armoured, alphabetFor(iStage));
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
    return Windows1252::Decode(decodeArmoured(QStringView(sIn), alphabetFor(iStage)));
}

QString ArmourText(const QString& sText, bool bDecode)
{
    if (bDecode) {
        // The bytes between the stages go through buffers kept from call to call: a large text
        // then costs no fresh memory pages but those of its result. Buffers grown by an unusually
        // large text are let go afterwards.
        constexpr qsizetype kKeptCapacity = 8 << 20;
        thread_local QByteArray stage1, stage2;
        decodeArmoured(QStringView(sText), kStage1, stage1);
        decodeArmoured(QByteArrayView(stage1), kStage2, stage2);
        QString sDecoded = Windows1252::Decode(stage2);
        for (QByteArray* buffer : {&stage1, &stage2}) {
            if (buffer->capacity() > kKeptCapacity)
                *buffer = QByteArray();
        }
        return sDecoded;
    }
    return QString::fromLatin1(CrOps::EncodeBytes(CrOps::EncodeBytes(Windows1252::Encode(sText), 2), 1));
}

QByteArray ArmourBytes(QByteArrayView bytes, bool bDecode)
{
    if (bDecode)
        return decodeArmoured(QByteArrayView(decodeArmoured(bytes, kStage1)), kStage2);
    return CrOps::EncodeBytes(CrOps::EncodeBytes(bytes, 2), 1);
}
