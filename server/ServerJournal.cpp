/*
 * Reads, regroups and deletes test results in the server's velmora_result table. open() connects
 * and checks the schema before it builds a journal, so the other methods work on a schema that
 * passed. Reads share one column list and one row decoder, which must agree on column order;
 * filters become SQL conditions with a parallel list of bound values. Both kinds of change go
 * through changeEach(), which applies them to all the given ids in one transaction or to none.
 */
#include "server/ServerJournal.h"

#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/JournalSchema.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The columns selectRecords() names before the answers, uuid to group_name, at indexes 0 to 10;
// the answers start at 11. Adding a column there means changing this number and recordAt() as
// well.
constexpr int summaryColumns = 11;

QString selectRecords(const QString& tail)
{
    // The time comes as milliseconds since the epoch, so no date text has to be parsed. The tail
    // goes into the SQL as it is: user input belongs in bound values, not in it.
    return QStringLiteral("SELECT uuid::text, (extract(epoch FROM finished_at) * 1000)::bigint, "
                          "utc_offset_s, date_line, name, extraversion, neuroticism, lie, "
                          "program_version, host_name, group_name, %1 FROM velmora_result %2")
        .arg(JournalSchema::answerColumnList(), tail);
}

// The query must stand on a row. Columns are read by position, and a NULL group_name reads as an
// empty group, the same form setGroup() takes for no group.
JournalRecord recordAt(const QSqlQuery& query)
{
    JournalRecord record;
    record.id = QUuid::fromString(query.value(0).toString());
    record.finishedAt = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(),
                                                       Qt::OffsetFromUTC, query.value(2).toInt());
    record.dateLine = query.value(3).toString();
    record.name = query.value(4).toString();
    record.extraversion = query.value(5).toInt();
    record.neuroticism = query.value(6).toInt();
    record.lie = query.value(7).toInt();
    record.programVersion = query.value(8).toString();
    record.hostName = query.value(9).toString();
    record.group = query.value(10).toString();
    constexpr int items = AnswerKey::ItemCount;
    for (int i = 0; i < items; ++i) {
        // The yes/no answers come first and all the response times after them, so item 0 is at
        // column 11 and its time at 11 + ItemCount.
        record.answers.answeredYes[i] = query.value(summaryColumns + i).toInt() != 0;
        record.answers.responseMs[i] = query.value(summaryColumns + items + i).toInt();
    }
    return record;
}

// The testee's wall-clock day, as the local journal filters it: by the time at the testee's
// own offset.
QString localMoment()
{
    // With an offset of 10800 s, a test finished at 22:30 UTC counts as 01:30 on the next day.
    return QStringLiteral("(finished_at + utc_offset_s * interval '1 second')");
}

// The conditions of a filter, with their values in order.
QStringList conditionsOf(const JournalFilter& filter, QVariantList* values)
{
    // Each "?" added here needs its value appended in the same step, since values are bound by
    // position.
    QStringList conditions;
    if (filter.from.isValid()) {
        conditions << localMoment() + QStringLiteral(" >= ?::date");
        *values << filter.from.toString(Qt::ISODate);
    }
    if (filter.to.isValid()) {
        // The last day is included whole: a filter up to the 5th asks for moments before the start
        // of the 6th.
        conditions << localMoment() + QStringLiteral(" < ?::date");
        *values << filter.to.addDays(1).toString(Qt::ISODate);
    }
    switch (filter.groupChoice) {
    case GroupChoice::Any:
        break;
    case GroupChoice::One:
        conditions << QStringLiteral("group_name = ?");
        *values << filter.group;
        break;
    case GroupChoice::None:
        // NULL needs its own test, because "group_name = ?" is never true for a row without a
        // group.
        conditions << QStringLiteral("group_name IS NULL");
        break;
    }
    return conditions;
}

QString whereOf(const QStringList& conditions)
{
    return conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(u" AND ");
}

// A name as searched: lower case, ё as е. The server folds the stored names the same way; its
// lower() knows Cyrillic in a database with a UTF-8 locale, as Debian's are made.
QString searchKey(const QString& name)
{
    // Lower case comes first, so that Ё has become ё when it is replaced: "ЁЛКА" is searched as
    // "елка".
    QString key = name.toLower();
    key.replace(u'ё', u'е');
    return key;
}

} // namespace

ServerJournal::ServerJournal(std::unique_ptr<ServerConnection> connection)
    : m_connection(std::move(connection))
{
}

ServerJournal::~ServerJournal() = default;

ServerJournal::Opened ServerJournal::open(const ServerAddress& address,
                                          const std::atomic<bool>* cancelled)
{
    ServerConnection::Opened server = ServerConnection::open(address, cancelled);
    if (!server.connection)
        return {nullptr, server.error};
    // Declared after `server`, so on a failed check this handle is destroyed first and the
    // connection can then be removed with no handle here still using it.
    QSqlDatabase database = server.connection->database();
    if (ServerError error = ServerSchema::check(database); !error.ok())
        return {nullptr, error};
    return {std::unique_ptr<ServerJournal>(new ServerJournal(std::move(server.connection))), {}};
}

QSqlDatabase ServerJournal::database() const
{
    return m_connection->database();
}

bool ServerJournal::connectionLost() const
{
    // Asks libpq for the state it has already noticed; nothing is sent to the server.
    return m_connection->lost();
}

// Returns -1 on failure, since 0 is a real count for an empty journal.
qint64 ServerJournal::count()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM velmora_result")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

