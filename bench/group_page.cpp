// The group page against the single result's detail, both on one journal, in one process, in
// turn, RUNS times each (7 unless told), one line of medians at the end:
//   group_ms   from asking for the page of group GROUP to its results read (through the source's
//              allRows(), on the page's own thread) and the page drawn with them;
//   detail_ms  from asking for one of those results to its detail drawn: the record read
//              through the same source and shown in ResultDetail;
//   ratio      group_ms / detail_ms;
//   rows       how many results the page showed.
// Given LARGE, a group of many more results (10,000 in group_page.sh), also:
//   large_ms        the page of LARGE the same way, from the request to its results read, its
//                   validity marks and the scales' reliability computed, and the page drawn;
//   reliability_ms  of that, the reliability alone, as the page computes and words it
//                   (ScaleReliability over the answers it read, and its two tables);
//   large_rows      how many results that page showed.
//
// Usage: bench_group_page JOURNAL GROUP [RUNS [LARGE]]
#include "journal/Journal.h"
#include "journal/LocalJournalSource.h"
#include "logic/ItemList.h"
#include "logic/ScaleReliability.h"
#include "ui/journal/GroupFigures.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/ResultDetail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    const QStringList arguments = QApplication::arguments();
    bool runsOk = arguments.size() < 4;
    const int runs = arguments.size() >= 4 ? arguments[3].toInt(&runsOk) : 7;
    if (arguments.size() < 3 || arguments.size() > 5 || !runsOk || runs <= 0) {
        std::fprintf(stderr, "usage: bench_group_page JOURNAL GROUP [RUNS [LARGE]]\n");
        return 2;
    }
    const QString large = arguments.value(4);
    Journal::Options options;
    options.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(arguments[1], options);
    if (!opened.journal) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error.reason()));
        return 1;
    }
    LocalJournalSource source(std::move(opened.journal));
    JournalFilter filter;
    filter.groupChoice = GroupChoice::One;
    filter.group = arguments[2];

    const ItemList items = ItemList::builtIn();
    ResultDetail detail(items);
    detail.resize(440, 900);
    detail.show();
    if (!QTest::qWaitForWindowExposed(&detail)) {
        std::fprintf(stderr, "the detail was never shown\n");
        return 1;
    }

    // One page, from the request to its results drawn; its rows for the detail's turn.
    QList<JournalRow> shown;
    QList<AnswerSheet> answers;
    const auto pageOf = [&](const JournalFilter& of) -> double {
        QElapsedTimer timer;
        timer.start();
        GroupPage page(source, of);
        QSignalSpy loaded(&page, &GroupPage::loaded);
        page.show();
        if (!page.isLoaded() && !loaded.wait(60000))
            return -1;
        page.repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        shown = page.rowsInTableOrder();
        answers = page.results().answers;
        return ms;
    };
    const auto groupPage = [&] { return pageOf(filter); };
    const auto oneDetail = [&](int run) -> double {
        const QUuid id = shown[run % shown.size()].id;
        QElapsedTimer timer;
        timer.start();
        detail.showRecord(source.record(id));
        detail.repaint();
        return timer.nsecsElapsed() / 1e6;
    };

    // Caches warm up once for each, unmeasured.
    if (groupPage() < 0 || shown.isEmpty()) {
        std::fprintf(stderr, "the group page showed no results of \"%s\"\n",
                     qPrintable(filter.group));
        return 1;
    }
    oneDetail(0);
    QList<double> group;
    QList<double> single;
    for (int run = 1; run <= runs; ++run) {
        // Which of the two goes first changes every run, so that neither always follows the other.
        if (run % 2) {
            group << groupPage();
            single << oneDetail(run);
        } else {
            single << oneDetail(run);
            group << groupPage();
        }
        QCoreApplication::processEvents();
    }
    const double groupMs = median(group);
    const double detailMs = median(single);
    std::printf("group_ms=%.2f detail_ms=%.2f ratio=%.2f rows=%lld", groupMs, detailMs,
                groupMs / detailMs, qint64(shown.size()));
    if (large.isEmpty()) {
        std::printf("\n");
        return 0;
    }

    // The large group's page, and its reliability alone on the answers that page read.
    JournalFilter largeFilter = filter;
    largeFilter.group = large;
    if (pageOf(largeFilter) < 0 || shown.isEmpty()) { // warms up, unmeasured
        std::fprintf(stderr, "\nthe group page showed no results of \"%s\"\n", qPrintable(large));
        return 1;
    }
    QList<double> largeMs;
    QList<double> reliabilityMs;
    qsizetype cells = 0; // so that the tables' words are not left uncomputed
    for (int run = 1; run <= runs; ++run) {
        largeMs << pageOf(largeFilter);
        QElapsedTimer timer;
        timer.start();
        const ScaleReliability reliability = ScaleReliability::of(answers);
        cells += GroupFigures::reliabilityTable(reliability).rows.size() +
                 GroupFigures::itemTable(reliability).rows.size() +
                 GroupFigures::reliabilityNote(reliability).size();
        reliabilityMs << timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
    }
    std::printf(" large_ms=%.2f reliability_ms=%.3f large_rows=%lld\n", median(largeMs),
                median(reliabilityMs), qint64(shown.size()));
    return cells > 0 ? 0 : 1;
}
