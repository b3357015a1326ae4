/*
 * Shows a journal of any length as a table by holding the keys of the whole list and reading the
 * rows themselves in pages when a cell asks for them. A change of sort or filter, a refresh or the
 * poll timer sends a numbered request to the source, and takeKeys() accepts the answer to the
 * latest one alone. It then replaces the list, or adds rows above or below those shown so that a
 * view keeps its selection. m_keys sets the row numbers, and m_pages, counted in those numbers,
 * must be cleared whenever they shift.
 */
#include "ui/journal/JournalListModel.h"

#include "journal/JournalSource.h"
#include "logic/Temperament.h"
#include "ui/journal/ValidityText.h"

#include <QSet>

#include <algorithm>

namespace {

// Enough pages for several screens of rows either way; older pages are read again if needed.
constexpr int pagesKept = 64;

// Translates the table's column into the source's sort key. Whatever is not named, such as the -1
// a view may pass for no sorting, sorts by the time of finishing.
JournalColumn journalColumn(int column)
{
    switch (column) {
    case JournalListModel::Name:
        return JournalColumn::Name;
    case JournalListModel::Extraversion:
        return JournalColumn::Extraversion;
    case JournalListModel::Neuroticism:
        return JournalColumn::Neuroticism;
    case JournalListModel::Lie:
        return JournalColumn::Lie;
    case JournalListModel::Temperament:
        return JournalColumn::Temperament;
    case JournalListModel::Group:
        return JournalColumn::Group;
    case JournalListModel::Validity:
        return JournalColumn::Validity;
    case JournalListModel::Host:
        return JournalColumn::Host;
    default:
        return JournalColumn::Finished;
    }
}

// One mark of whatever kind is enough.
bool isUnreliable(const JournalRow& row)
{
    return row.validity.marks != ValidityMarks::Marks();
}

} // namespace

// Connects before the first request, so that its answer finds the slot in place. Whether the
// computers' column is there is settled here once, so the number of columns stays the same for the
// model's life.
JournalListModel::JournalListModel(JournalSource& source, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(source)
    , m_showsHosts(source.holdsSeveralComputers())
{
    connect(&m_source, &JournalSource::keysRead, this, &JournalListModel::takeKeys);
    connect(&m_poll, &QTimer::timeout, this, &JournalListModel::pollForChanges);
    m_poll.start(PollIntervalMs);
    request(true);
}

int JournalListModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_keys.size());
}

int JournalListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount + (m_showsHosts ? 1 : 0);
}

QVariant JournalListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // May read a page from the source, and is null for a result the source no longer gives; such a
    // row stays in the table with empty cells.
    const JournalRow* row = cachedRow(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Finished:
            return row->finishedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        case Name:
            return row->name;
        case Extraversion:
            return row->extraversion;
        case Neuroticism:
            return row->neuroticism;
        case Lie:
            return row->lie;
        case Temperament:
            return Temperament::summary(row->extraversion, row->neuroticism);
        case Validity:
            return ValidityMarks::shortText(row->validity.marks);
        case Group:
            return row->group;
        case Host:
            return row->hostName;
        }
        return {};
    case Qt::AccessibleTextRole:
        // The bare number does not tell a listener that it is marked, so the words are added.
        if (index.column() == Lie && row->validity.marks.testFlag(ValidityMarks::Lie))
            return QStringLiteral("%1, результат ненадёжен").arg(row->lie);
        if (index.column() == Group && row->group.isEmpty())
            return QStringLiteral("без группы");
        if (index.column() == Validity)
            return ValidityText::marks(row->validity);
        return data(index, Qt::DisplayRole).toString();
    case Qt::ToolTipRole:
        // On the marks' own cell, every figure as well, marked or not.
        if (index.column() == Validity)
            return ValidityText::marks(row->validity) + QStringLiteral(".\n") +
                   ValidityText::figures(row->validity) + u'.';
        return isUnreliable(*row) ? ValidityText::marks(row->validity) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return isUnreliable(*row) ? ValidityText::marks(row->validity) : QVariant();
    case Qt::TextAlignmentRole:
        // Relies on the score columns standing side by side in the enum, from Extraversion to Lie.
        if (index.column() >= Extraversion && index.column() <= Lie)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case UnreliableRole:
        return isUnreliable(*row);
    default:
        return {};
    }
}

