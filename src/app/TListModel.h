#pragma once
// The rows of a list view, read straight from the list's columns: row i is entry i. Nothing is
// copied, so 100 000 rows cost no more than the list itself.
#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <vector>

class TListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `headers`: the column captions. With `infoColumn` the last column shows the info picture
    // in every row and no text.
    TListModel(QStringList headers, bool infoColumn, QObject* parent = nullptr);

    // The entries shown in each column (nullptr: an empty column) and the number of rows.
    // The lists must outlive the model or be replaced by the next SetSource.
    void SetSource(std::vector<const QStringList*> columns, int rows);
    void Clear() { SetSource({}, 0); }
    // The same rows from other lists (a list merged in place): the view keeps its scroll
    // position and selection. Rows whose entries differ are reported with RowChanged.
    void Repoint(std::vector<const QStringList*> columns);
    // The rows it had, unchanged, below `count` new rows at the top, all from other lists: the
    // view keeps its selection and current row on the same entries, and so does the marker.
    void InsertAtTop(std::vector<const QStringList*> columns, int count);
    // The row that carries the "melody" image; -1 for none.
    void SetMarkedRow(int row);
    int MarkedRow() const { return FMarked; }
    // The entries of `row` changed in place.
    void RowChanged(int row);

    // The same as the base's, without asking rowCount and columnCount through virtual calls: the
    // tree view asks for every row's index each time the rows are replaced.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList FHeaders;
    bool FInfoColumn;
    std::vector<const QStringList*> FColumns;
    int FRows = 0;
    int FMarked = -1;
};