QList<JournalRecord> ServerJournal::newest(int count)
{
    QList<JournalRecord> records;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Ordering by uuid as well keeps results with the same finishing time in a stable order, so
    // the limit cuts at the same place each time.
    query.prepare(selectRecords(QStringLiteral("ORDER BY finished_at DESC, uuid LIMIT ?")));
    query.addBindValue(count);
    if (!query.exec())
        return records;
    while (query.next())
        records.append(recordAt(query));
    return records;
}

// `error` must not be null: it is written on every path, and cleared on success.
QList<JournalRecord> ServerJournal::newestMatching(const JournalFilter& filter,
                                                   const QString& nameSearch, int limit,
                                                   ServerError* error)
{
    QList<JournalRecord> records;
    QVariantList values;
    QStringList conditions = conditionsOf(filter, &values);
    if (!nameSearch.isEmpty()) {
        // strpos() looks for a plain piece of text, so "%" and "_" in a search stand for
        // themselves. This condition comes last, and so does its value.
        conditions << QStringLiteral("strpos(translate(lower(name), 'ёЁ', 'ее'), ?) > 0");
        values << searchKey(nameSearch);
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // The limit is written into the text as a number, which leaves the bound values to the
    // conditions alone. A negative limit becomes 0 and gives no rows.
    if (!query.prepare(selectRecords(
            whereOf(conditions) +
            QStringLiteral(" ORDER BY finished_at DESC, uuid LIMIT %1").arg(qMax(limit, 0))))) {
        *error = ServerError::of(query.lastError());
        return records;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = ServerError::of(query.lastError());
        return records;
    }
    // next() also returns false when fetching breaks off, so the last error is read after the
    // loop. The records read until then are still returned beside the error.
    while (query.next())
        records.append(recordAt(query));
    *error = query.lastError().isValid() ? ServerError::of(query.lastError()) : ServerError();
    return records;
}

// Visits the oldest results first, one record at a time. An error can come after some records have
// been visited.
ServerError ServerJournal::forEach(const JournalFilter& filter,
                                   const std::function<bool(const JournalRecord&)>& visit)
{
    QVariantList values;
    const QString where = whereOf(conditionsOf(filter, &values));
    QSqlQuery query(database());
    // In forward-only mode the PostgreSQL driver fetches rows as they are read, so a long journal
    // is not held in memory at once. `visit` must therefore not run another statement on this
    // connection, or the remaining rows are lost.
    query.setForwardOnly(true);
    if (!query.prepare(selectRecords(where + QStringLiteral(" ORDER BY finished_at, uuid"))))
        return ServerError::of(query.lastError());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return ServerError::of(query.lastError());
    while (query.next()) {
        // A visitor that returns false ends the reading early, and that counts as success.
        if (!visit(recordAt(query)))
            return {};
    }
    if (query.lastError().isValid())
        return ServerError::of(query.lastError());
    return {};
}

QStringList ServerJournal::groups(ServerError* error)
{
    QStringList names;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT DISTINCT group_name FROM velmora_result WHERE group_name IS NOT NULL"))) {
        *error = ServerError::of(query.lastError());
        return names;
    }
    while (query.next())
        names << query.value(0).toString();
    *error = query.lastError().isValid() ? ServerError::of(query.lastError()) : ServerError();
    // Sorted here and not by the query, so the order does not depend on the database's collation.
    GroupName::sortForPeople(names);
    return names;
}

ServerError ServerJournal::setGroup(const QList<QUuid>& ids, const QString& group,
                                    const std::function<ServerError()>& beforeCommit)
{
    // An empty name is stored as NULL, which is what the filter for results without a group looks
    // for.
    const QVariant name =
        group.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(group);
    // now() is the start of the transaction in PostgreSQL, so all rows changed by one call get the
    // same group_changed_at.
    return changeEach(QStringLiteral("UPDATE velmora_result SET group_name = ?, "
                                     "group_changed_at = now() WHERE uuid = ?::uuid"),
                      {name}, ids, beforeCommit);
}

// An id the server does not have matches no row and is not an error.
ServerError ServerJournal::remove(const QList<QUuid>& ids,
                                  const std::function<ServerError()>& beforeCommit)
{
    return changeEach(QStringLiteral("DELETE FROM velmora_result WHERE uuid = ?::uuid"), {}, ids,
                      beforeCommit);
}

// The statement's placeholders must be `values` in order, then the id.
ServerError ServerJournal::changeEach(const QString& statement, const QVariantList& values,
                                      const QList<QUuid>& ids,
                                      const std::function<ServerError()>& beforeCommit)
{
    QSqlDatabase db = database();
    // Nothing has begun if this fails, so there is nothing to roll back.
    if (!db.transaction())
        return ServerError::of(db.lastError());
    QSqlQuery query(db);
    ServerError error;
    if (!query.prepare(statement))
        error = ServerError::of(query.lastError());
    // A failed prepare skips the whole loop, and the first failed id ends it; both then reach the
    // rollback below.
    for (const QUuid& id : ids) {
        if (!error.ok())
            break;
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        // The id follows the fixed values: index 1 for setGroup(), which has one, and index 0 for
        // remove(), which has none. Binding by index replaces the previous id's value on each
        // round.
        query.bindValue(int(values.size()), id.toString(QUuid::WithoutBraces));
        if (!query.exec())
            error = ServerError::of(query.lastError());
    }
    // Runs after all the statements have succeeded and while they can still be undone; an error
    // from it rolls them back. With no ids it runs all the same.
    if (error.ok() && beforeCommit)
        error = beforeCommit();
    if (error.ok() && !db.commit())
        error = ServerError::of(db.lastError());
    // Also reached when the commit itself failed; the caller gets the first error, whatever the
    // rollback returns.
    if (!error.ok())
        db.rollback();
    return error;
}
