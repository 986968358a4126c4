#pragma once

// The rule that keeps the animated popups waiting for room in bounds, over plain handles so that
// it can be checked without windows.
//
// A plugin has at most one popup waiting: a newer alert takes the place of the waiting one, which
// would show older values. Popups that belong to no plugin (identifier 0) never replace each
// other. At most kMaxWaiting popups wait; every further one is folded into a count, shown as one
// summary that stands behind all the waiting popups. A popup of a plugin whose popup is on screen
// waits like any other: only the waiting ones are compared.

#include <QList>
#include <QtGlobal>

#include <algorithm>

template <typename Handle>
class WaitingQueue
{
public:
    static constexpr qsizetype kMaxWaiting = 50;

    // What became of a popup handed to Add().
    struct Added
    {
        bool bWaits = true; // false: folded into the summary's count; the popup itself goes
        bool bReplaced = false;
        Handle replaced{}; // the plugin's older waiting popup, which goes
    };

    Added Add(Handle popup, qint16 iPluginID)
    {
        Added added;
        if (iPluginID != 0) {
            for (Entry& entry : m_entries) {
                if (entry.iPluginID != iPluginID)
                    continue;
                added.bReplaced = true;
                added.replaced = entry.popup;
                entry.popup = popup;
                return added;
            }
        }
        if (m_entries.size() >= kMaxWaiting) {
            ++m_iFolded;
            added.bWaits = false;
            return added;
        }
        m_entries.append({popup, iPluginID});
        return added;
    }

    // Takes a popup out, wherever it waits.
    void Remove(Handle popup)
    {
        m_entries.removeIf([&popup](const Entry& entry) { return entry.popup == popup; });
    }

    bool Contains(Handle popup) const
    {
        return std::any_of(m_entries.cbegin(), m_entries.cend(),
                           [&popup](const Entry& entry) { return entry.popup == popup; });
    }

    // The waiting popups, first queued first; the summary, when there is one, stands behind them.
    QList<Handle> Popups() const
    {
        QList<Handle> popups;
        popups.reserve(m_entries.size());
        for (const Entry& entry : m_entries)
            popups.append(entry.popup);
        return popups;
    }

    // How many popups the summary stands for; 0: there is no summary.
    int FoldedCount() const { return m_iFolded; }
    // A summary that found no room again keeps standing for what it stood for, and for what was
    // folded since.
    void AddFolded(int iCount) { m_iFolded += iCount; }
    // The summary has gone: what it stood for is not shown.
    void ForgetFolded() { m_iFolded = 0; }

    bool IsEmpty() const { return m_entries.isEmpty() && m_iFolded == 0; }

private:
    struct Entry
    {
        Handle popup;
        qint16 iPluginID;
    };
    QList<Entry> m_entries;
    int m_iFolded = 0;
};
