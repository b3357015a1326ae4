#include "server/ServerUpload.h"

#include "journal/GroupChanges.h"
#include "journal/Journal.h"
#include "journal/OpenedReading.h"
#include "journal/SealedContent.h"
#include "server/ServerErasures.h"
#include "vault/ChangeSigning.h"
#include "vault/OpenedKeys.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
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

// Whether the role may read the results' content: the lab's may not, and a statement it may not
// run would undo the whole transaction.
bool mayReadContent(QSqlDatabase& server, ServerError* error)
{
    QSqlQuery query(server);
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT has_column_privilege('velmora_result', 'content', 'SELECT')")) ||
        !query.next()) {
        *error = ServerError::of(query.lastError());
        return false;
    }
    return query.value(0).toBool();
}

// The results of the changes as this journal keeps them, by the journal's row: what a change's
// group and a copy on the server are opened against.
QHash<qint64, SealedRow> keptRows(Journal& journal, const QList<GroupChanges::Change>& changes,
                                  JournalError* error)
{
    QHash<qint64, SealedRow> rows;
    QStringList marks;
    QVariantList values;
    for (const GroupChanges::Change& change : changes) {
        marks << QStringLiteral("?");
        values << change.row;
    }
    *error = journal.readSealed(QStringLiteral("r.id IN (%1)").arg(marks.join(u',')), values,
                                QString(), [&rows](const SealedRow& row) {
                                    rows.insert(row.key, row);
                                    return true;
                                });
    return rows;
}

// The group a result's content holds, opened with `keys`; none where it does not open.
std::optional<QString> groupIn(const SealedRow& kept, const QByteArray& content,
                               const OpenedKeys& keys)
{
    JournalRecord record = OpenedReading::outsideOf(kept);
    if (!SealedContent::open(content, keys, &record))
        return std::nullopt;
    return record.group;
}

// The server takes a change of group only when it is newer than the one it holds: a change made
// on the server after this one was made here stays. A change already taken changes nothing.
// Each change goes signed with the journal's signing key over its result, moment and group. Each
// change that lost learns what the server holds instead, where the role may read it and the
// server's change is signed too; an unsigned one is counted in `unsignedOnServer` and not taken.
ServerError updateGroups(QSqlDatabase& server, QList<GroupChanges::Change>& changes,
                         const QHash<qint64, SealedRow>& kept, const OpenedKeys& signer,
                         qsizetype* unsignedOnServer)
{
    ServerError error;
    const bool reading = mayReadContent(server, &error);
    if (!error.ok())
        return error;
    if (!server.transaction())
        return ServerError::of(server.lastError());
    QSqlQuery query(server);
    QSqlQuery held(server);
    QSet<qint64> passedOver;
    const QString moment =
        QStringLiteral("'epoch'::timestamptz + ?::bigint * interval '1 millisecond'");
    if (!query.prepare(QStringLiteral("UPDATE velmora_result SET content = ?, group_changed_at = "
                                      "%1, group_signature = ? WHERE uuid = ?::uuid AND "
                                      "(group_changed_at IS NULL OR group_changed_at < %1)")
                           .arg(moment)))
        error = ServerError::of(query.lastError());
    else if (reading &&
             !held.prepare(QStringLiteral(
                 "SELECT content, (extract(epoch FROM group_changed_at) * 1000)::bigint, "
                 "group_signature FROM velmora_result WHERE uuid = ?::uuid")))
        error = ServerError::of(held.lastError());
    for (GroupChanges::Change& change : changes) {
        if (!error.ok())
            break;
        const auto row = kept.constFind(change.row);
        const std::optional<QString> group =
            row == kept.cend() ? std::nullopt : groupIn(*row, change.content, signer);
        // A content this journal's keys do not open is not this journal's change to sign: it
        // keeps its mark.
        if (!group) {
            passedOver.insert(change.row);
            continue;
        }
        const QString uuid = change.id.toString(QUuid::WithoutBraces);
        query.bindValue(0, change.content);
        query.bindValue(1, change.changedMs);
        query.bindValue(
            2, ChangeSigning::sign(ChangeSigning::Kind::Group,
                                   ChangeSigning::group(change.id, change.changedMs, *group),
                                   signer.signingKey()));
        query.bindValue(3, uuid);
        query.bindValue(4, change.changedMs);
        if (!query.exec()) {
            error = ServerError::of(query.lastError());
        } else if (query.numRowsAffected() == 0 && reading) {
            // It lost to a newer change there, or the server no longer holds the result.
            held.bindValue(0, uuid);
            if (!held.exec()) {
                error = ServerError::of(held.lastError());
            } else if (held.next()) {
                const QByteArray content = held.value(0).toByteArray();
                const std::optional<QString> heldGroup = groupIn(*row, content, signer);
                if (heldGroup &&
                    ChangeSigning::verify(
                        ChangeSigning::Kind::Group,
                        ChangeSigning::group(change.id, held.value(1).toLongLong(), *heldGroup),
                        held.value(2).toByteArray(), signer.verifyKey()))
                    change.contentOnServer = content;
                else
                    ++*unsignedOnServer;
            }
        }
    }
    if (error.ok() && !server.commit())
        error = ServerError::of(server.lastError());
    if (!error.ok())
        server.rollback();
    changes.removeIf([&passedOver](const GroupChanges::Change& change) {
        return passedOver.contains(change.row);
    });
    return error;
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
        outcome.error = sendGroupChanges(journal, server, *signer, cancelled);
        noteUnsigned();
    }
    if (outcome.error.ok())
        outcome.error = refusal.ok() ? unsignedChanges : refusal;
    outcome.waiting = journal.unsentCount();
    return outcome;
}

ServerError ServerUpload::sendGroupChanges(Journal& journal, QSqlDatabase& server,
                                           const OpenedKeys& signer,
                                           const std::atomic<bool>* cancelled)
{
    qint64 afterRow = 0;
    qsizetype unsignedOnServer = 0;
    while (!(cancelled && cancelled->load())) {
        JournalError read;
        QList<GroupChanges::Change> batch =
            GroupChanges::confirmedAfter(journal, afterRow, RowsPerTransaction, &read);
        if (!read.ok())
            return {ServerProblem::LocalJournal, read.reason()};
        if (batch.isEmpty())
            break;
        const qint64 lastRow = batch.constLast().row;
        const QHash<qint64, SealedRow> kept = keptRows(journal, batch, &read);
        if (!read.ok())
            return {ServerProblem::LocalJournal, read.reason()};
        if (ServerError error = updateGroups(server, batch, kept, signer, &unsignedOnServer);
            !error.ok())
            return error;
        // Should this fail, the changes go again next time, and the server, holding them
        // already or a newer one, leaves them as they are. A change that lost to a newer one
        // is settled as well: its mark goes, and the result takes the server's content.
        if (JournalError cleared = GroupChanges::clearSent(journal, batch); !cleared.ok())
            return {ServerProblem::LocalJournal, cleared.reason()};
        afterRow = lastRow;
    }
    if (unsignedOnServer > 0)
        return {
            ServerProblem::UnsignedChange,
            QStringLiteral("изменений группы в таблице velmora_result: %1").arg(unsignedOnServer)};
    return {};
}
