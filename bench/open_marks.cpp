// Opening a protected journal's results into the list held in memory, as the journal window does
// once the password is typed, with their validity marks and without, in one run: the results
// read from the journal in batches, opened on the cores there are (SummaryOpening), and each put
// in the list (OpenedResults). With the marks, each row's marks are made from its answers and
// times as it is opened and kept with it; without, the same row is kept with none. Both read the
// answers and times out of the opened content, one pass over bytes already in the cache.
// Measured ROUNDS times each, in turn, each first in every other round, and the medians printed:
//   without_ms, with_ms, ratio (with / without), results, marked.
//
// Usage: bench_open_marks JOURNAL PASSWORD [ROUNDS]
#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/OpenedResults.h"
#include "journal/SummaryOpening.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t rowsPerBatch = 4096; // as the journal window's source reads them

struct Opening {
    double ms = 0;
    qint64 results = 0;
    qint64 marked = 0;
};

Opening openAll(Journal& journal, const OpenedKeys& keys, bool withMarks)
{
    const ValidityThresholds thresholds;
    OpenedResults held(thresholds);
    Opening opening;
    QElapsedTimer timer;
    timer.start();
    std::vector<SealedRow> batch;
    batch.reserve(rowsPerBatch);
    const auto take = [&] {
        const std::vector<SummaryOpening::Opened> opened = SummaryOpening::openAll(
            batch, keys, withMarks ? std::optional(thresholds) : std::nullopt);
        for (size_t i = 0; i < batch.size(); ++i) {
            if (!opened[i].ok)
                continue;
            const JournalRow& row = opened[i].row;
            opening.marked += row.validity.marks ? 1 : 0;
            held.put(row, batch[i].key);
        }
        batch.clear();
    };
    journal.readSealed(QString(), {}, QStringLiteral("r.id"), [&](const SealedRow& row) {
        batch.push_back(row);
        if (batch.size() >= rowsPerBatch)
            take();
        return true;
    });
    take();
    opening.ms = timer.nsecsElapsed() / 1e6;
    opening.results = held.size();
    return opening;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: bench_open_marks JOURNAL PASSWORD [ROUNDS]\n");
        return 2;
    }
    const int rounds = arguments.size() > 3 ? std::max(arguments[3].toInt(), 1) : 5;
    const std::optional<JournalKeys> kept = JournalProtection::keysOf(arguments[1]);
    if (!kept) {
        std::fprintf(stderr, "the journal is not protected\n");
        return 1;
    }
    const JournalProtection::Unlocked unlocked = JournalProtection::unlock(*kept, arguments[2]);
    if (!unlocked.keys) {
        std::fprintf(stderr, "the password does not open the journal\n");
        return 1;
    }
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(arguments[1], readOnly);
    if (!opened.journal) {
        std::fprintf(stderr, "the journal does not open\n");
        return 1;
    }
    openAll(*opened.journal, *unlocked.keys, true); // the file in the page cache, the pool warm
    std::vector<double> without;
    std::vector<double> with;
    Opening last;
    // Each goes first in every other round, so that neither always follows the other's freeing.
    for (int round = 0; round < rounds; ++round) {
        for (const bool marks : {round % 2 == 0, round % 2 != 0}) {
            const Opening opening = openAll(*opened.journal, *unlocked.keys, marks);
            (marks ? with : without).push_back(opening.ms);
            if (marks)
                last = opening;
        }
    }
    const double w = median(without);
    const double m = median(with);
    std::printf("without_ms=%.1f with_ms=%.1f ratio=%.3f results=%lld marked=%lld\n", w, m, m / w,
                last.results, last.marked);
    return 0;
}
