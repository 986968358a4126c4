#pragma once

// The choices of the activate dialog for many plugin files at once, as a table a view shows: a row
// a file, with whether to activate it at all, its title, "sticky", "create as copy", the copy name,
// its URL and its path. Each row starts as the activate dialog starts for that file (sticky as the
// plugin says, no copy unless it is a duplicate, "Copy 1"); the "for all" choices set every row. What
// the dialog's "&Activate now" carries out is Activations(): one activation a ticked row, in order.
//
// Only the rows' choices are edited here; the files are not touched.

#include "LibraryInterfaces.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>

class ActivateChoices final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivateChoices)

public:
    enum Column { ColActivate, ColTitle, ColSticky, ColCopy, ColCopyName, ColURL, ColFile, ColumnCount };

    // The copy name every row proposes, as the activate dialog does.
    static constexpr QLatin1StringView sDefaultCopyName{"Copy 1"};
    // What the progress of the activations says.
    static constexpr QLatin1StringView sActivatingText{"Activating plugins..."};

    explicit ActivateChoices(const QList<ActivateDialogRequest>& requests, QObject* parent = nullptr);
    ~ActivateChoices() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Whether a row of this file is in the table (the file exactly as given).
    bool Contains(const QString& sFilename) const { return m_files.contains(sFilename); }
    QString URL(int iRow) const;

    // Ticked for every row, for none, or for some.
    Qt::CheckState StickyForAll() const;
    Qt::CheckState CopyForAll() const;
    Qt::CheckState ActivateForAll() const;
    void SetStickyForAll(bool bSticky);
    // A duplicate's row stays a copy.
    void SetCopyForAll(bool bCopy);
    void SetCopyNameForAll(const QString& sCopyName);
    void SetActivateForAll(bool bActivate);
    int CountToActivate() const;

    // What "&Activate now" carries out: the ticked rows in order, each with its choices.
    QList<ActivateChoice> Activations() const;

private:
    struct Row
    {
        ActivateDialogRequest request;
        bool bActivate = true;
        bool bSticky = false;
        bool bCopy = false;
        QString sCopyName;
    };

    // The choice a check column shows; none for the other columns.
    static bool Row::*CheckedChoice(int iColumn);
    template <typename Flag>
    Qt::CheckState ForAll(Flag flag) const;
    void ChangedColumn(int iColumn);

    QList<Row> m_rows;
    QSet<QString> m_files;
};
