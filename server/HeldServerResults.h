#pragma once

#include "journal/OpenedResults.h"
#include "journal/SealedRow.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <atomic>

// What the journal window holds of the server's list: filled on the reading thread, which opens
// each result there, and read on the window's thread, which draws its rows and opens one result
// whole from the content kept here, without the network. Locked for each use.
struct HeldServerResults {
    // The validity marks of the list are made under `thresholds`.
    explicit HeldServerResults(const ValidityThresholds& thresholds = {})
        : listed(thresholds)
    {
    }

    mutable QMutex lock;
    // The results of the list that opened, as the list searches, filters and sorts them.
    OpenedResults listed;
    // Every result of the list as the server keeps it, opened or not, its `changeSeq` the
    // server's revision; a sealed box once opened is kept under the content key, which opens
    // again ten times faster.
    QHash<QUuid, SealedRow> stored;
    // The results that did not open: damaged, or sealed to other keys.
    QList<SealedRow> unopened;
    // The results whose group was changed on the server without the journal's signature: shown,
    // opened and exported with no group.
    QSet<QUuid> groupWithheld;
    // Every content opened since the reading began, for whoever checks that a list read again
    // opens only what changed.
    std::atomic<qint64> opened = 0;
};
