#pragma once

#include "journal/JournalRecord.h"
#include "journal/JournalRow.h"
#include "logic/AnswerSheet.h"
#include "logic/GroupSummary.h"
#include "logic/ValidityMarks.h"

#include <QList>

// A group's results as the page reads them: the rows of its table and, in the same order, their
// answers and their validity marks.
struct GroupResults {
    QList<JournalRow> rows;
    QList<AnswerSheet> answers;
    QList<ValidityMarks> marks;

    static GroupResults of(const QList<JournalRecord>& records,
                           const ValidityThresholds& thresholds);
    // The rows whose results have no validity marks.
    QList<JournalRow> unmarkedRows() const;
    // The places of the circle of the marked results alone.
    QList<GroupSummary::Place> markedPlaces() const;
};
