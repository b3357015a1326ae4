#include "journal/JournalSchema.h"

#include "journal/ClearLayoutConversion.h"
#include "journal/NameKey.h"
#include "logic/AnswerKey.h"
#include "logic/Temperament.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Version 1: one row per finished test, and one row beside it with the 57 answers and their
// response times, which only the detail view and the export read.
QList<JournalSchema::Action> firstVersion()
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

// Fills the columns the journal window searches and sorts by, in rows written before it had them.
QSqlError fillDerivedColumns(const QSqlDatabase& db)
{
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT id, name, extraversion, neuroticism FROM result")))
        return rows.lastError();
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE result SET name_key = ?, temperament = ? WHERE id = ?"));
    while (rows.next()) {
        update.bindValue(0, nameKey(rows.value(1).toString()));
        update.bindValue(1, Temperament::sortRank(rows.value(2).toInt(), rows.value(3).toInt()));
        update.bindValue(2, rows.value(0));
        if (!update.exec())
            return update.lastError();
    }
    return rows.lastError();
}

// Version 2: what the journal window needs to search a million names and sort by any column
// without reading every row. A part of a name is found through a trigram index of the
// normalised names; the index holds no text of its own and follows the table through triggers.
QList<JournalSchema::Action> secondVersion()
{
    return {
        QStringLiteral("ALTER TABLE result ADD COLUMN name_key TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE result ADD COLUMN temperament INTEGER NOT NULL DEFAULT 0"),
        JournalSchema::Work(fillDerivedColumns),
        QStringLiteral("CREATE INDEX result_by_name ON result (name_key, finished_ms)"),
        QStringLiteral("CREATE INDEX result_by_extraversion ON result (extraversion, finished_ms)"),
        QStringLiteral("CREATE INDEX result_by_neuroticism ON result (neuroticism, finished_ms)"),
        QStringLiteral("CREATE INDEX result_by_lie ON result (lie, finished_ms)"),
        QStringLiteral("CREATE INDEX result_by_temperament ON result (temperament, finished_ms)"),
        QStringLiteral("CREATE VIRTUAL TABLE result_name USING fts5(name_key, content='result', "
                       "content_rowid='id', tokenize='trigram case_sensitive 1')"),
        QStringLiteral("INSERT INTO result_name (result_name) VALUES ('rebuild')"),
        QStringLiteral("CREATE TRIGGER result_name_added AFTER INSERT ON result BEGIN "
                       "INSERT INTO result_name (rowid, name_key) VALUES (new.id, new.name_key); "
                       "END"),
        QStringLiteral("CREATE TRIGGER result_name_removed AFTER DELETE ON result BEGIN "
                       "INSERT INTO result_name (result_name, rowid, name_key) "
                       "VALUES ('delete', old.id, old.name_key); END"),
        QStringLiteral("CREATE TRIGGER result_name_changed AFTER UPDATE OF name_key ON result BEGIN "
                       "INSERT INTO result_name (result_name, rowid, name_key) "
                       "VALUES ('delete', old.id, old.name_key); "
                       "INSERT INTO result_name (rowid, name_key) VALUES (new.id, new.name_key); "
                       "END"),
    };
}

// Version 3: the moment the journal server confirmed each result; NULL until then. The partial
// index keeps finding the few unsent results cheap in a journal of any size.
QList<JournalSchema::Action> serverConfirmation()
{
    return {
        QStringLiteral("ALTER TABLE result ADD COLUMN server_confirmed_ms INTEGER"),
        QStringLiteral("CREATE INDEX result_unsent ON result (id) WHERE server_confirmed_ms IS NULL"),
    };
}

// Version 4: the group each result belongs to (NULL for none), and the moment its group was last
// changed after it was kept, NULL once the journal server holds that change (or when there was
// none). The partial index keeps finding the few changes to send cheap in a journal of any size.
QList<JournalSchema::Action> groups()
{
    return {
        QStringLiteral("ALTER TABLE result ADD COLUMN group_name TEXT"),
        QStringLiteral("ALTER TABLE result ADD COLUMN group_changed_ms INTEGER"),
        QStringLiteral("CREATE INDEX result_by_group ON result (group_name, finished_ms)"),
        QStringLiteral("CREATE INDEX result_group_changed ON result (id) "
                       "WHERE group_changed_ms IS NOT NULL"),
    };
}

