/*
 * Exposes column-wise string lists to TListView as a flat table; the lists are held by pointer and
 * are not copied. SetSource resets the whole model, Repoint swaps the pointers without any signal,
 * and InsertAtTop announces new rows at row 0 and shifts the marked row by the same count. The
 * marker and the info column are drawn only through DecorationRole. A list shorter than the row
 * count shows blanks for the rows it lacks.
 */
#include "TListModel.h"

#include "Artwork.h"

TListModel::TListModel(QStringList headers, bool infoColumn, QObject* parent)
    : QAbstractTableModel(parent)
    , FHeaders(std::move(headers))
    , FInfoColumn(infoColumn)
{
}

void TListModel::SetSource(std::vector<const QStringList*> columns, int rows)
{
    beginResetModel();
    FColumns = std::move(columns);
    FRows = rows;
    // A reset drops the marker, because the row numbers no longer match the old entries.
    FMarked = -1;
    endResetModel();
}

void TListModel::Repoint(std::vector<const QStringList*> columns)
{
    // No signal is sent, so the view keeps its rows; callers report the entries that differ
    // through RowChanged.
    FColumns = std::move(columns);
}

void TListModel::InsertAtTop(std::vector<const QStringList*> columns, int count)
{
    if (count <= 0) {
        Repoint(std::move(columns));
        return;
    }
    // beginInsertRows runs while the old row count still holds. With count 3, rows 0..2 are
    // announced and a marked row 5 becomes 8.
    beginInsertRows(QModelIndex(), 0, count - 1);
    FColumns = std::move(columns);
    FRows += count;
    if (FMarked >= 0)
        FMarked += count;
    endInsertRows();
}

void TListModel::SetMarkedRow(int row)
{
    const int old = FMarked;
    FMarked = row;
    // The old row and the new row are both repainted, each only when it is in range. Setting the
    // same row again repaints it once.
    if (old >= 0 && old < FRows)
        emit dataChanged(index(old, 0), index(old, 0), { Qt::DecorationRole });
    if (row >= 0 && row < FRows && row != old)
        emit dataChanged(index(row, 0), index(row, 0), { Qt::DecorationRole });
}

void TListModel::RowChanged(int row)
{
    if (row >= 0 && row < FRows)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QModelIndex TListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= FRows || column < 0 || column >= int(FHeaders.size()))
        return {};
    return createIndex(row, column);
}

int TListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FHeaders.size());
}

QVariant TListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FRows)
        return {};
    const int col = index.column();
    const bool info = FInfoColumn && col == columnCount() - 1;
    if (role == Qt::DisplayRole) {
        // A column beyond the vector, a null pointer or the info column all show an empty string.
        if (info || col >= int(FColumns.size()) || !FColumns[col])
            return QString();
        const QStringList& c = *FColumns[col];
        return index.row() < c.size() ? c[index.row()] : QString();
    }
    if (role == Qt::DecorationRole) {
        // Column 0 of the marked row carries Playlist(0), and the info cell of every row carries
        // Playlist(1).
        if (col == 0 && index.row() == FMarked)
            return Artwork::Playlist(0);
        if (info)
            return Artwork::Playlist(1);
    }
    return {};
}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < FHeaders.size())
        return FHeaders[section];
    return {};
}

Qt::ItemFlags TListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
