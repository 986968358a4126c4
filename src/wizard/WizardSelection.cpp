/*
 * Carries out the selection arithmetic the wizard uses to define a data item. Going forward,
 * ComputeMarkers takes the author's value, start-marker and end-marker selections and turns them
 * into marker texts and appearance numbers, using OccurrenceAt. Going back, StoredValueSelection
 * uses FindOccurrence to turn stored markers and numbers into a selection again. Both directions
 * count appearances the same way: case-sensitive and without overlap, so a number computed by one
 * finds the same text in the other. RunAt and the line-break helpers serve the page boxes.
 */
#include "WizardSelection.h"

#include "modUtilities.h"

#include <algorithm>
#include <limits>

namespace WizardSelection {

namespace {

// Whether the character ends a run: a blank, or the bracket of a tag.
bool EndsRun(QChar c)
{
    return c.isSpace() || c == u'<' || c == u'>';
}

} // namespace

Selection RunAt(const QString& sText, qsizetype iAt)
{
    // iAt may equal the text's size, the position after the last character.
    iAt = std::clamp<qsizetype>(iAt, 0, sText.size());
    qsizetype iInside = iAt;
    // The character after iAt is preferred; at the end of the text, or when that character ends a
    // run, the one before iAt is used.
    if (iInside == sText.size() || EndsRun(sText[iInside]))
        --iInside;
    // A negative index arises for an empty text, or for iAt 0 when the first character ends a run.
    if (iInside < 0 || EndsRun(sText[iInside]))
        return Selection{iAt, 0};
    qsizetype iStart = iInside;
    // The run is widened both ways from the chosen character. In "<b>12.50</b>" with iAt 5 the
    // chosen character is '.', the start goes back to 3 and the end forward to 8, giving {3, 5},
    // which is "12.50".
    while (iStart > 0 && !EndsRun(sText[iStart - 1]))
        --iStart;
    qsizetype iEnd = iInside + 1;
    while (iEnd < sText.size() && !EndsRun(sText[iEnd]))
        ++iEnd;
    return Selection{iStart, iEnd - iStart};
}

QString ToBoxText(const QString& sText)
{
    // Text without CR is returned as it is, with no copy made.
    if (!sText.contains(u'\r'))
        return sText;
    QString sOut = sText;
    // CR LF is replaced first so that it turns into one LF; replacing lone CRs first would turn it
    // into two.
    sOut.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    sOut.replace(u'\r', u'\n');
    return sOut;
}

QString ToPageText(const QString& sText)
{
    return modUtilities::NormaliseLineEnds(sText);
}

QString SelectedText(const QString& sText, Selection selection)
{
    const qsizetype iStart = std::clamp<qsizetype>(selection.iStart, 0, sText.size());
    // The end is clamped to no less than the start, so a negative length gives an empty text.
    const qsizetype iEnd = std::clamp<qsizetype>(selection.End(), iStart, sText.size());
    return sText.mid(iStart, iEnd - iStart);
}

QString TextBefore(const QString& sPage, Selection value)
{
    return sPage.left(std::clamp<qsizetype>(value.iStart, 0, sPage.size()));
}

QString TextAfter(const QString& sPage, Selection value)
{
    return sPage.mid(std::clamp<qsizetype>(value.End(), 0, sPage.size()));
}

int OccurrenceAt(const QString& sText, const QString& sMarker, qsizetype iAt)
{
    if (sText.isEmpty() || sMarker.isEmpty())
        return 1;
    qsizetype iFrom = 0;
    qint64 lCount = 0;
    for (;;) {
        const qsizetype iFound = sText.indexOf(sMarker, iFrom, Qt::CaseSensitive);
        // For "aaa" with marker "aa" and iAt 1, the first appearance at 0 pushes the search on to
        // 2, nothing is found there, and kNotFindable is returned. With iAt 0 the result is 1.
        if (iFound < 0 || iFound > iAt)
            return kNotFindable; // an earlier appearance runs over iAt
        ++lCount;
        if (iFound == iAt)
            break;
        // Counted as a run counts: the next appearance starts after this one's end.
        iFrom = iFound + sMarker.size();
    }
    // Counts beyond int's range are capped.
    return int(std::min<qint64>(lCount, std::numeric_limits<int>::max()));
}

int StartOccurrence(const QString& sBefore, Selection marker)
{
    // sBefore is the start of the page, so counting in it from its first character matches
    // counting in the page.
    return OccurrenceAt(sBefore, SelectedText(sBefore, marker), marker.iStart);
}

int EndOccurrence(const QString& sValue, const QString& sAfter, Selection marker)
{
    // The value and the text after it are joined so that counting begins at the value's first
    // character. Value "12" with after " EUR x EUR" and marker {7, 3} gives iAt 9 in "12 EUR x
    // EUR"; the appearances sit at 3 and 9, so the result is 2.
    return OccurrenceAt(sValue + sAfter, SelectedText(sAfter, marker), sValue.size() + marker.iStart);
}

Markers ComputeMarkers(const QString& sPage, Selection value, Selection startMarker, Selection endMarker)
{
    const QString sBefore = TextBefore(sPage, value);
    const QString sAfter = TextAfter(sPage, value);
    Markers markers;
    markers.sValue = SelectedText(sPage, value);
    markers.sStart = SelectedText(sBefore, startMarker);
    markers.lStartOccurrence = StartOccurrence(sBefore, startMarker);
    markers.sEnd = SelectedText(sAfter, endMarker);
    markers.lEndOccurrence = EndOccurrence(markers.sValue, sAfter, endMarker);
    return markers;
}

qsizetype FindOccurrence(const QString& sText, const QString& sMarker, qint64 n)
{
    if (n < 1)
        return 0;
    if (sMarker.isEmpty()) // found at every position, the end of the text included
        return n - 1 <= sText.size() ? qsizetype(n) : 0;
    qsizetype iFrom = 0;
    qsizetype iFound = -1;
    for (qint64 i = 0; i < n; ++i) {
        iFound = sText.indexOf(sMarker, iFrom, Qt::CaseSensitive);
        if (iFound < 0)
            return 0;
        iFrom = iFound + sMarker.size();
    }
    // The result is 1-based so that 0 can mean not found.
    return iFound + 1;
}

std::optional<Selection> OccurrenceSelection(const QString& sText, const QString& sMarker, qint64 n)
{
    // A stored marker may hold CR LF, while the text it is sought in is box text.
    const QString sBoxMarker = ToBoxText(sMarker);
    const qsizetype iPosition = FindOccurrence(sText, sBoxMarker, n);
    if (iPosition < 1)
        return std::nullopt;
    return Selection{iPosition - 1, sBoxMarker.size()};
}

std::optional<Selection> StoredValueSelection(const QString& sPage, const QString& sStart, qint64 lStartOccurrence,
                                              const QString& sEnd, qint64 lEndOccurrence)
{
    // As a run cuts: an empty start marker leaves the value at the top of the page, an empty end
    // marker lets it reach the page's end.
    qsizetype iValueStart = 0;
    if (!sStart.isEmpty()) {
        const std::optional<Selection> start = OccurrenceSelection(sPage, sStart, lStartOccurrence);
        if (!start)
            return std::nullopt;
        iValueStart = start->End();
    } else if (lStartOccurrence < 1) {
        return std::nullopt;
    }
    const QString sRest = sPage.mid(iValueStart);
    if (sEnd.isEmpty())
        return lEndOccurrence < 1 ? std::nullopt : std::optional<Selection>(Selection{iValueStart, sRest.size()});
    // The end marker is counted from the value's first character, as its number was computed.
    const qsizetype iEnd = FindOccurrence(sRest, ToBoxText(sEnd), lEndOccurrence);
    if (iEnd < 1)
        return std::nullopt;
    // iEnd - 1 is the end marker's 0-based offset in sRest, which is also the value's length.
    return Selection{iValueStart, iEnd - 1};
}

} // namespace WizardSelection
