/*
 * Opens a batch of sealed results on up to four threads, the caller's among them, and turns each
 * into what the list shows. Every part reads the same rows and keys and writes only its own
 * elements of one vector sized beforehand, so the results need no lock. The call returns once
 * every part is done.
 */
#include "journal/SummaryOpening.h"

#include "journal/SeenResults.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace SummaryOpening {

namespace {

// The list's row of a stored result, with what its summary says and, under `marksUnder`, the
// validity marks its answers meet.
JournalRow rowOf(const SealedRow& sealed, const SealedContent::Summary& summary,
                 const std::optional<ValidityThresholds>& marksUnder)
{
    JournalRow row;
    row.id = sealed.id;
    row.finishedAt = sealed.finishedAt;
    row.name = summary.name;
    row.extraversion = summary.extraversion;
    row.neuroticism = summary.neuroticism;
    row.lie = summary.lie;
    row.hostName = sealed.hostName;
    row.group = summary.group;
    if (marksUnder)
        row.validity = ValidityMarks::of(summary.answers, summary.lie, *marksUnder);
    return row;
}

} // namespace

std::vector<Opened> openAll(const std::vector<SealedRow>& rows, const OpenedKeys& keys,
                            const std::optional<ValidityThresholds>& marksUnder)
{
    std::vector<Opened> opened(rows.size());
    // A few hundred rows each at least: a thread's start costs more than a few openings.
    const int parts = int(std::min<size_t>(size_t(std::clamp(QThread::idealThreadCount(), 1, 4)),
                                           std::max<size_t>(rows.size() / 256, 1)));
    // Parts take interleaved rows: 1000 rows on eight cores make min(4, 1000 / 256) = 3 parts, and
    // part 1 opens rows 1, 4, 7 and so on. Below 512 rows there is one part, run by the caller.
    const auto openPart = [&](int part) {
        for (size_t i = size_t(part); i < rows.size(); i += size_t(parts)) {
            const SealedRow& row = rows[i];
            Opened& one = opened[i];
            SealedContent::Summary summary;
            one.ok = SealedContent::openSummary(row.content, keys,
                                                SealedContent::Outside::of(row), &summary,
                                                &one.underContentKey);
            // A row that fails to open keeps its place with ok false, so indices still match the
            // input.
            if (one.ok) {
                one.row = rowOf(row, summary, marksUnder);
                one.seenMac = SeenResults::macOf(keys, row, summary);
            }
        }
    };
    QSemaphore done;
    for (int part = 1; part < parts; ++part)
        QThreadPool::globalInstance()->start([&openPart, &done, part] {
            openPart(part);
            done.release();
        });
    openPart(0);
    // The pool's tasks hold references to this function's locals, so it must not return before
    // each has released.
    done.acquire(parts - 1);
    return opened;
}

} // namespace SummaryOpening