// Version 5: the last two characters of each name key, and its last one. A part of one or two
// letters, too short for the trigram index, is found through it wherever a trigram begins with
// the part, which is everywhere but at the very end of a name; these find it there, so that no
// search reads every name.
QList<JournalSchema::Action> nameEnds()
{
    return {
        QStringLiteral("CREATE INDEX result_by_name_end ON result (substr(name_key, -2))"),
        QStringLiteral("CREATE INDEX result_by_name_last ON result (substr(name_key, -1))"),
    };
}

// Version 6: a protected journal. Its key set, of which only the public key is usable without the
// psychologist's password (journal_key), and its results, each with what is needed without the key
// in the clear and the rest sealed (sealed_result: see SealedContent). A journal whose key set is
// kept holds no result in `result`. A count of changes (sealed_change), raised by triggers on every
// new, changed or deleted result, tells whoever holds the opened list what to read again; each
// result carries the count at its last change, and how often its content was given another form
// with nothing in it changed. server_erasure notes how far the erasures the
// journal server announced have been carried out here.
QList<JournalSchema::Action> sealedResults()
{
    return {
        QStringLiteral("CREATE TABLE journal_key (\n"
                       "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                       "    keys BLOB NOT NULL\n"
                       ")"),
        QStringLiteral("CREATE TABLE sealed_result (\n"
                       "    id INTEGER PRIMARY KEY,\n"
                       "    uuid TEXT NOT NULL UNIQUE,\n"
                       "    finished_ms INTEGER NOT NULL,\n"
                       "    utc_offset_s INTEGER NOT NULL,\n"
                       "    program_version TEXT NOT NULL,\n"
                       "    host_name TEXT NOT NULL,\n"
                       "    content BLOB NOT NULL,\n"
                       "    change_seq INTEGER NOT NULL DEFAULT 0,\n"
                       "    reforms INTEGER NOT NULL DEFAULT 0,\n"
                       "    server_confirmed_ms INTEGER,\n"
                       "    group_changed_ms INTEGER\n"
                       ")"),
        QStringLiteral("CREATE INDEX sealed_by_finish ON sealed_result (finished_ms)"),
        QStringLiteral("CREATE INDEX sealed_by_change ON sealed_result (change_seq)"),
        QStringLiteral(
            "CREATE INDEX sealed_unsent ON sealed_result (id) WHERE server_confirmed_ms IS NULL"),
        QStringLiteral("CREATE INDEX sealed_group_changed ON sealed_result (id) "
                       "WHERE group_changed_ms IS NOT NULL"),
        QStringLiteral("CREATE TABLE sealed_change (\n"
                       "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                       "    seq INTEGER NOT NULL,\n"
                       "    removed INTEGER NOT NULL\n"
                       ")"),
        QStringLiteral("INSERT INTO sealed_change (id, seq, removed) VALUES (1, 0, 0)"),
        QStringLiteral("CREATE TRIGGER sealed_added AFTER INSERT ON sealed_result BEGIN "
                       "UPDATE sealed_change SET seq = seq + 1; "
                       "UPDATE sealed_result SET change_seq = (SELECT seq FROM sealed_change) "
                       "WHERE id = new.id; END"),
        // Content given another form alone (Journal::reform) says nothing new: it counts
        // `reforms` instead.
        QStringLiteral("CREATE TRIGGER sealed_changed AFTER UPDATE OF content ON sealed_result "
                       "WHEN new.reforms = old.reforms "
                       "BEGIN UPDATE sealed_change SET seq = seq + 1; "
                       "UPDATE sealed_result SET change_seq = (SELECT seq FROM sealed_change) "
                       "WHERE id = new.id; END"),
        QStringLiteral("CREATE TRIGGER sealed_removed AFTER DELETE ON sealed_result BEGIN "
                       "UPDATE sealed_change SET seq = seq + 1, removed = removed + 1; END"),
        QStringLiteral("CREATE TABLE server_erasure (\n"
                       "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                       "    through_ms INTEGER NOT NULL\n"
                       ")"),
    };
}

