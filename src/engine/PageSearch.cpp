#include "PageSearch.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// The markers in a trie over UTF-16 code units with the Aho-Corasick links, and one pass over the
// page that records where each marker first ends.
class FirstAppearances
{
public:
    explicit FirstAppearances(const QStringList& markers)
    {
        m_nodes.emplace_back();
        for (const QString& sMarker : markers) {
            if (sMarker.isEmpty())
                continue;
            int iNode = 0;
            for (const QChar c : sMarker)
                iNode = childOrNew(iNode, c.unicode());
            if (m_nodes[iNode].iMarker < 0) {
                m_nodes[iNode].iMarker = static_cast<int>(m_markers.size());
                m_markers.push_back(sMarker);
            }
        }
        link();
        for (const auto& [c, iChild] : m_nodes[0].children)
            m_startsMarker[c & 0xFF] = true;
        if (m_nodes[0].children.size() == 1)
            m_iOnlyFirst = m_nodes[0].children.front().first;
    }

    // The first appearance of every marker given, -1 for those the page does not hold.
    QHash<QString, qsizetype> Find(QStringView page)
    {
        std::vector<qsizetype> first(m_markers.size(), -1);
        size_t iLeft = m_markers.size();
        int iState = 0;
        const char16_t* pPage = page.utf16();
        const qsizetype iSize = page.size();
        for (qsizetype i = 0; i < iSize && iLeft > 0; ++i) {
            if (iState == 0) {
                // Nothing is matched: the characters up to the next one that begins a marker leave
                // the state where it is. With one such character, the library's vector search
                // finds it; otherwise a table of the low bytes of those characters passes them by.
                if (m_iOnlyFirst >= 0) {
                    i = page.indexOf(QChar(char16_t(m_iOnlyFirst)), i);
                    if (i < 0)
                        break;
                } else {
                    while (i < iSize && !m_startsMarker[pPage[i] & 0xFF])
                        ++i;
                    if (i == iSize)
                        break;
                }
            }
            const char16_t c = pPage[i];
            int iNext = child(iState, c);
            while (iNext < 0 && iState != 0) {
                iState = m_nodes[iState].iFail;
                iNext = child(iState, c);
            }
            iState = std::max(iNext, 0);
            // Every marker ending here that was not found before.
            int iEnd = m_nodes[iState].iMarker >= 0 ? iState : m_nodes[iState].iOutput;
            for (iEnd = unfound(iEnd); iEnd >= 0; iEnd = unfound(m_nodes[iEnd].iOutput)) {
                Node& node = m_nodes[iEnd];
                first[static_cast<size_t>(node.iMarker)] = i + 1 - node.iDepth;
                node.bFound = true;
                --iLeft;
            }
        }
        QHash<QString, qsizetype> result;
        result.reserve(static_cast<qsizetype>(m_markers.size()));
        for (size_t k = 0; k < m_markers.size(); ++k)
            result.insert(m_markers[k], first[k]);
        return result;
    }

private:
    struct Node
    {
        std::vector<std::pair<char16_t, int>> children; // sorted by code unit
        int iFail = 0;
        int iOutput = -1; // the nearest node on the fail chain (itself excluded) that ends a marker
        int iMarker = -1; // the marker ending here
        int iDepth = 0;
        bool bFound = false;
    };

    int child(int iNode, char16_t c) const
    {
        const auto& children = m_nodes[iNode].children;
        const auto it =
            std::lower_bound(children.begin(), children.end(), c,
                             [](const std::pair<char16_t, int>& entry, char16_t u) { return entry.first < u; });
        return it != children.end() && it->first == c ? it->second : -1;
    }

    int childOrNew(int iNode, char16_t c)
    {
        if (const int iChild = child(iNode, c); iChild >= 0)
            return iChild;
        const int iChild = static_cast<int>(m_nodes.size());
        const int iDepth = m_nodes[iNode].iDepth + 1;
        m_nodes.emplace_back();
        m_nodes.back().iDepth = iDepth;
        auto& children = m_nodes[iNode].children;
        const auto it =
            std::lower_bound(children.begin(), children.end(), c,
                             [](const std::pair<char16_t, int>& entry, char16_t u) { return entry.first < u; });
        children.insert(it, {c, iChild});
        return iChild;
    }

