/*
 * Sets up a three-column table with no headers, grid lines, scroll bars, selection, editing or
 * focus, and fills it with one row per popup item: the label, the value in the bold window font,
 * and the item's position. Each row is as tall as a line of AlertStyle::WindowFont() plus 4
 * pixels. RowHeightTwips reports that height to the layout, and the window passes back the column
 * widths the layout chose through SetColumnWidths. A mouse release gets the table's normal
 * handling and then goes out as the released signal.
 */
#include "PopupGrid.h"

#include "AlertStyle.h"

#include <QHeaderView>
#include <QMouseEvent>

PopupGrid::PopupGrid(QWidget* parent) : QTableWidget(0, 3, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setFont(AlertStyle::WindowFont(false));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(AlertStyle::WindowFont()).height() + 4);
    setColumnWidth(2, 0);
}

void PopupGrid::SetRows(const QList<PopupItem>& items)
{
    // Dropping to zero rows first clears every old item, so each row is built fresh even when the
    // new count matches the old one.
    setRowCount(0);
    setRowCount(static_cast<int>(items.size()));
    const QFont valueFont = AlertStyle::WindowFont(true);
    for (int i = 0; i < items.size(); ++i) {
        // Page and plugin texts are plain text: QTableWidgetItem never interprets markup.
        auto* pLabel = new QTableWidgetItem(items[i].sLabel);
        auto* pValue = new QTableWidgetItem(items[i].sValue);
        pValue->setFont(valueFont);
        // The position is kept as decimal text in column 2, which is 0 wide and so never seen.
        auto* pPosition = new QTableWidgetItem(QString::number(items[i].iPosition));
        for (QTableWidgetItem* pItem : {pLabel, pValue})
            pItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setItem(i, 0, pLabel);
        setItem(i, 1, pValue);
        setItem(i, 2, pPosition);
    }
}

int PopupGrid::RowHeightTwips() const
{
    // The row height is fixed in the constructor, so this conversion gives the same twips for
    // every row.
    return AlertStyle::ToTwips(verticalHeader()->defaultSectionSize());
}

void PopupGrid::SetColumnWidths(int lLabelWidth, int lValueWidth)
{
    setColumnWidth(0, AlertStyle::ToPixels(lLabelWidth));
    setColumnWidth(1, AlertStyle::ToPixels(lValueWidth));
    // Column 2 is set to 0 again on each call so it stays hidden whatever widths come in.
    setColumnWidth(2, 0);
}

void PopupGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    // The base class handles the release first, and only then does the signal carry the released
    // button.
    emit released(event->button());
}
