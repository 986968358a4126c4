#include "modHttp.h"

#include "ProgramState.h"
#include "Windows1252.h"
#include "modDebug.h"
#include "modUtilities.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace modHttp {

namespace {

QString versionText()
{
    return QString::number(KESTRO_VERSION_MAJOR) + QLatin1Char('.') + QString::number(KESTRO_VERSION_MINOR) +
           QLatin1Char('.') + QString::number(KESTRO_VERSION_REVISION);
}

// How much of the body is searched for a <meta> charset declaration.
constexpr qsizetype kMetaScanBytes = 4096;

// How far the network thread reads ahead of a fetch's own reading.
constexpr qint64 kReadAheadBytes = 1024 * 1024;

// One fetch in progress, as AbortAll and the wait see it.
struct OpenFetch
{
    QNetworkReply* pReply = nullptr;
    bool bTimedOut = false;
    bool bAborted = false;
    bool bTooLarge = false;
    bool bUndecodable = false; // a compressed body that does not decompress
};

struct State
{
    QPointer<QNetworkAccessManager> manager;
    std::vector<OpenFetch*> openFetches;
    std::chrono::milliseconds timeout = kDefaultTimeout;
    qint64 iMaxBodyBytes = kMaxBodyBytes;
    bool bLogForTesting = false;
    UrlOpener opener;
};

State& state()
{
    static State instance;
    return instance;
}

// The one manager of all fetches, made on first use in the application's thread and owned by the
// application object.
QNetworkAccessManager* manager()
{
    State& s = state();
    if (!s.manager) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return nullptr;
        s.manager = new QNetworkAccessManager(app);
    }
    return s.manager;
}

bool openDefault(const QUrl& url)
{
    // The desktop services need the GUI application; without one there is no browser to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}

// Writes a line of the debug log; the text is made only when the line is written.
template <typename MakeText>
void writeLog(MakeText&& makeText)
{
    if constexpr (modDebug::bDiagnostics)
        modDebug::WriteDebugLog(makeText());
    else if (state().bLogForTesting && !ProgramState::IsExiting())
        modDebug::AppendLine(makeText());
}

bool isWebScheme(const QUrl& url)
{
    const QString sScheme = url.scheme(); // QUrl keeps schemes in lower case
    return sScheme == QLatin1StringView("http") || sScheme == QLatin1StringView("https");
}

// --- Decoding the body -------------------------------------------------------------------------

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
        writeLog(
            [&] { return QStringLiteral("DownloadPage: no decoder for ") + QLatin1StringView(encoding.pLibraryName); });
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
QString decodeBody(const QByteArray& body, const QByteArray& contentType)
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
    sText.replace(QChar(u'\0'), QChar::ReplacementCharacter);
    return sText;
}

// --- Reading the body --------------------------------------------------------------------------

// Undoes one content coding (gzip or deflate) as the bytes arrive. "deflate" is meant to be a zlib
// stream, but some servers send bare deflate data; as in browsers, the first bytes tell which.
class Inflater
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

// Gathers a body as it arrives, undoing its content codings (gzip and deflate; other codings are
// kept as they came, as browsers do), and refuses it once it passes the limit, whether counted
// as it came or decompressed.
class BodyReader
{
public:
    enum class Status { Reading, TooLarge, Undecodable };

    BodyReader(const QByteArray& contentEncoding, qint64 iLimit) : m_iLimit(iLimit)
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

    Status Add(QByteArrayView bytes)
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

    // After the last bytes: whether the compressed data was whole.
    Status Finish()
    {
        if (m_status == Status::Reading) {
            for (const std::unique_ptr<Inflater>& pInflater : m_inflaters) {
                if (!pInflater->Finished())
                    m_status = Status::Undecodable;
            }
        }
        return m_status;
    }

    QByteArray TakeBody() { return std::exchange(m_body, {}); }

private:
    static constexpr size_t kMaxCodings = 4;
    qint64 m_iLimit;
    qint64 m_iReceived = 0;
    Status m_status = Status::Reading;
    std::vector<std::unique_ptr<Inflater>> m_inflaters;
    QByteArray m_body;
};

// --- Outcome of a fetch ------------------------------------------------------------------------

enum class Outcome { Page, TimedOut, Failed };

