#pragma once

#include "journal/JournalError.h"

#include <QString>

// What a journal file's own header says, read before SQLite opens the file: a file that is not a
// journal of ours, or is a newer one, must not be changed even by opening it in WAL mode.
namespace JournalHeader {

// A journal of a layout newer than this program knows.
JournalError newerVersion(int version);
// None where the file is a journal of ours that this program may open, or a new one; otherwise
// why not. A header SQLite would refuse, or a file SQLite cannot read, is damaged whatever its
// header claims.
JournalError check(const QString& path);

} // namespace JournalHeader
