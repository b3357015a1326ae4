#pragma once

#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

class QSqlDatabase;

// The journal file's layout, and the numbered steps that bring an older file up to date.
namespace JournalSchema {

// Marks an SQLite file as a Velmora journal ("VLMR").
inline constexpr qint32 ApplicationId = 0x564C4D52;

// The trigram index of the names is kept in this many FTS5 tables, each result in the one its
// id modulo the count names. SQLite's FTS5 takes a deleted entry out of its index only by
// rewriting the whole index; apart, a deletion rewrites a share of it, whatever the journal's
// size.
inline constexpr int NameIndexShards = 64;
// "result_name_<shard>", for shard 0 to NameIndexShards - 1.
QString nameIndexTable(int shard);
QStringList nameIndexTables();

// The schema version this program writes; a file's user_version says which one it holds.
int currentVersion();

// One action of a migration: an SQL statement, or work SQL cannot do, such as filling a column
// with values only the program knows how to make. A function returns the error it met.
using Work = std::function<QSqlError(const QSqlDatabase&)>;
using Action = std::variant<QString, Work>;

// The actions that take a file from version `version - 1` to `version`, for 1..current.
QList<Action> migrationTo(int version);

// Runs the actions of one step on `db`, inside the caller's transaction; the error of the first
// action that fails, or none.
QSqlError runStep(const QSqlDatabase& db, int version);

// The columns of one item's answer (1 for "Да", 0 for "Нет") and its response time.
QString answerColumn(int item);
QString responseColumn(int item);

// "answer_01, ..., answer_57, ms_01, ..., ms_57", prefixed by `table.` when one is given.
QString answerColumnList(const QString& table = QString());

} // namespace JournalSchema
