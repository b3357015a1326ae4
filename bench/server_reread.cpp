// The journal window's list of a journal server holding RESULTS sealed results, opened with the
// psychologist's keys, on one throwaway PostgreSQL cluster: its first reading (every result
// fetched and opened), the reference; then read again with nothing changed, and read again after
// another computer has added one result and the psychologist has changed the group of another,
// each the median of ROUNDS, with how many contents each reading opened.
//
//   bench_server_reread [results] [rounds]        (defaults: 100000, 5)
#include "../tests/journal/JournalFixtures.h"
#include "../tests/server/PgCluster.h"

#include "journal/Journal.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerJournalSource.h"
#include "server/ServerSchema.h"
#include "server/ServerUpload.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <sodium.h>

#include <algorithm>

namespace {

QTextStream out(stdout);

// Ends the run with exit code 1. As it does not return, callers use what they have just checked
// without a second test.
[[noreturn]] void fail(const QString& why)
{
    QTextStream(stderr) << "bench_server_reread: " << why << Qt::endl;
    std::exit(1);
}

// Works on a copy and needs at least one value. With 10, 40, 20, 30 it gives 25, the mean of the
// middle two.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// The whole list, asked for and waited for: how long it took, and how many results it holds.
double readList(ServerJournalSource& source, quint64 ticket, qsizetype* listed)
{
    // The spy has to exist before the request, or an early answer would be missed. The wait goes
    // on, with events being handled, until the latest signal has its argument 2 set; argument 3 is
    // then the error text, empty on success. The clock is read before these checks. The count
    // comes from the last signal's list alone and is not summed over the signals.
    QSignalSpy read(&source, &JournalSource::keysRead);
    QElapsedTimer timer;
    timer.start();
    source.requestKeys({}, ticket);
    if (!QTest::qWaitFor([&] { return !read.isEmpty() && read.constLast().at(2).toBool(); },
                         600000))
        fail(QStringLiteral("the list was never read"));
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!read.constLast().at(3).toString().isEmpty())
        fail(read.constLast().at(3).toString());
    *listed = read.constLast().at(1).value<QList<qint64>>().size();
    return ms;
}

