/*
 * Gathers a finished test's scores, answers and circumstances into one new journal record, which
 * it returns without storing.
 */
#include "journal/FinishedTest.h"

#include "journal/GroupName.h"
#include "logic/TestRun.h"

#include <QCoreApplication>
#include <QSysInfo>

JournalRecord recordOfFinishedTest(const QString& name, const QDateTime& finishedAt,
                                   const QString& dateLine, const TTestRun& run,
                                   const AnswerSheet& answers, const QString& group)
{
    JournalRecord record;
    record.id = QUuid::createUuid();
    // Pins the offset in force at that moment: the instant and clock time stay the same, but no
    // longer depend on a time zone's rules.
    record.finishedAt = finishedAt.toOffsetFromUtc(finishedAt.offsetFromUtc());
    record.dateLine = dateLine;
    record.name = name;
    record.extraversion = run.ExtraversionScore;
    record.neuroticism = run.NeuroticismScore;
    record.lie = run.LieScore;
    record.answers = answers;
    record.programVersion = QCoreApplication::applicationVersion();
    record.hostName = QSysInfo::machineHostName();
    record.group = GroupName::normalized(group);
    return record;
}
