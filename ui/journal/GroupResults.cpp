/*
 * Splits journal records into three parallel lists, so that index i means the same result in rows,
 * answers and marks. The two queries walk rows and look up marks by that index, so code that
 * reorders or removes entries must do so in all three lists.
 */
#include "ui/journal/GroupResults.h"

GroupResults GroupResults::of(const QList<JournalRecord>& records,
                              const ValidityThresholds& thresholds)
{
    GroupResults results;
    results.rows.reserve(records.size());
    results.answers.reserve(records.size());
    results.marks.reserve(records.size());
    for (const JournalRecord& record : records) {
        JournalRow row;
        row.id = record.id;
        row.finishedAt = record.finishedAt;
        row.name = record.name;
        row.extraversion = record.extraversion;
        row.neuroticism = record.neuroticism;
        row.lie = record.lie;
        row.hostName = record.hostName;
        row.group = record.group;
        results.rows << row;
        results.answers << record.answers;
        // Marks are fixed at this moment from the thresholds given; new thresholds need a new call
        // to of().
        results.marks << ValidityMarks::of(record.answers, record.lie, thresholds);
    }
    return results;
}

QList<JournalRow> GroupResults::unmarkedRows() const
{
    QList<JournalRow> unmarked;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // value() gives a default-constructed entry, rather than reading out of range, if marks is
        // shorter than rows.
        if (!marks.value(i).marks)
            unmarked << rows[i];
    }
    return unmarked;
}

QList<GroupSummary::Place> GroupResults::markedPlaces() const
{
    QList<GroupSummary::Member> marked;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (marks.value(i).marks)
            marked << GroupSummary::Member{rows[i].name,         rows[i].finishedAt,
                                           rows[i].extraversion, rows[i].neuroticism,
                                           rows[i].lie,          rows[i].group};
    }
    // The summary is made of the marked members alone, so its places count none of the others.
    return GroupSummary::summarize(marked).places;
}
