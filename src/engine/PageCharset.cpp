#include "PageCharset.h"

#include "Windows1252.h"
#include "modDebug.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PageCharset {

namespace {

// How much of the body is searched for a <meta> charset declaration.
constexpr qsizetype kMetaScanBytes = 4096;

// How an encoding's bytes become text: through the library's decoder by name (ICU's names), or
// through one of ours where the library has none or reads differently from browsers.
enum class Decoder { Library, Utf8, Utf16LE, Utf16BE, Windows1252, Iso8859_16, XUserDefined, Replacement };

struct Encoding
{
    std::string_view name; // as browsers name it
    Decoder decoder;
    const char* pLibraryName = nullptr; // for Decoder::Library
};

constexpr Encoding kUtf8{"UTF-8", Decoder::Utf8};
constexpr Encoding kIbm866{"IBM866", Decoder::Library, "IBM866"};
constexpr Encoding kIso8859_2{"ISO-8859-2", Decoder::Library, "ISO-8859-2"};
constexpr Encoding kIso8859_3{"ISO-8859-3", Decoder::Library, "ISO-8859-3"};
constexpr Encoding kIso8859_4{"ISO-8859-4", Decoder::Library, "ISO-8859-4"};
constexpr Encoding kIso8859_5{"ISO-8859-5", Decoder::Library, "ISO-8859-5"};
constexpr Encoding kIso8859_6{"ISO-8859-6", Decoder::Library, "ISO-8859-6"};
constexpr Encoding kIso8859_7{"ISO-8859-7", Decoder::Library, "ISO-8859-7"};
constexpr Encoding kIso8859_8{"ISO-8859-8", Decoder::Library, "ISO-8859-8"};
// The same bytes as ISO-8859-8; the two differ only in the direction text is laid out.
constexpr Encoding kIso8859_8I{"ISO-8859-8-I", Decoder::Library, "ISO-8859-8"};
constexpr Encoding kIso8859_10{"ISO-8859-10", Decoder::Library, "ISO-8859-10"};
constexpr Encoding kIso8859_13{"ISO-8859-13", Decoder::Library, "ISO-8859-13"};
constexpr Encoding kIso8859_14{"ISO-8859-14", Decoder::Library, "ISO-8859-14"};
constexpr Encoding kIso8859_15{"ISO-8859-15", Decoder::Library, "ISO-8859-15"};
constexpr Encoding kIso8859_16{"ISO-8859-16", Decoder::Iso8859_16};
constexpr Encoding kKoi8R{"KOI8-R", Decoder::Library, "KOI8-R"};
constexpr Encoding kKoi8U{"KOI8-U", Decoder::Library, "KOI8-U"};
constexpr Encoding kMacintosh{"macintosh", Decoder::Library, "macintosh"};
constexpr Encoding kWindows874{"windows-874", Decoder::Library, "windows-874"};
constexpr Encoding kWindows1250{"windows-1250", Decoder::Library, "windows-1250"};
constexpr Encoding kWindows1251{"windows-1251", Decoder::Library, "windows-1251"};
constexpr Encoding kWindows1252{"windows-1252", Decoder::Windows1252};
constexpr Encoding kWindows1253{"windows-1253", Decoder::Library, "windows-1253"};
constexpr Encoding kWindows1254{"windows-1254", Decoder::Library, "windows-1254"};
constexpr Encoding kWindows1255{"windows-1255", Decoder::Library, "windows-1255"};
constexpr Encoding kWindows1256{"windows-1256", Decoder::Library, "windows-1256"};
constexpr Encoding kWindows1257{"windows-1257", Decoder::Library, "windows-1257"};
constexpr Encoding kWindows1258{"windows-1258", Decoder::Library, "windows-1258"};
constexpr Encoding kMacCyrillic{"x-mac-cyrillic", Decoder::Library, "x-mac-cyrillic"};
// Browsers read GBK with the GB 18030 decoder, a superset.
constexpr Encoding kGbk{"GBK", Decoder::Library, "gb18030"};
constexpr Encoding kGb18030{"gb18030", Decoder::Library, "gb18030"};
// Browsers' Big5 includes the Hong Kong extensions.
constexpr Encoding kBig5{"Big5", Decoder::Library, "Big5-HKSCS"};
constexpr Encoding kEucJp{"EUC-JP", Decoder::Library, "EUC-JP"};
constexpr Encoding kIso2022Jp{"ISO-2022-JP", Decoder::Library, "ISO-2022-JP"};
// Browsers' Shift_JIS and EUC-KR are the Windows code pages 932 and 949.
constexpr Encoding kShiftJis{"Shift_JIS", Decoder::Library, "windows-31j"};
constexpr Encoding kEucKr{"EUC-KR", Decoder::Library, "windows-949"};
// Encodings that served to smuggle markup past filters: a page in one reads as a single U+FFFD.
constexpr Encoding kReplacement{"replacement", Decoder::Replacement};
constexpr Encoding kUtf16BE{"UTF-16BE", Decoder::Utf16BE};
constexpr Encoding kUtf16LE{"UTF-16LE", Decoder::Utf16LE};
constexpr Encoding kXUserDefined{"x-user-defined", Decoder::XUserDefined};

struct Label
{
    std::string_view label;
    const Encoding* pEncoding;
};

// Every label of the WHATWG Encoding Standard, in its order. A label matches after blanks around
// it are removed and its ASCII letters made small.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", &kUtf8},
    {"unicode11utf8", &kUtf8},
    {"unicode20utf8", &kUtf8},
    {"utf-8", &kUtf8},
    {"utf8", &kUtf8},
    {"x-unicode20utf8", &kUtf8},
    {"866", &kIbm866},
    {"cp866", &kIbm866},
    {"csibm866", &kIbm866},
    {"ibm866", &kIbm866},
    {"csisolatin2", &kIso8859_2},
    {"iso-8859-2", &kIso8859_2},
    {"iso-ir-101", &kIso8859_2},
    {"iso8859-2", &kIso8859_2},
    {"iso88592", &kIso8859_2},
    {"iso_8859-2", &kIso8859_2},
    {"iso_8859-2:1987", &kIso8859_2},
    {"l2", &kIso8859_2},
    {"latin2", &kIso8859_2},
    {"csisolatin3", &kIso8859_3},
    {"iso-8859-3", &kIso8859_3},
    {"iso-ir-109", &kIso8859_3},
    {"iso8859-3", &kIso8859_3},
    {"iso88593", &kIso8859_3},
    {"iso_8859-3", &kIso8859_3},
    {"iso_8859-3:1988", &kIso8859_3},
    {"l3", &kIso8859_3},
    {"latin3", &kIso8859_3},
    {"csisolatin4", &kIso8859_4},
    {"iso-8859-4", &kIso8859_4},
    {"iso-ir-110", &kIso8859_4},
    {"iso8859-4", &kIso8859_4},
    {"iso88594", &kIso8859_4},
    {"iso_8859-4", &kIso8859_4},
    {"iso_8859-4:1988", &kIso8859_4},
    {"l4", &kIso8859_4},
    {"latin4", &kIso8859_4},
    {"csisolatincyrillic", &kIso8859_5},
    {"cyrillic", &kIso8859_5},
    {"iso-8859-5", &kIso8859_5},
    {"iso-ir-144", &kIso8859_5},
    {"iso8859-5", &kIso8859_5},
    {"iso88595", &kIso8859_5},
    {"iso_8859-5", &kIso8859_5},
    {"iso_8859-5:1988", &kIso8859_5},
    {"arabic", &kIso8859_6},
    {"asmo-708", &kIso8859_6},
    {"csiso88596e", &kIso8859_6},
    {"csiso88596i", &kIso8859_6},
    {"csisolatinarabic", &kIso8859_6},
    {"ecma-114", &kIso8859_6},
    {"iso-8859-6", &kIso8859_6},
    {"iso-8859-6-e", &kIso8859_6},
    {"iso-8859-6-i", &kIso8859_6},
    {"iso-ir-127", &kIso8859_6},
    {"iso8859-6", &kIso8859_6},
    {"iso88596", &kIso8859_6},
    {"iso_8859-6", &kIso8859_6},
    {"iso_8859-6:1987", &kIso8859_6},
    {"csisolatingreek", &kIso8859_7},
    {"ecma-118", &kIso8859_7},
    {"elot_928", &kIso8859_7},
    {"greek", &kIso8859_7},
    {"greek8", &kIso8859_7},
    {"iso-8859-7", &kIso8859_7},
    {"iso-ir-126", &kIso8859_7},
    {"iso8859-7", &kIso8859_7},
    {"iso88597", &kIso8859_7},
    {"iso_8859-7", &kIso8859_7},
    {"iso_8859-7:1987", &kIso8859_7},
    {"sun_eu_greek", &kIso8859_7},
    {"csiso88598e", &kIso8859_8},
    {"csisolatinhebrew", &kIso8859_8},
    {"hebrew", &kIso8859_8},
    {"iso-8859-8", &kIso8859_8},
    {"iso-8859-8-e", &kIso8859_8},
    {"iso-ir-138", &kIso8859_8},
    {"iso8859-8", &kIso8859_8},
    {"iso88598", &kIso8859_8},
    {"iso_8859-8", &kIso8859_8},
    {"iso_8859-8:1988", &kIso8859_8},
    {"visual", &kIso8859_8},
    {"csiso88598i", &kIso8859_8I},
    {"iso-8859-8-i", &kIso8859_8I},
    {"logical", &kIso8859_8I},
    {"csisolatin6", &kIso8859_10},
    {"iso-8859-10", &kIso8859_10},
    {"iso-ir-157", &kIso8859_10},
    {"iso8859-10", &kIso8859_10},
    {"iso885910", &kIso8859_10},
    {"l6", &kIso8859_10},
    {"latin6", &kIso8859_10},
    {"iso-8859-13", &kIso8859_13},
    {"iso8859-13", &kIso8859_13},
    {"iso885913", &kIso8859_13},
    {"iso-8859-14", &kIso8859_14},
    {"iso8859-14", &kIso8859_14},
    {"iso885914", &kIso8859_14},
    {"csisolatin9", &kIso8859_15},
    {"iso-8859-15", &kIso8859_15},
    {"iso8859-15", &kIso8859_15},
    {"iso885915", &kIso8859_15},
    {"iso_8859-15", &kIso8859_15},
    {"l9", &kIso8859_15},
    {"iso-8859-16", &kIso8859_16},
    {"cskoi8r", &kKoi8R},
    {"koi", &kKoi8R},
    {"koi8", &kKoi8R},
    {"koi8-r", &kKoi8R},
    {"koi8_r", &kKoi8R},
    {"koi8-ru", &kKoi8U},
    {"koi8-u", &kKoi8U},
    {"csmacintosh", &kMacintosh},
    {"mac", &kMacintosh},
    {"macintosh", &kMacintosh},
    {"x-mac-roman", &kMacintosh},
    {"dos-874", &kWindows874},
    {"iso-8859-11", &kWindows874},
    {"iso8859-11", &kWindows874},
    {"iso885911", &kWindows874},
    {"tis-620", &kWindows874},
    {"windows-874", &kWindows874},
    {"cp1250", &kWindows1250},
    {"windows-1250", &kWindows1250},
    {"x-cp1250", &kWindows1250},
    {"cp1251", &kWindows1251},
    {"windows-1251", &kWindows1251},
    {"x-cp1251", &kWindows1251},
    {"ansi_x3.4-1968", &kWindows1252},
    {"ascii", &kWindows1252},
    {"cp1252", &kWindows1252},
    {"cp819", &kWindows1252},
    {"csisolatin1", &kWindows1252},
    {"ibm819", &kWindows1252},
    {"iso-8859-1", &kWindows1252},
    {"iso-ir-100", &kWindows1252},
    {"iso8859-1", &kWindows1252},
    {"iso88591", &kWindows1252},
    {"iso_8859-1", &kWindows1252},
    {"iso_8859-1:1987", &kWindows1252},
    {"l1", &kWindows1252},
    {"latin1", &kWindows1252},
    {"us-ascii", &kWindows1252},
    {"windows-1252", &kWindows1252},
    {"x-cp1252", &kWindows1252},
    {"cp1253", &kWindows1253},
    {"windows-1253", &kWindows1253},
    {"x-cp1253", &kWindows1253},
    {"cp1254", &kWindows1254},
    {"csisolatin5", &kWindows1254},
    {"iso-8859-9", &kWindows1254},
    {"iso-ir-148", &kWindows1254},
    {"iso8859-9", &kWindows1254},
    {"iso88599", &kWindows1254},
    {"iso_8859-9", &kWindows1254},
    {"iso_8859-9:1989", &kWindows1254},
    {"l5", &kWindows1254},
    {"latin5", &kWindows1254},
    {"windows-1254", &kWindows1254},
    {"x-cp1254", &kWindows1254},
    {"cp1255", &kWindows1255},
    {"windows-1255", &kWindows1255},
    {"x-cp1255", &kWindows1255},
    {"cp1256", &kWindows1256},
    {"windows-1256", &kWindows1256},
    {"x-cp1256", &kWindows1256},
    {"cp1257", &kWindows1257},
    {"windows-1257", &kWindows1257},
    {"x-cp1257", &kWindows1257},
    {"cp1258", &kWindows1258},
    {"windows-1258", &kWindows1258},
    {"x-cp1258", &kWindows1258},
    {"x-mac-cyrillic", &kMacCyrillic},
    {"x-mac-ukrainian", &kMacCyrillic},
    {"chinese", &kGbk},
    {"csgb2312", &kGbk},
    {"csiso58gb231280", &kGbk},
    {"gb2312", &kGbk},
    {"gb_2312", &kGbk},
    {"gb_2312-80", &kGbk},
    {"gbk", &kGbk},
    {"iso-ir-58", &kGbk},
    {"x-gbk", &kGbk},
    {"gb18030", &kGb18030},
    {"big5", &kBig5},
    {"big5-hkscs", &kBig5},
    {"cn-big5", &kBig5},
    {"csbig5", &kBig5},
    {"x-x-big5", &kBig5},
    {"cseucpkdfmtjapanese", &kEucJp},
    {"euc-jp", &kEucJp},
    {"x-euc-jp", &kEucJp},
    {"csiso2022jp", &kIso2022Jp},
    {"iso-2022-jp", &kIso2022Jp},
    {"csshiftjis", &kShiftJis},
    {"ms932", &kShiftJis},
    {"ms_kanji", &kShiftJis},
    {"shift-jis", &kShiftJis},
    {"shift_jis", &kShiftJis},
    {"sjis", &kShiftJis},
    {"windows-31j", &kShiftJis},
    {"x-sjis", &kShiftJis},
    {"cseuckr", &kEucKr},
    {"csksc56011987", &kEucKr},
    {"euc-kr", &kEucKr},
    {"iso-ir-149", &kEucKr},
    {"korean", &kEucKr},
    {"ks_c_5601-1987", &kEucKr},
    {"ks_c_5601-1989", &kEucKr},
    {"ksc5601", &kEucKr},
    {"ksc_5601", &kEucKr},
    {"windows-949", &kEucKr},
    {"csiso2022kr", &kReplacement},
    {"hz-gb-2312", &kReplacement},
    {"iso-2022-cn", &kReplacement},
    {"iso-2022-cn-ext", &kReplacement},
    {"iso-2022-kr", &kReplacement},
    {"replacement", &kReplacement},
    {"unicodefffe", &kUtf16BE},
    {"utf-16be", &kUtf16BE},
    {"csunicode", &kUtf16LE},
    {"iso-10646-ucs-2", &kUtf16LE},
    {"ucs-2", &kUtf16LE},
    {"unicode", &kUtf16LE},
    {"unicodefeff", &kUtf16LE},
    {"utf-16", &kUtf16LE},
    {"utf-16le", &kUtf16LE},
    {"x-user-defined", &kXUserDefined},
};

