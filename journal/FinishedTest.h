#pragma once

#include "journal/JournalRecord.h"

struct TTestRun;

// The journal's record of a test that has just finished, under a new UUID, with this program's
// version and this computer's name, in `group` (none when empty).
JournalRecord recordOfFinishedTest(const QString& name, const QDateTime& finishedAt,
                                   const QString& dateLine, const TTestRun& run,
                                   const AnswerSheet& answers, const QString& group = QString());
