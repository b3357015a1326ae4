/*
 * Turns the reader's answers about the server's journal into a sorted list of keys, and serves
 * rows and details from the records kept in memory. A request is queued with its ticket and sort
 * order, the reader answers through a signal, and the answer is matched to the oldest queued
 * request. Record keys outlive a list, while the records themselves are replaced by each list
 * read. Changes of group and deletions go through the same reader and are answered by signals.
 * Export and the reading of all rows open their own connection and use none of the kept records.
 */
#include "server/ServerJournalSource.h"

#include "journal/GroupName.h"
#include "journal/NameKey.h"
#include "logic/Temperament.h"
#include "server/ServerJournal.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Each group's place in the order a person looks for them (GroupName::sortForPeople), the
// results in no group first: the same order as the local journal's list and the group filter.
QHash<QString, int> groupPlaces(const QList<JournalRecord>& records)
{
    QSet<QString> distinct;
    for (const JournalRecord& record : records)
        distinct.insert(record.group);
    QStringList names(distinct.cbegin(), distinct.cend());
    GroupName::sortForPeople(names);
    QHash<QString, int> places;
    places.insert(QString(), -1);
    for (const QString& name : std::as_const(names)) {
        // An empty name equals the null key inserted above, so inserting it would overwrite the
        // -1. The map's size is taken before the insertion, so the named groups get 1, 2, 3 and so
        // on.
        if (!name.isEmpty())
            places.insert(name, int(places.size()));
    }
    return places;
}

// The column's value for the order, as the local journal keeps it beside each result.
QVariant sortValue(const JournalRecord& record, JournalColumn column,
                   const QHash<QString, int>& groupPlaces)
{
    switch (column) {
    case JournalColumn::Finished:
        // An invalid value makes the comparison skip the column and go straight to the finishing
        // time.
        return {};
    case JournalColumn::Name:
        return nameKey(record.name);
    case JournalColumn::Extraversion:
        return record.extraversion;
    case JournalColumn::Neuroticism:
        return record.neuroticism;
    case JournalColumn::Lie:
        return record.lie;
    case JournalColumn::Temperament:
        return Temperament::sortRank(record.extraversion, record.neuroticism);
    case JournalColumn::Host:
        return record.hostName;
    case JournalColumn::Group:
        return groupPlaces.value(record.group);
    }
    return {};
}

// The local list's order: by the column, then by the finishing, both in the same direction. Each
// record's value is worked out once: a name's key costs more than a comparison.
void sortRecords(QList<JournalRecord>& records, const JournalSort& sort)
{
    struct Sorted {
        QVariant value;
        // The place in the unsorted list. Sorting these small pairs leaves the records where they
        // are, so the comparison can still look them up by index.
        qsizetype index;
    };
    const QHash<QString, int> places =
        sort.column == JournalColumn::Group ? groupPlaces(records) : QHash<QString, int>();
    QList<Sorted> order;
    order.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        order.append({sortValue(records.at(i), sort.column, places), i});
    std::stable_sort(order.begin(), order.end(), [&](const Sorted& left, const Sorted& right) {
        const JournalRecord& a = records.at(left.index);
        const JournalRecord& b = records.at(right.index);
        int compared = 0;
        // Text is compared as strings, the rest as whole numbers. With groups, a result in no
        // group against one in the first group gives -1 - 1 = -2, so it comes first when
        // ascending.
        if (left.value.typeId() == QMetaType::QString)
            compared = left.value.toString().compare(right.value.toString());
        else if (left.value.isValid())
            compared = left.value.toInt() - right.value.toInt();
        if (compared == 0)
            compared = a.finishedAt < b.finishedAt ? -1 : (b.finishedAt < a.finishedAt ? 1 : 0);
        // Results finished at the same moment are ordered by UUID, so their order does not depend
        // on the order the server sent them in.
        if (compared == 0)
            compared = a.id < b.id ? -1 : (b.id < a.id ? 1 : 0);
        // The sign is reversed for the whole comparison, so ties in the column also turn round:
        // descending by name puts the later of two results with the same name first.
        return sort.descending ? compared > 0 : compared < 0;
    });
    QList<JournalRecord> sorted;
    sorted.reserve(records.size());
    // An index occurs only once in the order, so no record is moved from twice. This must stay
    // after the sort, whose comparison reads the records.
    for (const Sorted& each : std::as_const(order))
        sorted.append(std::move(records[each.index]));
    records = std::move(sorted);
}

JournalRow rowOf(qint64 key, const JournalRecord& record)
{
    JournalRow row;
    row.key = key;
    row.id = record.id;
    row.finishedAt = record.finishedAt;
    row.name = record.name;
    row.extraversion = record.extraversion;
    row.neuroticism = record.neuroticism;
    row.lie = record.lie;
    row.hostName = record.hostName;
    row.group = record.group;
    return row;
}

} // namespace

