#include "journal/SqliteFile.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace SqliteFile {

namespace {

// The main database file at a path, opened through SQLite's file layer for as long as this lives.
class OpenedFile {
public:
    OpenedFile(const QString& path, int flags)
    {
        m_result = sqlite3_initialize();
        if (m_result != SQLITE_OK)
            return;
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        // The file layer takes the name as SQLite itself would hand it over: with room for the
        // parameters that follow it. It keeps a pointer to the name while the file is open.
        const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
        m_name = sqlite3_create_filename(name.constData(), "", "", 0, nullptr);
        m_file =
            vfs && m_name ? static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile)) : nullptr;
        if (!m_file) {
            m_result = SQLITE_NOMEM;
            return;
        }
        int opened = 0;
        m_result = vfs->xOpen(vfs, m_name, m_file, SQLITE_OPEN_MAIN_DB | flags, &opened);
        m_open = m_result == SQLITE_OK;
    }
    ~OpenedFile()
    {
        if (m_open)
            m_file->pMethods->xClose(m_file);
        sqlite3_free(m_file);
        sqlite3_free_filename(m_name);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool isOpen() const { return m_open; }
    sqlite3_file* file() const { return m_file; }
    const sqlite3_io_methods& methods() const { return *m_file->pMethods; }
    // SQLite's words for what failed, for the error output.
    static QString errorText(int result)
    {
        return QStringLiteral("%1 (SQLite %2)")
            .arg(QString::fromUtf8(sqlite3_errstr(result)))
            .arg(result);
    }
    int result() const { return m_result; }

private:
    sqlite3_filename m_name = nullptr;
    sqlite3_file* m_file = nullptr;
    bool m_open = false;
    int m_result = SQLITE_OK;
};

} // namespace

Read readStart(const QString& path, qint64 length)
{
    Read read;
    const OpenedFile opened(path, SQLITE_OPEN_READONLY);
    if (!opened.isOpen()) {
        read.error = OpenedFile::errorText(opened.result());
        return read;
    }
    sqlite3_int64 size = 0;
    int result = opened.methods().xFileSize(opened.file(), &size);
    if (result == SQLITE_OK) {
        read.bytes.resize(int(qMin<qint64>(length, size)));
        if (!read.bytes.isEmpty())
            result =
                opened.methods().xRead(opened.file(), read.bytes.data(), int(read.bytes.size()), 0);
    }
    if (result != SQLITE_OK) {
        read.bytes.clear();
        read.error = OpenedFile::errorText(result);
        return read;
    }
    read.size = size;
    return read;
}

bool whileUnused(const QString& path, const std::function<void()>& work)
{
    const OpenedFile opened(path, SQLITE_OPEN_READWRITE);
    if (!opened.isOpen())
        return false;
    // A connection holds a shared lock on the file for as long as it has it open in WAL mode.
    const bool alone = opened.methods().xLock(opened.file(), SQLITE_LOCK_SHARED) == SQLITE_OK &&
                       opened.methods().xLock(opened.file(), SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK;
    if (alone)
        work();
    opened.methods().xUnlock(opened.file(), SQLITE_LOCK_NONE);
    return alone;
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
