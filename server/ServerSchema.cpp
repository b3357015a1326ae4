#include "server/ServerSchema.h"

#include "journal/JournalSchema.h"
#include "logic/AnswerKey.h"
#include "server/ClearResults.h"
#include "server/ServerKeys.h"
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

// Version 3: the results sealed. What is needed without the journal's key stays in the clear
// (the id, the finishing moment, the program's version and the computer's name); the rest, the
// group included, is the content sealed to the journal's public key or kept under its content key
// (SealedContent). Each row carries a revision, raised by the server on every new or changed
// content, so that a reader opens again only what changed. The journal's key set is kept in
// velmora_key, and velmora_erased names the results the psychologist deleted: every computer
// erases its copy, and a copy sent again is not taken back. The clear table of the older layout
// stays for initialize() to seal, under a name of its own.
QStringList thirdVersion()
{
    return {
        QStringLiteral("ALTER TABLE velmora_result RENAME TO velmora_clear_result"),
        QStringLiteral("ALTER INDEX velmora_result_pkey RENAME TO velmora_clear_result_pkey"),
        QStringLiteral("DROP INDEX velmora_result_by_finish"),
        QStringLiteral("DROP INDEX velmora_result_by_host"),
        QStringLiteral("DROP INDEX velmora_result_by_group"),
        QStringLiteral("CREATE SEQUENCE velmora_revision"),
        QStringLiteral("CREATE TABLE velmora_result (\n"
                       "    uuid uuid PRIMARY KEY,\n"
                       "    finished_at timestamptz NOT NULL,\n"
                       "    utc_offset_s integer NOT NULL,\n"
                       "    program_version text NOT NULL,\n"
                       "    host_name text NOT NULL,\n"
                       "    content bytea NOT NULL,\n"
                       "    revision bigint NOT NULL,\n"
                       "    group_changed_at timestamptz,\n"
                       "    received_at timestamptz NOT NULL DEFAULT now()\n"
                       ")"),
        QStringLiteral("CREATE INDEX velmora_result_by_finish ON velmora_result (finished_at)"),
        QStringLiteral("CREATE INDEX velmora_result_by_host ON velmora_result (host_name)"),
        QStringLiteral("CREATE TABLE velmora_key (\n"
                       "    id integer PRIMARY KEY CHECK (id = 1),\n"
                       "    keys bytea NOT NULL,\n"
                       "    changed_at timestamptz NOT NULL DEFAULT now()\n"
                       ")"),
        QStringLiteral("CREATE TABLE velmora_erased (\n"
                       "    uuid uuid PRIMARY KEY,\n"
                       "    erased_at timestamptz NOT NULL DEFAULT now()\n"
                       ")"),
        QStringLiteral("CREATE INDEX velmora_erased_by_time ON velmora_erased (erased_at)"),
        // A result the psychologist deleted is not taken back from a computer that sends its copy
        // again; every other one is given the next revision, whatever the sender wrote there.
        QStringLiteral("CREATE FUNCTION velmora_result_added() RETURNS trigger "
                       "LANGUAGE plpgsql AS $$\n"
                       "BEGIN\n"
                       "    IF EXISTS (SELECT 1 FROM velmora_erased e WHERE e.uuid = NEW.uuid) "
                       "THEN\n"
                       "        RETURN NULL;\n"
                       "    END IF;\n"
                       "    NEW.revision := nextval('velmora_revision');\n"
                       "    RETURN NEW;\n"
                       "END\n"
                       "$$"),
        QStringLiteral("CREATE FUNCTION velmora_result_changed() RETURNS trigger "
                       "LANGUAGE plpgsql AS $$\n"
                       "BEGIN\n"
                       "    NEW.revision := nextval('velmora_revision');\n"
                       "    RETURN NEW;\n"
                       "END\n"
                       "$$"),
        // The functions run with the rights of whoever inserts, and find the tables in the
        // journal's own schema alone: a temporary table of the same name, which any role may
        // make, would otherwise come first and let an erased result back in.
        QStringLiteral("DO $$BEGIN\n"
                       "    EXECUTE format('ALTER FUNCTION velmora_result_added() "
                       "SET search_path = %1$I, pg_temp', current_schema());\n"
                       "    EXECUTE format('ALTER FUNCTION velmora_result_changed() "
                       "SET search_path = %1$I, pg_temp', current_schema());\n"
                       "END$$"),
        QStringLiteral("CREATE TRIGGER velmora_result_added BEFORE INSERT ON velmora_result "
                       "FOR EACH ROW EXECUTE FUNCTION velmora_result_added()"),
        QStringLiteral("CREATE TRIGGER velmora_result_changed BEFORE UPDATE ON velmora_result "
                       "FOR EACH ROW WHEN (OLD.content IS DISTINCT FROM NEW.content OR "
                       "OLD.group_changed_at IS DISTINCT FROM NEW.group_changed_at) "
                       "EXECUTE FUNCTION velmora_result_changed()"),
    };
}

