#include "server/ServerGroupChanges.h"

#include "journal/GroupChanges.h"
#include "journal/Journal.h"
#include "journal/OpenedReading.h"
#include "journal/SealedContent.h"
#include "server/ServerUpload.h"
#include "server/SignedChanges.h"
#include "vault/OpenedKeys.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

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
        query.bindValue(2, SignedChanges::signGroup(change.id, change.changedMs, *group, signer));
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
                const std::optional<qint64> heldMs =
                    held.value(1).isNull() ? std::nullopt
                                           : std::optional<qint64>(held.value(1).toLongLong());
                if (heldGroup &&
                    SignedChanges::groupHolds(change.id, heldMs, *heldGroup,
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

ServerError ServerGroupChanges::send(Journal& journal, QSqlDatabase& server,
                                     const OpenedKeys& signer, const std::atomic<bool>* cancelled)
{
    qint64 afterRow = 0;
    qsizetype unsignedOnServer = 0;
    while (!(cancelled && cancelled->load())) {
        JournalError read;
        QList<GroupChanges::Change> batch = GroupChanges::confirmedAfter(
            journal, afterRow, ServerUpload::RowsPerTransaction, &read);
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
        return SignedChanges::unsignedChange(
            QStringLiteral("изменений группы в таблице velmora_result: %1").arg(unsignedOnServer));
    return {};
}