// The encoding a label names, or null for a label browsers do not know.
const Encoding* encodingForLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') && label.back() == label.front())
        label = label.sliced(1, label.size() - 2).trimmed();
    const std::string_view sLabel(label.constData(), static_cast<size_t>(label.size()));
    for (const Label& entry : kLabels) {
        if (entry.label == sLabel)
            return entry.pEncoding;
    }
    return nullptr;
}

// ISO-8859-16 (Romanian and its neighbours), which the library's decoder lacks: bytes below 0xA0
// are the same code points, these are the rest.
constexpr std::array<char16_t, 96> kIso8859_16High = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD,
    0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// Decodes a single-byte encoding: the bytes below iFirst as the same code points, the rest from
// the table.
QString decodeSingleByte(QByteArrayView body, unsigned iFirst, const char16_t* pHigh)
{
    QString sText(body.size(), Qt::Uninitialized);
    QChar* pOut = sText.data();
    for (const char c : body) {
        const auto b = static_cast<unsigned char>(c);
        *pOut++ = QChar(b < iFirst ? char16_t(b) : pHigh[b - iFirst]);
    }
    return sText;
}

// The bytes 0x80-0xFF of x-user-defined are the code points U+F780-U+F7FF.
constexpr std::array<char16_t, 128> kXUserDefinedHigh = [] {
    std::array<char16_t, 128> table{};
    for (unsigned i = 0; i < table.size(); ++i)
        table[i] = static_cast<char16_t>(0xF780 + i);
    return table;
}();