    // The fail and output links, breadth first.
    void link()
    {
        std::vector<int> queue;
        for (const auto& [c, iChild] : m_nodes[0].children)
            queue.push_back(iChild);
        for (size_t q = 0; q < queue.size(); ++q) {
            const int iNode = queue[q];
            for (const auto& [c, iChild] : m_nodes[iNode].children) {
                int iFail = m_nodes[iNode].iFail;
                int iTarget = child(iFail, c);
                while (iTarget < 0 && iFail != 0) {
                    iFail = m_nodes[iFail].iFail;
                    iTarget = child(iFail, c);
                }
                const int iChildFail = std::max(iTarget, 0);
                m_nodes[iChild].iFail = iChildFail;
                m_nodes[iChild].iOutput = m_nodes[iChildFail].iMarker >= 0 ? iChildFail : m_nodes[iChildFail].iOutput;
                queue.push_back(iChild);
            }
        }
    }

    // The first node from iNode on along the output links whose marker is not found yet. Found
    // nodes are skipped for good (the links are shortened), so the pass stays linear however many
    // markers end at the same place.
    int unfound(int iNode)
    {
        int iLive = iNode;
        while (iLive >= 0 && m_nodes[iLive].bFound)
            iLive = m_nodes[iLive].iOutput;
        while (iNode >= 0 && m_nodes[iNode].bFound)
            iNode = std::exchange(m_nodes[iNode].iOutput, iLive);
        return iLive;
    }

    std::vector<Node> m_nodes;
    std::vector<QString> m_markers;
    std::array<bool, 256> m_startsMarker{}; // by low byte: may a marker begin with this character
    int m_iOnlyFirst = -1;                  // the one character every marker begins with, if so
};

// Up to this many markers are each searched for on their own rather than in one joint pass.
constexpr qsizetype kSearchedAlone = 2;

} // namespace

PageSearch::PageSearch(QStringView page) : m_page(page) {}

void PageSearch::PrepareFirstAppearances(const QStringList& markers)
{
    QStringList wanted;
    for (const QString& sMarker : markers) {
        if (!sMarker.isEmpty() && !m_first.contains(sMarker) && !wanted.contains(sMarker))
            wanted.append(sMarker);
    }
    if (wanted.isEmpty())
        return;
    // The library's own search skips ahead by a marker's length, or looks for a single character
    // with vector instructions; for one or two markers, searching for each on its own costs less
    // than the joint pass, which looks at every character that could begin a marker.
    if (wanted.size() <= kSearchedAlone) {
        for (const QString& sMarker : std::as_const(wanted))
            m_first.insert(sMarker, m_page.indexOf(sMarker));
        return;
    }
    m_first.insert(FirstAppearances(wanted).Find(m_page));
}

qsizetype PageSearch::Appearance(const QString& sMarker, qint64 n)
{
    if (n == 1) {
        if (const auto it = m_first.constFind(sMarker); it != m_first.constEnd())
            return *it;
    }
    Count& count = m_counts[sMarker];
    if (count.k > n) // asked for an earlier one than last time: count again from the top
        count = Count{};
    if (count.k == 0) {
        if (const auto it = m_first.constFind(sMarker); it != m_first.constEnd()) {
            count.k = 1;
            count.iPosition = *it;
            count.bLast = *it < 0;
        }
    }
    while (count.k < n && !count.bLast) {
        const qsizetype iFrom = count.k == 0 ? 0 : count.iPosition + sMarker.size();
        const qsizetype iFound = m_page.indexOf(sMarker, iFrom);
        if (iFound < 0) {
            count.bLast = true;
        } else {
            ++count.k;
            count.iPosition = iFound;
        }
    }
    return count.k == n ? count.iPosition : -1;
}

qsizetype PageSearch::IndexOf(const QString& sMarker, qsizetype iFrom)
{
    LastFind& last = m_lastFinds[sMarker];
    // Nothing lies between the last start and its find; the answer holds from anywhere in there.
    if (last.bKnown && iFrom >= last.iFrom && (last.iFound < 0 || iFrom <= last.iFound))
        return last.iFound;
    last.bKnown = true;
    last.iFrom = iFrom;
    last.iFound = m_page.indexOf(sMarker, iFrom);
    return last.iFound;
}
