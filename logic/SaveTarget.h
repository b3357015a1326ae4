#pragma once

#include <QString>
#include <QStringList>

class QSaveFile;

// Where a save the user asked for may write, and who may read what it writes.
//
// No save writes over a file the program keeps for itself: a journal this process uses, and every
// file beside it named after it ("journal.sqlite-wal", "-shm", "-keys", the results waiting for
// it), whatever way the path is spelt: through a symbolic link, "..", or another hard link to the
// same file. Nor does a save replace what is not a plain file: a folder, a device, a pipe, a link
// that leads nowhere. Every file the program saves at the user's choice goes through here.
namespace SaveTarget {

// From now on no save in this process writes the journal at `journalPath` or its files. Safe to
// call from any thread, and again for the same journal.
void keepOut(const QString& journalPath);

// Why a save may not write `path`, in a sentence for the user; empty where it may.
QString refusal(const QString& path);

enum class Readers {
    // As the system makes a new file, and as the file replaced was: the results window's report,
    // as it has always been.
    AsUsual,
    // The owner alone, as the journal itself: what the journal window writes holds pupils'
    // results. A file replaced loses group and other access as well: it now holds them too.
    OwnerOnly,
};

// Opens `file` (a QSaveFile named but not open) to write its file name, unbuffered, so that a
// failing write (a full disk) fails there and the commit refuses. Returns why it was not opened:
// refusal()'s sentence or the system's; empty when it is open.
QString open(QSaveFile& file, Readers readers);

// For a file that another writer opens itself (the printer's PDF): refused as refusal() says;
// otherwise made, empty and the owner's alone, where there is none, and a file that is there loses
// group and other access, so that what is then written into it is the owner's alone. Returns why
// not, empty when ready.
QString prepareOwnerOnly(const QString& path);

// The file at `path` and every file beside it named after it ("journal.sqlite-wal" beside
// "journal.sqlite"), those that are there now.
QStringList filesNamedAfter(const QString& path);

// Takes group and other access from the file at `path`, leaving the owner's as it is: a file that
// was read-only stays read-only. Returns why it could not, empty when the file is the owner's alone
// now. Nothing is done where file modes mean nothing: on Windows a file takes the access list of
// its folder.
QString keepToOwner(const QString& path);

} // namespace SaveTarget
