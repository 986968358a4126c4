#pragma once

// Text cleanup: turns a piece of a web page into the text a popup shows.
//
// Each routine reads its text once and takes time in proportion to its length, whatever the text
// holds (a million blanks, a million entities or a tag that never closes). The results are those
// of the step-by-step rules written next to each routine, replacements over the whole text one
// after the other included.
//
// Whitespace, for trimming, is the seven characters NUL, backspace, tab, line feed, carriage
// return, blank and no-break space (0, 8, 9, 10, 13, 32, 160); "blank" means character 32 alone.

#include <QString>

namespace modFormatText {

// StripHTMLTags when bStripHTML, then DecodeHTMLEntities, then LineBreaksToBlanks, then
// CollapseWhitespace when bTrim.
QString FormatValue(const QString& sText, bool bStripHTML, bool bTrim);

// Removes everything from a "<" to the next ">" that is not inside a double- or single-quoted
// value. Every "<" starts a tag, whatever follows it; a tag that never closes swallows the rest
// of the text.
QString StripHTMLTags(const QString& sText);

// Replaces, one after the other over the whole text, "&quot;", "&amp;", "&lt;", "&gt;", "&#176;"
// and the 96 Latin-1 names from "&nbsp;" (160) to "&yuml;" (255) by their characters. Matching is
// exact and case-sensitive; no other entity is touched. Because of that order "&amp;lt;" ends as
// "<" and "&amp;nbsp;" as a no-break space, while "&amp;quot;" and "&amp;amp;" end as "&quot;" and
// "&amp;".
QString DecodeHTMLEntities(const QString& sText);

// Replaces every CR LF pair by one blank; a lone CR or LF stays.
QString LineBreaksToBlanks(const QString& sText);

// Keeps the text from its first to its last character that is not whitespace, collapses every
// run of blanks to one blank and removes a blank left at either end. The first character kept is
// never after the last character of the text, so a text of whitespace alone keeps its last
// character, or becomes empty when that is a blank. Tabs, no-break spaces and the other
// whitespace inside the text stay as they are.
QString CollapseWhitespace(const QString& sText);

} // namespace modFormatText
