// Sending a backlog of results to the journal server, against psql inserting the same rows in one
// transaction, on one throwaway PostgreSQL cluster, in turn, several rounds.
//
//   bench_send_backlog [results] [rounds]        (defaults: 10000, 5)
//
// Our side is what the background sender does in one round: open the journal, connect, check the
// server's journal version, send every unconfirmed result and note each confirmation locally.
// psql's side is one process reading a file of single-row INSERTs between BEGIN and COMMIT. The
// journal is protected, as a lab computer's is: both send the same sealed rows.

#include "../tests/journal/JournalFixtures.h"
#include "../tests/server/PgCluster.h"

#include "journal/Journal.h"
#include "vault/PasswordKey.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"
#include "server/ServerUpload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <sodium.h>

#include <algorithm>
#include <cstdio>

namespace {

QTextStream out(stdout);

// Each failed check ends up here, with the reason on stderr and exit code 1. Because it does not
// return, the code after a check may use the connection or the journal without testing it again.
[[noreturn]] void fail(const QString& why)
{
    QTextStream(stderr) << "bench_send_backlog: " << why << Qt::endl;
    std::exit(1);
}

// Quotes a value for the script by doubling the apostrophes in it: lab'1 becomes 'lab''1'. The
// copy is needed because replace() changes the string it is called on. Backslashes are left alone,
// which is right under PostgreSQL's default standard_conforming_strings.
QString literal(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The same sealed rows as INSERT statements with their values written out, as psql is given them.
QByteArray psqlScript(Journal& journal)
{
    // One transaction around all the rows, so psql pays for a single commit and not for one per
    // INSERT.
    QString script = QStringLiteral("BEGIN;\n");
    const QString head =
        QStringLiteral("INSERT INTO velmora_result (uuid, finished_at, utc_offset_s, "
                       "program_version, host_name, content) VALUES (");
    // The callback returns true for each row, so that none is left out: the row count after psql's
    // run must equal the number of results.
    journal.readSealed({}, {}, QStringLiteral("r.id"), [&](const SealedRow& row) {
        // The values must stay in the order of the columns named in head. The time is written as
        // milliseconds added to the epoch, so 1500 means 1.5 s after it whatever the session's
        // time zone, and the offset goes in its own column. The content is written in bytea's hex
        // form: bytes 01 and ff become '\x01ff'.
        const QStringList values = {
            literal(row.id.toString(QUuid::WithoutBraces)),
            QStringLiteral("'epoch'::timestamptz + %1 * interval '1 millisecond'")
                .arg(row.finishedAt.toMSecsSinceEpoch()),
            QString::number(row.finishedAt.offsetFromUtc()), literal(row.programVersion),
            literal(row.hostName),
            QStringLiteral("'\\x%1'::bytea").arg(QString::fromLatin1(row.content.toHex()))};
        script += head + values.join(QStringLiteral(", ")) + QStringLiteral(");\n");
        return true;
    });
    script += QStringLiteral("COMMIT;\n");
    return script.toUtf8();
}

// Sorts its own copy, so the caller's list keeps the order of the rounds. An even count takes the
// mean of the two middle values: 4, 1, 3, 2 gives 2.5. The list must not be empty, so at least one
// round has to be run.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int results = arguments.size() > 1 ? arguments.at(1).toInt() : 10000;
    const int rounds = arguments.size() > 2 ? arguments.at(2).toInt() : 5;

    PgCluster cluster;
    QString error;
    PgCluster::Options options;
    options.fsync = true; // as a real server runs
    if (!cluster.start(options, &error))
        fail(error);
    if (!cluster.createDatabase(QStringLiteral("bench")))
        fail(QStringLiteral("no database"));
    const QString addressText = cluster.socketAddress(QStringLiteral("bench"));
    QString why;
    const ServerAddress address = ServerAddress::parse(addressText, &why);
    // The cheapest derivation: what is measured is the sending, not the password.
    const JournalKeys::Created keys = JournalKeys::create(
        QStringLiteral("Пароль психолога"),
        PasswordKey::parameters(PasswordKey::floorOpsLimit, PasswordKey::floorMemLimit,
                                PasswordKey::lanesHere()));
    if (!keys.keys)
        fail(QStringLiteral("no keys"));
    {
        // The server is set up with the same keys that protect the local journal below. The block
        // lets go of this connection before any round is timed.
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
    const QString journalPath = scratch.filePath(QStringLiteral("journal.sqlite"));
    QList<JournalRecord> records;
    records.reserve(results);
    // A test at a time, as one computer takes them: within the server's limit for an hour.
    for (int i = 0; i < results; ++i) {
        records << sampleRecord(i, QStringLiteral("Тестируемая О'Нил %1").arg(i));
        // The shift is added to the time sampleRecord gives: record 0 keeps its own, record 100
        // moves 3200 s later. At 32 s a test, an hour's shift covers about 112 results.
        records.last().finishedAt = records.last().finishedAt.addSecs(32 * i);
    }
    const QString scriptPath = scratch.filePath(QStringLiteral("rows.sql"));
    {
        // The journal is protected before the records go in, and the script is then made from the
        // sealed rows read back from it, so both sides send the same bytes. All of this is done
        // once, outside the timing. Leaving the block closes the script file, which writes out
        // what is still buffered before psql reads it.
        Journal::Opened journal = Journal::open(journalPath);
        if (!journal.journal || !journal.journal->protect(*keys.keys).ok() ||
            !journal.journal->addAll(records).ok())
            fail(QStringLiteral("the journal was not written"));
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly) || script.write(psqlScript(*journal.journal)) < 0)
            fail(QStringLiteral("the psql script was not written"));
    }

