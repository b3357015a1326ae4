// Puts 10,000 results of a large journal in a group, as the journal window does for a selection,
// and compares it with the least SQLite itself needs for the same change: the sqlite3 C interface
// running one prepared UPDATE per result in one transaction, on the same file, that writes each
// result's row anew as it is (the group is inside its sealed content, which only Velmora opens). The two are
// measured in turn, RUNS times each, each run giving the results a group they are not in yet, and
// the medians printed. The results are taken out of any group at the end, so the journal is as
// it was for the next run.
//
// Usage: bench_set_group JOURNAL [RUNS]
// Prints "set_group_ms=<median> sqlite_ms=<median> results=<count>".
#include "journal/Journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int selected = 10000;

[[noreturn]] void fail(const char* what, const QString& why)
{
    std::fprintf(stderr, "bench_set_group: %s: %s\n", what, qPrintable(why));
    std::exit(1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The reference: SQLite's own interface, as the journal is configured (WAL, synchronous=FULL).
double sqliteSetGroup(const QString& path, const QList<QUuid>& ids, const QString& group)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        fail("sqlite3_open_v2", QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA busy_timeout=3000", nullptr, nullptr,
                 nullptr);
    Q_UNUSED(group) // inside the sealed content, where SQLite does not reach
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* update = nullptr;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "UPDATE sealed_result SET content = content, group_changed_ms = ?2 "
                       "WHERE uuid = ?3",
                       -1, &update, nullptr);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QUuid& id : ids) {
        const QByteArray uuid = id.toString(QUuid::WithoutBraces).toLatin1();
        sqlite3_bind_int64(update, 2, now);
        sqlite3_bind_text(update, 3, uuid.constData(), int(uuid.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(update) != SQLITE_DONE)
            fail("UPDATE", QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("COMMIT", QString::fromUtf8(sqlite3_errmsg(db)));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

double velmoraSetGroup(Journal& journal, const QList<QUuid>& ids, const QString& group)
{
    QElapsedTimer timer;
    timer.start();
    if (const JournalError error = journal.setGroup(ids, group); !error.ok())
        fail("Journal::setGroup", error.reason());
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_set_group JOURNAL [RUNS]\n");
        return 2;
    }
    const QString path = arguments[1];
    const int runs = arguments.size() > 2 ? arguments[2].toInt() : 11;
    Journal::Opened opened = Journal::open(path);
    if (!opened.journal)
        fail(qPrintable(path), opened.error.reason());
    Journal& journal = *opened.journal;

    // A selection spread evenly over the whole journal: every hundredth result of a million.
    QList<QUuid> ids;
    {
        const qint64 step = std::max<qint64>(1, journal.count() / selected);
        QSqlQuery query(journal.database());
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT uuid FROM sealed_result WHERE id % %1 = 0 LIMIT %2")
                       .arg(step)
                       .arg(selected));
        while (query.next())
            ids << QUuid::fromString(query.value(0).toString());
    }
    if (ids.size() < selected)
        fail(qPrintable(path), QStringLiteral("only %1 results to select").arg(ids.size()));

    // Both warm up once: the pages of the selection are cached.
    velmoraSetGroup(journal, ids, QStringLiteral("разогрев 1"));
    sqliteSetGroup(path, ids, QStringLiteral("разогрев 2"));
    std::vector<double> velmora, reference;
    for (int i = 0; i < runs; ++i) {
        velmora.push_back(velmoraSetGroup(journal, ids, QStringLiteral("7Б, осень %1").arg(i)));
        reference.push_back(sqliteSetGroup(path, ids, QStringLiteral("7Б, весна %1").arg(i)));
    }
    if (const JournalError error = journal.setGroup(ids, QString(), Journal::GroupMark::OnServer);
        !error.ok())
        fail("taking the results out of the group", error.reason());
    std::printf("set_group_ms=%.3f sqlite_ms=%.3f results=%lld\n", median(velmora),
                median(reference), qint64(ids.size()));
    return 0;
}
