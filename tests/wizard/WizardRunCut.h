#pragma once

// A data item's value cut from a page as a plugin run cuts it: after the n-th start marker counted
// from the top of the page, up to the m-th end marker counted from the value's start, each search
// going on after the end of the previous appearance. An empty start marker leaves the value at the
// top of the page, an empty end marker lets it reach the page's end.

#include "PageSearch.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace WizardRunCut {

// The value, or none when the run would report "Not found".
inline std::optional<QString> RunCut(const QString& sPage, const QString& sStart, int lStart, const QString& sEnd,
                                     int lEnd)
{
    PageSearch search(sPage);
    const QStringView page(sPage);
    QStringView value(page);
    if (lStart > 0) {
        if (sStart.isEmpty()) {
            if (value.isEmpty() && !page.isEmpty())
                return std::nullopt;
        } else {
            const qsizetype at = search.Appearance(sStart, lStart);
            if (at < 0)
                return page.isEmpty() ? std::optional<QString>(QString()) : std::nullopt;
            value = page.sliced(at + sStart.size());
        }
    }
    if (sEnd.isEmpty())
        return value.toString();
    const qsizetype iStart = page.size() - value.size();
    qsizetype iFrom = iStart;
    qsizetype iLast = -1;
    for (int n = 0; n < lEnd; ++n) {
        const qsizetype at = search.IndexOf(sEnd, iFrom);
        if (at < 0)
            return std::nullopt;
        iLast = at;
        iFrom = at + sEnd.size();
    }
    if (iLast < 0)
        return std::nullopt;
    return page.sliced(iStart, iLast - iStart).toString();
}

} // namespace WizardRunCut