QString decodeAs(const Encoding& encoding, QByteArrayView body)
{
    // Each body is decoded whole: a sequence cut off at its end reads as U+FFFD, as in browsers.
    constexpr auto kWhole = QStringConverter::Flag::Stateless;
    switch (encoding.decoder) {
    case Decoder::Utf8:
        return QStringDecoder(QStringConverter::Utf8, kWhole).decode(body);
    case Decoder::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE, kWhole).decode(body);
    case Decoder::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE, kWhole).decode(body);
    case Decoder::Windows1252:
        return Windows1252::Decode(body);
    case Decoder::Iso8859_16:
        return decodeSingleByte(body, 0xA0, kIso8859_16High.data());
    case Decoder::XUserDefined:
        return decodeSingleByte(body, 0x80, kXUserDefinedHigh.data());
    case Decoder::Replacement:
        return body.isEmpty() ? QString() : QString(QChar::ReplacementCharacter);
    case Decoder::Library:
        break;
    }
    QStringDecoder decoder(encoding.pLibraryName, kWhole);
    if (!decoder.isValid()) {
        // Not expected: the tests decode a page in every encoding. Windows-1252 keeps every byte.
        modDebug::WriteDebugLog(QStringLiteral("DownloadPage: no decoder for ") +
                                QLatin1StringView(encoding.pLibraryName));
        return Windows1252::Decode(body);
    }
    return decoder.decode(body);
}

