#pragma once

// The three-column grid of the alert popups: label, value (bold) and position (hidden). Rows are
// plain text; the window sets the column widths its layout worked out.

#include "PopupContent.h"

#include <QTableWidget>

class PopupGrid final : public QTableWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopupGrid)

public:
    explicit PopupGrid(QWidget* parent = nullptr);

    // Replaces the rows with the popup's rows, in their order.
    void SetRows(const QList<PopupItem>& items);
    // The height of one row, in twips.
    int RowHeightTwips() const;
    // Column widths in twips; the position column stays 0 wide.
    void SetColumnWidths(int lLabelWidth, int lValueWidth);

signals:
    // A mouse button was released over the grid.
    void released(Qt::MouseButton button);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
