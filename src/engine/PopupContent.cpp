#include "PopupContent.h"

#include "modShowImage.h"

#include <algorithm>
#include <iterator>
#include <limits>

void PopupContent::SetTitle(const QString& title)
{
    m_sTitle = title;
    ContentChanged();
}

void PopupContent::AddItem(const QString& name, const QString& value, qint16 pos)
{
    PopupItem item;
    item.sLabel = name.isEmpty() ? QString() : name + QLatin1Char(':');
    item.sValue = value;
    item.iPosition = pos;
    // The rows are always in order, so the new one goes after every row whose position is not
    // greater: rows sharing a position stay in the order in which they were added.
    const auto where = std::upper_bound(m_items.begin(), m_items.end(), pos,
                                        [](qint16 iPos, const PopupItem& row) { return iPos < row.iPosition; });
    m_items.insert(where, item);
    ContentChanged();
}

void PopupContent::AddItems(QList<PopupItem> rows)
{
    if (rows.isEmpty())
        return;
    for (PopupItem& row : rows)
        row.sLabel = row.sLabel.isEmpty() ? QString() : row.sLabel + QLatin1Char(':');
    // A row goes after every row whose position is not greater, the rows already there and the new
    // rows before it: a stable sort of the new rows, then a merge that puts old rows first at a tie.
    const auto byPosition = [](const PopupItem& a, const PopupItem& b) { return a.iPosition < b.iPosition; };
    std::stable_sort(rows.begin(), rows.end(), byPosition);
    QList<PopupItem> merged;
    merged.reserve(m_items.size() + rows.size());
    std::merge(m_items.begin(), m_items.end(), rows.begin(), rows.end(), std::back_inserter(merged), byPosition);
    m_items = std::move(merged);
    ContentChanged();
}

void PopupContent::RemoveAllItems()
{
    m_items.clear();
    ContentChanged();
}

qint16 PopupContent::numberOfItems() const
{
    return static_cast<qint16>(std::min<qsizetype>(m_items.size(), std::numeric_limits<qint16>::max()));
}

void PopupContent::SetExtraText(const QString& sText)
{
    m_sExtraText = sText;
    ContentChanged();
}

void PopupContent::SetGoURL(const QString& sURL)
{
    m_sGoURL = sURL;
    ContentChanged();
}

void PopupContent::SetLastUpdate(const QString& sLU)
{
    m_sLastUpdate = sLU;
    ContentChanged();
}

QString PopupContent::SetLogo(const QString& sLoadFilename, const QString& sSaveFilename, bool bReturnCRC32)
{
    const std::weak_ptr<int> alive = m_lifetime;
    LogoPicture logo;
    const QString sCRC = modShowImage::ShowLogo(logo, sLoadFilename, sSaveFilename, bReturnCRC32);
    if (alive.expired())
        return sCRC;
    m_logo = logo;
    ContentChanged();
    return sCRC;
}

void PopupContent::SetLogoPicture(const LogoPicture& logo)
{
    m_logo = logo;
    ContentChanged();
}

void PopupContent::SetProgressBar(bool bShow)
{
    m_bProgressBar = bShow;
    ContentChanged();
}
