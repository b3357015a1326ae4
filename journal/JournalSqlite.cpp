#include "journal/JournalSqlite.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUuid>

#include <sqlite3.h>

namespace JournalSqlite {

namespace {

// SQLite's primary result codes, as Qt's driver reports them (extended codes carry the
// primary one in their low byte).
enum SqliteCode {
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    NotADb = 26,
};

JournalProblem problemOfCode(int code)
{
    switch (code & 0xff) {
    case Full:
        return JournalProblem::NoSpace;
    case ReadOnly:
    case CantOpen:
        return JournalProblem::ReadOnly;
    case Corrupt:
        return JournalProblem::Damaged;
    case IoError:
        return JournalProblem::InputOutput;
    case NotADb:
        return JournalProblem::NotADatabase;
    case Busy:
    case Locked:
        return JournalProblem::Busy;
    default:
        return JournalProblem::Other;
    }
}

} // namespace

// The cause by SQLite's code, which no translation changes; SQLite's English words for it go to
// the error output alone.
JournalError errorOfCode(int code, const QString& sqliteText, const QString& path)
{
    return JournalError::fromSystem(problemOfCode(code), path,
                                    QStringLiteral("%1 (SQLite %2)").arg(sqliteText).arg(code));
}

JournalError errorOf(const QSqlError& error, const QString& path)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return errorOfCode(error.nativeErrorCode().toInt(), text, path);
}

// The file of the connection a query runs on, as SQLite names it.
QString fileOf(const QSqlQuery& query)
{
    const QSqlDriver* driver = query.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return QString();
    const char* file =
        sqlite3_db_filename(*static_cast<sqlite3* const*>(handle.constData()), "main");
    return file ? QString::fromUtf8(file) : QString();
}

JournalError exec(QSqlQuery& query, const QString& statement)
{
    return query.exec(statement) ? JournalError() : errorOf(query.lastError(), fileOf(query));
}

JournalError exec(QSqlQuery& query)
{
    return query.exec() ? JournalError() : errorOf(query.lastError(), fileOf(query));
}

// The connection's own SQLite handle, under Qt's driver.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    // Where Qt's driver carries a SQLite of its own, the one linked here is a second copy, which
    // must be set up before its functions touch the driver's connection.
    if (sqlite3_initialize() != SQLITE_OK)
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Qt binds a null QString as SQL NULL; an empty text is still a text.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QLatin1String("")) : QVariant(value);
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// SQLite says only "disk I/O error" when a write or its shared memory cannot grow; a volume with
// next to nothing left is the usual cause, and the one the user can do something about.
// SQLite says "readonly" alike for a file it could open for reading alone and for a folder or a
// disk that refuses writing; the remedies differ, so the file and its folder are asked which.
JournalError diagnose(JournalError error, const QString& path)
{
    constexpr qint64 nearlyFull = 1 << 20;
    if (error.problem == JournalProblem::InputOutput) {
        const QStorageInfo volume(QFileInfo(path).absolutePath());
        if (volume.isValid() && volume.bytesAvailable() < nearlyFull)
            error.problem = JournalProblem::NoSpace;
    }
    if (error.problem == JournalProblem::ReadOnly) {
        // Asked of the system without opening the file: closing a descriptor of it would drop
        // this process's SQLite locks on it (see SqliteFile).
        const QFileInfo file(path);
        if (file.isFile() && !file.isWritable() && QFileInfo(file.absolutePath()).isWritable())
            error.problem = JournalProblem::FileReadOnly;
    }
    return error;
}

JournalError forEachRow(const QSqlDatabase& db, const QByteArray& sql, const QVariantList& values,
                        const QString& path, const RowVisit& visit)
{
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        return {JournalProblem::Other, QStringLiteral("нет соединения с SQLite")};
    sqlite3_stmt* statement = nullptr;
    const auto failed = [handle, &path] {
        return errorOfCode(sqlite3_extended_errcode(handle),
                           QString::fromUtf8(sqlite3_errmsg(handle)), path);
    };
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) !=
        SQLITE_OK)
        return failed();
    const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const int bound =
            value.typeId() == QMetaType::QString
                ? sqlite3_bind_text(statement, i + 1, value.toString().toUtf8().constData(), -1,
                                    SQLITE_TRANSIENT)
                : sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        if (bound != SQLITE_OK)
            return failed();
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!visit(statement))
            return {};
    }
    return step == SQLITE_DONE ? JournalError() : failed();
}

QString textAt(sqlite3_stmt* statement, int column)
{
    // The text first, then its length: SQLite's own order.
    const auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

} // namespace JournalSqlite