    // Asks the server itself instead of relying on what the sending side reports. A reply that is
    // not a number counts as 0 rows.
    const auto serverRows = [&cluster] {
        QString rows;
        cluster.sql(QStringLiteral("bench"), QStringLiteral("SELECT count(*) FROM velmora_result"),
                    &rows);
        return rows.toInt();
    };
    // Run before each side's turn. The row counts checked afterwards hold only if the table starts
    // empty, and the checkpoint writes out the pages left by the previous run, so that neither
    // side pays for the other's.
    const auto emptyServer = [&cluster] {
        cluster.sql(
            QStringLiteral("bench"),
            QStringLiteral("TRUNCATE velmora_result; CHECKPOINT; VACUUM ANALYZE velmora_result"));
    };

    QList<double> psqlMs;
    QList<double> velmoraMs;
    for (int round = 0; round < rounds; ++round) {
        emptyServer();
        QProcess psql;
        QElapsedTimer timer;
        timer.start();
        // The time includes starting the process and connecting, as ours includes opening the
        // journal and connecting. -X keeps a user's psqlrc out of the run. Without ON_ERROR_STOP
        // psql would carry on after a failed statement and still exit with 0, and the exit code
        // checked below would say nothing about the script.
        psql.start(PgCluster::binary(QStringLiteral("psql")),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), cluster.folder(),
                    QStringLiteral("-p"), QString::number(cluster.port()), QStringLiteral("-U"),
                    PgCluster::superuser(), QStringLiteral("-d"), QStringLiteral("bench"),
                    QStringLiteral("-f"), scriptPath});
        if (!psql.waitForFinished(600000) || psql.exitCode() != 0)
            fail(QString::fromLocal8Bit(psql.readAllStandardError()));
        psqlMs << timer.nsecsElapsed() / 1e6;
        if (serverRows() != results)
            fail(QStringLiteral("psql left %1 rows").arg(serverRows()));

        emptyServer();
        {
            // The previous round left every result marked as confirmed, and the sender would find
            // nothing to send. Clearing the marks makes the whole journal a backlog again. The
            // block closes this journal before the clock starts, so the timed part opens it anew.
            Journal::Opened journal = Journal::open(journalPath);
            QSqlQuery reset(journal.journal->database());
            reset.exec(QStringLiteral("UPDATE sealed_result SET server_confirmed_ms = NULL"));
        }
        timer.start();
        {
            Journal::Opened journal = Journal::open(journalPath);
            ServerConnection::Opened server = ServerConnection::open(address);
            if (!journal.journal || !server.connection)
                fail(QStringLiteral("no journal or no server"));
            QSqlDatabase database = server.connection->database();
            if (const ServerError wrong = ServerSchema::check(database); !wrong.ok())
                fail(wrong.reason());
            const ServerUpload::Outcome outcome =
                ServerUpload::sendBacklog(*journal.journal, database);
            // All three must hold: no error, every result sent in this one call, and none left
            // waiting. A partial sending would otherwise pass for a fast one.
            if (!outcome.error.ok() || outcome.sent != results || outcome.waiting != 0)
                fail(outcome.error.reason());
        }
        // Read after the block has ended, so letting go of the connection and the journal is part
        // of our time.
        velmoraMs << timer.nsecsElapsed() / 1e6;
        if (serverRows() != results)
            fail(QStringLiteral("the sender left %1 rows").arg(serverRows()));
        out << QStringLiteral("round %1: psql %2 ms, velmora %3 ms")
                   .arg(round + 1)
                   .arg(psqlMs.constLast(), 0, 'f', 1)
                   .arg(velmoraMs.constLast(), 0, 'f', 1)
            << Qt::endl;
    }
    const double ours = median(velmoraMs);
    const double theirs = median(psqlMs);
    // The unrounded ratio is compared with the target, and exactly 2 still meets it: 400 ms
    // against 200 ms is met, while 2.004 is printed as 2.00x and MISSED.
    const double ratio = ours / theirs;
    out << QStringLiteral("sending a backlog of %1 results, medians of %2 rounds: velmora %3 ms, "
                          "psql %4 ms, ratio %5x, target <= 2.00x (%6)")
               .arg(results)
               .arg(rounds)
               .arg(ours, 0, 'f', 1)
               .arg(theirs, 0, 'f', 1)
               .arg(ratio, 0, 'f', 2)
               .arg(ratio <= 2.0 ? QStringLiteral("met") : QStringLiteral("MISSED"))
        << Qt::endl;
    // A missed target is only printed; the exit code stays 0.
    return 0;
}
