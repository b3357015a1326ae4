#pragma once

#include "journal/JournalError.h"

#include <QString>
#include <QVariant>

#include <functional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QUuid;
struct sqlite3;
struct sqlite3_stmt;

// What the journal's files share in reading SQLite's answers: its result codes as the journal's
// problems, its statements run with their failure named, and its own handle under Qt's driver.
namespace JournalSqlite {

// The cause by SQLite's code, which no translation changes; SQLite's English words for it go to
// the error output alone.
JournalError errorOfCode(int code, const QString& sqliteText, const QString& path);
JournalError errorOf(const QSqlError& error, const QString& path);
// The file of the connection a query runs on, as SQLite names it.
QString fileOf(const QSqlQuery& query);
JournalError exec(QSqlQuery& query, const QString& statement);
JournalError exec(QSqlQuery& query);
// The connection's own SQLite handle, under Qt's driver; null where there is none.
sqlite3* sqliteHandle(const QSqlDatabase& db);
// Qt binds a null QString as SQL NULL; an empty text is still a text.
QVariant text(const QString& value);
QString uuidText(const QUuid& id);
// Runs `sql` straight through SQLite on the connection's own handle, with `values` bound in order
// (texts and whole numbers), and hands each row's statement to `visit` until it returns false.
// Straight, because through Qt's driver every column of every row would become a QVariant first,
// which makes reading a large journal twice as slow. A failure is named with `path`.
using RowVisit = std::function<bool(sqlite3_stmt*)>;
JournalError forEachRow(const QSqlDatabase& db, const QByteArray& sql, const QVariantList& values,
                        const QString& path, const RowVisit& visit);
// A text column of the row as SQLite gives it.
QString textAt(sqlite3_stmt* statement, int column);

// SQLite says only "disk I/O error" when a write or its shared memory cannot grow; a volume with
// next to nothing left is the usual cause, and the one the user can do something about.
JournalError diagnose(JournalError error, const QString& path);

} // namespace JournalSqlite
