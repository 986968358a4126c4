#include "modFormatText.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace modFormatText {

namespace {

// The entities in the order in which they are replaced. The order matters only through "&amp;":
// the "&" it leaves can start one of the entities replaced after it.
constexpr std::string_view sQuot = "quot";
constexpr std::string_view sAmp = "amp";
constexpr std::array<std::string_view, 5> FirstNames = {sQuot, sAmp, "lt", "gt", "#176"};
constexpr std::array<char16_t, 5> FirstCharacters = {u'"', u'&', u'<', u'>', u'\u00B0'};

// Named entities of characters 160 to 255, in the order of their codes.
constexpr std::array<std::string_view, 96> Latin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

constexpr qsizetype iMinNameLength = 2;
constexpr qsizetype iMaxNameLength = 6;

// Name characters are letters, digits and "#", all ASCII and none of them NUL, so packing them
// seven bits each gives every name of up to six characters its own number.
constexpr bool IsNameCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#';
}

constexpr quint64 AppendToKey(quint64 iKey, char16_t c)
{
    return iKey << 7 | c;
}

constexpr quint64 KeyOf(std::string_view sName)
{
    quint64 iKey = 0;
    for (const char c : sName)
        iKey = AppendToKey(iKey, static_cast<char16_t>(c));
    return iKey;
}

struct Entity
{
    quint64 iKey = 0;
    char16_t cCharacter = 0;
    // Replaced after "&amp;", so "&amp;" followed by its name and ";" decodes to its character.
    bool bAfterAmp = false;
};

constexpr std::size_t iEntityCount = FirstNames.size() + Latin1Names.size();

// Every entity, sorted by key for binary search.
constexpr std::array<Entity, iEntityCount> Entities = [] {
    std::array<Entity, iEntityCount> entities{};
    std::size_t i = 0;
    bool bAfterAmp = false;
    for (std::size_t iFirst = 0; iFirst < FirstNames.size(); ++iFirst) {
        entities[i++] = {KeyOf(FirstNames[iFirst]), FirstCharacters[iFirst], bAfterAmp};
        bAfterAmp = bAfterAmp || FirstNames[iFirst] == sAmp;
    }
    for (std::size_t iLatin1 = 0; iLatin1 < Latin1Names.size(); ++iLatin1)
        entities[i++] = {KeyOf(Latin1Names[iLatin1]), static_cast<char16_t>(160 + iLatin1), true};
    std::sort(entities.begin(), entities.end(), [](const Entity& a, const Entity& b) { return a.iKey < b.iKey; });
    return entities;
}();

constexpr bool NamesAreValid()
{
    for (std::size_t i = 0; i < Entities.size(); ++i) {
        if (i > 0 && Entities[i - 1].iKey == Entities[i].iKey)
            return false;
    }
    auto bValid = [](std::string_view sName) {
        return static_cast<qsizetype>(sName.size()) >= iMinNameLength &&
               static_cast<qsizetype>(sName.size()) <= iMaxNameLength &&
               std::all_of(sName.begin(), sName.end(),
                           [](char c) { return IsNameCharacter(static_cast<char16_t>(c)); });
    };
    return std::all_of(FirstNames.begin(), FirstNames.end(), bValid) &&
           std::all_of(Latin1Names.begin(), Latin1Names.end(), bValid);
}
static_assert(NamesAreValid(), "entity names must be distinct, 2 to 6 name characters long");

// The entity whose name starts at pName and ends with ";", or nullptr. On a match pAfter is set
// to the character after the ";".
const Entity* EntityNamedAt(const QChar* pName, const QChar* pEnd, const QChar*& pAfter)
{
    quint64 iKey = 0;
    const QChar* p = pName;
    for (; p < pEnd && *p != u';'; ++p) {
        if (p - pName == iMaxNameLength || !IsNameCharacter(p->unicode()))
            return nullptr;
        iKey = AppendToKey(iKey, p->unicode());
    }
    if (p == pEnd || p - pName < iMinNameLength)
        return nullptr;
    const auto found = std::lower_bound(Entities.begin(), Entities.end(), iKey,
                                        [](const Entity& entity, quint64 iValue) { return entity.iKey < iValue; });
    if (found == Entities.end() || found->iKey != iKey)
        return nullptr;
    pAfter = p + 1;
    return &*found;
}

// Where the text goes on after the tag whose "<" stands just before iFrom: after the first ">"
// that is not inside a double- or single-quoted value, or at the end when there is none.
qsizetype AfterTag(const QString& sText, qsizetype iFrom)
{
    for (qsizetype i = iFrom; i < sText.size(); ++i) {
        const QChar c = sText[i];
        if (c == u'>')
            return i + 1;
        if (c == u'"' || c == u'\'') {
            i = sText.indexOf(c, i + 1);
            if (i < 0)
                break;
        }
    }
    return sText.size();
}

// A result is written into a text as long as the input and never grows past it; this cuts it to
// the characters written, and gives the rest of the memory back when much of it is unused.
void Finish(QString& sResult, const QChar* pWritten)
{
    sResult.resize(pWritten - sResult.constData());
    if (sResult.size() < sResult.capacity() / 2)
        sResult.squeeze();
}

// NUL, backspace, tab, line feed, carriage return, blank and no-break space.
bool IsWhitespace(QChar c)
{
    constexpr quint64 iBelow33 = 1ull << 0 | 1ull << 8 | 1ull << 9 | 1ull << 10 | 1ull << 13 | 1ull << 32;
    const char16_t i = c.unicode();
    return i <= 32 ? (iBelow33 >> i & 1) != 0 : i == 160;
}

} // namespace

