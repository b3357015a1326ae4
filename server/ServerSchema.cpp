#include "server/ServerSchema.h"

#include "journal/JournalSchema.h"
#include "logic/AnswerKey.h"
#include "server/ClearResults.h"
#include "server/ServerKeys.h"
#include "server/ServerSchemaVersion.h"
#include "server/SignedChanges.h"
#include "vault/OpenedKeys.h"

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

// Version 4: the key set split in two. velmora_key keeps its public part alone (the public key
// and the moment of the password in force), which the lab's role reads; the wrapped private key
// moves to velmora_key_wrapped, which only the psychologist's role is given, so that no lab
// computer holds anything to guess the password against. A public part stands only beside its
// wrapped key. And the server refuses, whoever sends them, a result that finishes more than a day
// after its own time and more than a set number of results of one computer finished within one
// hour: a flood of rows cannot push the real results out of the journal window's list.
QStringList fourthVersion()
{
    // The content of a key set as JournalKeys keeps it, a JSON document.
    const QString kept = QStringLiteral("(convert_from(keys, 'UTF8')::jsonb -> 'content')");
    return {
        QStringLiteral("CREATE TABLE velmora_key_wrapped (\n"
                       "    id integer PRIMARY KEY CHECK (id = 1),\n"
                       "    keys bytea NOT NULL\n"
                       ")"),
        QStringLiteral(
            "INSERT INTO velmora_key_wrapped (id, keys) SELECT id, keys FROM velmora_key"),
        QStringLiteral("ALTER TABLE velmora_key ADD COLUMN public_key bytea, "
                       "ADD COLUMN changed_ms bigint"),
        QStringLiteral("UPDATE velmora_key SET public_key = decode(%1 ->> 'public', 'base64'), "
                       "changed_ms = (%1 ->> 'changed')::bigint")
            .arg(kept),
        QStringLiteral("ALTER TABLE velmora_key DROP COLUMN keys, "
                       "ALTER COLUMN public_key SET NOT NULL, "
                       "ALTER COLUMN changed_ms SET NOT NULL, "
                       "ADD CONSTRAINT velmora_key_wrapped_beside FOREIGN KEY (id) "
                       "REFERENCES velmora_key_wrapped (id)"),
        QStringLiteral("CREATE INDEX velmora_result_by_host_finish "
                       "ON velmora_result (host_name, finished_at)"),
        // With the owner's rights: the lab's role may not read what it counts. The result's own
        // id passes where the server holds it already, so that a copy sent again is never refused.
        QStringLiteral("CREATE FUNCTION velmora_result_admitted() RETURNS trigger "
                       "LANGUAGE plpgsql SECURITY DEFINER AS $$\n"
                       "DECLARE\n"
                       "    hour_start timestamptz := to_timestamp(floor(extract(epoch FROM "
                       "NEW.finished_at) / 3600) * 3600);\n"
                       "BEGIN\n"
                       "    IF EXISTS (SELECT 1 FROM velmora_result r WHERE r.uuid = NEW.uuid) "
                       "THEN\n"
                       "        RETURN NEW;\n"
                       "    END IF;\n"
                       "    IF NEW.finished_at > now() + interval '1 day' THEN\n"
                       "        RAISE EXCEPTION 'result % finishes more than a day after the "
                       "server''s time', NEW.uuid USING ERRCODE = '%1';\n"
                       "    END IF;\n"
                       "    IF (SELECT count(*) FROM velmora_result r WHERE r.host_name = "
                       "NEW.host_name AND r.finished_at >= hour_start AND r.finished_at < "
                       "hour_start + interval '1 hour') >= %2 THEN\n"
                       "        RAISE EXCEPTION 'more than %2 results of computer % in one hour', "
                       "NEW.host_name USING ERRCODE = '%3';\n"
                       "    END IF;\n"
                       "    RETURN NEW;\n"
                       "END\n"
                       "$$")
            .arg(QLatin1String(ServerSchema::FinishedTooLateState))
            .arg(ServerSchema::ResultsPerComputerHour)
            .arg(QLatin1String(ServerSchema::TooManyInAnHourState)),
        QStringLiteral("DO $$BEGIN\n"
                       "    EXECUTE format('ALTER FUNCTION velmora_result_admitted() "
                       "SET search_path = %1$I, pg_temp', current_schema());\n"
                       "END$$"),
        QStringLiteral("REVOKE EXECUTE ON FUNCTION velmora_result_admitted() FROM PUBLIC"),
        // After velmora_result_added by name: a result the psychologist deleted is passed over
        // before it is counted.
        QStringLiteral("CREATE TRIGGER velmora_result_admitted BEFORE INSERT ON velmora_result "
                       "FOR EACH ROW EXECUTE FUNCTION velmora_result_admitted()"),
    };
}

// Version 5: the psychologist's changes for every computer signed with the journal's signing key
// (ChangeSigning): each erasure over the result's id, the key set's public part over its public
// key, verifying key and moment, and each change of group over the result's id, its moment and
// the group. Every computer checks them before it acts; the server cannot, and keeps what it is
// given.
QStringList fifthVersion()
{
    return {
        QStringLiteral("ALTER TABLE velmora_erased ADD COLUMN signature bytea"),
        QStringLiteral("ALTER TABLE velmora_key ADD COLUMN verify_key bytea, "
                       "ADD COLUMN signature bytea"),
        // A key set made by a program that signs carries both already: the public part shows them.
        QStringLiteral("UPDATE velmora_key k SET verify_key = decode(%1 ->> 'verify', 'base64'), "
                       "signature = decode(%1 ->> 'signature', 'base64') "
                       "FROM velmora_key_wrapped w WHERE w.id = k.id")
            .arg(QStringLiteral("(convert_from(w.keys, 'UTF8')::jsonb -> 'content')")),
        QStringLiteral("ALTER TABLE velmora_result ADD COLUMN group_signature bytea"),
    };
}