// The address is copied into its own member before the parameter is moved into the reader. Members
// are initialised in the order they are declared, so the address must stay declared before the
// reader.
ServerJournalSource::ServerJournalSource(ServerAddress address, QString localJournal,
                                         Intervals intervals, QObject* parent)
    : JournalSource(parent)
    , m_address(address)
    , m_intervals(intervals)
    , m_reader(std::move(address), std::move(localJournal))
{
    connect(&m_reader, &ServerReader::loaded, this, &ServerJournalSource::take);
    connect(&m_reader, &ServerReader::failed, this, &ServerJournalSource::fail);
    connect(&m_reader, &ServerReader::removed, this,
            [this](const QList<QUuid>& ids, const ServerError& error) {
                emit removeFinished(ids, error.ok() ? QString() : removeRefusal(error, m_address));
            });
    connect(&m_reader, &ServerReader::groupSet, this,
            [this](const QList<QUuid>& ids, const QString& group, const ServerError& error) {
                // The kept records are changed before the signal goes out, so a listener that asks
                // for the rows again at once gets the new group.
                if (error.ok())
                    takeGroup(ids, group);
                emit groupSetFinished(ids, group,
                                      error.ok() ? QString() : groupRefusal(error, m_address));
            });
}

void ServerJournalSource::requestKeys(const JournalQuery& query, quint64 ticket)
{
    // The reader's answer carries neither ticket nor sort order, so both are remembered here until
    // it comes.
    m_asked.append({ticket, query.sort});
    m_reader.load(query.filter, query.filter.name, MostResults);
}

void ServerJournalSource::take(const QList<JournalRecord>& records, const QStringList& groups)
{
    if (m_asked.isEmpty())
        return;
    m_groups = groups;
    const Asked asked = m_asked.takeFirst();
    m_reachable = true;
    // Forgetting the last trouble makes the same failure count as new if it returns after a
    // successful read.
    m_toldTrouble.clear();
    m_sinceAnswer.start();
    QList<JournalRecord> ordered = records;
    sortRecords(ordered, asked.sort);
    QList<qint64> keys;
    keys.reserve(ordered.size());
    m_records.clear();
    for (JournalRecord& record : ordered) {
        auto known = m_keyOf.constFind(record.id);
        // Numbering starts at 1 and entries are never removed, so a key is not reused: with two
        // results known, the next gets 3. Keys must stay positive, because ServerOrLocalSource
        // takes negative ones for the local journal, and 0 stands for an unknown UUID in the
        // lookups below.
        if (known == m_keyOf.cend())
            known = m_keyOf.insert(record.id, qint64(m_keyOf.size()) + 1);
        keys.append(*known);
        m_records.insert(*known, std::move(record));
    }
    // Sent only once the records are stored and the request is off the queue, so a listener may
    // fetch rows or ask for another list straight away.
    emit keysRead(asked.ticket, keys, true, QString());
    emit reached();
}

void ServerJournalSource::fail(const ServerError& error)
{
    if (m_asked.isEmpty())
        return;
    const Asked asked = m_asked.takeFirst();
    m_reachable = false;
    m_sinceAnswer.start();
    // Goes out before the keys, so ServerOrLocalSource has stored the reason by the time the
    // failed list makes it switch to the local journal.
    emit failed(error);
    // The server's words go to the error output once for each new cause, not every round.
    const bool news = error.reason() != m_toldTrouble;
    m_toldTrouble = error.reason();
    emit keysRead(asked.ticket, {}, true,
                  QStringLiteral("Сервер журнала не прочитан: %1.")
                      .arg(news ? error.shown() : error.cause()));
}

QList<JournalRow> ServerJournalSource::rows(const QList<qint64>& keys)
{
    QList<JournalRow> rows;
    rows.reserve(keys.size());
    for (const qint64 key : keys) {
        // Keys that are not in the last list are skipped, so the answer may be shorter than the
        // request; the rest keep the order asked for.
        const auto found = m_records.constFind(key);
        if (found != m_records.cend())
            rows.append(rowOf(key, *found));
    }
    return rows;
}

std::optional<JournalRecord> ServerJournalSource::record(const QUuid& id)
{
    // An unknown UUID gives key 0, which no record has. A result known from an earlier list but
    // absent from the last one is not found either.
    const auto found = m_records.constFind(m_keyOf.value(id));
    if (found == m_records.cend())
        return std::nullopt;
    return *found;
}

QList<qint64> ServerJournalSource::keysOf(const QList<QUuid>& ids)
{
    QList<qint64> keys;
    for (const QUuid& id : ids) {
        // Looks at all keys ever given out, so a returned key may have no record in the last list.
        if (const auto found = m_keyOf.constFind(id); found != m_keyOf.cend())
            keys.append(*found);
    }
    return keys;
}

void ServerJournalSource::requestRemove(const QList<QUuid>& ids)
{
    m_reader.remove(ids);
}

void ServerJournalSource::requestSetGroup(const QList<QUuid>& ids, const QString& group)
{
    // Among the groups of the server's list as last read.
    const QString name = GroupName::existingSpelling(GroupName::normalized(group), m_groups);
    // A name that cannot be used is refused here without asking the server, through the same
    // signal as a server's answer.
    if (const QString problem = GroupName::problem(name); !problem.isEmpty()) {
        emit groupSetFinished(ids, name, QStringLiteral("Группа не изменена. %1").arg(problem));
        return;
    }
    m_reader.setGroup(ids, name);
}

