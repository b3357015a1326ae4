#pragma once

#include "journal/JournalRow.h"
#include "logic/ValidityMarks.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QList>

#include <vector>

// The group page's table of results: name, date, the three scores, temperament and group, one
// row for each result, sorted by any column. A result that meets any validity mark is marked ⚠
// before its name and drawn on a pale red ground, with its reasons as every cell's tooltip and
// accessible description. Cells are made only as they are drawn, so that a class of ten thousand
// costs its sort and no more.
class GroupTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Finished, Extraversion, Neuroticism, Lie, Temperament, Group, ColumnCount };

    static const QColor MarkedGround;

    using QAbstractTableModel::QAbstractTableModel;

    // Shows these results, `marks` in the same order as `rows`, in the order last asked for.
    void setResults(const QList<JournalRow>& rows, const QList<ValidityMarks>& marks);
    // The results' places in the rows given, in the order the table shows them.
    const QList<int>& order() const { return m_order; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Stable, as a header click expects: equal cells keep the order they had.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    bool marked(int result) const;
    void sortOrder();
    // What each result sorts by in `column`: a number for every column but the name's.
    qint64 numberKey(int result, int column) const;

    QList<JournalRow> m_rows;
    QList<ValidityMarks> m_marks;
    QList<int> m_order;
    // Made once for each list of results as the first sort by name or group needs them.
    std::vector<QCollatorSortKey> m_nameKeys;
    QList<int> m_groupRanks;
    int m_sortColumn = Name;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