QVariant JournalListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows are numbered from 1: section 0 shows 1.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    static const QString shortNames[ColumnCount + 1] = {
        QStringLiteral("Дата и время"),
        QStringLiteral("Фамилия Имя Отчество"),
        QStringLiteral("Э"),
        QStringLiteral("Н"),
        QStringLiteral("И"),
        QStringLiteral("Достоверность"),
        QStringLiteral("Темперамент"),
        QStringLiteral("Группа"),
        QStringLiteral("Компьютер"),
    };
    static const QString fullNames[ColumnCount + 1] = {
        QStringLiteral("Дата и время окончания теста"),
        QStringLiteral("Фамилия Имя Отчество"),
        QStringLiteral("Экстраверсия"),
        QStringLiteral("Нейротизм"),
        QStringLiteral("Искренность"),
        QStringLiteral("Достоверность: отметки, которые ставят ответы под сомнение"),
        QStringLiteral("Темперамент"),
        QStringLiteral("Группа"),
        QStringLiteral("Компьютер, на котором пройден тест"),
    };
    // Checked against the columns now shown, so the computers' title is not given where that
    // column is absent.
    if (section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shortNames[section];
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return fullNames[section];
    default:
        return {};
    }
}

void JournalListModel::sort(int column, Qt::SortOrder order)
{
    const JournalSort sort{journalColumn(column), order == Qt::DescendingOrder};
    // A repeated call for the same order would reset the table and lose the selection for nothing.
    if (sort.column == m_query.sort.column && sort.descending == m_query.sort.descending)
        return;
    m_query.sort = sort;
    request(true);
}

void JournalListModel::setFilter(const JournalFilter& filter)
{
    m_query.filter = filter;
    request(true);
}

void JournalListModel::refresh()
{
    // The rows shown stay until the answer comes. The flag is set after the call, because
    // request() clears it.
    request(false);
    m_rereadRows = true;
}

// Starts a reading of the keys under a new ticket, which makes answers to earlier requests stale.
// With `replaceShown` the answer resets the table; without it the answer is compared with the rows
// shown and added to them where it can be.
void JournalListModel::request(bool replaceShown)
{
    ++m_ticket;
    m_replaceShown = replaceShown;
    m_rereadRows = false;
    m_complete = false;
    m_source.requestKeys(m_query, m_ticket);
}

void JournalListModel::takeKeys(quint64 ticket, const QList<qint64>& keys, bool complete,
                                const QString& error)
{
    // An answer to a sort or filter that has since been changed.
    if (ticket != m_ticket)
        return;
    if (!error.isEmpty()) {
        // A failed reading is over too, but the rows shown are left as they were and
        // listComplete() is not emitted.
        m_complete = true;
        emit readFailed(error);
        return;
    }
    if (!complete) {
        // The first keys of a new list: shown at once, the rest appended when it comes.
        if (m_replaceShown) {
            replaceKeys(keys);
            // The table now shows the start of the new list, so the whole list is to be added to
            // it and not to reset it again.
            m_replaceShown = false;
        }
        // In a refresh the first keys are passed over: the older list stays until the whole new
        // one is in.
        return;
    }
    const qsizetype shown = m_keys.size();
    // With 5, 4, 3 shown, the keys 5, 4, 3, 2, 1 follow them and rows 3 to 4 go below; 7, 6, 5, 4,
    // 3 end with them and rows 0 to 1 go above; 5, 3 do neither, and the table is reset. The size
    // is tested first, since comparing would otherwise run outside the shorter list.
    const bool followsShown =
        keys.size() >= shown && std::equal(m_keys.cbegin(), m_keys.cend(), keys.cbegin());
    const bool shownFollow =
        keys.size() >= shown && std::equal(m_keys.cbegin(), m_keys.cend(), keys.cend() - shown);
    if (m_replaceShown || (!followsShown && !shownFollow)) {
        replaceKeys(keys);
    } else {
        if (m_rereadRows && shown > 0) {
            // The results shown are still listed: what they hold, their group, may have changed.
            m_pages.clear();
            // Both are emptied before the signal, because a view may ask for the cells again while
            // it is being sent.
            m_pageOrder.clear();
            emit dataChanged(index(0, 0), index(int(shown - 1), columnCount() - 1));
        }
        if (keys.size() > shown && followsShown) {
            // The rest of a list whose first keys are shown: its rows go below them.
            beginInsertRows(QModelIndex(), int(shown), int(keys.size() - 1));
            // The pages stay, as the rows above keep their numbers; cachedRow() notices a last
            // page that was read short.
            m_keys = keys;
            endInsertRows();
        } else if (keys.size() > shown) {
            // New results at the top of what is shown: what was selected stays selected.
            beginInsertRows(QModelIndex(), 0, int(keys.size() - shown - 1));
            m_keys = keys;
            // The rows shown have moved down, so a page number now stands for other keys.
            m_pages.clear();
            m_pageOrder.clear();
            endInsertRows();
        }
    }
    m_replaceShown = false;
    m_rereadRows = false;
    m_complete = true;
    emit listComplete();
}