Outcome outcomeOf(const OpenFetch& fetch)
{
    if (fetch.bAborted || fetch.bTooLarge || fetch.bUndecodable)
        return Outcome::Failed;
    if (fetch.bTimedOut)
        return Outcome::TimedOut;

    QNetworkReply* pReply = fetch.pReply;
    switch (pReply->error()) {
    case QNetworkReply::NoError:
        return Outcome::Page;
    // No answer came: the host is unknown or unreachable, or the time ran out.
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyTimeoutError:
        return Outcome::TimedOut;
    // The errors the library derives from an HTTP status: the server answered, and its answer is
    // the page.
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ? Outcome::Page : Outcome::Failed;
    default:
        return Outcome::Failed;
    }
}

// One request with its wait, as DownloadPage makes it.
struct Request
{
    QUrl url;            // without user info
    QByteArray postBody; // empty for a GET
    Credentials login;
};

struct RequestResult
{
    Outcome outcome = Outcome::Failed;
    QByteArray body;        // the response body, as it came
    QByteArray contentType; // its Content-Type header
    // Set when a request with credentials was sent to another server: it stopped there, to be
    // made again without them.
    QUrl redirectedElsewhere;
    bool bKeepMethod = false; // a 307 or 308 keeps a POST a POST
};

QByteArray basicAuthorization(const Credentials& credentials)
{
    return QByteArrayLiteral("Basic ") +
           (credentials.sUserName + QLatin1Char(':') + credentials.sPassword).toUtf8().toBase64();
}

// Whether credentials meant for the origin may go to the target: the same server, or the same
// host moving from http to https on the default ports.
bool mayReceiveCredentials(const QUrl& target, const QUrl& origin)
{
    if (target.host().compare(origin.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (target.scheme() == origin.scheme())
        return target.port(-1) == origin.port(-1);
    return origin.scheme() == QLatin1StringView("http") && target.scheme() == QLatin1StringView("https") &&
           origin.port(80) == 80 && target.port(443) == 443;
}

RequestResult runRequest(QNetworkAccessManager* pManager, const Request& planned, const QDeadlineTimer& deadline)
{
    RequestResult result;
    if (deadline.hasExpired()) {
        result.outcome = Outcome::TimedOut;
        return result;
    }

    QNetworkRequest request(planned.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    // Asking for compressed bodies ourselves keeps the library from decompressing them where no
    // limit holds; they are decompressed here as they arrive.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip, deflate"));
    // The library's own authentication keeps credentials for later requests to the same server
    // (in its cache and on its open connections), and a fetch must never send what another fetch
    // was given; so it stays off, and a fetch with credentials carries them itself.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (!planned.login.IsEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), basicAuthorization(planned.login));
        // The library would copy that header into a redirect to any server; each redirect is
        // checked below instead.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    }

    QNetworkReply* pReply = nullptr;
    if (planned.postBody.isEmpty()) {
        pReply = pManager->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        pReply = pManager->post(request, planned.postBody);
    }
    // The network thread reads no further ahead of this fetch than this, so a server that sends
    // without end cannot fill the memory before the body is refused.
    pReply->setReadBufferSize(kReadAheadBytes);

    OpenFetch fetch;
    fetch.pReply = pReply;
    std::vector<OpenFetch*>& openFetches = state().openFetches;
    openFetches.push_back(&fetch);

    QEventLoop loop;
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const auto stop = [&fetch](bool& bReason) {
        if (fetch.bTimedOut || fetch.bAborted || fetch.bTooLarge || fetch.bUndecodable)
            return;
        bReason = true;
        fetch.pReply->abort();
    };
    // The deadline is also checked as data comes, in case a flood of it delays the timer.
    const auto deadlinePassed = [&] {
        if (!deadline.hasExpired())
            return false;
        stop(fetch.bTimedOut);
        return true;
    };

    const qint64 iLimit = state().iMaxBodyBytes;
    std::optional<BodyReader> reader;
    const auto readBody = [&](bool bLast) {
        if ((!bLast && deadlinePassed()) || fetch.bTooLarge || fetch.bUndecodable)
            return;
        // The codings are those of the answer that carries the body, after any redirect.
        if (!reader)
            reader.emplace(pReply->rawHeader(QByteArrayLiteral("Content-Encoding")), iLimit);
        const QByteArray bytes = pReply->readAll();
        switch (reader->Add(bytes)) {
        case BodyReader::Status::TooLarge:
            stop(fetch.bTooLarge);
            break;
        case BodyReader::Status::Undecodable:
            stop(fetch.bUndecodable);
            break;
        case BodyReader::Status::Reading:
            break;
        }
    };
    QObject::connect(pReply, &QNetworkReply::readyRead, &loop, [&readBody] { readBody(false); });
    // A body announced beyond the limit is refused at once.
    QObject::connect(pReply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (deadlinePassed())
            return;
        if (pReply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > iLimit)
            stop(fetch.bTooLarge);
    });
    if (!planned.login.IsEmpty()) {
        QObject::connect(pReply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
            if (mayReceiveCredentials(target, planned.url)) {
                emit pReply->redirectAllowed();
                return;
            }
            const int iStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.redirectedElsewhere = target;
            result.bKeepMethod = iStatus == 307 || iStatus == 308;
            pReply->abort();
        });
    }
    // A precise timer: a coarse one may fire a twentieth of its time early or late.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { stop(fetch.bTimedOut); });
    timer.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));

    if (!pReply->isFinished())
        loop.exec();
    timer.stop();
    openFetches.erase(std::find(openFetches.begin(), openFetches.end(), &fetch));

    if (ProgramState::IsExiting() || fetch.bAborted) {
        result.outcome = Outcome::Failed;
        result.redirectedElsewhere.clear();
    } else if (!result.redirectedElsewhere.isEmpty()) {
        result.outcome = Outcome::Failed;
    } else {
        result.outcome = outcomeOf(fetch);
        if (result.outcome == Outcome::Page) {
            readBody(true); // what came with the end
            if (!reader)
                reader.emplace(pReply->rawHeader(QByteArrayLiteral("Content-Encoding")), iLimit);
            if (reader->Finish() != BodyReader::Status::Reading || fetch.bTooLarge || fetch.bUndecodable) {
                result.outcome = fetch.bTimedOut ? Outcome::TimedOut : Outcome::Failed;
            } else {
                result.body = reader->TakeBody();
                result.contentType = pReply->rawHeader(QByteArrayLiteral("Content-Type"));
            }
        }
    }
    pReply->deleteLater();
    return result;
}