QString FormatValue(const QString& sText, bool bStripHTML, bool bTrim)
{
    QString sValue = DecodeHTMLEntities(bStripHTML ? StripHTMLTags(sText) : sText);
    sValue = LineBreaksToBlanks(sValue);
    return bTrim ? CollapseWhitespace(sValue) : sValue;
}

QString StripHTMLTags(const QString& sText)
{
    qsizetype iTag = sText.indexOf(u'<');
    if (iTag < 0)
        return sText;
    QString sResult(sText.size(), Qt::Uninitialized);
    const QChar* const pIn = sText.constData();
    QChar* pOut = sResult.data();
    qsizetype iCopied = 0;
    while (iTag >= 0) {
        pOut = std::copy(pIn + iCopied, pIn + iTag, pOut);
        iCopied = AfterTag(sText, iTag + 1);
        iTag = sText.indexOf(u'<', iCopied);
    }
    pOut = std::copy(pIn + iCopied, pIn + sText.size(), pOut);
    Finish(sResult, pOut);
    return sResult;
}

// One pass from left to right gives the same text as replacing each entity over the whole text in
// turn, because:
// - every entity is "&", name characters and ";", so two occurrences in a text never overlap, and
//   where an entity starts its name up to the first ";" tells which one it is;
// - no replacement leaves a name character or ";", so the only new entity a replacement can make
//   is one that starts with the "&" left by "&amp;" and goes on with the text after that "&amp;";
//   the replacement of "&amp;" itself does not look at its own output, so that new entity is
//   decoded only when it is replaced later than "&amp;" (not "&quot;", not "&amp;" again);
// - what such a second replacement leaves is not "&", so nothing goes further.
QString DecodeHTMLEntities(const QString& sText)
{
    qsizetype iAmpersand = sText.indexOf(u'&');
    if (iAmpersand < 0)
        return sText;
    QString sResult(sText.size(), Qt::Uninitialized);
    const QChar* const pIn = sText.constData();
    const QChar* const pEnd = pIn + sText.size();
    QChar* pOut = sResult.data();
    qsizetype iCopied = 0;
    while (iAmpersand >= 0) {
        const QChar* pAfter = nullptr;
        const Entity* pEntity = EntityNamedAt(pIn + iAmpersand + 1, pEnd, pAfter);
        if (!pEntity) {
            iAmpersand = sText.indexOf(u'&', iAmpersand + 1);
            continue;
        }
        char16_t cDecoded = pEntity->cCharacter;
        if (cDecoded == u'&') {
            const QChar* pAfterNext = nullptr;
            const Entity* pNext = EntityNamedAt(pAfter, pEnd, pAfterNext);
            if (pNext && pNext->bAfterAmp) {
                cDecoded = pNext->cCharacter;
                pAfter = pAfterNext;
            }
        }
        pOut = std::copy(pIn + iCopied, pIn + iAmpersand, pOut);
        *pOut++ = QChar(cDecoded);
        iCopied = pAfter - pIn;
        iAmpersand = sText.indexOf(u'&', iCopied);
    }
    pOut = std::copy(pIn + iCopied, pEnd, pOut);
    Finish(sResult, pOut);
    return sResult;
}

QString LineBreaksToBlanks(const QString& sText)
{
    // Searching for the CR alone is much faster than for the pair.
    const auto nextBreak = [&sText](qsizetype iFrom) {
        qsizetype i = sText.indexOf(u'\r', iFrom);
        while (i >= 0 && (i + 1 == sText.size() || sText[i + 1] != u'\n'))
            i = sText.indexOf(u'\r', i + 1);
        return i;
    };
    qsizetype iBreak = nextBreak(0);
    if (iBreak < 0)
        return sText;
    QString sResult(sText.size(), Qt::Uninitialized);
    const QChar* const pIn = sText.constData();
    QChar* pOut = sResult.data();
    qsizetype iCopied = 0;
    while (iBreak >= 0) {
        pOut = std::copy(pIn + iCopied, pIn + iBreak, pOut);
        *pOut++ = QChar(u' ');
        iCopied = iBreak + 2;
        iBreak = nextBreak(iCopied);
    }
    pOut = std::copy(pIn + iCopied, pIn + sText.size(), pOut);
    Finish(sResult, pOut);
    return sResult;
}

QString CollapseWhitespace(const QString& sText)
{
    if (sText.isEmpty())
        return {};
    const QChar* const pText = sText.constData();
    // The first character kept is the first that is not whitespace, but never after the last
    // character of the text; the last kept is the last that is not whitespace, but never before
    // the first kept.
    const QChar* pFirst = pText;
    const QChar* const pLastOfText = pText + sText.size() - 1;
    while (pFirst < pLastOfText && IsWhitespace(*pFirst))
        ++pFirst;
    const QChar* pLast = pLastOfText;
    while (pLast > pFirst && IsWhitespace(*pLast))
        --pLast;

    // Each run of blanks becomes one blank.
    QString sResult(pLast - pFirst + 1, Qt::Uninitialized);
    QChar* const pResult = sResult.data();
    QChar* pOut = pResult;
    for (const QChar* pIn = pFirst; pIn <= pLast; ++pIn) {
        if (*pIn == u' ' && pOut > pResult && pOut[-1] == u' ')
            continue;
        *pOut++ = *pIn;
    }

    // The kept text starts and ends with a character that is not whitespace unless it is a single
    // character, so only a lone blank is left to remove.
    if (pOut - pResult == 1 && *pResult == u' ')
        return {};
    Finish(sResult, pOut);
    return sResult;
}

} // namespace modFormatText
