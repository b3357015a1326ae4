/*
 * Reads and changes the sealed results in a PostgreSQL table over one open connection. open()
 * connects and checks the schema before a journal object exists, so the other methods start from a
 * server that passed both. A caller learns ids and revisions from listed(), or just whether
 * something moved from fingerprint(), and then has stored() fetch the sealed rows for chosen ids.
 * replaceContents() and remove() each run one transaction, in which an error at one step skips the
 * later ones and ends in a rollback.
 */
#include "server/ServerJournal.h"

#include "journal/JournalFilter.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerKeys.h"
#include "server/ServerSchema.h"
#include "server/SignedChanges.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// Ids asked for in one statement, as one bound array.
constexpr int idsPerStatement = 1000;

// The testee's wall-clock day, as the local journal filters it: by the time at the testee's
// own offset.
QString localMoment()
{
    // The offset can move a result to another day: 22:30 with utc_offset_s = 10800 becomes 01:30
    // of the next day, and is filtered under that date.
    return QStringLiteral("(finished_at + utc_offset_s * interval '1 second')");
}

// The conditions of a filter's dates, with their values in order.
QString datesOf(const JournalFilter& filter, QVariantList* values)
{
    // Conditions and values grow in step, since the placeholders are positional: the caller must
    // bind `values` in this order, before any placeholder of its own that follows.
    QStringList conditions;
    if (filter.from.isValid()) {
        conditions << localMoment() + QStringLiteral(" >= ?::date");
        *values << filter.from.toString(Qt::ISODate);
    }
    if (filter.to.isValid()) {
        // The last day counts whole: `to` = 3 March becomes "< 4 March", so a result finished at
        // 23:50 on the 3rd is still inside.
        conditions << localMoment() + QStringLiteral(" < ?::date");
        *values << filter.to.addDays(1).toString(Qt::ISODate);
    }
    // With neither date set the text is empty and the statement covers the whole table.
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(u" AND ");
}

// The ids as one array value, bound like any other: "{a,b,c}".
QString idArray(const QList<QUuid>& ids)
{
    // Uuids without braces are only hex digits and hyphens, so no element needs quoting in the
    // array literal. No ids give "{}", a valid empty array.
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts << id.toString(QUuid::WithoutBraces);
    return u'{' + texts.join(u',') + u'}';
}

ServerError failed(const QSqlQuery& query)
{
    return ServerError::of(query.lastError());
}

} // namespace

ServerJournal::ServerJournal(std::unique_ptr<ServerConnection> connection)
    : m_connection(std::move(connection))
{
}

// Defined here because the header only declares ServerConnection, and unique_ptr needs the
// complete type to delete it.
ServerJournal::~ServerJournal() = default;

ServerJournal::Opened ServerJournal::open(const ServerAddress& address,
                                          const std::atomic<bool>* cancelled)
{
    ServerConnection::Opened server = ServerConnection::open(address, cancelled);
    if (!server.connection)
        return {nullptr, server.error};
    QSqlDatabase database = server.connection->database();
    if (ServerError error = ServerSchema::check(database); !error.ok())
        return {nullptr, error};
    // The constructor is private, out of reach of std::make_unique, hence the plain new.
    return {std::unique_ptr<ServerJournal>(new ServerJournal(std::move(server.connection))), {}};
}

QSqlDatabase ServerJournal::database() const
{
    return m_connection->database();
}

bool ServerJournal::connectionLost() const
{
    return m_connection->lost();
}

qint64 ServerJournal::count()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // A failure gives -1, which cannot be taken for an empty table's 0.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM velmora_result")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

ServerError ServerJournal::keys(std::optional<JournalKeys>* keys)
{
    QSqlDatabase db = database();
    return ServerKeys::read(db, keys);
}