// One fetch with its redirects, as DownloadPage and DownloadBytes make it.
RequestResult fetch(const QString& sURL, const QString& sPostBody, const Credentials& credentials,
                    const QString& sCallerShownURL)
{
    RequestResult failed;
    if (ProgramState::IsExiting())
        return failed;
    // What the log lines show of the address: never its user info.
    const QString sShownURL = RemoveUserInfo(sCallerShownURL.isEmpty() ? sURL.trimmed() : sCallerShownURL.trimmed());
    QUrl url(sURL.trimmed());
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        writeLog([&] { return QString(QStringLiteral("DownloadPage: not an http or https address: ") + sShownURL); });
        return failed;
    }
    QNetworkAccessManager* pManager = manager();
    if (!pManager) {
        writeLog([&] { return QString(QStringLiteral("DownloadPage: no network outside the application's thread")); });
        return failed;
    }

    // User info written in the address is sent as credentials, never as part of the address.
    Request request;
    request.login = credentials;
    if (request.login.IsEmpty() && !url.userInfo().isEmpty())
        request.login = Credentials{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
    url.setUserInfo(QString());
    request.url = url;
    request.postBody = sPostBody.toUtf8();
    // One deadline over the whole fetch, redirects included.
    const QDeadlineTimer deadline(state().timeout, Qt::PreciseTimer);

    writeLog([&] {
        return QString(QStringLiteral("DownloadPage: ") +
                       (sPostBody.isEmpty() ? QStringLiteral("GET ") : QStringLiteral("POST ")) + sShownURL);
    });
    RequestResult outcome = runRequest(pManager, request, deadline);

    // A redirect to another server is followed without the credentials, as a new request (a GET
    // unless the redirect keeps the method), and never from https down to http.
    if (!outcome.redirectedElsewhere.isEmpty()) {
        const QUrl target = outcome.redirectedElsewhere;
        const bool bDowngrade = url.scheme() == QLatin1StringView("https") && target.scheme() != url.scheme();
        if (!bDowngrade && isWebScheme(target) && !target.host().isEmpty()) {
            request.url = target;
            request.url.setUserInfo(QString());
            request.login = Credentials{};
            if (!outcome.bKeepMethod)
                request.postBody.clear();
            outcome = runRequest(pManager, request, deadline);
        }
    }

    if (outcome.outcome == Outcome::TimedOut)
        writeLog([&] { return QString(QStringLiteral("DownloadPage: timed out: ") + sShownURL); });
    else if (outcome.outcome == Outcome::Failed)
        writeLog([&] { return QString(QStringLiteral("DownloadPage: failed: ") + sShownURL); });
    return outcome;
}

} // namespace

