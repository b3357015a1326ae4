#pragma once

#include "logic/AnswerSheet.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// One finished test as the journal keeps it.
struct JournalRecord {
    QUuid id;
    QDateTime finishedAt; // the testee's local time, carrying its offset from UTC
    QString dateLine;     // the report's date line, as the results window showed it
    QString name;         // exactly as typed
    int extraversion = 0;
    int neuroticism = 0;
    int lie = 0;
    AnswerSheet answers;
    QString programVersion;
    QString hostName;
    QString reportPath; // empty until the report has been saved as a text file
    QString group;      // the class or group the testee was tested with; empty: none
};

// Equal in every field, the offset from UTC included (QDateTime's own == compares instants).
bool sameRecord(const JournalRecord& a, const JournalRecord& b);
