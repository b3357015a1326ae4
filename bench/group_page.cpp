// The group page against the single result's detail, both on one journal, in one process, in
// turn, RUNS times each (7 unless told), one line of medians at the end:
//   group_ms   from asking for the page of group GROUP to its results read (through the source's
//              allRows(), on the page's own thread) and the page drawn with them;
//   detail_ms  from asking for one of those results to its detail drawn: the record read
//              through the same source and shown in ResultDetail;
//   ratio      group_ms / detail_ms;
//   rows       how many results the page showed.
//
// Usage: bench_group_page JOURNAL GROUP [RUNS]
#include "journal/Journal.h"
#include "journal/SqliteJournalSource.h"
#include "logic/ItemList.h"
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
    if (arguments.size() < 3 || arguments.size() > 4 || !runsOk || runs <= 0) {
        std::fprintf(stderr, "usage: bench_group_page JOURNAL GROUP [RUNS]\n");
        return 2;
    }
    Journal::Options options;
    options.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(arguments[1], options);
    if (!opened.journal) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error.reason()));
        return 1;
    }
    SqliteJournalSource source(std::move(opened.journal));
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
    const auto groupPage = [&]() -> double {
        QElapsedTimer timer;
        timer.start();
        GroupPage page(source, filter);
        QSignalSpy loaded(&page, &GroupPage::loaded);
        page.show();
        if (!page.isLoaded() && !loaded.wait(60000))
            return -1;
        page.repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        shown = page.rowsInTableOrder();
        return ms;
    };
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
    std::printf("group_ms=%.2f detail_ms=%.2f ratio=%.2f rows=%lld\n", groupMs, detailMs,
                groupMs / detailMs, qint64(shown.size()));
    return 0;
}
