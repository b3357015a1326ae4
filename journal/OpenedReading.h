#pragma once

#include "journal/JournalError.h"
#include "journal/JournalRecord.h"
#include "journal/SealedRow.h"

#include <QList>
#include <QString>

#include <functional>

class Journal;
class OpenedKeys;
struct JournalFilter;

// Reading a protected journal's results whole, opened: for the CSV export and whatever else
// goes through every result a filter covers.
namespace OpenedReading {

// The record of a kept result with what stays clear filled in; the rest is opened into it.
JournalRecord outsideOf(const SealedRow& row);

// Hands `visit` each result of the protected journal that `filter` covers, opened, oldest first,
// until it returns false. The dates are read from what stays clear; the name and the group, once
// opened. A result that does not open with `keys` is passed over and, where `unopened` is given,
// listed there.
JournalError forEach(Journal& journal, const OpenedKeys& keys, const JournalFilter& filter,
                     const std::function<bool(const JournalRecord&)>& visit,
                     QList<SealedRow>* unopened = nullptr);

// Whether an opened record's name and group are what `filter` asks for (its dates aside).
bool coversOpened(const JournalRecord& record, const JournalFilter& filter);

// How a result that does not open is named to the user: when it was taken, and where, since
// neither its name nor its scores can be read. "15.12.2026 09:30, lab-07".
QString describe(const SealedRow& row);
// The sentence that names results that did not open, for a window or the error output; empty
// where there are none.
QString unopenedSentence(const QList<SealedRow>& rows);

} // namespace OpenedReading
