#include "journal/JournalSchema.h"

#include "logic/AnswerKey.h"

#include <functional>

namespace {

// Version 1: one row per finished test, and one row beside it with the 57 answers and their
// response times, which only the detail view and the export read.
QStringList firstVersion()
{
    QString answerColumns;
    for (int item = 1; item <= AnswerKey::ItemCount; ++item) {
        const QString column = JournalSchema::answerColumn(item);
        answerColumns += QStringLiteral(",\n    %1 INTEGER NOT NULL CHECK (%1 IN (0, 1))").arg(column);
    }
    for (int item = 1; item <= AnswerKey::ItemCount; ++item) {
        const QString column = JournalSchema::responseColumn(item);
        answerColumns += QStringLiteral(",\n    %1 INTEGER NOT NULL CHECK (%1 >= 0)").arg(column);
    }
    return {
        QStringLiteral("CREATE TABLE result (\n"
                       "    id INTEGER PRIMARY KEY,\n"
                       "    uuid TEXT NOT NULL UNIQUE,\n"
                       "    finished_ms INTEGER NOT NULL,\n"
                       "    utc_offset_s INTEGER NOT NULL,\n"
                       "    date_line TEXT NOT NULL,\n"
                       "    name TEXT NOT NULL,\n"
                       "    extraversion INTEGER NOT NULL CHECK (extraversion BETWEEN 0 AND 24),\n"
                       "    neuroticism INTEGER NOT NULL CHECK (neuroticism BETWEEN 0 AND 24),\n"
                       "    lie INTEGER NOT NULL CHECK (lie BETWEEN 0 AND 9),\n"
                       "    program_version TEXT NOT NULL,\n"
                       "    host_name TEXT NOT NULL,\n"
                       "    report_path TEXT\n"
                       ")"),
        QStringLiteral("CREATE INDEX result_by_finish ON result (finished_ms)"),
        QStringLiteral("CREATE TABLE result_answers (\n"
                       "    result_id INTEGER PRIMARY KEY REFERENCES result (id) ON DELETE CASCADE") +
            answerColumns + QStringLiteral("\n)"),
    };
}

// Index k - 1 holds the step to version k. Steps are never changed once released: a new
// layout is a new step at the end.
const std::function<QStringList()> steps[] = {
    firstVersion,
};

} // namespace

int JournalSchema::currentVersion()
{
    return int(std::size(steps));
}

QStringList JournalSchema::migrationTo(int version)
{
    if (version < 1 || version > currentVersion())
        return {};
    return steps[version - 1]();
}

QString JournalSchema::answerColumn(int item)
{
    return QStringLiteral("answer_%1").arg(item, 2, 10, QLatin1Char('0'));
}

QString JournalSchema::responseColumn(int item)
{
    return QStringLiteral("ms_%1").arg(item, 2, 10, QLatin1Char('0'));
}

QString JournalSchema::answerColumnList(const QString& table)
{
    const QString prefix = table.isEmpty() ? QString() : table + u'.';
    QStringList columns;
    for (int item = 1; item <= AnswerKey::ItemCount; ++item)
        columns << prefix + answerColumn(item);
    for (int item = 1; item <= AnswerKey::ItemCount; ++item)
        columns << prefix + responseColumn(item);
    return columns.join(QStringLiteral(", "));
}
