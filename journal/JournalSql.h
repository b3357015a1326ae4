#pragma once

#include "journal/JournalFilter.h"
#include "logic/ValidityMarks.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

// The SQL that selects and orders results of the `result` table (under the alias `r`) for a
// filter: shared by the export and the list, so that an export covers what the list shows.
namespace JournalSql {

struct Condition {
    QString sql;         // conditions joined by AND, or empty for every result
    QVariantList values; // to bind, in order

    QString clause() const { return sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + sql; }
};

// A statement of its own, with its values to bind in order.
struct Statement {
    QString sql;
    QVariantList values;
};

// How a part of a name is looked for.
enum class NameSearch {
    Indexed,  // through the name's indexes: quick where few names hold it
    EachName, // in each name the other conditions leave, in the list's order: quick where most do
};

// `trigrams`, for a part of one or two letters searched through the indexes: the terms of the
// trigram index that begin with it (trigramsBeginningWith()), which find it everywhere but at
// the very end of a name, where the indexes of the names' ends find it. Without them every name
// is read.
Condition where(const JournalFilter& filter, NameSearch search = NameSearch::Indexed,
                const std::optional<QStringList>& trigrams = std::nullopt);

// True for a part of a name too short for the trigram index to find by itself.
bool isShortPart(const QString& name);

// The statement that lists the terms of the trigram index beginning with a short part of a
// name, from `vocabularies`, the fts5vocab tables of the index's shards.
Statement trigramsBeginningWith(const QString& name, const QStringList& vocabularies);

// " ORDER BY ...", from the first to the last row of the list; ordered by validity, the marks
// are those of `thresholds`.
QString orderBy(const JournalSort& sort, const ValidityThresholds& thresholds = {});

// ValidityMarks::rank() of the result `r` under `thresholds`, worked out from its answers.
QString validityRank(const ValidityThresholds& thresholds);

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
// `search` and `trigrams` say how the name's part is looked for, as for where().
QList<Part> listing(const JournalQuery& query, const std::function<QStringList()>& groups,
                    NameSearch search = NameSearch::Indexed,
                    const std::optional<QStringList>& trigrams = std::nullopt,
                    const ValidityThresholds& thresholds = {});

// The beginning of a search's list, read without the name's indexes: the first `rows` results
// of `part`, a part of the list without its name part, in its order, each as its key and
// whether its name holds `name` (1 or 0).
Statement searchHead(const Part& part, const QString& name, int rows);

} // namespace JournalSql
