#pragma once

#include "journal/JournalFilter.h"

#include <QString>
#include <QVariantList>

// The SQL that selects and orders results of the `result` table (under the alias `r`) for a
// filter: shared by the export and the list, so that an export covers what the list shows.
namespace JournalSql {

struct Condition {
    QString sql;         // conditions joined by AND, or empty for every result
    QVariantList values; // to bind, in order

    QString clause() const { return sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + sql; }
};

// How a part of a name is looked for.
enum class NameSearch {
    Indexed,  // through the name's indexes: quick where few names hold it
    EachName, // in each name the other conditions leave, in the list's order: quick where most do
};

Condition where(const JournalFilter& filter, NameSearch search = NameSearch::Indexed);

// A statement of its own, with its values to bind in order.
struct Statement {
    QString sql;
    QVariantList values;
};

// The beginning of a search's list, read without the name's indexes: the first `rows` results
// the other conditions cover, in the list's order, each as its key and whether its name holds
// the part (1 or 0).
Statement searchHead(const JournalQuery& query, int rows);

// " ORDER BY ...", from the first to the last row of the list.
QString orderBy(const JournalSort& sort);

} // namespace JournalSql
