#pragma once

#include <QString>

// Why the journal could not do what was asked, in words a psychologist can act on.
enum class JournalProblem {
    None,
    NoSpace,      // the disk is full
    ReadOnly,     // the folder or the disk refuses writing
    Damaged,      // an SQLite file whose pages are broken
    NotADatabase, // something else sits where the journal should be
    Newer,        // written by a later version of the program; left alone
    Foreign,      // another program's database; left alone
    Busy,         // another process held the journal beyond the busy timeout
    InputOutput,  // the disk failed a read or a write
    Missing,      // no journal at the path: nothing has been kept there yet
    Other,
};

struct JournalError {
    JournalProblem problem = JournalProblem::None;
    QString detail; // the system's or SQLite's own words, when there are any

    bool ok() const { return problem == JournalProblem::None; }
    // A damaged file, or one that is not a database, is moved aside and a new journal started.
    bool replaceable() const
    {
        return problem == JournalProblem::Damaged || problem == JournalProblem::NotADatabase;
    }

    // In Russian, without a final full stop: "на диске не осталось места (No space left ...)".
    QString reason() const;
};