// Version 7: the trigram index of the names in shards (see NameIndexShards), each with its own
// triggers, in place of one index that a deletion had to rewrite whole. Safe to run again over
// its own result: every shard is made anew.
QList<JournalSchema::Action> shardedNameIndex()
{
    QList<JournalSchema::Action> actions{
        QStringLiteral("DROP TRIGGER IF EXISTS result_name_added"),
        QStringLiteral("DROP TRIGGER IF EXISTS result_name_removed"),
        QStringLiteral("DROP TRIGGER IF EXISTS result_name_changed"),
        QStringLiteral("DROP TABLE IF EXISTS result_name"),
    };
    for (int shard = 0; shard < JournalSchema::NameIndexShards; ++shard) {
        const QString table = JournalSchema::nameIndexTable(shard);
        const auto mine = [shard](const QString& id) {
            return QStringLiteral("%1 % %2 = %3")
                .arg(id)
                .arg(JournalSchema::NameIndexShards)
                .arg(shard);
        };
        const QString newMine = mine(QStringLiteral("new.id"));
        const QString oldMine = mine(QStringLiteral("old.id"));
        const QString removeOld = QStringLiteral("INSERT INTO %1 (%1, rowid, name_key) "
                                                 "VALUES ('delete', old.id, old.name_key);")
                                      .arg(table);
        const QString addNew =
            QStringLiteral("INSERT INTO %1 (rowid, name_key) VALUES (new.id, new.name_key);")
                .arg(table);
        for (const char* trigger : {"added", "removed", "changed"})
            actions << QStringLiteral("DROP TRIGGER IF EXISTS %1_%2")
                           .arg(table, QLatin1String(trigger));
        // No column sizes: nothing ranks the matches by them.
        actions << QStringLiteral("DROP TABLE IF EXISTS %1").arg(table)
                << QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(name_key, content='result', "
                                  "content_rowid='id', columnsize=0, "
                                  "tokenize='trigram case_sensitive 1')")
                       .arg(table)
                << QStringLiteral("INSERT INTO %1 (rowid, name_key) SELECT id, name_key FROM "
                                  "result WHERE %2")
                       .arg(table, mine(QStringLiteral("id")))
                << QStringLiteral("INSERT INTO %1 (%1) VALUES ('optimize')").arg(table)
                << QStringLiteral("CREATE TRIGGER %1_added AFTER INSERT ON result WHEN %2 "
                                  "BEGIN %3 END")
                       .arg(table, newMine, addNew)
                << QStringLiteral("CREATE TRIGGER %1_removed AFTER DELETE ON result WHEN %2 "
                                  "BEGIN %3 END")
                       .arg(table, oldMine, removeOld)
                // An id does not change, so the name stays in its shard.
                << QStringLiteral("CREATE TRIGGER %1_changed AFTER UPDATE OF name_key ON result "
                                  "WHEN %2 BEGIN %3 %4 END")
                       .arg(table, newMine, removeOld, addNew);
    }
    return actions;
}

// Version 8: one form of storage. Every result is sealed, a journal nobody protected to keys of
// its own kept unwrapped; the clear tables and the name index go (ClearLayoutConversion). What
// the list shows is searched, filtered and sorted where it is opened, in memory. The index of
// results the psychologist has been shown (SeenResults) begins.
QList<JournalSchema::Action> oneForm()
{
    return {
        JournalSchema::Work(ClearLayoutConversion::convert),
        // The results the psychologist has been shown, with their MACs (SeenResults).
        QStringLiteral("CREATE TABLE seen_result (\n"
                       "    uuid TEXT PRIMARY KEY,\n"
                       "    finished_ms INTEGER NOT NULL,\n"
                       "    utc_offset_s INTEGER NOT NULL,\n"
                       "    host_name TEXT NOT NULL,\n"
                       "    mac BLOB NOT NULL\n"
                       ") WITHOUT ROWID"),
    };
}

// Index k - 1 holds the step to version k. Steps are never changed once released: a new
// layout is a new step at the end.
const std::function<QList<JournalSchema::Action>()> steps[] = {
    firstVersion,
    secondVersion,
    serverConfirmation,
    groups,
    nameEnds,
    sealedResults,
    shardedNameIndex,
    oneForm,
};

} // namespace

QString JournalSchema::nameIndexTable(int shard)
{
    return QStringLiteral("result_name_%1").arg(shard);
}

QStringList JournalSchema::nameIndexTables()
{
    QStringList tables;
    for (int shard = 0; shard < NameIndexShards; ++shard)
        tables << nameIndexTable(shard);
    return tables;
}

int JournalSchema::currentVersion()
{
    return int(std::size(steps));
}

QList<JournalSchema::Action> JournalSchema::migrationTo(int version)
{
    if (version < 1 || version > currentVersion())
        return {};
    return steps[version - 1]();
}

QSqlError JournalSchema::runStep(const QSqlDatabase& db, int version)
{
    QSqlQuery query(db);
    for (const Action& action : migrationTo(version)) {
        if (const auto* statement = std::get_if<QString>(&action)) {
            if (!query.exec(*statement))
                return query.lastError();
        } else if (const QSqlError error = std::get<Work>(action)(db); error.isValid()) {
            return error;
        }
    }
    return {};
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
