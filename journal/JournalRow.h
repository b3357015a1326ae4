#pragma once

#include "logic/ValidityMarks.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// What the journal's list shows of one result: everything but the answers, of which it shows
// what they say of the result's validity (without the pauses, which the detail names).
struct JournalRow {
    qint64 key = 0; // the source's own key for the result, as its list of keys holds it
    QUuid id;
    QDateTime finishedAt; // the testee's local time, carrying its offset from UTC
    QString name;
    int extraversion = 0;
    int neuroticism = 0;
    int lie = 0;
    QString hostName; // the computer the test was taken on
    QString group;    // empty: in no group
    ValidityMarks validity = {};
};
