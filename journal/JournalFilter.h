#pragma once

#include <QDate>
#include <QString>

// Which results of groups a listing covers.
enum class GroupChoice {
    Any,  // every result, in a group or not
    One,  // the results of JournalFilter::group, compared exactly
    None, // the results in no group
};

// Which results a listing or an export covers: the testee's local dates, both ends included (an
// invalid date leaves that end open), any part of the name, ignoring case and reading ё as е
// (empty for every name), and the group.
struct JournalFilter {
    QDate from;
    QDate to;
    QString name = QString();
    GroupChoice groupChoice = GroupChoice::Any;
    QString group = QString(); // with GroupChoice::One
};

// The columns the journal's list can be ordered by.
enum class JournalColumn {
    Finished,
    Name,
    Extraversion,
    Neuroticism,
    Lie,
    Temperament,
    Host,
    Group,
    Validity, // by ValidityMarks::rank(), unmarked first
};

// An order of the list; results equal in the column follow in the order of their finishing,
// in the same direction.
struct JournalSort {
    JournalColumn column = JournalColumn::Finished;
    bool descending = true;
};

struct JournalQuery {
    JournalFilter filter;
    JournalSort sort;
};