// The list shows the new group at once, before the server is read again.
void ServerJournalSource::takeGroup(const QList<QUuid>& ids, const QString& group)
{
    for (const QUuid& id : ids) {
        // Results outside the last list have no record here and are passed over.
        if (const auto found = m_records.find(m_keyOf.value(id)); found != m_records.end())
            found->group = group;
    }
    if (!group.isEmpty() && !m_groups.contains(group)) {
        m_groups.append(group);
        GroupName::sortForPeople(m_groups);
    }
}

QString ServerJournalSource::groupRefusal(const ServerError& error, const ServerAddress& address)
{
    if (error.problem != ServerProblem::PermissionDenied)
        return QStringLiteral("Группа не изменена: %1.").arg(error.shown());
    const QString user = QString::fromUtf8(address.value("user"));
    // The user's name brings its own leading space, so the sentence has no double space when the
    // address names no user.
    return QStringLiteral("Группа не изменена ни на сервере, ни на этом компьютере: "
                          "пользователю сервера журнала%1 разрешено читать и добавлять "
                          "результаты, но не менять их группу. Менять группу может та же роль, "
                          "что и удалять, когда администратор сервера дал ей и это право "
                          "(UPDATE группы): попросите его об этом.")
        .arg(user.isEmpty() ? QString() : QStringLiteral(" %1").arg(user));
}

QString ServerJournalSource::removeRefusal(const ServerError& error, const ServerAddress& address)
{
    if (error.problem != ServerProblem::PermissionDenied)
        return QStringLiteral("Результаты не удалены: %1.").arg(error.shown());
    const QString user = QString::fromUtf8(address.value("user"));
    return QStringLiteral("Результаты не удалены ни на сервере, ни на этом компьютере: "
                          "пользователю сервера журнала%1 разрешено читать и добавлять "
                          "результаты, но не удалять их. Удалять может только роль, которой "
                          "администратор сервера дал право удаления (DELETE): попросите его об "
                          "этом.")
        .arg(user.isEmpty() ? QString() : QStringLiteral(" %1").arg(user));
}

CsvExport::Result ServerJournalSource::exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                                 const QString& path) const
{
    // A connection of this thread's own: QSqlDatabase connections stay on the thread that made
    // them.
    ServerJournal::Opened server = ServerJournal::open(m_address);
    if (!server.journal)
        return {false, 0,
                QStringLiteral("Сервер журнала не прочитан: %1.").arg(server.error.shown())};
    const QString searched = nameKey(filter.name);
    return CsvExport::write(
        [&](const std::function<bool(const JournalRecord&)>& visit) {
            const ServerError error =
                server.journal->forEach(filter, [&](const JournalRecord& record) {
                    // True for a name that does not match means "go on": the result is left out
                    // but the reading continues. For a match, the writer's own answer decides
                    // whether to stop.
                    return !nameKey(record.name).contains(searched) || visit(record);
                });
            return error.ok() ? QString() : error.shown();
        },
        form, path);
}

QList<JournalRow> ServerJournalSource::allRows(const JournalFilter& filter, QString* error) const
{
    QList<JournalRow> rows;
    // A connection of this thread's own, as for the export.
    ServerJournal::Opened server = ServerJournal::open(m_address);
    if (!server.journal) {
        if (error)
            *error = QStringLiteral("Сервер журнала не прочитан: %1.").arg(server.error.shown());
        return rows;
    }
    const QString searched = nameKey(filter.name);
    const ServerError read = server.journal->forEach(filter, [&](const JournalRecord& record) {
        // The rows get key 0 because they belong to no list and cannot be looked up by key.
        if (nameKey(record.name).contains(searched))
            rows.append(rowOf(0, record));
        return true;
    });
    if (!read.ok()) {
        if (error)
            *error = QStringLiteral("Сервер журнала не прочитан: %1.").arg(read.shown());
        // A reading that breaks off midway gives no rows at all, so a partial list is not taken
        // for the whole journal.
        return {};
    }
    // An empty error tells a journal with no matching results from one that could not be read.
    if (error)
        error->clear();
    return rows;
}

// Asked about once a second by the list: a server is read again now and then, and more rarely
// while it does not answer, since each attempt may wait for the connect timeout.
bool ServerJournalSource::changedElsewhere()
{
    // No new reading is due while one is pending, nor before the first answer has started the
    // timer, so the first list has to be requested explicitly.
    if (!m_asked.isEmpty() || !m_sinceAnswer.isValid())
        return false;
    // With the default intervals, 20 seconds after the last answer a reading is due if that answer
    // was a list (15 s), but not if it was a failure (30 s).
    const std::chrono::milliseconds interval = m_reachable ? m_intervals.reread : m_intervals.retry;
    return m_sinceAnswer.elapsed() >= interval.count();
}

QString ServerJournalSource::location() const
{
    return QStringLiteral("сервер %1").arg(m_address.description());
}
