/*
 * Serves a table whose data never moves: m_rows, m_marks, m_nameKeys and m_groupRanks stay in the
 * order given, and sorting rearranges only m_order, which maps a table row to a result's index.
 * setResults replaces everything within a model reset, while sort rearranges within a layout
 * change and carries persistent indexes along. Both go through sortOrder, which uses the column
 * and direction last asked for. Code that takes a table row must pass it through m_order before
 * touching the other lists.
 */
#include "ui/journal/GroupTableModel.h"

#include "journal/GroupName.h"
#include "logic/Temperament.h"
#include "ui/journal/ValidityText.h"

#include <QCollator>
#include <QColor>
#include <QHash>

#include <algorithm>
#include <numeric>

// The printed tables in GroupPagesFigures.cpp write out the same colour themselves, so a change
// here does not reach them.
const QColor GroupTableModel::MarkedGround(255, 228, 228);

namespace {

const QCollator& collator()
{
    // Built on the first call and shared by all later ones.
    static const QCollator made;
    return made;
}

} // namespace

void GroupTableModel::setResults(const QList<JournalRow>& rows, const QList<ValidityMarks>& marks)
{
    beginResetModel();
    m_rows = rows;
    m_marks = marks;
    // The keys belong to the old rows; emptying them makes sortOrder build new ones when the name
    // column next needs them.
    m_nameKeys.clear();

    // Groups sort as the journal's list sorts them: "7Б" before "10А", none first.
    QStringList groups;
    for (const JournalRow& row : rows)
        groups << row.group;
    // Duplicates go before ranks are given, so that results of one group share a rank. Groups
    // "10А", "7Б", "7Б" and none sort to none, "7Б", "10А", and the rows get ranks 2, 1, 1, 0.
    groups.removeDuplicates();
    GroupName::sortForPeople(groups);
    QHash<QString, int> groupRank;
    for (int i = 0; i < groups.size(); ++i)
        groupRank.insert(groups[i], i);
    m_groupRanks.clear();
    m_groupRanks.reserve(rows.size());
    for (const JournalRow& row : rows)
        m_groupRanks << groupRank.value(row.group);

    // Starts again from the order given, so equal cells fall in that order and not in one left
    // from the previous results.
    m_order.resize(rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    // Done before the reset ends, because views read the rows as soon as it does.
    sortOrder();
    endResetModel();
}

int GroupTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, and a cell has none.
    return parent.isValid() ? 0 : int(m_order.size());
}

int GroupTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Takes a result's index, not a table row. The bounds check also covers data(), which reads
// m_marks[result] only after this has returned true.
bool GroupTableModel::marked(int result) const
{
    return result < m_marks.size() && m_marks[result].marks != ValidityMarks::Marks();
}

QVariant GroupTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_order.size())
        return {};
    const int result = m_order[index.row()];
    const JournalRow& row = m_rows[result];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            // The sign is added for display only; sorting uses the bare name, so marked results
            // are not gathered together.
            return marked(result) ? QStringLiteral("⚠ ") + row.name : row.name;
        case Finished:
            return row.finishedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        case Extraversion:
            return QString::number(row.extraversion);
        case Neuroticism:
            return QString::number(row.neuroticism);
        case Lie:
            return QString::number(row.lie);
        case Temperament:
            // Before "::" the compiler looks only for types and namespaces, so this is not the
            // column of the same name.
            return Temperament::summary(row.extraversion, row.neuroticism);
        case Group:
            return row.group;
        }
        return {};
    case Qt::AccessibleTextRole:
        // A screen reader hears that a result is in none, rather than nothing.
        if (index.column() == Group && row.group.isEmpty())
            return QStringLiteral("без группы");
        return {};
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return marked(result) ? ValidityText::marks(m_marks[result]) : QVariant();
    case Qt::BackgroundRole:
        return marked(result) ? QVariant(MarkedGround) : QVariant();
    case Qt::TextAlignmentRole:
        // Relies on the three scores standing next to each other in Column.
        if (index.column() >= Extraversion && index.column() <= Lie)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant GroupTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    // Indexed by Column, so the texts must keep the enum's order.
    static const QString headings[ColumnCount] = {QStringLiteral("Фамилия Имя Отчество"),
                                                  QStringLiteral("Дата"),
                                                  QStringLiteral("Э"),
                                                  QStringLiteral("Н"),
                                                  QStringLiteral("И"),
                                                  QStringLiteral("Темперамент"),
                                                  QStringLiteral("Группа")};
    switch (role) {
    case Qt::DisplayRole:
        return headings[section];
    case Qt::ToolTipRole:
        switch (section) {
        case Extraversion:
            return QStringLiteral("Экстраверсия");
        case Neuroticism:
            return QStringLiteral("Нейротизм");
        case Lie:
            return QStringLiteral("Искренность");
        }
        return {};
    default:
        return {};
    }
}

void GroupTableModel::sort(int column, Qt::SortOrder order)
{
    // Views may pass -1 for "no sorting"; the present order is then kept.
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // Must come before the persistent indexes are read, since views may create some in answer to
    // it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> results;
    results.reserve(before.size());
    // Noted as result indexes, which survive the sort, while the row numbers do not.
    for (const QModelIndex& index : before)
        results << m_order[index.row()];
    sortOrder();
    // The inverse of m_order: an order of 2, 0, 1 gives rowOf 1, 2, 0, so result 2 is found in row
    // 0.
    QList<int> rowOf(m_order.size());
    for (int row = 0; row < m_order.size(); ++row)
        rowOf[m_order[row]] = row;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(rowOf[results[i]], before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// 64 bits wide because the date's key is in milliseconds.
qint64 GroupTableModel::numberKey(int result, int column) const
{
    const JournalRow& row = m_rows[result];
    switch (column) {
    case Finished:
        return row.finishedAt.toMSecsSinceEpoch();
    case Extraversion:
        return row.extraversion;
    case Neuroticism:
        return row.neuroticism;
    case Lie:
        return row.lie;
    case Temperament:
        return Temperament::sortRank(row.extraversion, row.neuroticism);
    case Group:
        return m_groupRanks[result];
    }
    return 0;
}

// Sorts m_order from its present state, so the previous sort decides between equals: by name and
// then by group lists each group by name.
void GroupTableModel::sortOrder()
{
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    if (m_sortColumn == Name) {
        // A name's collation key once, rather than collating its text again in every comparison.
        if (m_nameKeys.empty()) {
            m_nameKeys.reserve(m_rows.size());
            for (const JournalRow& row : m_rows)
                m_nameKeys.push_back(collator().sortKey(row.name));
        }
        std::stable_sort(m_order.begin(), m_order.end(), [this, descending](int a, int b) {
            const int compared = m_nameKeys[a].compare(m_nameKeys[b]);
            // Descending turns the comparison round instead of reversing the sorted list, which
            // would also reverse equal names.
            return descending ? compared > 0 : compared < 0;
        });
        return;
    }
    // One key for each result, indexed like m_rows, so that the comparisons do not compute it
    // again and again.
    std::vector<qint64> keys(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        keys[i] = numberKey(i, m_sortColumn);
    std::stable_sort(m_order.begin(), m_order.end(), [&keys, descending](int a, int b) {
        return descending ? keys[a] > keys[b] : keys[a] < keys[b];
    });
}
