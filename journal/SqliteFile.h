#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Reads a database file through SQLite's own file layer, never by opening it directly.
//
// The locks SQLite takes on a file belong to the whole process, and closing any descriptor of
// that file drops every one of them, a connection's of this process included. Another program
// then believes that connection gone: it may remove the write-ahead log under it, or write while
// it reads. SQLite's file layer knows the locks its connections hold and keeps a descriptor open
// while any of them stands, so reading through it leaves them in place.
namespace SqliteFile {

struct Read {
    QByteArray bytes; // what was read; shorter than asked where the file ends first
    qint64 size = -1; // the file's whole size; -1 where it could not be opened or read
    QString error;    // the system's words, for the error output, where it could not
};

// Reads up to `length` bytes from the start of the file at `path`.
Read readStart(const QString& path, qint64 length);

// Runs `work` while no other connection, of this process or another, has the database at `path`
// open, holding an exclusive lock on it for that time: SQLite's own test before it removes a
// write-ahead log. Returns whether it ran; not where another connection holds the file, or where
// the file cannot be opened for writing to lock it.
bool whileUnused(const QString& path, const std::function<void()>& work);

// Whether SQLite finds the database whose bytes are `image` unreadable: damaged or not a
// database at all. Reads the copy in memory, so no file, lock or log is touched. Returns
// SQLite's result code and its words (0 and empty where it reads well).
struct Verdict {
    int code = 0;
    QString text;
};
Verdict readInMemory(const QByteArray& image);

} // namespace SqliteFile
