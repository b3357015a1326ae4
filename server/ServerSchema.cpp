#include "server/ServerSchema.h"

#include "journal/JournalSchema.h"
#include "logic/AnswerKey.h"
#include "server/ServerSchemaVersion.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

// Version 1: one row per result from any computer, keyed by the result's own UUID, so that a
// result sent twice is stored once.
QStringList firstVersion()
{
    QString answerColumns;
    for (int item = 1; item <= AnswerKey::ItemCount; ++item) {
        const QString column = JournalSchema::answerColumn(item);
        answerColumns +=
            QStringLiteral(",\n    %1 smallint NOT NULL CHECK (%1 IN (0, 1))").arg(column);
    }
    for (int item = 1; item <= AnswerKey::ItemCount; ++item) {
        const QString column = JournalSchema::responseColumn(item);
        answerColumns += QStringLiteral(",\n    %1 integer NOT NULL CHECK (%1 >= 0)").arg(column);
    }
    return {
        QStringLiteral("CREATE TABLE velmora_result (\n"
                       "    uuid uuid PRIMARY KEY,\n"
                       "    finished_at timestamptz NOT NULL,\n"
                       "    utc_offset_s integer NOT NULL,\n"
                       "    date_line text NOT NULL,\n"
                       "    name text NOT NULL,\n"
                       "    extraversion smallint NOT NULL CHECK (extraversion BETWEEN 0 AND 24),\n"
                       "    neuroticism smallint NOT NULL CHECK (neuroticism BETWEEN 0 AND 24),\n"
                       "    lie smallint NOT NULL CHECK (lie BETWEEN 0 AND 9),\n"
                       "    program_version text NOT NULL,\n"
                       "    host_name text NOT NULL") +
            answerColumns +
            QStringLiteral(",\n    received_at timestamptz NOT NULL DEFAULT now()\n)"),
        QStringLiteral("CREATE INDEX velmora_result_by_finish ON velmora_result (finished_at)"),
        QStringLiteral("CREATE INDEX velmora_result_by_host ON velmora_result (host_name)"),
    };
}

// Version 2: the group each result belongs to (NULL: none), and when a computer last changed it
// (NULL: never since it was sent), so that an older change never overwrites a newer one.
QStringList secondVersion()
{
    return {
        QStringLiteral("ALTER TABLE velmora_result ADD COLUMN group_name text"),
        QStringLiteral("ALTER TABLE velmora_result ADD COLUMN group_changed_at timestamptz"),
        QStringLiteral(
            "CREATE INDEX velmora_result_by_group ON velmora_result (group_name, finished_at)"),
    };
}

// Index k - 1 holds the step to version k. Steps are never changed once released.
const std::function<QStringList()> steps[] = {
    firstVersion,
    secondVersion,
};
static_assert(std::size(steps) == ServerSchema::CurrentVersion,
              "a new step raises ServerSchema::CurrentVersion with it");

// Any number will do, as long as it is always the same: two administrators running
// --init-server at once take turns.
constexpr qint64 initLock = 0x564C4D52;

ServerError exec(QSqlQuery& query, const QString& statement)
{
    return query.exec(statement) ? ServerError() : ServerError::of(query.lastError());
}

} // namespace

int ServerSchema::currentVersion()
{
    return int(std::size(steps));
}

QStringList ServerSchema::migrationTo(int version)
{
    if (version < 1 || version > currentVersion())
        return {};
    return steps[version - 1]();
}

ServerError ServerSchema::readVersion(QSqlDatabase& database, int* version, bool* found)
{
    bool ignored = false;
    found = found ? found : &ignored;
    *found = false;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (ServerError error =
            exec(query, QStringLiteral("SELECT to_regclass('velmora_schema') IS NOT NULL"));
        !error.ok())
        return error;
    if (!query.next() || !query.value(0).toBool()) {
        *version = 0;
        return {};
    }
    *found = true;
    if (ServerError error =
            exec(query, QStringLiteral("SELECT coalesce(max(version), 0) FROM velmora_schema"));
        !error.ok())
        return error;
    *version = query.next() ? query.value(0).toInt() : 0;
    return {};
}

ServerError ServerSchema::check(QSqlDatabase& database)
{
    int version = 0;
    bool found = false;
    if (ServerError error = readVersion(database, &version, &found); !error.ok())
        return error;
    if (!found)
        return {ServerProblem::NoSchema, QString()};
    if (version < currentVersion())
        return {ServerProblem::OlderSchema, QString(), version};
    if (version > currentVersion())
        return {ServerProblem::NewerSchema, QString(), version};
    return {};
}

ServerError ServerSchema::initialize(QSqlDatabase& database, int* from)
{
    if (!database.transaction())
        return ServerError::of(database.lastError());
    const auto fail = [&database](const ServerError& error) {
        database.rollback();
        return error;
    };
    QSqlQuery query(database);
    if (ServerError error =
            exec(query, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(initLock));
        !error.ok())
        return fail(error);
    bool found = false;
    if (ServerError error = readVersion(database, from, &found); !error.ok())
        return fail(error);
    if (*from > currentVersion())
        return fail({ServerProblem::NewerSchema, QString(), *from});
    if (*from == currentVersion())
        return fail({}); // nothing to do; the transaction has changed nothing

    // Made only where it is missing: "IF NOT EXISTS" would have the server send its English
    // notice that the table is there already, which libpq prints in the middle of our report.
    QStringList statements;
    if (!found)
        statements << QStringLiteral("CREATE TABLE velmora_schema (version integer NOT NULL)");
    for (int next = *from + 1; next <= currentVersion(); ++next)
        statements << migrationTo(next);
    statements
        << QStringLiteral("DELETE FROM velmora_schema")
        << QStringLiteral("INSERT INTO velmora_schema (version) VALUES (%1)").arg(currentVersion());
    for (const QString& statement : statements) {
        if (ServerError error = exec(query, statement); !error.ok())
            return fail(error);
    }
    if (!database.commit())
        return fail(ServerError::of(database.lastError()));
    return {};
}
