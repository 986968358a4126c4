#pragma once

// Finding the data items' markers in one page. A run cuts every item out of the same page, each
// from its own start marker counted from the top; searched one by one, a plugin of many items costs
// one pass over the page per item. This search finds the first appearance of every start marker in
// one pass (Aho-Corasick; one or two markers are searched for on their own, which costs less), and
// remembers where each marker's search stood, so that items that share a marker with growing
// occurrences, or an end marker, go on from there instead of from the top.
//
// Results are those of QStringView::indexOf (exact, case-sensitive), only cheaper to repeat.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

class PageSearch
{
public:
    explicit PageSearch(QStringView page);

    // Finds the first appearance of each of these markers in one pass over the page. Optional: a
    // marker not prepared is searched for on its own when asked for.
    void PrepareFirstAppearances(const QStringList& markers);

    // The position of the n-th appearance of the marker, counting from the top of the page and
    // going on after the end of each appearance found (so appearances do not overlap); -1 when the
    // page has fewer. The marker is not empty and n is at least 1.
    qsizetype Appearance(const QString& sMarker, qint64 n);

    // The first appearance of the marker at or after iFrom, or -1. The marker is not empty.
    qsizetype IndexOf(const QString& sMarker, qsizetype iFrom);

private:
    // Where the search for a marker's n-th appearance stands: the k-th appearance is at iPosition
    // (k = 0: none searched yet), and whether the page holds no more than k.
    struct Count
    {
        qint64 k = 0;
        qsizetype iPosition = -1;
        bool bLast = false;
    };
    // The answer to the last IndexOf for a marker: from iFrom on, the first appearance is iFound.
    struct LastFind
    {
        bool bKnown = false;
        qsizetype iFrom = 0;
        qsizetype iFound = -1;
    };

    QStringView m_page;
    QHash<QString, qsizetype> m_first; // first appearance of prepared markers, -1 for none
    QHash<QString, Count> m_counts;
    QHash<QString, LastFind> m_lastFinds;
};
