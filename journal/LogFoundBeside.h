#pragma once

#include <QByteArray>
#include <QString>

// The write-ahead log and its shared memory as they lay beside a journal's file before a
// connection of this program opened it. A file found damaged is moved aside as it was found:
// a log that was there before belongs to it, but the frames this program added to it do not,
// for whatever reads the moved file next would copy them in.
class LogFoundBeside {
public:
    // Looks at the files beside `path` without opening the journal itself.
    static LogFoundBeside look(const QString& path);

    // Leaves the log beside `path` as it was found: made by this program, it goes, with the
    // shared memory made alongside it; found, it is cut back to its length then, where it was
    // not begun anew since (a log begun anew was emptied into the file, which no cut undoes).
    // Only where no connection, of this program or another, has the file open any more.
    void restore(const QString& path) const;

private:
    qint64 m_size = -1; // -1: there was none
    QByteArray m_header;
    bool m_sharedMemory = false;
};
