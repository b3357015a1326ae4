/*
 * Compares two records field by field, stopping at the first difference; a field added to
 * JournalRecord must be added here too.
 */
#include "journal/JournalRecord.h"

bool sameRecord(const JournalRecord& a, const JournalRecord& b)
{
    // 12:00 at +03:00 equals 09:00 UTC as an instant; only the offsets differ.
    return a.id == b.id && a.finishedAt == b.finishedAt &&
           a.finishedAt.offsetFromUtc() == b.finishedAt.offsetFromUtc() &&
           a.dateLine == b.dateLine && a.name == b.name && a.extraversion == b.extraversion &&
           a.neuroticism == b.neuroticism && a.lie == b.lie && a.answers == b.answers &&
           a.programVersion == b.programVersion && a.hostName == b.hostName &&
           a.reportPath == b.reportPath && a.group == b.group;
}
