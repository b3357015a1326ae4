#include "journal/OpenedReading.h"

#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/JournalFilter.h"
#include "journal/JournalSql.h"
#include "journal/NameKey.h"
#include "journal/SealedContent.h"

namespace OpenedReading {

JournalRecord outsideOf(const SealedRow& row)
{
    JournalRecord record;
    record.id = row.id;
    record.finishedAt = row.finishedAt;
    record.programVersion = row.programVersion;
    record.hostName = row.hostName;
    return record;
}

bool coversOpened(const JournalRecord& record, const JournalFilter& filter)
{
    if (!filter.name.isEmpty() && !nameKey(record.name).contains(nameKey(filter.name)))
        return false;
    switch (filter.groupChoice) {
    case GroupChoice::Any:
        return true;
    case GroupChoice::None:
        return GroupName::normalized(record.group).isEmpty();
    case GroupChoice::One:
        // A class is one group however its name was typed where each result was kept.
        return GroupName::normalized(record.group)
                   .compare(GroupName::normalized(filter.group), Qt::CaseInsensitive) == 0 &&
               !GroupName::normalized(filter.group).isEmpty();
    }
    return true;
}

JournalError forEach(Journal& journal, const OpenedKeys& keys, const JournalFilter& filter,
                     const std::function<bool(const JournalRecord&)>& visit,
                     QList<SealedRow>* unopened)
{
    JournalFilter dates;
    dates.from = filter.from;
    dates.to = filter.to;
    const JournalSql::Condition where = JournalSql::where(dates);
    return journal.readSealed(where.sql, where.values, QStringLiteral("r.finished_ms, r.id"),
                              [&](const SealedRow& row) {
                                  JournalRecord record = outsideOf(row);
                                  if (!SealedContent::open(row.content, keys, &record)) {
                                      if (unopened)
                                          unopened->append(row);
                                      return true;
                                  }
                                  return !coversOpened(record, filter) || visit(record);
                              });
}

QString describe(const SealedRow& row)
{
    return QStringLiteral("%1, %2")
        .arg(row.finishedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")), row.hostName);
}

QString unopenedSentence(const QList<SealedRow>& rows)
{
    if (rows.isEmpty())
        return {};
    QStringList named;
    for (const SealedRow& row : rows.mid(0, 10))
        named << describe(row);
    QString list = named.join(QStringLiteral("; "));
    if (rows.size() > named.size())
        list += QStringLiteral(" и ещё %1").arg(rows.size() - named.size());
    return QStringLiteral("Не открылись и пропущены результаты, повреждённые или запечатанные "
                          "другим ключом (%1): %2. Остальные результаты на месте.")
        .arg(rows.size())
        .arg(list);
}

} // namespace OpenedReading