// Resets the table, by which views lose their selection and current row. The keys and both page
// lists change together between the two calls, so no view sees new keys with old pages.
void JournalListModel::replaceKeys(const QList<qint64>& keys)
{
    beginResetModel();
    m_keys = keys;
    m_pages.clear();
    m_pageOrder.clear();
    endResetModel();
}

// Finds a row in its page, reading the page first if need be; null for a row out of range or not
// given by the source. The pointer leads into the cache and holds until a later call drops the
// page or the keys change, so it is used at once or copied.
const JournalRow* JournalListModel::cachedRow(int row) const
{
    if (row < 0 || row >= m_keys.size())
        return nullptr;
    // If a page were 100 rows and 250 keys were listed, row 230 would lie in page 2, which starts
    // at 200 and holds min(100, 50) = 50 keys.
    const int page = row / PageSize;
    const qsizetype first = qsizetype(page) * PageSize;
    const qsizetype keysInPage = std::min<qsizetype>(PageSize, m_keys.size() - first);
    auto found = m_pages.find(page);
    // The keys sent ahead of a whole list may end inside a page: once the rest is in, that
    // page holds keys it was never read for.
    if (found != m_pages.end() && found->keysRead < keysInPage) {
        // In the same example, a page read when 30 keys had come is read again once 250 are in, as
        // 30 is less than 100.
        m_pages.erase(found);
        m_pageOrder.removeOne(page);
        found = m_pages.end();
    }
    if (found == m_pages.end()) {
        const QList<qint64> keys = m_keys.mid(first, keysInPage);
        // Counts the keys asked for, not the rows received. A result missing from the answer
        // therefore does not cause a new reading at each call.
        Page read{keys.size(), {}};
        read.rows.reserve(keys.size());
        for (JournalRow& each : m_source.rows(keys))
            read.rows.insert(each.key, std::move(each));
        // The page read earliest goes first, however lately it was used.
        if (m_pageOrder.size() >= pagesKept)
            m_pages.remove(m_pageOrder.takeFirst());
        m_pageOrder.append(page);
        found = m_pages.insert(page, std::move(read));
    }
    // Looked up by key, so the source may return the rows in another order or leave some out.
    const auto inPage = found->rows.constFind(m_keys[row]);
    return inPage == found->rows.cend() ? nullptr : &inPage.value();
}

std::optional<JournalRow> JournalListModel::rowAt(int row) const
{
    // A copy, which stays good after the page is dropped.
    if (const JournalRow* cached = cachedRow(row))
        return *cached;
    return std::nullopt;
}

std::optional<JournalRecord> JournalListModel::recordAt(int row) const
{
    const std::optional<JournalRow> shown = rowAt(row);
    if (!shown)
        return std::nullopt;
    // The full record is not cached: the source is asked for it at each call.
    return m_source.record(shown->id);
}

int JournalListModel::rowOfKey(qint64 key) const
{
    // Gives -1 for a key that is not listed.
    return int(m_keys.indexOf(key));
}

// Finds the rows where the given results stand now, in the table's order. Results not in the list
// are left out, so fewer rows than ids may come back.
QList<int> JournalListModel::rowsOf(const QList<QUuid>& ids) const
{
    QList<int> rows;
    if (ids.isEmpty() || m_keys.isEmpty())
        return rows;
    const QList<qint64> candidates = m_source.keysOf(ids);
    const QSet<qint64> keys(candidates.cbegin(), candidates.cend());
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    // Ends early once as many rows are found as there are different ids. The test by key comes
    // first because it needs no reading, whereas cachedRow() may fetch a page.
    for (qsizetype row = 0; row < m_keys.size() && rows.size() < wanted.size(); ++row) {
        if (!keys.contains(m_keys[row]))
            continue;
        // The key is the source's; the result is known by its own id alone.
        if (const JournalRow* shown = cachedRow(int(row)); shown && wanted.contains(shown->id))
            rows.append(int(row));
    }
    return rows;
}

void JournalListModel::pollForChanges()
{
    if (!m_source.changedElsewhere())
        return;
    // A refresh and not a new list, so that rows which still fit keep their selection. The signal
    // after it tells of the change itself; the new keys may still be on their way.
    refresh();
    emit changedElsewhere();
}
