/*
 * Walks a protected journal's sealed results, opens each with the given keys and hands on those a
 * filter covers. The filter works in two stages: forEach has the SQL narrow the rows by date,
 * which stays readable, and coversOpened tests the name and group once the content is open. Rows
 * that do not open are gathered for the caller, and unopenedSentence turns such a list into one
 * message.
 */
#include "journal/OpenedReading.h"

#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/JournalFilter.h"
#include "journal/NameKey.h"
#include "journal/SealedContent.h"

namespace {

// Midnight of the date read as if it were UTC. finished_ms plus the testee's offset is local wall
// time on that same scale, so the two compare directly.
qint64 localMs(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

// No place on Earth is further than this from UTC: a bound on finished_ms that its index can use.
constexpr qint64 widestOffsetMs = 14 * 3600 * 1000;

// The SQL over `sealed_result r` that keeps the results of the filter's dates, by the testee's
// local date, with the values to bind in order.
QString datesCondition(const JournalFilter& filter, QVariantList* values)
{
    QStringList conditions;
    const QString local = QStringLiteral("r.finished_ms + 1000 * r.utc_offset_s");
    // The first condition is exact, the second a looser one on the bare column. From 10 March, a
    // result finished on 9 March at 22:00 UTC with an offset of +3 h was taken at 01:00 on the
    // 10th, and is kept.
    if (filter.from.isValid()) {
        const qint64 from = localMs(filter.from);
        conditions << local + QStringLiteral(" >= ?") << QStringLiteral("r.finished_ms >= ?");
        *values << from << from - widestOffsetMs;
    }
    if (filter.to.isValid()) {
        // The last day counts whole: the bound is the next day's midnight, itself left out.
        const qint64 end = localMs(filter.to.addDays(1));
        conditions << local + QStringLiteral(" < ?") << QStringLiteral("r.finished_ms < ?");
        *values << end << end + widestOffsetMs;
    }
    return conditions.join(QStringLiteral(" AND "));
}

} // namespace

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
    // Two empty groups compare equal, so the last test keeps a blank choice from covering the
    // results without a group.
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
    QVariantList values;
    const QString dates = datesCondition(filter, &values);
    return journal.readSealed(dates, values, QStringLiteral("r.finished_ms, r.id"),
                              [&](const SealedRow& row) {
                                  JournalRecord record = outsideOf(row);
                                  if (!SealedContent::open(row.content, keys, &record)) {
                                      // Returning true goes on to the next row, so one that does
                                      // not open never ends the walk.
                                      if (unopened)
                                          unopened->append(row);
                                      return true;
                                  }
                                  // A record outside the filter also goes on; among opened
                                  // records, a false from `visit` is what stops the reading.
                                  return !coversOpened(record, filter) || visit(record);
                              });
}

QString describe(const SealedRow& row)
{
    // Both texts go in with one call, so a host name that holds "%1" is not taken for a place to
    // fill.
    return QStringLiteral("%1, %2")
        .arg(row.finishedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")), row.hostName);
}

QString unopenedSentence(const QList<SealedRow>& rows)
{
    if (rows.isEmpty())
        return {};
    // At most ten are named: of thirteen rows, ten are described and " и ещё 3" follows.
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
