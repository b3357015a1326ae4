/*
 * Carries deletions listed in the server's velmora_erased table over to the local journal in one
 * pass: it reads the rows, keeps those whose signature holds, removes their results here and then
 * notes the newest moment reached. The removal comes before the note, so a failed removal leaves
 * the mark where it was and the next call reads the same rows again.
 */
#include "server/ServerErasures.h"

#include "journal/Journal.h"
#include "server/SignedChanges.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

ServerError ServerErasures::carryOut(Journal& journal, QSqlDatabase& server)
{
    const std::optional<qint64> through = journal.erasedThroughMs();
    QSqlQuery query(server);
    query.setForwardOnly(true);
    const QString select = QStringLiteral(
        "SELECT uuid::text, (extract(epoch FROM erased_at) * 1000)::bigint, signature "
        "FROM velmora_erased");
    const bool prepared =
        through
            ? query.prepare(select + QStringLiteral(" WHERE erased_at >= 'epoch'::timestamptz + "
                                                    "?::bigint * interval '1 millisecond'"))
            : query.prepare(select);
    if (!prepared)
        return ServerError::of(query.lastError());
    // The placeholder exists only when there is a mark, so the value is bound under the same
    // condition. A mark of 10000000 ms less the 60 minute margin (3600000 ms) asks for rows from
    // 6400000 on.
    if (through)
        query.addBindValue(*through - std::chrono::milliseconds(Margin).count());
    if (!query.exec())
        return ServerError::of(query.lastError());
    // The verifying key of the key set this computer holds: KeysWithServer has seen to it that
    // it is the server's, where the server's is signed.
    const std::optional<JournalKeys> keys = journal.keys();
    const QByteArray verifyKey = keys ? keys->verifyKey() : QByteArray();
    QList<QUuid> erased;
    qsizetype refused = 0;
    qint64 latest = through.value_or(0);
    while (query.next()) {
        const QUuid id = QUuid::fromString(query.value(0).toString());
        if (!SignedChanges::erasureHolds(id, query.value(2).toByteArray(), verifyKey)) {
            ++refused;
            continue;
        }
        erased << id;
        // Only as far as the signed ones: an erasure signed later is still found.
        latest = std::max(latest, query.value(1).toLongLong());
    }
    // next() also returns false when fetching fails. The rows come in no set order, so noting a
    // mark from a partial list could pass over deletions never read.
    if (query.lastError().isValid())
        return ServerError::of(query.lastError());
    const ServerError unsignedOnes =
        refused == 0 ? ServerError()
                     : SignedChanges::unsignedChange(
                           QStringLiteral("удалений результатов в таблице velmora_erased: %1")
                               .arg(refused));
    if (erased.isEmpty())
        return unsignedOnes;
    const JournalError removed = journal.remove(erased);
    // The margin brings back rows already carried out, whose results are gone by now, so
    // NoSuchResult does not count as a failure.
    if (!removed.ok() && removed.problem != JournalProblem::NoSuchResult)
        return {ServerProblem::LocalJournal, removed.reason()};
    // `latest` starts at the old mark and only grows; a round that finds nothing newer writes
    // nothing.
    if (latest == through.value_or(0))
        return unsignedOnes;
    const JournalError noted = journal.noteErasedThrough(latest);
    return noted.ok() ? unsignedOnes : ServerError{ServerProblem::LocalJournal, noted.reason()};
}
