/*
 * Keeps one row of activation choices for each distinct plugin file, serves the rows to a table
 * view, and turns the ticked rows into the activations to carry out. The constructor fills m_rows
 * and m_files together, and nothing changes either set of rows afterwards, so Contains stays true
 * to the table. The data, setData and flags methods map columns to row fields. The three check
 * columns go through CheckedChoice, so reading and writing share one mapping. The "for all"
 * setters rewrite a whole column and announce it through ChangedColumn, and Activations reads the
 * rows last.
 */
#include "ActivateChoices.h"

#include <QDir>

#include <algorithm>

ActivateChoices::ActivateChoices(const QList<ActivateDialogRequest>& requests, QObject* parent)
    : QAbstractTableModel(parent)
{
    m_rows.reserve(requests.size());
    for (const ActivateDialogRequest& request : requests) {
        // The first request for a file wins: requests for files a, b, a give two rows, and a's row
        // takes its choices from the first request.
        if (m_files.contains(request.sFilename))
            continue; // one row a file
        m_files.insert(request.sFilename);
        Row row;
        row.request = request;
        // A new row is sticky only when the request is, a copy only when it is a duplicate, and
        // ticked to activate by the field's default.
        row.bSticky = request.bSticky;
        row.bCopy = request.bDuplicate;
        row.sCopyName = sDefaultCopyName;
        m_rows.append(row);
    }
}

ActivateChoices::~ActivateChoices() = default;

int ActivateChoices::rowCount(const QModelIndex& parent) const
{
    // The table is flat: no cell has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ActivateChoices::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActivateChoices::data(const QModelIndex& index, int role) const
{
    // An index past the last row gives an empty value rather than reading out of range.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    // A check column answers only the check state, with no display text, so the view shows just
    // the box.
    if (bool Row::*pChoice = CheckedChoice(index.column()))
        return role == Qt::CheckStateRole ? QVariant(row.*pChoice ? Qt::Checked : Qt::Unchecked) : QVariant();
    switch (index.column()) {
    case ColTitle:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return row.request.sTitle;
        break;
    case ColCopyName:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return row.sCopyName;
        break;
    case ColURL:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return row.request.sURL;
        break;
    case ColFile:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return QDir::toNativeSeparators(row.request.sFilename);
        break;
    default:
        break;
    }
    return {};
}

bool ActivateChoices::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Cells that flags marks neither checkable nor editable are refused, so a duplicate's "copy"
    // box cannot be cleared through setData.
    if (!index.isValid() || index.row() >= m_rows.size() ||
        !(flags(index) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)))
        return false;
    Row& row = m_rows[index.row()];
    // Only Qt::Checked ticks the choice; a partially checked value counts as clear.
    if (bool Row::*pChoice = CheckedChoice(index.column()); pChoice && role == Qt::CheckStateRole)
        row.*pChoice = value.toInt() == Qt::Checked;
    else if (index.column() == ColCopyName && role == Qt::EditRole)
        row.sCopyName = value.toString();
    else
        return false;
    // Only the role that changed is named, so views refresh just that part of the cell.
    emit dataChanged(index, index, {role});
    return true;
}

// Gives a pointer to a Row member, so the caller reads or writes the same field through
// row.*pChoice.
bool ActivateChoices::Row::*ActivateChoices::CheckedChoice(int iColumn)
{
    switch (iColumn) {
    case ColActivate:
        return &Row::bActivate;
    case ColSticky:
        return &Row::bSticky;
    case ColCopy:
        return &Row::bCopy;
    default:
        return nullptr;
    }
}

Qt::ItemFlags ActivateChoices::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags itemFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.column()) {
    case ColActivate:
    case ColSticky:
        return itemFlags | Qt::ItemIsUserCheckable;
    case ColCopy:
        // A duplicate is always a copy, as the activate dialog locks its box.
        return m_rows.at(index.row()).request.bDuplicate ? itemFlags : itemFlags | Qt::ItemIsUserCheckable;
    case ColCopyName:
        // The name stays editable whatever "copy" shows, as in the activate dialog.
        return itemFlags | Qt::ItemIsEditable;
    default:
        return itemFlags;
    }
}

QVariant ActivateChoices::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and any role other than display fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColActivate:
        return QStringLiteral("Activate");
    case ColTitle:
        return QStringLiteral("Plugin");
    case ColSticky:
        return QStringLiteral("Sticky");
    case ColCopy:
        return QStringLiteral("Copy");
    case ColCopyName:
        return QStringLiteral("Copy name");
    case ColURL:
        return QStringLiteral("URL");
    case ColFile:
        return QStringLiteral("File");
    default:
        return {};
    }
}

QString ActivateChoices::URL(int iRow) const
{
    // A row outside the table gives an empty URL.
    return iRow >= 0 && iRow < m_rows.size() ? m_rows.at(iRow).request.sURL : QString();
}

template <typename Flag>
Qt::CheckState ActivateChoices::ForAll(Flag flag) const
{
    // Counts the rows the predicate holds for: with 3 rows and 2 of them sticky, StickyForAll
    // gives PartiallyChecked, and with no rows the count is 0, so Unchecked.
    qsizetype iOn = 0;
    for (const Row& row : m_rows) {
        if (flag(row))
            ++iOn;
    }
    if (iOn == 0)
        return Qt::Unchecked;
    return iOn == m_rows.size() ? Qt::Checked : Qt::PartiallyChecked;
}

Qt::CheckState ActivateChoices::StickyForAll() const
{
    return ForAll([](const Row& row) { return row.bSticky; });
}

Qt::CheckState ActivateChoices::CopyForAll() const
{
    return ForAll([](const Row& row) { return row.bCopy; });
}

Qt::CheckState ActivateChoices::ActivateForAll() const
{
    return ForAll([](const Row& row) { return row.bActivate; });
}

void ActivateChoices::ChangedColumn(int iColumn)
{
    // With no rows, no signal is sent, since the last row's index would be -1.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, iColumn), index(int(m_rows.size()) - 1, iColumn));
}

void ActivateChoices::SetStickyForAll(bool bSticky)
{
    for (Row& row : m_rows)
        row.bSticky = bSticky;
    ChangedColumn(ColSticky);
}

void ActivateChoices::SetCopyForAll(bool bCopy)
{
    // Clearing "copy" for all leaves each duplicate's row a copy, matching flags, which locks that
    // box.
    for (Row& row : m_rows)
        row.bCopy = bCopy || row.request.bDuplicate;
    ChangedColumn(ColCopy);
}

void ActivateChoices::SetCopyNameForAll(const QString& sCopyName)
{
    for (Row& row : m_rows)
        row.sCopyName = sCopyName;
    ChangedColumn(ColCopyName);
}

void ActivateChoices::SetActivateForAll(bool bActivate)
{
    for (Row& row : m_rows)
        row.bActivate = bActivate;
    ChangedColumn(ColActivate);
}

int ActivateChoices::CountToActivate() const
{
    // Equals the number of entries Activations returns.
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& row) { return row.bActivate; }));
}

QList<ActivateChoice> ActivateChoices::Activations() const
{
    QList<ActivateChoice> activations;
    // The rows keep the order in which their files first appeared among the requests.
    for (const Row& row : m_rows) {
        if (row.bActivate)
            activations.append({row.request.sFilename, row.bSticky, row.bCopy, row.sCopyName, row.request.bImport});
    }
    return activations;
}
