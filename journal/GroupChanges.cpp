/*
 * Reads the group changes still waiting for the journal server and settles them once it has
 * answered. A caller pages through the marked rows, sends them, fills in each change's onServer
 * and hands them back to clearSent. Nothing is locked in between, so the mark's time and group are
 * compared again before a row is touched.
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

// Qt binds a null QString as SQL NULL: no group is kept as NULL, never as an empty text.
QVariant groupValue(const QString& group)
{
    return group.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(group);
}

// Runs `work` in one write transaction of the journal's connection.
JournalError inTransaction(Journal& journal, const std::function<bool(QSqlQuery&)>& work)
{
    QSqlDatabase database = journal.database();
    QSqlQuery query(database);
    // Takes the write lock at once, so a busy journal fails here before any work is done.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failure(query.lastError(), journal.path());
    if (!work(query)) {
        // The error is read before the rollback, which runs on a query of its own.
        const JournalError error = failure(query.lastError(), journal.path());
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
        return error;
    }
    // A commit refused as busy leaves the transaction open; without the rollback the next BEGIN on
    // this connection would fail.
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const JournalError error = failure(query.lastError(), journal.path());
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
        return error;
    }
    return {};
}

} // namespace

// The bound is exclusive: pass the last row received to get the next page. A negative limit
// becomes 0, since SQLite takes a negative LIMIT as none.
QList<GroupChanges::Change> GroupChanges::confirmedAfter(Journal& journal, qint64 afterRow,
                                                         int limit, JournalError* error)
{
    QList<Change> changes;
    QSqlQuery query(journal.database());
    query.setForwardOnly(true);
    if (!query.prepare(
            QStringLiteral(
                "SELECT id, uuid, group_name, group_changed_ms FROM result "
                "WHERE group_changed_ms IS NOT NULL AND server_confirmed_ms IS NOT NULL AND id > ? "
                "ORDER BY id LIMIT %1")
                .arg(qMax(limit, 0)))) {
        *error = failure(query.lastError(), journal.path());
        return changes;
    }
    query.addBindValue(afterRow);
    if (!query.exec()) {
        *error = failure(query.lastError(), journal.path());
        return changes;
    }
    // Rows read before a failure are still returned, so the error has to be checked even when the
    // list is not empty.
    while (query.next()) {
        changes.append({query.value(0).toLongLong(), QUuid::fromString(query.value(1).toString()),
                        query.value(2).toString(), query.value(3).toLongLong()});
    }
    *error =
        query.lastError().isValid() ? failure(query.lastError(), journal.path()) : JournalError();
    return changes;
}

qint64 GroupChanges::markedCount(Journal& journal)
{
    // A failed count gives -1, which keeps it apart from 0, nothing waiting.
    QSqlQuery query(journal.database());
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT count(*) FROM result WHERE group_changed_ms IS NOT NULL")) ||
        !query.next())
        return -1;
    return query.value(0).toLongLong();
}

JournalError GroupChanges::clearSent(Journal& journal, const QList<Change>& sent)
{
    return inTransaction(journal, [&sent](QSqlQuery& query) {
        // A change sent with mark 100 and altered at 200 meanwhile matches no row and keeps its
        // new mark. IS is needed for the group because "= NULL" is never true.
        if (!query.prepare(QStringLiteral(
                "UPDATE result SET group_name = ?, group_changed_ms = NULL WHERE id = ? "
                "AND group_changed_ms = ? AND group_name IS ?")))
            return false;
        for (const Change& change : sent) {
            // Unset, onServer leaves the group as it was and only the mark goes; set but empty, it
            // stores NULL, no group.
            query.bindValue(0, groupValue(change.onServer.value_or(change.group)));
            query.bindValue(1, change.row);
            query.bindValue(2, change.changedMs);
            query.bindValue(3, groupValue(change.group));
            if (!query.exec())
                return false;
        }
        return true;
    });
}
