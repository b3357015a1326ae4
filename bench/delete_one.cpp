// Deletes one result of a large journal, as the journal window does, and compares it with the
// same SQL in SQLite's own shell on the same file: the DELETE of the result by its UUID (its
// triggers take it out of the name index), under secure_delete and synchronous=FULL, as the
// journal is configured, timed by the shell's own .timer. The two are measured in turn, RUNS
// times each, each run on another result spread over the journal, and the medians printed. The
// deleted results are written back at the end, so the journal holds as many for the next run.
//
// Usage: bench_delete_one JOURNAL [RUNS]
// Prints "delete_ms=<median> sqlite_ms=<median> results=<count>".
#include "journal/Journal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const QString& why)
{
    std::fprintf(stderr, "bench_delete_one: %s: %s\n", what, qPrintable(why));
    std::exit(1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The reference: the sqlite3 shell running the DELETE alone, as the journal is configured.
double shellDelete(const QString& path, const QUuid& id)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    if (!shell.waitForStarted())
        fail("sqlite3", QStringLiteral("the sqlite3 shell is missing"));
    const QByteArray uuid = id.toString(QUuid::WithoutBraces).toLatin1();
    shell.write("PRAGMA busy_timeout=3000;\nPRAGMA synchronous=FULL;\nPRAGMA secure_delete=ON;\n"
                ".timer on\nDELETE FROM sealed_result WHERE uuid = '" +
                uuid + "';\n.timer off\nSELECT changes();\n");
    shell.closeWriteChannel();
    if (!shell.waitForFinished(60000) || shell.exitCode() != 0)
        fail("sqlite3", QString::fromLocal8Bit(shell.readAllStandardError()));
    const QString output = QString::fromLocal8Bit(shell.readAllStandardOutput());
    const QRegularExpressionMatch timed =
        QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)")).match(output);
    if (!timed.hasMatch() || !output.trimmed().endsWith(u'1'))
        fail("sqlite3", output);
    return timed.captured(1).toDouble() * 1000;
}

double velmoraDelete(Journal& journal, const QUuid& id)
{
    QElapsedTimer timer;
    timer.start();
    if (const JournalError error = journal.remove({id}); !error.ok())
        fail("Journal::remove", error.reason());
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_delete_one JOURNAL [RUNS]\n");
        return 2;
    }
    const QString path = arguments[1];
    const int runs = arguments.size() > 2 ? arguments[2].toInt() : 11;
    Journal::Opened opened = Journal::open(path);
    if (!opened.journal)
        fail(qPrintable(path), opened.error.reason());
    Journal& journal = *opened.journal;
    const qint64 count = journal.count();

    // Results spread evenly over the whole journal, each kept whole to be written back; others
    // each time, as those of an earlier run were written back under new ids.
    const int wanted = 2 * (runs + 1);
    QList<JournalRecord> records;
    {
        const qint64 step = std::max<qint64>(1, count / (wanted + 1));
        QSqlQuery query(journal.database());
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT uuid FROM sealed_result WHERE id % %1 = %2 LIMIT %3")
                       .arg(step)
                       .arg(QRandomGenerator::global()->bounded(step))
                       .arg(wanted));
        QList<QUuid> ids;
        while (query.next())
            ids << QUuid::fromString(query.value(0).toString());
        query.finish();
        for (const QUuid& id : ids) {
            if (std::optional<JournalRecord> record = journal.find(id))
                records << *record;
        }
    }
    if (records.size() < wanted)
        fail(qPrintable(path), QStringLiteral("only %1 results to delete").arg(records.size()));

    // Both warm up once: the shell's start and the first pages are not what is measured.
    velmoraDelete(journal, records[0].id);
    shellDelete(path, records[1].id);
    std::vector<double> velmora, reference;
    for (int i = 1; i <= runs; ++i) {
        velmora.push_back(velmoraDelete(journal, records[2 * i].id));
        reference.push_back(shellDelete(path, records[2 * i + 1].id));
    }
    if (const JournalError error = journal.addAll(records); !error.ok())
        fail("writing the deleted results back", error.reason());
    if (journal.count() != count)
        fail(qPrintable(path),
             QStringLiteral("%1 results after, %2 before").arg(journal.count()).arg(count));
    std::printf("delete_ms=%.3f sqlite_ms=%.3f results=%lld\n", median(velmora), median(reference),
                count);
    return 0;
}