ServerError ServerJournal::mayReadContent(bool* may)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Asks for the right instead of trying to read, so a role without it gets an answer and not an
    // error. Both columns are needed, as stored() selects both; a SELECT right on the whole table
    // satisfies the question too.
    if (!query.exec(
            QStringLiteral("SELECT has_column_privilege('velmora_result', 'content', 'SELECT') AND "
                           "has_column_privilege('velmora_result', 'revision', 'SELECT')")) ||
        !query.next())
        return failed(query);
    *may = query.value(0).toBool();
    return {};
}

ServerError ServerJournal::listed(const JournalFilter& dates, int limit, QList<Listed>* results)
{
    results->clear();
    QVariantList values;
    const QString where = datesOf(dates, &values);
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // The uuid breaks ties between equal moments, so the same rows fall inside the limit on each
    // reading. PostgreSQL refuses a negative LIMIT, so -5 becomes 0 and gives no rows.
    if (!query.prepare(QStringLiteral("SELECT uuid::text, revision FROM velmora_result%1 "
                                      "ORDER BY finished_at DESC, uuid LIMIT %2")
                           .arg(where)
                           .arg(qMax(limit, 0))))
        return failed(query);
    for (const QVariant& value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec())
        return failed(query);
    while (query.next())
        results->append(
            {QUuid::fromString(query.value(0).toString()), query.value(1).toLongLong()});
    // next() returns false both at the end and when fetching fails; only the last error tells them
    // apart. After a failure here `results` may hold part of the list.
    return query.lastError().isValid() ? failed(query) : ServerError();
}

ServerError ServerJournal::fingerprint(const JournalFilter& dates, Fingerprint* fingerprint)
{
    QVariantList values;
    const QString where = datesOf(dates, &values);
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // The sum over no rows is NULL, which coalesce turns into "0". Read as text, the sum is not
    // bound by 64 bits. Revisions 4 and 9 give 2 and "13"; when a change raises the 4 to 10, the
    // count stays 2 but the sum becomes "19".
    if (!query.prepare(QStringLiteral("SELECT count(*), coalesce(sum(revision), 0)::text "
                                      "FROM velmora_result%1")
                           .arg(where)))
        return failed(query);
    for (const QVariant& value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return failed(query);
    *fingerprint = {query.value(0).toLongLong(), query.value(1).toString()};
    return {};
}

ServerError ServerJournal::stored(const QList<QUuid>& ids,
                                  const std::function<void(const SealedRow&)>& visit)
{
    return stored(ids, [&visit](const SealedRow& row, const GroupChange&) { visit(row); });
}

ServerError
ServerJournal::stored(const QList<QUuid>& ids,
                      const std::function<void(const SealedRow&, const GroupChange&)>& visit)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Prepared once and run again for each batch with a new array in its one placeholder.
    if (!query.prepare(QStringLiteral(
            "SELECT uuid::text, (extract(epoch FROM finished_at) * 1000)::bigint, utc_offset_s, "
            "program_version, host_name, content, revision, "
            "(extract(epoch FROM group_changed_at) * 1000)::bigint, group_signature "
            "FROM velmora_result WHERE uuid = ANY (?::uuid[])")))
        return failed(query);
    // 2500 ids go as batches from 0, 1000 and 2000, the last holding 500, since mid() stops at the
    // end of the list. If a later batch fails, `visit` has already been given the rows of the
    // earlier ones.
    for (qsizetype first = 0; first < ids.size(); first += idsPerStatement) {
        query.bindValue(0, idArray(ids.mid(first, idsPerStatement)));
        if (!query.exec())
            return failed(query);
        SealedRow row;
        while (query.next()) {
            row.id = QUuid::fromString(query.value(0).toString());
            // Keeps the testee's own offset, so that date() on this value gives the testee's day.
            row.finishedAt = QDateTime::fromMSecsSinceEpoch(
                query.value(1).toLongLong(), Qt::OffsetFromUTC, query.value(2).toInt());
            row.programVersion = query.value(3).toString();
            row.hostName = query.value(4).toString();
            row.content = query.value(5).toByteArray();
            row.changeSeq = query.value(6).toLongLong();
            // Made anew for each row: a NULL moment leaves changedMs unset, where a reused object
            // would carry over the previous row's.
            GroupChange change;
            if (!query.value(7).isNull())
                change.changedMs = query.value(7).toLongLong();
            change.signature = query.value(8).toByteArray();
            // Runs while rows are still being fetched forward-only, so `visit` must not run
            // another statement on this connection. `row` is reused for the next result, so a
            // visitor that keeps it must copy it.
            visit(row, change);
        }
        if (query.lastError().isValid())
            return failed(query);
    }
    return {};
}

