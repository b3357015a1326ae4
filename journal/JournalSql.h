#pragma once

#include "journal/JournalFilter.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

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
// name, from `vocabulary`, an fts5vocab table of the index.
Statement trigramsBeginningWith(const QString& name, const QString& vocabulary);

// The beginning of a search's list, read without the name's indexes: the first `rows` results
// the other conditions cover, in the list's order, each as its key and whether its name holds
// the part (1 or 0).
Statement searchHead(const JournalQuery& query, int rows);

// " ORDER BY ...", from the first to the last row of the list.
QString orderBy(const JournalSort& sort);

} // namespace JournalSql
