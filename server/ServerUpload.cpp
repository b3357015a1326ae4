#include "server/ServerUpload.h"

#include "journal/GroupChanges.h"
#include "journal/Journal.h"
#include "journal/JournalSchema.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <memory>

namespace {

constexpr int summaryValues = 11;
constexpr int valuesPerRow = summaryValues + 2 * AnswerKey::ItemCount;

QString insertStatement(int rows)
{
    QString row =
        QStringLiteral("(?::uuid, 'epoch'::timestamptz + ?::bigint * interval '1 millisecond'");
    row += QStringLiteral(", ?").repeated(valuesPerRow - 2);
    row += u')';
    QStringList allRows;
    for (int i = 0; i < rows; ++i)
        allRows << row;
    return QStringLiteral(
               "INSERT INTO velmora_result (uuid, finished_at, utc_offset_s, date_line, "
               "name, extraversion, neuroticism, lie, program_version, host_name, group_name, %1) "
               "VALUES %2 ON CONFLICT (uuid) DO NOTHING")
        .arg(JournalSchema::answerColumnList(), allRows.join(QStringLiteral(", ")));
}

// Qt binds a null QString as SQL NULL; an empty text is still a text.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// No group is NULL on the server, as in the journal.
QVariant groupValue(const QString& group)
{
    return group.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(group);
}

void bindRecord(QSqlQuery& query, int row, const JournalRecord& record)
{
    int column = row * valuesPerRow;
    for (const QVariant& value :
         {QVariant(record.id.toString(QUuid::WithoutBraces)),
          QVariant(record.finishedAt.toMSecsSinceEpoch()),
          QVariant(record.finishedAt.offsetFromUtc()), text(record.dateLine), text(record.name),
          QVariant(record.extraversion), QVariant(record.neuroticism), QVariant(record.lie),
          text(record.programVersion), text(record.hostName), groupValue(record.group)})
        query.bindValue(column++, value);
    for (const bool yes : record.answers.answeredYes)
        query.bindValue(column++, yes ? 1 : 0);
    for (const qint32 ms : record.answers.responseMs)
        query.bindValue(column++, ms);
}

// One prepared statement per number of rows, kept while a backlog is sent: there are two at
// most, the full one and the one for the rows left over.
class Statements {
public:
    explicit Statements(QSqlDatabase& server)
        : m_server(server)
    {
    }

