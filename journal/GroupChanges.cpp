/*
 * Reads the marked rows of sealed_result in batches for sending, and lifts the marks once a batch
 * comes back answered. A change is known by its row together with the moment of its mark, and that
 * pair is what tells an answered change from a later one to the same result.
 */
#include "journal/GroupChanges.h"

#include "journal/Journal.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

JournalError failure(const QSqlError& error, const QString& path)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return JournalError::fromSystem(JournalProblem::Other, path, text);
}

// Runs `work` in one write transaction of the journal's connection; `work` returns the error of
// the statement that failed, or none.
JournalError inTransaction(Journal& journal, const std::function<QSqlError()>& work)
{
    QSqlDatabase database = journal.database();
    QSqlQuery query(database);
    // Takes the write lock before the work runs, so a journal locked by another writer fails here
    // with nothing done.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failure(query.lastError(), journal.path());
    QSqlError error = work();
    if (!error.isValid() && !query.exec(QStringLiteral("COMMIT")))
        error = query.lastError();
    if (!error.isValid())
        return {};
    // Reached when the work or the COMMIT failed. A COMMIT that finds the database busy leaves the
    // transaction open, and the next BEGIN on this connection would then fail.
    QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
    return failure(error, journal.path());
}

} // namespace

QList<GroupChanges::Change> GroupChanges::confirmedAfter(Journal& journal, qint64 afterRow,
                                                         int limit, JournalError* error)
{
    QList<Change> changes;
    *error = {};
    if (!journal.isProtected())
        return changes;
    QSqlQuery query(journal.database());
    query.setForwardOnly(true);
    // Going on by id keeps the place when marks are cleared between batches: with rows 3, 8 and 12
    // marked and a limit of 2, afterRow 0 gives 3 and 8, then 8 gives 12. SQLite takes a negative
    // limit as no limit, so -1 becomes 0 and gives no rows.
    if (!query.prepare(QStringLiteral("SELECT id, uuid, content, group_changed_ms FROM "
                                      "sealed_result WHERE group_changed_ms IS NOT NULL AND "
                                      "server_confirmed_ms IS NOT NULL AND id > ? ORDER BY id "
                                      "LIMIT %1")
                           .arg(qMax(limit, 0)))) {
        *error = failure(query.lastError(), journal.path());
        return changes;
    }
    query.addBindValue(afterRow);
    if (!query.exec()) {
        *error = failure(query.lastError(), journal.path());
        return changes;
    }
    while (query.next()) {
        changes.append({query.value(0).toLongLong(), QUuid::fromString(query.value(1).toString()),
                        query.value(2).toByteArray(), query.value(3).toLongLong()});
    }
    // The loop ends the same way at the last row and on a failure, so the error is asked for. The
    // rows read before a failure are still returned.
    if (query.lastError().isValid())
        *error = failure(query.lastError(), journal.path());
    return changes;
}

qint64 GroupChanges::markedCount(Journal& journal)
{
    if (!journal.isProtected())
        return 0;
    QSqlQuery query(journal.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT count(*) FROM sealed_result WHERE group_changed_ms IS NOT NULL")) ||
        !query.next())
        return -1;
    return query.value(0).toLongLong();
}

JournalError GroupChanges::clearSent(Journal& journal, const QList<Change>& sent)
{
    return inTransaction(journal, [&sent, &journal] {
        QSqlQuery cleared(journal.database());
        QSqlQuery taken(journal.database());
        // If a mark sent as 1000 has become 1500 since, neither update matches the row: it
        // succeeds without a change, and the newer mark and its content stay.
        if (!cleared.prepare(QStringLiteral("UPDATE sealed_result SET group_changed_ms = NULL "
                                            "WHERE id = ? AND group_changed_ms = ?")))
            return cleared.lastError();
        if (!taken.prepare(QStringLiteral("UPDATE sealed_result SET content = ?, "
                                          "group_changed_ms = NULL WHERE id = ? AND "
                                          "group_changed_ms = ?")))
            return taken.lastError();
        for (const Change& change : sent) {
            QSqlQuery& update = change.contentOnServer ? taken : cleared;
            int column = 0;
            if (change.contentOnServer)
                update.bindValue(column++, *change.contentOnServer);
            update.bindValue(column++, change.row);
            update.bindValue(column++, change.changedMs);
            if (!update.exec())
                return update.lastError();
        }
        return QSqlError();
    });
}
