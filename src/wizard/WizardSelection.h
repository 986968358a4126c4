#pragma once

// The arithmetic behind defining a data item by selecting its value in the page: the text before and
// after the value, the start and end markers the author selects there and which appearance of each
// they are, and, when an item is edited, where its stored markers put the value back in the page.
//
// Positions are 0-based indexes into the text the author sees. The text boxes hold the page with
// every line break as a single LF (a box counts CR LF as one position), while the page a plugin run
// cuts from has every line break as CR LF; ToBoxText and ToPageText move between the two, and a
// marker or value counted in one counts the same in the other.

#include <QString>

#include <optional>

namespace WizardSelection {

// A selection in a text: where it starts and how many characters it spans.
struct Selection
{
    qsizetype iStart = 0;
    qsizetype iLength = 0;

    qsizetype End() const { return iStart + iLength; }
    bool operator==(const Selection&) const = default;
};

// The run of text a double click selects in a page box, so that a price, a date or a count comes
// whole ("12.50", not "50"): the characters around the cursor position iAt up to the nearest blank
// (any white space, line breaks included), "<" or ">" on either side. The run is the one of the
// character after iAt, else of the character before it; an empty selection at iAt when neither
// belongs to a run (blanks or brackets on both sides, or an empty text). iAt is taken into the text.
Selection RunAt(const QString& sText, qsizetype iAt);

// The text as a text box holds it: every CR LF and lone CR becomes LF.
QString ToBoxText(const QString& sText);
// The text with every line break written as CR LF, as a run sees the page.
QString ToPageText(const QString& sText);

// The selected characters; a selection reaching outside the text is cut to the text.
QString SelectedText(const QString& sText, Selection selection);
// Every character of the page before the selection's start, and after its end.
QString TextBefore(const QString& sPage, Selection value);
QString TextAfter(const QString& sPage, Selection value);

// The number of the appearance of the marker that begins at iAt, counting case-sensitively from the
// text's first character, each search going on after the end of the previous appearance, as a run
// counts them (so the stored number finds the same text again). 1 when the marker or the text is
// empty. kNotFindable when no counted appearance begins at iAt: an earlier appearance overlaps it,
// so no number finds that text again and the author has to choose other text.
inline constexpr int kNotFindable = 0;
int OccurrenceAt(const QString& sText, const QString& sMarker, qsizetype iAt);

// Which appearance of the start marker, selected in the text before the value, the selection is:
// counted from the top of the page.
int StartOccurrence(const QString& sBefore, Selection marker);
// Which appearance of the end marker, selected in the text after the value, the selection is:
// counted from the value's first character, so an appearance that begins inside the value and
// runs into the selection hides it (kNotFindable).
int EndOccurrence(const QString& sValue, const QString& sAfter, Selection marker);

// The item the author's three selections define.
struct Markers
{
    QString sStart;
    int lStartOccurrence = 1;
    QString sEnd;
    int lEndOccurrence = 1;
    QString sValue;
};
// From the page (box text), the value's selection in it, the start marker's selection in the text
// before the value and the end marker's selection in the text after it. The texts are box texts.
Markers ComputeMarkers(const QString& sPage, Selection value, Selection startMarker, Selection endMarker);

// The 1-based position of the n-th appearance of the marker, each search going on after the end of
// the previous one; 0 when the text has fewer or n is below 1. An empty marker
// appears at every position.
qsizetype FindOccurrence(const QString& sText, const QString& sMarker, qint64 n);

// The selection of appearance n of the marker in the text, for putting a stored marker back; none
// when there are fewer.
std::optional<Selection> OccurrenceSelection(const QString& sText, const QString& sMarker, qint64 n);

// Where a stored item's value is in the page: right after appearance lStartOccurrence of the start
// marker, up to appearance lEndOccurrence of the end marker counted from the value's first
// character. An empty start marker puts the value at the top of the page and an empty end marker
// lets it run to the page's end, as a run cuts. None when either marker has fewer appearances. The
// markers may carry CR LF; they are looked for as the box shows them.
std::optional<Selection> StoredValueSelection(const QString& sPage, const QString& sStart, qint64 lStartOccurrence,
                                              const QString& sEnd, qint64 lEndOccurrence);

} // namespace WizardSelection