// Index k - 1 holds the step to version k. Steps are never changed once released.
const std::function<QStringList()> steps[] = {
    firstVersion,
    secondVersion,
    thirdVersion,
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

// Takes the layout from `from` to the current one inside the caller's transaction. Results an
// older layout kept in the clear are sealed into the new table, and their table goes whole, so
// that no clear copy stays among the server's data; without a key set there is nothing to seal
// them to, and the server is left as it was.
ServerError migrate(QSqlDatabase& database, bool found, int from,
                    const std::optional<JournalKeys>& keys, int* sealed)
{
    QSqlQuery query(database);
    // Made only where it is missing: "IF NOT EXISTS" would have the server send its English
    // notice that the table is there already, which libpq prints in the middle of our report.
    QStringList statements;
    if (!found)
        statements << QStringLiteral("CREATE TABLE velmora_schema (version integer NOT NULL)");
    for (int next = from + 1; next <= ServerSchema::currentVersion(); ++next)
        statements << ServerSchema::migrationTo(next);
    for (const QString& statement : std::as_const(statements)) {
        if (ServerError error = exec(query, statement); !error.ok())
            return error;
    }
    qint64 clear = 0;
    if (ServerError error = ClearResults::count(database, &clear); !error.ok())
        return error;
    if (clear > 0 && !keys)
        return {ServerProblem::NotProtectedHere, QString()};
    if (clear > 0) {
        if (ServerError error = ClearResults::seal(database, keys->publicKey(), sealed);
            !error.ok())
            return error;
    }
    for (const QString& statement :
         {QStringLiteral("DROP TABLE %1").arg(QLatin1String(ServerSchema::ClearResultsTable)),
          QStringLiteral("DELETE FROM velmora_schema"),
          QStringLiteral("INSERT INTO velmora_schema (version) VALUES (%1)")
              .arg(ServerSchema::currentVersion())}) {
        if (ServerError error = exec(query, statement); !error.ok())
            return error;
    }
    return {};
}

// The server keeps the key set given where it keeps none, and a later password's copy of the
// same keys; another key set is never replaced from here.
ServerError keepKeys(QSqlDatabase& database, const std::optional<JournalKeys>& keys,
                     ServerSchema::Initialized::Key* done)
{
    using Key = ServerSchema::Initialized::Key;
    std::optional<JournalKeys> kept;
    if (ServerError error = ServerKeys::read(database, &kept); !error.ok())
        return error;
    if (!kept) {
        *done = keys ? Key::Stored : Key::None;
        return keys ? ServerKeys::offer(database, *keys) : ServerError();
    }
    if (!keys) {
        *done = Key::Foreign;
        return {};
    }
    if (!kept->sameKeysAs(*keys))
        return {ServerProblem::OtherKeys, QString()};
    if (keys->changedMs() <= kept->changedMs()) {
        *done = Key::Kept;
        return {};
    }
    *done = Key::Updated;
    return ServerKeys::replace(database, *keys);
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
    Initialized done;
    const ServerError error = initialize(database, std::nullopt, &done);
    *from = done.from;
    return error;
}

ServerError ServerSchema::initialize(QSqlDatabase& database, const std::optional<JournalKeys>& keys,
                                     Initialized* done)
{
    *done = Initialized();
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
    if (ServerError error = readVersion(database, &done->from, &found); !error.ok())
        return fail(error);
    if (done->from > currentVersion())
        return fail({ServerProblem::NewerSchema, QString(), done->from});
    if (done->from < currentVersion()) {
        if (ServerError error = migrate(database, found, done->from, keys, &done->sealed);
            !error.ok())
            return fail(error);
    }
    if (ServerError error = keepKeys(database, keys, &done->key); !error.ok())
        return fail(error);
    if (!database.commit())
        return fail(ServerError::of(database.lastError()));
    return {};
}
