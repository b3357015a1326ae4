#include "server/ServerUpload.h"

#include "journal/Journal.h"
#include "server/ServerErasures.h"
#include "server/ServerGroupChanges.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <memory>

namespace {

constexpr int valuesPerRow = 6;

QString insertStatement(int rows)
{
    const QString row = QStringLiteral(
        "(?::uuid, 'epoch'::timestamptz + ?::bigint * interval '1 millisecond', ?, ?, ?, ?)");
    QStringList allRows;
    for (int i = 0; i < rows; ++i)
        allRows << row;
    return QStringLiteral("INSERT INTO velmora_result (uuid, finished_at, utc_offset_s, "
                          "program_version, host_name, content) VALUES %1 "
                          "ON CONFLICT (uuid) DO NOTHING")
        .arg(allRows.join(QStringLiteral(", ")));
}

// Qt binds a null QString as SQL NULL; an empty text is still a text.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

void bindRow(QSqlQuery& query, int row, const SealedRow& sealed)
{
    int column = row * valuesPerRow;
    for (const QVariant& value :
         {QVariant(sealed.id.toString(QUuid::WithoutBraces)),
          QVariant(sealed.finishedAt.toMSecsSinceEpoch()),
          QVariant(sealed.finishedAt.offsetFromUtc()), text(sealed.programVersion),
          text(sealed.hostName), QVariant(sealed.content)})
        query.bindValue(column++, value);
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

ServerError insertWith(Statements& statements, QSqlDatabase& server, const QList<SealedRow>& rows)
{
    if (!server.transaction())
        return ServerError::of(server.lastError());
    for (qsizetype first = 0; first < rows.size(); first += ServerUpload::RowsPerStatement) {
        const int count = int(qMin<qsizetype>(ServerUpload::RowsPerStatement, rows.size() - first));
        ServerError error;
        QSqlQuery* query = statements.forRows(count, &error);
        if (query) {
            for (int row = 0; row < count; ++row)
                bindRow(*query, row, rows.at(first + row));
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

// Whether the server refused a result for what it holds, not for its role or its state: the
// others of its transaction are sent one by one, and it waits here.
bool refusedResult(const ServerError& error)
{
    return error.problem == ServerProblem::FinishedTooLate ||
           error.problem == ServerProblem::TooManyInAnHour;
}

// The rows of a transaction the server refused a result of, each inserted on its own savepoint:
// those it takes are in `taken` once it has committed, those it refuses are left out, and the
// first refusal is in `refusal`.
ServerError insertOneByOne(Statements& statements, QSqlDatabase& server,
                           const QList<SealedRow>& rows, QList<QUuid>* taken, ServerError* refusal)
{
    taken->clear();
    if (!server.transaction())
        return ServerError::of(server.lastError());
    ServerError error;
    QSqlQuery savepoint(server);
    QSqlQuery* query = statements.forRows(1, &error);
    for (const SealedRow& row : rows) {
        if (!query || !savepoint.exec(QStringLiteral("SAVEPOINT velmora_one"))) {
            error = query ? ServerError::of(savepoint.lastError()) : error;
            break;
        }
        bindRow(*query, 0, row);
        if (query->exec()) {
            *taken << row.id;
            continue;
        }
        const ServerError refused = ServerError::of(query->lastError());
        if (!refusedResult(refused)) {
            error = refused;
            break;
        }
        if (refusal->ok())
            *refusal = refused;
        if (!savepoint.exec(QStringLiteral("ROLLBACK TO SAVEPOINT velmora_one"))) {
            error = ServerError::of(savepoint.lastError());
            break;
        }
    }
    if (error.ok() && !server.commit())
        error = ServerError::of(server.lastError());
    if (!error.ok()) {
        server.rollback();
        taken->clear();
    }
    return error;
}

// The next results the server has not confirmed, after the journal's row `afterKey`: a result the
// server refused in this round is not read again in it.
QList<SealedRow> unsent(Journal& journal, qint64 afterKey, JournalError* error)
{
    QList<SealedRow> rows;
    *error =
        journal.readSealed(QStringLiteral("r.server_confirmed_ms IS NULL AND r.id > ?"), {afterKey},
                           QStringLiteral("r.id LIMIT %1").arg(ServerUpload::RowsPerTransaction),
                           [&rows](const SealedRow& row) {
                               rows.append(row);
                               return true;
                           });
    return rows;
}

QList<QUuid> idsOf(const QList<SealedRow>& rows)
{
    QList<QUuid> ids;
    ids.reserve(rows.size());
    for (const SealedRow& row : rows)
        ids << row.id;
    return ids;
}

} // namespace

ServerError ServerUpload::insert(QSqlDatabase& server, const QList<SealedRow>& rows)
{
    Statements statements(server);
    return insertWith(statements, server, rows);
}

ServerUpload::Outcome ServerUpload::sendBacklog(Journal& journal, QSqlDatabase& server,
                                                const std::atomic<bool>* cancelled,
                                                const OpenedKeys* signer)
{
    Outcome outcome;
    outcome.waiting = journal.unsentCount();
    if (!journal.isProtected()) {
        // Results kept in the clear never go to the server: they wait until the journal is
        // sealed with the server's keys.
        outcome.error = {ServerProblem::NotProtectedHere, QString()};
        return outcome;
    }
    Statements statements(server);
    // A result the server refuses waits here, named on the error output and in the waiting
    // count; the others are sent, and the erasures and changes of group carried out, all the same.
    ServerError refusal;
    qint64 afterKey = 0;
    while (!(cancelled && cancelled->load())) {
        JournalError read;
        const QList<SealedRow> batch = unsent(journal, afterKey, &read);
        if (!read.ok()) {
            outcome.error = {ServerProblem::LocalJournal, read.reason()};
            break;
        }
        if (batch.isEmpty())
            break;
        afterKey = batch.constLast().key;
        QList<QUuid> taken = idsOf(batch);
        outcome.error = insertWith(statements, server, batch);
        if (refusedResult(outcome.error))
            outcome.error = insertOneByOne(statements, server, batch, &taken, &refusal);
        if (!outcome.error.ok())
            break;
        // Should this fail, or the program end right here, the batch goes again next time and
        // the server keeps the copies it has.
        if (JournalError noted = journal.markConfirmed(taken, QDateTime::currentDateTimeUtc());
            !noted.ok()) {
            outcome.error = {ServerProblem::LocalJournal, noted.reason()};
            break;
        }
        outcome.sent += taken.size();
    }
    // Changes the journal's key did not sign are named once the rest of the round is done.
    ServerError unsignedChanges;
    const auto noteUnsigned = [&outcome, &unsignedChanges] {
        if (outcome.error.problem != ServerProblem::UnsignedChange)
            return;
        if (unsignedChanges.ok())
            unsignedChanges = outcome.error;
        else
            unsignedChanges.detail += QStringLiteral("; ") + outcome.error.detail;
        outcome.error = {};
    };
    if (outcome.error.ok() && !(cancelled && cancelled->load())) {
        outcome.error = ServerErasures::carryOut(journal, server);
        noteUnsigned();
    }
    if (outcome.error.ok() && signer) {
        outcome.error = ServerGroupChanges::send(journal, server, *signer, cancelled);
        noteUnsigned();
    }
    if (outcome.error.ok())
        outcome.error = refusal.ok() ? unsignedChanges : refusal;
    outcome.waiting = journal.unsentCount();
    return outcome;
}
