// Opens a journal and reads its newest 50 records, as the journal window will on opening, and
// compares a large journal with a small one: the time must not grow with the journal's size.
// The two are measured in turn, RUNS times each, in one process with the SQLite driver already
// loaded, and the medians printed; then the query plan of the read.
//
// Usage: bench_open_newest LARGE SMALL [RUNS]
// Prints "large_ms=<median> small_ms=<median>" and the plan, one step a line.
#include "journal/Journal.h"
#include "journal/JournalSchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double openAndReadNewest(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    Journal::Opened opened = Journal::open(path);
    if (!opened.journal) {
        std::fprintf(stderr, "bench_open_newest: %s: %s\n", qPrintable(path),
                     qPrintable(opened.error.reason()));
        std::exit(1);
    }
    const QList<JournalRecord> newest = opened.journal->newest(50);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (newest.size() != std::min<qint64>(50, opened.journal->count())) {
        std::fprintf(stderr, "bench_open_newest: %s: read %lld records\n", qPrintable(path),
                     qint64(newest.size()));
        std::exit(1);
    }
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: bench_open_newest LARGE SMALL [RUNS]\n");
        return 2;
    }
    const int runs = arguments.size() > 3 ? arguments[3].toInt() : 21;

    // Both sides warm up once: the driver is loaded and the file's first pages are cached.
    openAndReadNewest(arguments[1]);
    openAndReadNewest(arguments[2]);
    std::vector<double> large, small;
    for (int i = 0; i < runs; ++i) {
        large.push_back(openAndReadNewest(arguments[1]));
        small.push_back(openAndReadNewest(arguments[2]));
    }
    std::printf("large_ms=%.3f small_ms=%.3f\n", median(large), median(small));

    Journal::Opened opened = Journal::open(arguments[1]);
    QSqlQuery plan(opened.journal->database());
    plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT r.uuid, r.content FROM sealed_result r "
                             "ORDER BY r.finished_ms DESC, r.id DESC LIMIT 50"));
    while (plan.next())
        std::printf("plan: %s\n", qPrintable(plan.value(3).toString()));
    return 0;
}
