#include "journal/LogFoundBeside.h"

#include "journal/SqliteFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A log's header: its format, page size, checkpoint sequence and salts. Frames are appended
// after it; a log begun anew gets other salts.
constexpr qint64 headerSize = 32;

QString logOf(const QString& path)
{
    return path + QLatin1String("-wal");
}

QString sharedMemoryOf(const QString& path)
{
    return path + QLatin1String("-shm");
}

// The log is never locked by SQLite, and no lock of the journal's file is dropped by closing a
// descriptor of another file: it may be read directly.
QByteArray headerOf(const QString& log)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.read(headerSize) : QByteArray();
}

} // namespace

LogFoundBeside LogFoundBeside::look(const QString& path)
{
    LogFoundBeside found;
    const QFileInfo log(logOf(path));
    if (log.isFile()) {
        found.m_size = log.size();
        found.m_header = headerOf(log.filePath());
    }
    found.m_sharedMemory = QFileInfo::exists(sharedMemoryOf(path));
    return found;
}

void LogFoundBeside::restore(const QString& path) const
{
    // A log another connection uses is its own to keep, whatever this one added to it: it may
    // hold that connection's committed changes. So only where none is left, under the lock that
    // keeps any from starting meanwhile, as SQLite does before it removes a log.
    SqliteFile::whileUnused(path, [this, &path] {
        const QString log = logOf(path);
        if (m_size < 0) {
            QFile::remove(log);
            if (!m_sharedMemory)
                QFile::remove(sharedMemoryOf(path));
            return;
        }
        if (m_size < headerSize || headerOf(log) == m_header)
            QFile::resize(log, m_size);
    });
}
