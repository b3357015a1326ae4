// Journal's reading side: counts, the marks of the journal server's confirmation, and the
// records of a journal nobody protected, opened with its own keys.
#include "journal/Journal.h"

#include "journal/JournalSqlite.h"
#include "journal/OpenedReading.h"
#include "journal/SealedContent.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace JournalSqlite;

// A failed query gives -1, so 0 does mean that nothing is waiting. A result counts as unsent until
// markConfirmed() fills in its time.
qint64 Journal::unsentCount()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT count(*) FROM sealed_result WHERE server_confirmed_ms IS NULL")) ||
        !query.next())
        return -1;
    return query.value(0).toLongLong();
}

JournalError Journal::markConfirmed(const QList<QUuid>& ids, const QDateTime& confirmedAt)
{
    return inTransaction([this, &ids, &confirmedAt] {
        QSqlQuery query(database());
        query.prepare(
            QStringLiteral("UPDATE sealed_result SET server_confirmed_ms = ? WHERE uuid = ?"));
        // The statement is prepared once and bound anew for each id. An id the journal does not
        // hold updates no row and is no error; the first real error ends the loop and goes to
        // inTransaction().
        for (const QUuid& id : ids) {
            query.bindValue(0, confirmedAt.toMSecsSinceEpoch());
            query.bindValue(1, uuidText(id));
            if (JournalError error = exec(query); !error.ok())
                return error;
        }
        return JournalError();
    });
}

bool Journal::holds(const QUuid& id)
{
    bool found = false;
    // Needs no opened keys, as the sealed content is not looked at, so it answers where find()
    // cannot.
    readSealed(QStringLiteral("r.uuid = ?"), {uuidText(id)}, QString(), [&found](const SealedRow&) {
        found = true;
        return false;
    });
    return found;
}

qint64 Journal::count()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sealed_result")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

std::optional<JournalRecord> Journal::find(const QUuid& id)
{
    std::optional<JournalRecord> found;
    // Without opened keys the answer is the same as for an unknown id; holds() tells the two
    // apart.
    if (!m_openedKeys)
        return found;
    readSealed(QStringLiteral("r.uuid = ?"), {uuidText(id)}, QString(), [&](const SealedRow& row) {
        JournalRecord record = OpenedReading::outsideOf(row);
        if (SealedContent::open(row.content, *m_openedKeys, &record))
            found = std::move(record);
        return false;
    });
    return found;
}

QList<JournalRecord> Journal::newest(int count)
{
    QList<JournalRecord> records;
    if (!m_openedKeys)
        return records;
    // SQLite takes a negative LIMIT as no limit, so a count of -1 is raised to 0 and lists
    // nothing. The id settles equal finishing times. Rows whose content does not open are dropped
    // after the LIMIT, so fewer than `count` may come back.
    readSealed(QString(), {},
               QStringLiteral("r.finished_ms DESC, r.id DESC LIMIT %1").arg(qMax(count, 0)),
               [&](const SealedRow& row) {
                   JournalRecord record = OpenedReading::outsideOf(row);
                   if (SealedContent::open(row.content, *m_openedKeys, &record))
                       records.append(std::move(record));
                   return true;
               });
    return records;
}

JournalError Journal::forEach(const JournalFilter& filter,
                              const std::function<bool(const JournalRecord&)>& visit)
{
    // An error, where find() and newest() return nothing, so that a locked journal is not taken
    // for one without matching results.
    if (!m_openedKeys)
        return {JournalProblem::Other,
                QStringLiteral("журнал защищён: для этого его нужно открыть паролем")};
    return OpenedReading::forEach(*this, *m_openedKeys, filter, visit);
}
