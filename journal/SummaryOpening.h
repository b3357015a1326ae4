#pragma once

#include "journal/JournalRow.h"
#include "journal/SealedContent.h"
#include "journal/SealedRow.h"

#include <optional>
#include <vector>

class OpenedKeys;

// What the list shows of a batch of stored results, opened on the cores there are: opening is
// most of what a large journal or a server's list costs to show.
namespace SummaryOpening {

struct Opened {
    bool ok = false; // false: damaged, or sealed to other keys
    JournalRow row;  // the list's row, its key left to the caller
    QByteArray underContentKey; // a sealed box's content in the form that opens faster
    QByteArray seenMac;         // what the list shows of it, vouched for (SeenResults::macOf)
};

// One for each row, in their order, each row's validity marks made under `marksUnder`; without,
// the rows carry none (what the marks cost is measured so). The marks are made here, on the same
// cores as the opening, not where the rows are put in the list one by one. The rows stay the
// caller's, and so does the memory they hold: freed on the thread that took it, it keeps the
// threads from queueing for the allocator.
std::vector<Opened> openAll(const std::vector<SealedRow>& rows, const OpenedKeys& keys,
                            const std::optional<ValidityThresholds>& marksUnder);

} // namespace SummaryOpening