ServerError ServerJournal::replaceContents(QList<NewContent>& contents, const OpenedKeys& signer,
                                           const std::function<ServerError()>& beforeCommit)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        return ServerError::of(db.lastError());
    QSqlQuery query(db);
    ServerError error;
    // The server's time, to the millisecond that is signed.
    qint64 nowMs = 0;
    // Read once for the whole call, so the results share one moment, and the number that is signed
    // is the number that is stored.
    if (!query.exec(QStringLiteral("SELECT (extract(epoch FROM now()) * 1000)::bigint")) ||
        !query.next())
        error = failed(query);
    else
        nowMs = query.value(0).toLongLong();
    // Rebuilds the timestamp from whole milliseconds, so that stored() reads back the very number
    // the signature covers.
    if (error.ok() &&
        !query.prepare(QStringLiteral("UPDATE velmora_result SET content = ?, group_changed_at = "
                                      "'epoch'::timestamptz + ?::bigint * interval '1 "
                                      "millisecond', group_signature = ? WHERE uuid = ?::uuid "
                                      "RETURNING revision")))
        error = failed(query);
    for (NewContent& content : contents) {
        if (!error.ok())
            break;
        query.bindValue(0, content.content);
        query.bindValue(1, nowMs);
        query.bindValue(2, SignedChanges::signGroup(content.id, nowMs, content.group, signer));
        query.bindValue(3, content.id.toString(QUuid::WithoutBraces));
        if (!query.exec())
            error = failed(query);
        else if (query.next())
            content.revision = query.value(0).toLongLong();
    }
    // An empty function tests false, so the default argument goes straight to the commit.
    if (error.ok() && beforeCommit)
        error = beforeCommit();
    if (error.ok() && !db.commit())
        error = ServerError::of(db.lastError());
    // The rollback does not reset the revisions already written into `contents`; they mean
    // something only when the returned error is ok.
    if (!error.ok())
        db.rollback();
    return error;
}

ServerError ServerJournal::remove(const QList<QUuid>& ids, const OpenedKeys& signer,
                                  const std::function<ServerError()>& beforeCommit)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        return ServerError::of(db.lastError());
    QSqlQuery removal(db);
    QSqlQuery erasure(db);
    ServerError error;
    if (!removal.prepare(QStringLiteral("DELETE FROM velmora_result WHERE uuid = ?::uuid")))
        error = failed(removal);
    // An erasure named there already without the journal's signature is signed now: it is the
    // psychologist's own from this moment.
    else if (!erasure.prepare(
                 QStringLiteral("INSERT INTO velmora_erased (uuid, signature) VALUES (?::uuid, ?) "
                                "ON CONFLICT (uuid) DO UPDATE SET signature = excluded.signature")))
        error = failed(erasure);
    // PostgreSQL refuses further statements in a transaction once one has failed, so the loop
    // stops at the first error.
    for (const QUuid& id : ids) {
        if (!error.ok())
            break;
        const QString uuid = id.toString(QUuid::WithoutBraces);
        removal.bindValue(0, uuid);
        erasure.bindValue(0, uuid);
        erasure.bindValue(1, SignedChanges::signErasure(id, signer));
        // Deleting an id that has no row succeeds with nothing deleted, and its erasure is still
        // recorded.
        if (!removal.exec())
            error = failed(removal);
        else if (!erasure.exec())
            error = failed(erasure);
    }
    if (error.ok() && beforeCommit)
        error = beforeCommit();
    if (error.ok() && !db.commit())
        error = ServerError::of(db.lastError());
    if (!error.ok())
        db.rollback();
    return error;
}
