#pragma once

#include "journal/JournalFilter.h"

#include <QString>
#include <QVariantList>

#include <functional>

// The SQL that selects and orders results of the `result` table (under the alias `r`) for a
// filter: shared by the export and the list, so that an export covers what the list shows.
namespace JournalSql {

struct Condition {
    QString sql;         // conditions joined by AND, or empty for every result
    QVariantList values; // to bind, in order

    QString clause() const { return sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + sql; }
};

Condition where(const JournalFilter& filter);

// " ORDER BY ...", from the first to the last row of the list.
QString orderBy(const JournalSort& sort);

// One SELECT of a list read in several, one after another.
struct Part {
    Condition where;
    QString orderBy;
};

// The parts that read the list `query` asks for, in its order. Ordered by group, the list reads
// each group apart, in the order of `groups` (the journal's, as GroupName::sortForPeople gives
// them, as the group filter lists them): SQLite would order the names by their code points,
// "10А" before "7Б", "Ёлки" before "Елки", Latin before Cyrillic. The results in no group come
// first, each group's by their finishing, everything reversed when descending; each part reads
// through the group's index, so the order costs no sort. `groups` is asked for only then.
QList<Part> listing(const JournalQuery& query, const std::function<QStringList()>& groups);

} // namespace JournalSql