// Results of a computer's protected journal sent to the server, as its sender does.
void keepAndSend(const QString& path, const JournalKeys& keys, const QList<JournalRecord>& records,
                 const ServerAddress& address)
{
    // Called once for the first computer and then once a round for the second, on the same file.
    // Only the first call on a file protects it; later ones find it protected and go straight to
    // adding.
    Journal::Opened journal = Journal::open(path);
    if (!journal.journal || (!journal.journal->isProtected() && !journal.journal->protect(keys).ok()) ||
        !journal.journal->addAll(records).ok())
        fail(QStringLiteral("the journal was not written"));
    ServerConnection::Opened server = ServerConnection::open(address);
    if (!server.connection)
        fail(server.error.reason());
    QSqlDatabase database = server.connection->database();
    // Results confirmed in an earlier call are not sent again, so a later round sends just its new
    // one. With nothing left waiting, the server holds all the records on return and the caller
    // can read the list at once.
    const ServerUpload::Outcome sent = ServerUpload::sendBacklog(*journal.journal, database);
    if (!sent.error.ok() || sent.waiting != 0)
        fail(sent.error.reason());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int results = arguments.size() > 1 ? arguments.at(1).toInt() : 100000;
    const int rounds = arguments.size() > 2 ? arguments.at(2).toInt() : 5;

    PgCluster cluster;
    QString error;
    if (!cluster.start(&error))
        fail(error);
    if (!cluster.createDatabase(QStringLiteral("bench")))
        fail(QStringLiteral("no database"));
    QString why;
    const ServerAddress address =
        ServerAddress::parse(cluster.socketAddress(QStringLiteral("bench")), &why);
    // The cheapest derivation: what is measured is the reading, not the password.
    const QString password = QStringLiteral("Пароль психолога");
    const JournalKeys::Created keys = JournalKeys::create(
        password, PasswordKey::parameters(PasswordKey::floorOpsLimit, PasswordKey::floorMemLimit,
                                          PasswordKey::lanesHere()));
    // The JournalKeys are enough to protect a journal and to set up the server, but the window has
    // to open contents, which takes the keys opened with the password. The pointer is null if the
    // keys could not be made, so the one check below covers both steps.
    const std::shared_ptr<const OpenedKeys> opened =
        keys.keys ? OpenedKeys::of(keys.keys->openWithPassword(password).keys) : nullptr;
    if (!opened)
        fail(QStringLiteral("no keys"));
    {
        ServerConnection::Opened admin = ServerConnection::open(address);
        if (!admin.connection)
            fail(admin.error.reason());
        QSqlDatabase database = admin.connection->database();
        ServerSchema::Initialized done;
        if (const ServerError failed = ServerSchema::initialize(database, keys.keys, &done);
            !failed.ok())
            fail(failed.reason());
    }

    QTemporaryDir scratch;
    QList<JournalRecord> records;
    records.reserve(results);
    for (int i = 0; i < results; ++i) {
        records << sampleRecord(i, QStringLiteral("Тестируемая %1").arg(i));
        // A test at a time, as one computer takes them: within the server's limit for an hour.
        records.last().finishedAt = records.last().finishedAt.addSecs(-32 * i);
    }
    keepAndSend(scratch.filePath(QStringLiteral("lab-01.sqlite")), *keys.keys, records, address);
    const QString other = scratch.filePath(QStringLiteral("lab-02.sqlite"));

    ServerJournalSource::Intervals never;
    // An hour keeps the source's own rereading out of the measurements. Such a reading would add
    // to contentsOpened() and could emit keysRead while a timed request is waiting for it.
    never.reread = std::chrono::hours(1);
    ServerJournalSource window(address, scratch.filePath(QStringLiteral("own.sqlite")), opened,
                               never);
    quint64 ticket = 0;
    qsizetype listed = 0;
    // Nothing has been read by this source yet, so the counter taken next is the number of
    // contents this reading opened. Each request gets a new ticket: 1 here, 2 and 3 in the first
    // round.
    const double firstMs = readList(window, ++ticket, &listed);
    const qint64 firstOpened = window.contentsOpened();
    if (listed != results)
        fail(QStringLiteral("the first list holds %1 results").arg(listed));

    QList<double> unchangedMs;
    QList<double> changedMs;
    qint64 unchangedOpened = 0;
    qint64 changedOpened = 0;
    for (int round = 0; round < rounds; ++round) {
        // contentsOpened() keeps growing over the source's life, so each reading's share is the
        // difference around it. The counts printed at the end are those of the last round, while
        // the times are medians over all rounds.
        qint64 before = window.contentsOpened();
        unchangedMs << readList(window, ++ticket, &listed);
        unchangedOpened = window.contentsOpened() - before;

        // The first computer used the numbers 0 to results - 1, so results + round gives a result
        // the server does not have yet.
        keepAndSend(other, *keys.keys, {sampleRecord(results + round, QStringLiteral("Новая"))},
                    address);
        // A different record is regrouped each round, so rounds must not exceed results. wait()
        // sees only signals emitted after it is called, so this relies on the source answering
        // from the event loop and not inside the request. Argument 2 is the error text, empty on
        // success.
        QSignalSpy grouped(&window, &JournalSource::groupSetFinished);
        window.requestSetGroup({records.at(round).id}, QStringLiteral("Группа %1").arg(round));
        if (!grouped.wait(60000) || !grouped.constFirst().at(2).toString().isEmpty())
            fail(QStringLiteral("the group was not changed"));
        // Taken anew, so that contents opened while the group was being changed are not counted as
        // the reading's.
        before = window.contentsOpened();
        changedMs << readList(window, ++ticket, &listed);
        changedOpened = window.contentsOpened() - before;
        // Each round adds one result and regrouping adds none: from 100000, the first round
        // expects 100001, unless MostResults caps the list lower.
        if (listed != qMin(results + round + 1, ServerJournalSource::MostResults))
            fail(QStringLiteral("the list holds %1 results").arg(listed));
    }

    out << QStringLiteral("first reading of %1 results: %2 ms, %3 opened")
               .arg(results)
               .arg(firstMs, 0, 'f', 1)
               .arg(firstOpened)
        << Qt::endl;
    // The last figure is the share of the first reading's time: 50 ms against 2000 ms is printed
    // as 0.025x.
    out << QStringLiteral("read again, nothing changed (median of %1): %2 ms, %3 opened, %4x")
               .arg(rounds)
               .arg(median(unchangedMs), 0, 'f', 1)
               .arg(unchangedOpened)
               .arg(median(unchangedMs) / firstMs, 0, 'f', 3)
        << Qt::endl;
    out << QStringLiteral("read again, one added and one regrouped (median of %1): %2 ms, %3 "
                          "opened, %4x")
               .arg(rounds)
               .arg(median(changedMs), 0, 'f', 1)
               .arg(changedOpened)
               .arg(median(changedMs) / firstMs, 0, 'f', 3)
        << Qt::endl;
    return 0;
}
