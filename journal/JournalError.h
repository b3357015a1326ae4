#pragma once

#include <QString>

// Why the journal could not do what was asked, in words a psychologist can act on.
enum class JournalProblem {
    None,
    NoSpace,       // the disk is full
    ReadOnly,      // the folder or the disk refuses writing
    FileReadOnly,  // the journal's file alone refuses writing: read-only, or made unchangeable
    Damaged,       // an SQLite file whose pages are broken
    NotADatabase,  // something else sits where the journal should be
    Newer,         // written by a later version of the program; left alone
    Foreign,       // another program's database; left alone
    Busy,          // another process held the journal beyond the busy timeout
    InputOutput,   // the disk failed a read or a write
    Missing,       // no journal at the path: nothing has been kept there yet
    FolderInPlace, // a folder stands where the journal's file should be; left alone
    NoSuchResult,  // none of the results a change or deletion names is in the journal any more
    KeysDamaged,   // the protected journal's key set is damaged, and none is kept beside it
    KeysSwapped,   // the journal's key set is not the one the administrator pinned (PinnedKey)
    PinUnusable,   // the pinned key in the machine-wide settings is no key: nothing can be sealed
    Other,
};

struct JournalError {
    JournalProblem problem = JournalProblem::None;
    // More of the cause in this program's own words, in Russian, added to the reason. The
    // system's or SQLite's own words never come here: see fromSystem().
    QString detail;

    bool ok() const { return problem == JournalProblem::None; }
    // A damaged file, or one that is not a database, is moved aside and a new journal started.
    bool replaceable() const
    {
        return problem == JournalProblem::Damaged || problem == JournalProblem::NotADatabase;
    }

    // In Russian, without a final full stop: "на диске не осталось места".
    QString reason() const;

    // A failure on the file at `path` that the system or SQLite told in words of its own, in
    // English as a rule: the user is told `problem` in Russian, and those words, with the file,
    // go to the error output for whoever diagnoses the failure.
    static JournalError fromSystem(JournalProblem problem, const QString& path,
                                   const QString& systemText);
};