// Index k - 1 holds the step to version k. Steps are never changed once released.
const std::function<QStringList()> steps[] = {
    firstVersion, secondVersion, thirdVersion, fourthVersion, fifthVersion,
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

// Seals the results an older layout kept in the clear into layout 3's table, and drops their
// table whole, so that no clear copy stays among the server's data; without a key set there is
// nothing to seal them to, and the server is left as it was.
ServerError sealClearResults(QSqlDatabase& database, const std::optional<JournalKeys>& keys,
                             int* sealed)
{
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
    QSqlQuery query(database);
    return exec(
        query, QStringLiteral("DROP TABLE %1").arg(QLatin1String(ServerSchema::ClearResultsTable)));
}

// Takes the layout from `from` to the current one inside the caller's transaction.
ServerError migrate(QSqlDatabase& database, bool found, int from,
                    const std::optional<JournalKeys>& keys, int* sealed)
{
    QSqlQuery query(database);
    // Made only where it is missing: "IF NOT EXISTS" would have the server send its English
    // notice that the table is there already, which libpq prints in the middle of our report.
    if (!found) {
        if (ServerError error = exec(
                query, QStringLiteral("CREATE TABLE velmora_schema (version integer NOT NULL)"));
            !error.ok())
            return error;
    }
    for (int next = from + 1; next <= ServerSchema::currentVersion(); ++next) {
        for (const QString& statement : ServerSchema::migrationTo(next)) {
            if (ServerError error = exec(query, statement); !error.ok())
                return error;
        }
        // The clear results are sealed as layout 3 takes them, before any later step's checks:
        // a result an older server held is never refused on its way into the new table.
        if (next == 3) {
            if (ServerError error = sealClearResults(database, keys, sealed); !error.ok())
                return error;
        }
    }
    for (const QString& statement :
         {QStringLiteral("DELETE FROM velmora_schema"),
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
    // Only a whole key set is stored: the public part alone, as a lab computer keeps it, would
    // leave the psychologist's computers nothing to open the results with.
    const bool whole = keys && keys->hasWrappedKey();
    if (!kept) {
        *done = whole ? Key::Stored : Key::None;
        return whole ? ServerKeys::offer(database, *keys) : ServerError();
    }
    if (!keys) {
        *done = Key::Foreign;
        return {};
    }
    if (!kept->sameKeysAs(*keys))
        return {ServerProblem::OtherKeys, QString()};
    if (!whole || keys->changedMs() <= kept->changedMs()) {
        *done = Key::Kept;
        return {};
    }
    *done = Key::Updated;
    return ServerKeys::replace(database, *keys);
}

// With the journal's keys opened: the key set the server keeps, where it is not signed yet (kept
// before there were signatures), is replaced by the same set signed; the erasures it holds
// unsigned are signed. The administrator vouches for what an older layout held.
ServerError signHeld(QSqlDatabase& database, const OpenedKeys& signer, int* signedErasures)
{
    std::optional<JournalKeys> kept;
    if (ServerError error = ServerKeys::read(database, &kept); !error.ok())
        return error;
    if (kept && kept->publicKey() == signer.publicKey() && !kept->signedBy(signer.verifyKey())) {
        const std::optional<JournalKeys> signedSet = kept->signedWith(signer);
        if (!signedSet)
            return {ServerProblem::Other, QStringLiteral("ключ журнала не подписан")};
        if (ServerError error = ServerKeys::replace(database, *signedSet); !error.ok())
            return error;
    }
    QSqlQuery held(database);
    held.setForwardOnly(true);
    if (!held.exec(QStringLiteral("SELECT uuid::text FROM velmora_erased WHERE signature IS NULL")))
        return ServerError::of(held.lastError());
    QList<QUuid> ids;
    while (held.next())
        ids << QUuid::fromString(held.value(0).toString());
    QSqlQuery update(database);
    if (!update.prepare(
            QStringLiteral("UPDATE velmora_erased SET signature = ? WHERE uuid = ?::uuid")))
        return ServerError::of(update.lastError());
    for (const QUuid& id : std::as_const(ids)) {
        update.bindValue(0, SignedChanges::signErasure(id, signer));
        update.bindValue(1, id.toString(QUuid::WithoutBraces));
        if (!update.exec())
            return ServerError::of(update.lastError());
    }
    *signedErasures = int(ids.size());
    return {};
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
                                     Initialized* done, const OpenedKeys* signer)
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
    if (signer) {
        if (ServerError error = signHeld(database, *signer, &done->signedErasures); !error.ok())
            return fail(error);
    } else {
        if (ServerError error = exec(query, QStringLiteral("SELECT count(*) FROM velmora_erased "
                                                           "WHERE signature IS NULL"));
            !error.ok() || !query.next())
            return fail(error.ok() ? ServerError::of(query.lastError()) : error);
        done->unsignedErasures = query.value(0).toInt();
    }
    if (!database.commit())
        return fail(ServerError::of(database.lastError()));
    return {};
}