    QSqlQuery* forRows(int rows, ServerError* error)
    {
        std::unique_ptr<QSqlQuery>& query = m_byRows[rows];
        if (!query) {
            query = std::make_unique<QSqlQuery>(m_server);
            if (!query->prepare(insertStatement(rows))) {
                *error = ServerError::of(query->lastError());
                m_byRows.erase(rows);
                return nullptr;
            }
        }
        return query.get();
    }

private:
    QSqlDatabase& m_server;
    std::map<int, std::unique_ptr<QSqlQuery>> m_byRows;
};

ServerError insertWith(Statements& statements, QSqlDatabase& server,
                       const QList<JournalRecord>& records)
{
    if (!server.transaction())
        return ServerError::of(server.lastError());
    for (qsizetype first = 0; first < records.size(); first += ServerUpload::RowsPerStatement) {
        const int rows =
            int(qMin<qsizetype>(ServerUpload::RowsPerStatement, records.size() - first));
        ServerError error;
        QSqlQuery* query = statements.forRows(rows, &error);
        if (query) {
            for (int row = 0; row < rows; ++row)
                bindRecord(*query, row, records.at(first + row));
            if (!query->exec())
                error = ServerError::of(query->lastError());
        }
        if (!error.ok()) {
            server.rollback();
            return error;
        }
    }
    if (!server.commit())
        return ServerError::of(server.lastError());
    return {};
}

QList<QUuid> idsOf(const QList<JournalRecord>& records)
{
    QList<QUuid> ids;
    ids.reserve(records.size());
    for (const JournalRecord& record : records)
        ids << record.id;
    return ids;
}

// The server takes a change of group only when it is newer than the one it holds: a change made
// on the server after this one was made here stays. A change already taken changes nothing.
// Each change learns the group the server holds afterwards, its own or the newer one.
ServerError updateGroups(QSqlDatabase& server, QList<GroupChanges::Change>& changes)
{
    if (!server.transaction())
        return ServerError::of(server.lastError());
    QSqlQuery query(server);
    QSqlQuery kept(server);
    ServerError error;
    if (!query.prepare(QStringLiteral(
            "UPDATE velmora_result SET group_name = ?, group_changed_at = "
            "'epoch'::timestamptz + ?::bigint * interval '1 millisecond' WHERE uuid = ?::uuid "
            "AND (group_changed_at IS NULL OR group_changed_at < "
            "'epoch'::timestamptz + ?::bigint * interval '1 millisecond')")))
        error = ServerError::of(query.lastError());
    else if (!kept.prepare(
                 QStringLiteral("SELECT group_name FROM velmora_result WHERE uuid = ?::uuid")))
        error = ServerError::of(kept.lastError());
    for (GroupChanges::Change& change : changes) {
        if (!error.ok())
            break;
        const QString uuid = change.id.toString(QUuid::WithoutBraces);
        query.bindValue(0, groupValue(change.group));
        query.bindValue(1, change.changedMs);
        query.bindValue(2, uuid);
        query.bindValue(3, change.changedMs);
        if (!query.exec()) {
            error = ServerError::of(query.lastError());
        } else if (query.numRowsAffected() > 0) {
            change.onServer = change.group;
        } else {
            // It lost to a newer change there, or the server no longer holds the result.
            kept.bindValue(0, uuid);
            if (!kept.exec())
                error = ServerError::of(kept.lastError());
            else if (kept.next())
                change.onServer = kept.value(0).toString();
        }
    }
    if (error.ok() && !server.commit())
        error = ServerError::of(server.lastError());
    if (!error.ok())
        server.rollback();
    return error;
}

} // namespace

ServerError ServerUpload::insert(QSqlDatabase& server, const QList<JournalRecord>& records)
{
    Statements statements(server);
    return insertWith(statements, server, records);
}

ServerUpload::Outcome ServerUpload::sendBacklog(Journal& journal, QSqlDatabase& server,
                                                const std::atomic<bool>* cancelled)
{
    Outcome outcome;
    Statements statements(server);
    while (!(cancelled && cancelled->load())) {
        const QList<JournalRecord> batch = journal.unsent(RowsPerTransaction);
        if (batch.isEmpty())
            break;
        outcome.error = insertWith(statements, server, batch);
        if (!outcome.error.ok())
            break;
        // Should this fail, or the program end right here, the batch goes again next time and
        // the server keeps the copies it has.
        if (JournalError noted =
                journal.markConfirmed(idsOf(batch), QDateTime::currentDateTimeUtc());
            !noted.ok()) {
            outcome.error = {ServerProblem::LocalJournal, noted.reason()};
            break;
        }
        outcome.sent += batch.size();
    }
    if (outcome.error.ok())
        outcome.error = sendGroupChanges(journal, server, cancelled);
    outcome.waiting = journal.unsentCount();
    return outcome;
}

ServerError ServerUpload::sendGroupChanges(Journal& journal, QSqlDatabase& server,
                                           const std::atomic<bool>* cancelled)
{
    qint64 afterRow = 0;
    while (!(cancelled && cancelled->load())) {
        JournalError read;
        QList<GroupChanges::Change> batch =
            GroupChanges::confirmedAfter(journal, afterRow, RowsPerTransaction, &read);
        if (!read.ok())
            return {ServerProblem::LocalJournal, read.reason()};
        if (batch.isEmpty())
            break;
        if (ServerError error = updateGroups(server, batch); !error.ok())
            return error;
        // Should this fail, the changes go again next time, and the server, holding them
        // already or a newer one, leaves them as they are. A change that lost to a newer one
        // is settled as well: its mark goes, and the result takes the server's group.
        if (JournalError cleared = GroupChanges::clearSent(journal, batch); !cleared.ok())
            return {ServerProblem::LocalJournal, cleared.reason()};
        afterRow = batch.constLast().row;
    }
    return {};
}
