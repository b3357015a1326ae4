#pragma once

#include "journal/JournalError.h"

#include <QString>

class QDateTime;

// Where the journal lives, and the file-level care it needs before and after SQLite has it.
namespace JournalLocation {

// journal.sqlite in the user's data folder for Velmora on this computer: ~/.local/share/Velmora,
// or %LOCALAPPDATA%\Velmora on Windows (the local folder, not the roaming one).
QString defaultPath();

// Creates the journal's folder (0700) and an empty file (0600) where they do not exist yet.
// SQLite gives its -wal and -shm files the mode of the file, so they stay private too.
JournalError prepare(const QString& path);

struct MovedAside {
    QString path; // where the journal file went; empty when it could not be moved
    QString error;
};

// Moves a journal that cannot be used, with its -wal and -shm files, to a name that carries
// `when`, never overwriting anything. Either all of them move or none does.
MovedAside moveAside(const QString& path, const QDateTime& when);

} // namespace JournalLocation
