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

Condition where(const JournalFilter& filter);

// " ORDER BY ...", from the first to the last row of the list.
QString orderBy(const JournalSort& sort);

} // namespace JournalSql
