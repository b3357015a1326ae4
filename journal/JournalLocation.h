#pragma once

#include "journal/JournalError.h"

#include <QString>

class QDateTime;

// Where the journal lives, and the file-level care it needs before and after SQLite has it.
namespace JournalLocation {

// journal.sqlite in the user's data folder for Velmora on this computer: ~/.local/share/Velmora,
// or %LOCALAPPDATA%\Velmora on Windows (the local folder, not the roaming one).
QString defaultPath();

// Creates the journal's folder, and each folder above it that is not there (0700), and an empty
// file (0600) where they do not exist yet. SQLite gives its -wal and -shm files the mode of the
// file, so they stay private too.
JournalError prepare(const QString& path);

// Takes group and other access from the journal and every file beside it named after it (its
// log, its keys, the results waiting for it), where it was given them: a journal copied in from
// elsewhere, say. The owner's own access stays as it is, and a file the account does not own is
// left as it is: only its owner could change it.
void keepToOwner(const QString& path);

struct MovedAside {
    QString path; // where the journal file went; empty when it could not be moved
    QString error;
};

// Moves a journal that cannot be used, with its -wal and -shm files, to a name that carries
// `when`, never overwriting anything. Either all of them move or none does.
MovedAside moveAside(const QString& path, const QDateTime& when);

} // namespace JournalLocation
