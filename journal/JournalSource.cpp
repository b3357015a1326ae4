/*
 * Defaults for a journal that keeps no groups and gives no whole lists: each call refuses with a
 * translated sentence.
 */
#include "journal/JournalSource.h"

void JournalSource::requestSetGroup(const QList<QUuid>& ids, const QString& group)
{
    // Emitted before this call returns, so connect first.
    emit groupSetFinished(ids, group, tr("Этот журнал не хранит групп."));
}

QList<JournalRow> JournalSource::allRows(const JournalFilter&, QString* error) const
{
    if (error)
        *error = tr("Этот журнал не отдаёт список целиком.");
    // With a null `error`, refusal looks like no matches.
    return {};
}

QList<JournalRecord> JournalSource::allRecords(const JournalFilter&, QString* error) const
{
    if (error)
        *error = tr("Этот журнал не отдаёт список целиком.");
    return {};
}
