#pragma once

#include <QDate>
#include <QString>

// Which results a listing or an export covers: the testee's local dates, both ends included (an
// invalid date leaves that end open), and any part of the name, ignoring case and reading ё as е
// (empty for every name).
struct JournalFilter {
    QDate from;
    QDate to;
    QString name = QString();
};

// The columns the journal's list can be ordered by.
enum class JournalColumn { Finished, Name, Extraversion, Neuroticism, Lie, Temperament, Host };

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