// The charset parameter of a Content-Type value, or empty.
QByteArray charsetParameter(const QByteArray& contentType)
{
    static const QRegularExpression parameter(QStringLiteral(R"(;\s*charset\s*=\s*("[^"]*"|[^;\s]*))"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = parameter.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// The charset declared by a <meta charset> or <meta http-equiv ... content="...; charset=..."> in
// the first bytes of the page, or empty.
QByteArray metaCharset(QByteArrayView body)
{
    static const QRegularExpression meta(QStringLiteral(R"(<meta\b[^>]*?\bcharset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString sHead = QString::fromLatin1(body.first(std::min(body.size(), kMetaScanBytes)));
    const QRegularExpressionMatch match = meta.match(sHead);
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeUndeclared(QByteArrayView body)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString sText = decoder.decode(body);
    if (decoder.hasError())
        return Windows1252::Decode(body);
    return sText;
}

// The body as text, as browsers read it. A byte order mark decides first, then the Content-Type
// charset, then a <meta> declaration, else the bytes themselves. A meta tag is read from bytes
// taken as ASCII, so a page it declares as UTF-16 is in fact UTF-8, and one it declares as
// x-user-defined is read as Windows-1252. A NUL reads as U+FFFD, so no later step cuts the text
// there.
// What a page holds is cut into values that the plugin file keeps, and a value must read back from
// the file as it was seen, or it would alert again after every restart. So the characters an XML
// document cannot hold (NUL and the other C0 controls but tab, line feed and carriage return, a
// surrogate without its pair, U+FFFE and U+FFFF) read as U+FFFD, as browsers read a NUL.
// Replaces the characters of sText[iFrom, iTo) that a document cannot hold; a high surrogate at
// iTo - 1 looks at the character after it. Returns where the next range starts: one further when
// the last character was a pair's first half. The text is written only when a character changes,
// so a text shared with another is not copied for nothing (pRead follows it when it is).
qsizetype replaceUnstorableIn(QString& sText, const char16_t*& pRead, qsizetype iFrom, qsizetype iTo)
{
    const qsizetype iSize = sText.size();
    qsizetype i = iFrom;
    for (; i < iTo; ++i) {
        const char16_t c = pRead[i];
        bool bStorable = true;
        if (c < 0x20)
            bStorable = c == u'\t' || c == u'\n' || c == u'\r';
        else if (c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c))
            bStorable = false;
        else if (QChar::isHighSurrogate(c))
            bStorable = i + 1 < iSize && QChar::isLowSurrogate(pRead[i + 1]) && (++i, true);
        if (!bStorable) {
            QChar* pText = sText.data(); // detaches only when shared
            pRead = reinterpret_cast<const char16_t*>(pText);
            pText[i] = QChar::ReplacementCharacter;
        }
    }
    return i;
}

void replaceUnstorable(QString& sText)
{
    // Nearly every character of a page is storable. Eight characters at a time are tested with
    // vector instructions for one that may not be (a C0 control, or anything from the surrogates
    // up); only such a group, or one with a tab or a line break, is looked at character by
    // character.
    const qsizetype iSize = sText.size();
    const char16_t* pRead = reinterpret_cast<const char16_t*>(sText.constData());
    qsizetype i = 0;
#if defined(__SSE2__)
    // Adding 0x2800 (modulo 2^16) takes the surrogates and all above them (0xD800-0xFFFF) to
    // 0x0000-0x27FF and the C0 controls to 0x2800-0x281F, every other character above: a character
    // is a suspect when its sum, less 0x281F with unsigned saturation, is 0.
    const __m128i shift = _mm_set1_epi16(0x2800);
    const __m128i limit = _mm_set1_epi16(0x281F);
    const __m128i zero = _mm_setzero_si128();
    while (iSize - i >= 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRead + i));
        const __m128i above = _mm_subs_epu16(_mm_add_epi16(chars, shift), limit);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, zero)) == 0)
            i += 8;
        else
            i = replaceUnstorableIn(sText, pRead, i, i + 8);
    }
#endif
    replaceUnstorableIn(sText, pRead, i, iSize);
}

} // namespace

QString DecodePage(const QByteArray& body, const QByteArray& contentType)
{
    QString sText;
    if (body.startsWith("\xEF\xBB\xBF")) {
        sText = decodeAs(kUtf8, QByteArrayView(body).sliced(3));
    } else if (body.startsWith("\xFE\xFF")) {
        sText = decodeAs(kUtf16BE, QByteArrayView(body).sliced(2));
    } else if (body.startsWith("\xFF\xFE")) {
        sText = decodeAs(kUtf16LE, QByteArrayView(body).sliced(2));
    } else if (const Encoding* pDeclared = encodingForLabel(charsetParameter(contentType))) {
        sText = decodeAs(*pDeclared, body);
    } else if (const Encoding* pMeta = encodingForLabel(metaCharset(body))) {
        if (pMeta == &kUtf16BE || pMeta == &kUtf16LE)
            pMeta = &kUtf8;
        else if (pMeta == &kXUserDefined)
            pMeta = &kWindows1252;
        sText = decodeAs(*pMeta, body);
    } else {
        sText = decodeUndeclared(body);
    }
    replaceUnstorable(sText);
    return sText;
}

} // namespace PageCharset