DownloadResult DownloadPage(const QString& sURL, const QString& sPostBody, const Credentials& credentials,
                            const QString& sShownURL)
{
    const RequestResult outcome = fetch(sURL, sPostBody, credentials, sShownURL);
    DownloadResult result;
    result.bTimedOut = outcome.outcome == Outcome::TimedOut;
    result.bFailed = outcome.outcome == Outcome::Failed;
    if (outcome.outcome == Outcome::Page)
        result.sPage = modUtilities::NormaliseLineEnds(decodeBody(outcome.body, outcome.contentType));
    return result;
}

DownloadBytesResult DownloadBytes(const QString& sURL)
{
    RequestResult outcome = fetch(sURL, QString(), Credentials{}, QString());
    DownloadBytesResult result;
    result.bTimedOut = outcome.outcome == Outcome::TimedOut;
    result.bFailed = outcome.outcome == Outcome::Failed;
    if (outcome.outcome == Outcome::Page)
        result.bytes = std::move(outcome.body);
    return result;
}

void AbortAll()
{
    // Aborting finishes the reply at once and so quits its wait; the wait removes the fetch from the
    // list only after this returns, but a copy keeps the loop safe either way.
    const std::vector<OpenFetch*> fetches = state().openFetches;
    for (OpenFetch* pFetch : fetches) {
        pFetch->bAborted = true;
        pFetch->pReply->abort();
    }
}

void OpenInBrowser(const QString& sURL)
{
    if (sURL.isEmpty())
        return;
    const QString sShownURL = RemoveUserInfo(sURL.trimmed());
    const QUrl url(sShownURL);
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        writeLog([&] { return QString(QStringLiteral("OpenInBrowser: not an http or https address: ") + sShownURL); });
        return;
    }
    const UrlOpener& opener = state().opener;
    const bool bOpened = opener ? opener(url) : openDefault(url);
    if (!bOpened)
        writeLog([&] { return QString(QStringLiteral("OpenInBrowser: no browser opened ") + sShownURL); });
}

QString AddVersionParameter(const QString& sURL)
{
    return sURL + (sURL.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QLatin1StringView("app_version=") + versionText();
}

QString AddCacheBuster(const QString& sURL, bool bPair)
{
    if (!IsURL(sURL))
        return sURL;
    const QString sNumber = QString::number(QRandomGenerator::global()->bounded(1, 100001));
    return sURL + (sURL.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           (bPair ? sNumber + QLatin1Char('=') + sNumber : sNumber);
}

bool IsURL(const QString& sText)
{
    return sText.contains(QLatin1StringView("://"));
}

QString RemoveUserInfo(const QString& sURL)
{
    const qsizetype iSchemeEnd = sURL.indexOf(QLatin1StringView("://"));
    if (iSchemeEnd < 0)
        return sURL;
    // The authority runs to the first "/", "\", "?" or "#"; the user info is all of it up to its
    // last "@".
    const qsizetype iStart = iSchemeEnd + 3;
    qsizetype iEnd = iStart;
    while (iEnd < sURL.size()) {
        const QChar c = sURL[iEnd];
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        ++iEnd;
    }
    const qsizetype iAt = QStringView(sURL).sliced(iStart, iEnd - iStart).lastIndexOf(QLatin1Char('@'));
    if (iAt < 0)
        return sURL;
    return sURL.left(iStart) + QStringView(sURL).sliced(iStart + iAt + 1);
}

QString UserAgent()
{
    return QLatin1StringView("Kestro/") + versionText() + QLatin1StringView(" (from ") + WebSiteAddress() +
           QLatin1Char(')');
}

QString WebSiteAddress()
{
    QString sAddress = QStringLiteral(KESTRO_WEBSITE);
    while (sAddress.endsWith(QLatin1Char('/')))
        sAddress.chop(1);
    return sAddress;
}

void SetTimeoutForTesting(std::chrono::milliseconds timeout)
{
    state().timeout = timeout;
}

void SetMaxBodyBytesForTesting(qint64 iBytes)
{
    state().iMaxBodyBytes = iBytes;
}

void SetLogForTesting(bool bOn)
{
    state().bLogForTesting = bOn;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(state().opener, std::move(opener));
}

} // namespace modHttp
