/*
 * Reads the first bytes of a database file through SQLite's file layer, and separately lets SQLite
 * judge an image held in memory. The first function works below the level of a connection, so it
 * allocates, opens, closes and frees the file object itself. The second attaches a private copy of
 * the image to an in-memory database and queries it.
 */
#include "journal/SqliteFile.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

namespace SqliteFile {

Read readStart(const QString& path, qint64 length)
{
    Read read;
    if (sqlite3_initialize() != SQLITE_OK) {
        read.error = QStringLiteral("SQLite could not be initialised");
        return read;
    }
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    // The file layer takes the name as SQLite itself would hand it over: with room for the
    // parameters that follow it.
    const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
    sqlite3_filename filename = sqlite3_create_filename(name.constData(), "", "", 0, nullptr);
    if (!vfs || !filename) {
        read.error = QStringLiteral("out of memory");
        return read;
    }
    // The file layer says how large its file object is. The deleter only frees that memory;
    // closing the file is a separate step, xClose.
    const auto file = std::unique_ptr<sqlite3_file, void (*)(sqlite3_file*)>(
        static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile)),
        [](sqlite3_file* f) { sqlite3_free(f); });
    int flags = 0;
    int result = file ? vfs->xOpen(vfs, filename, file.get(),
                                   SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &flags)
                      : SQLITE_NOMEM;
    if (result != SQLITE_OK) {
        sqlite3_free_filename(filename);
        read.error = QStringLiteral("%1 (SQLite %2)")
                         .arg(QString::fromUtf8(sqlite3_errstr(result)))
                         .arg(result);
        return read;
    }
    sqlite3_int64 size = 0;
    result = file->pMethods->xFileSize(file.get(), &size);
    if (result == SQLITE_OK) {
        // Cut to the file's size, since xRead reports a short read as an error: 100 bytes asked of
        // a 40-byte file become 40.
        read.bytes.resize(int(qMin<qint64>(length, size)));
        if (!read.bytes.isEmpty())
            result =
                file->pMethods->xRead(file.get(), read.bytes.data(), int(read.bytes.size()), 0);
    }
    file->pMethods->xClose(file.get());
    // Freed only after xClose, because the file layer may keep using the name while the file is
    // open.
    sqlite3_free_filename(filename);
    if (result != SQLITE_OK) {
        read.bytes.clear();
        read.error = QStringLiteral("%1 (SQLite %2)")
                         .arg(QString::fromUtf8(sqlite3_errstr(result)))
                         .arg(result);
        return read;
    }
    // Set on success alone, so an empty file gives 0 with no error, while a failure keeps -1.
    read.size = size;
    return read;
}

Verdict readInMemory(const QByteArray& image)
{
    Verdict verdict;
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    if (result == SQLITE_OK) {
        const auto size = sqlite3_int64(image.size());
        // At least one byte is asked for, because SQLite returns null for a zero-byte request and
        // that would look like lack of memory.
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(quint64(qMax<qint64>(size, 1))));
        if (!copy) {
            result = SQLITE_NOMEM;
        } else {
            memcpy(copy, image.constData(), size_t(size));
            // A copy in memory has no write-ahead log, and SQLite refuses one marked as having
            // it: it is read as the file in rollback mode would be.
            if (size > 19 && copy[18] == 2 && copy[19] == 2)
                copy[18] = copy[19] = 1;
            // SQLite owns the copy from here on, even where it refuses it.
            result =
                sqlite3_deserialize(db, "main", copy, size, size,
                                    SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
        }
    }
    // Attaching the image is not enough to judge it; this query makes SQLite read the header and
    // the schema.
    if (result == SQLITE_OK)
        result = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        verdict.code = db ? sqlite3_extended_errcode(db) : result;
        verdict.text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
        // A failed allocation never reaches the connection, whose own code may still be SQLITE_OK;
        // the local result then keeps the verdict from reading as success.
        if (verdict.code == SQLITE_OK)
            verdict.code = result;
    }
    sqlite3_close(db);
    return verdict;
}

} // namespace SqliteFile
