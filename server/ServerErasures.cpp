#include "server/ServerErasures.h"

#include "journal/Journal.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

ServerError ServerErasures::carryOut(Journal& journal, QSqlDatabase& server)
{
    const std::optional<qint64> through = journal.erasedThroughMs();
    QSqlQuery query(server);
    query.setForwardOnly(true);
    const QString select = QStringLiteral(
        "SELECT uuid::text, (extract(epoch FROM erased_at) * 1000)::bigint FROM velmora_erased");
    const bool prepared =
        through
            ? query.prepare(select + QStringLiteral(" WHERE erased_at >= 'epoch'::timestamptz + "
                                                    "?::bigint * interval '1 millisecond'"))
            : query.prepare(select);
    if (!prepared)
        return ServerError::of(query.lastError());
    if (through)
        query.addBindValue(*through - std::chrono::milliseconds(Margin).count());
    if (!query.exec())
        return ServerError::of(query.lastError());
    QList<QUuid> erased;
    qint64 latest = through.value_or(0);
    while (query.next()) {
        erased << QUuid::fromString(query.value(0).toString());
        latest = std::max(latest, query.value(1).toLongLong());
    }
    if (query.lastError().isValid())
        return ServerError::of(query.lastError());
    if (erased.isEmpty())
        return {};
    const JournalError removed = journal.remove(erased);
    if (!removed.ok() && removed.problem != JournalProblem::NoSuchResult)
        return {ServerProblem::LocalJournal, removed.reason()};
    if (latest == through.value_or(0))
        return {};
    const JournalError noted = journal.noteErasedThrough(latest);
    return noted.ok() ? ServerError() : ServerError{ServerProblem::LocalJournal, noted.reason()};
}
