// What the lab's role, which every pupil's account can reach, may do to the journal server, on a
// real PostgreSQL cluster that this test starts and removes: it reads the public key alone, and
// the server refuses the rows that would hide the real results; a lab computer keeps the public
// key alone; a server of the previous layout is brought up to date with nothing lost; and
// --init-server takes the owner's password from a file, or from libpq's own, never the command
// line.

#include "../journal/JournalFixtures.h"
#include "PgCluster.h"
#include "ServerFixtures.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/KeptKeysFile.h"
#include "server/ServerJournalSource.h"
#include "server/ServerKeys.h"
#include "server/ServerSchemaVersion.h"
#include "server/ServerUpload.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

Q_DECLARE_METATYPE(ServerProblem)

namespace {

const QString password = QStringLiteral("Пароль психолога 2026");

// The names the psychologist's window lists from the server, opened with `keys`.
QStringList psychologistsList(const ServerAddress& address, const QString& journalPath,
                              const std::shared_ptr<const OpenedKeys>& keys)
{
    ServerJournalSource source(address, journalPath, keys);
    QSignalSpy read(&source, &JournalSource::keysRead);
    source.requestKeys({}, 1);
    if (!QTest::qWaitFor([&read] { return !read.isEmpty() && read.constLast().at(2).toBool(); },
                         30000))
        return {QStringLiteral("no list within 30 s")};
    QStringList names;
    for (const JournalRow& row : source.rows(read.constLast().at(1).value<QList<qint64>>()))
        names << row.name;
    names.sort();
    return names;
}

// A result as the lab's role could forge it, finishing at `moment` (SQL) on `host`.
QString forgedRows(const QString& moment, const QString& host, int rows)
{
    return QStringLiteral("INSERT INTO velmora_result (uuid, finished_at, utc_offset_s, "
                          "program_version, host_name, content, revision) SELECT "
                          "gen_random_uuid(), %1, 0, '1.0.0', '%2', '\\x00'::bytea, 0 FROM "
                          "generate_series(1, %3)")
        .arg(moment, host)
        .arg(rows);
}

struct InitRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// `velmora --init-server` in a session of its own, with no terminal to ask at, and libpq's
// password file `pgpass`.
InitRun initServer(const QString& address, const QString& journal, const QString& pgpass,
                   const QString& passwordFile = QString(),
                   const QString& journalPasswordFile = QString())
{
    QProcess velmora;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSFILE"), pgpass);
    velmora.setProcessEnvironment(environment);
    velmora.setChildProcessModifier([] { ::setsid(); });
    QStringList arguments{QStringLiteral("--init-server"), address,
                          QStringLiteral("--journal-file"), journal};
    if (!passwordFile.isEmpty())
        arguments << QStringLiteral("--password-file") << passwordFile;
    if (!journalPasswordFile.isEmpty())
        arguments << QStringLiteral("--sign-with") << journalPasswordFile;
    velmora.start(qEnvironmentVariable("VELMORA_BINARY"), arguments);
    if (!velmora.waitForFinished(120000))
        return {};
    return {velmora.exitCode(), QString::fromUtf8(velmora.readAllStandardOutput()),
            QString::fromUtf8(velmora.readAllStandardError())};
}

bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// The grants an administrator gave a server of layout 3, as its README said.
QString thirdLayoutGrants()
{
    return QStringLiteral(
        "GRANT INSERT ON velmora_result TO velmora_lab;\n"
        "GRANT SELECT (uuid) ON velmora_result TO velmora_lab;\n"
        "GRANT USAGE ON SEQUENCE velmora_revision TO velmora_lab;\n"
        "GRANT SELECT ON velmora_schema, velmora_key, velmora_erased TO velmora_lab;\n"
        "GRANT SELECT, INSERT, DELETE ON velmora_result TO velmora_psychologist;\n"
        "GRANT UPDATE (content, group_changed_at) ON velmora_result TO velmora_psychologist;\n"
        "GRANT USAGE ON SEQUENCE velmora_revision TO velmora_psychologist;\n"
        "GRANT SELECT, INSERT ON velmora_erased TO velmora_psychologist;\n"
        "GRANT SELECT, INSERT, UPDATE ON velmora_key TO velmora_psychologist;\n"
        "GRANT SELECT ON velmora_schema TO velmora_psychologist;\n");
}

} // namespace

class LabRoleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void labComputerKeepsThePublicKeyAlone_data();
    void labComputerKeepsThePublicKeyAlone();
    void attacksAsTheLabRole_data();
    void attacksAsTheLabRole();
    void refusedResultWaitsOnItsComputer_data();
    void refusedResultWaitsOnItsComputer();
    void thirdLayoutBroughtUpToDate_data();
    void thirdLayoutBroughtUpToDate();
    void ownersPassword_data();
    void ownersPassword();

private:
    QString newDatabase(bool withJournal = true, const QString& owner = "velmora_owner");
    QString journalPath(int computer = 0) const
    {
        return m_scratch->filePath(QStringLiteral("lab-%1/journal.sqlite").arg(computer));
    }
    ServerAddress as(const QString& database, const QString& role) const
    {
        return roleAddress(m_cluster, database, role);
    }
    // Two lab computers that took the server's key set on the lab's role and sent their results.
    struct Lab {
        QString database;
        QList<QList<JournalRecord>> results; // by computer
    };
    Lab labWithResults();
    // Every computer still holds its results, and sends whatever waits; the psychologist's list
    // shows every real result, and nothing else that opens.
    void nothingLost(const Lab& lab);

    PgCluster m_cluster;
    std::unique_ptr<QTemporaryDir> m_scratch;
    int m_databases = 0;
    TestKeys m_keys;
};

void LabRoleTest::initTestCase()
{
    QVERIFY2(QFileInfo(qEnvironmentVariable("VELMORA_BINARY")).isExecutable(),
             "run through ctest, which sets VELMORA_BINARY");
    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    QVERIFY(m_cluster.sql(QStringLiteral("postgres"),
                          QStringLiteral("CREATE ROLE velmora_owner LOGIN")));
    m_keys = TestKeys::make(password);
    QVERIFY(m_keys.opened);
}

void LabRoleTest::cleanupTestCase()
{
    m_cluster.kill();
}

void LabRoleTest::init()
{
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
}

QString LabRoleTest::newDatabase(bool withJournal, const QString& owner)
{
    const QString name = QStringLiteral("case_%1").arg(++m_databases);
    if (!m_cluster.sql(QStringLiteral("postgres"),
                       QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 LC_CTYPE 'C.UTF-8' "
                                      "LC_COLLATE 'C.UTF-8' OWNER %2")
                           .arg(name, owner)))
        return QString();
    if (withJournal && !makeJournal(m_cluster, name, m_keys.keys))
        return QString();
    return name;
}

LabRoleTest::Lab LabRoleTest::labWithResults()
{
    Lab lab;
    lab.database = newDatabase();
    if (lab.database.isEmpty())
        return lab;
    for (int computer = 0; computer < 2; ++computer) {
        QList<JournalRecord> records;
        for (int i = 0; i <= computer; ++i) {
            records << sampleRecord(10 * computer + i,
                                    QStringLiteral("Настоящий %1-%2").arg(computer).arg(i));
            records.last().hostName = QStringLiteral("lab-%1").arg(computer);
        }
        // Kept in the clear until the first round takes the server's key set.
        Journal::Opened opened = Journal::open(journalPath(computer));
        if (!opened.journal || !opened.journal->addAll(records).ok())
            return {};
        opened.journal.reset();
        const ServerUpload::Outcome outcome =
            sendRound(journalPath(computer), as(lab.database, labRole()));
        if (!outcome.error.ok() || outcome.waiting != 0) {
            qWarning("not sent: %s", qPrintable(outcome.error.reason()));
            return {};
        }
        lab.results << records;
    }
    return lab;
}

void LabRoleTest::nothingLost(const Lab& lab)
{
    QStringList real;
    for (int computer = 0; computer < lab.results.size(); ++computer) {
        const ServerUpload::Outcome outcome =
            sendRound(journalPath(computer), as(lab.database, labRole()));
        QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
        QCOMPARE(outcome.waiting, 0);
        int unopened = -1;
        const QMap<QUuid, JournalRecord> here =
            openedHere(journalPath(computer), *m_keys.opened, &unopened);
        QCOMPARE(unopened, 0);
        QCOMPARE(here.size(), lab.results.at(computer).size());
        for (const JournalRecord& record : lab.results.at(computer)) {
            QVERIFY2(sameRecord(here.value(record.id), record), qPrintable(record.name));
            real << record.name;
        }
    }
    real.sort();
    // Forged rows, which open with no key, are named on the error output and passed over.
    QCOMPARE(psychologistsList(as(lab.database, psychologistRole()), journalPath(9), m_keys.opened),
             real);
}

void LabRoleTest::labComputerKeepsThePublicKeyAlone_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("heldWholeBefore"); // the computer took the whole set from layout 3
    QTest::addColumn<bool>("keptWhole");
    QTest::newRow("a new lab computer") << labRole() << false << false;
    QTest::newRow("a lab computer that held the whole set, after a change of password")
        << labRole() << true << false;
    QTest::newRow("the psychologist's computer") << psychologistRole() << false << true;
}

// A lab computer's round takes the public key alone, into its journal and beside it, and still
// seals to it; the psychologist's computer takes the whole set, which the password opens.
void LabRoleTest::labComputerKeepsThePublicKeyAlone()
{
    QFETCH(QString, role);
    QFETCH(bool, heldWholeBefore);
    QFETCH(bool, keptWhole);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const JournalRecord record = sampleRecord(1, QStringLiteral("Сидорова Мария"));
    if (heldWholeBefore) {
        QVERIFY(keepProtected(journalPath(), {record}, m_keys.keys));
        QVERIFY(KeptKeysFile::write(journalPath(), m_keys.keys).isEmpty());
        // The psychologist changes the password on the server.
        const std::optional<JournalKeys> changed = m_keys.keys.withPassword(
            m_keys.opened->pair(), QStringLiteral("Новый пароль 2027"), quickKdf());
        QVERIFY(changed);
        ServerConnection::Opened server = ServerConnection::open(as(database, psychologistRole()));
        QVERIFY(server.connection);
        QSqlDatabase db = server.connection->database();
        QVERIFY(ServerKeys::replace(db, *changed).ok());
    } else {
        QVERIFY(Journal::open(journalPath()).journal->addAll({record}).ok());
    }

    const ServerUpload::Outcome outcome = sendRound(journalPath(), as(database, role));
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.waiting, 0);

    QFile beside(KeptKeysFile::pathFor(journalPath()));
    QVERIFY(beside.open(QIODevice::ReadOnly));
    const QByteArray besideBytes = beside.readAll();
    const std::optional<JournalKeys> kept = JournalKeys::fromBytes(besideBytes);
    QVERIFY(kept && kept->sameKeysAs(m_keys.keys));
    QCOMPARE(kept->hasWrappedKey(), keptWhole);
    QCOMPARE(besideBytes.contains("\"password\""), keptWhole);
    QCOMPARE(besideBytes.contains("\"recovery\""), keptWhole);
    const std::optional<JournalKeys> inJournal = Journal::open(journalPath()).journal->keys();
    QVERIFY(inJournal && inJournal->sameKeysAs(m_keys.keys));
    QCOMPARE(inJournal->hasWrappedKey(), keptWhole);
    const JournalProtection::Unlocked unlocked = JournalProtection::unlock(
        *kept, heldWholeBefore ? QStringLiteral("Новый пароль 2027") : password);
    QCOMPARE(unlocked.failure,
             keptWhole ? JournalKeys::Failure::None : JournalKeys::Failure::PublicOnly);

    // Sealed to the server's key all the same: the psychologist opens it there.
    const QMap<QUuid, JournalRecord> onServer = openedOnServer(m_cluster, database, *m_keys.opened);
    QCOMPARE(onServer.size(), 1);
    QVERIFY(sameOnServer(onServer.value(record.id), record));
}

void LabRoleTest::attacksAsTheLabRole_data()
{
    QTest::addColumn<QString>("attack");  // SQL run as the lab's role
    QTest::addColumn<QString>("refusal"); // what the server answers, in psql's error
    QTest::newRow("the wrapped key read") << "SELECT keys FROM velmora_key_wrapped"
                                          << "permission denied";
    QTest::newRow("the wrapped key joined to the public part")
        << "SELECT w.keys FROM velmora_key k JOIN velmora_key_wrapped w USING (id)"
        << "permission denied";
    QTest::newRow("a result dated two days ahead")
        << forgedRows("now() + interval '2 days'", "lab-0", 1) << "more than a day after";
    QTest::newRow("a hundred thousand results dated ahead, from as many computers")
        << "INSERT INTO velmora_result (uuid, finished_at, utc_offset_s, program_version, "
           "host_name, content, revision) SELECT gen_random_uuid(), now() + interval '3 days', "
           "0, '1.0.0', 'pc-' || n, '\\x00'::bytea, 0 FROM generate_series(1, 100000) n"
        << "more than a day after";
    QTest::newRow("one more than the hourly limit from one computer")
        << forgedRows("now()", "lab-0", ServerSchema::ResultsPerComputerHour) + ";\n" +
               forgedRows("now()", "lab-0", 1)
        << QStringLiteral("more than %1 results").arg(ServerSchema::ResultsPerComputerHour);
    QTest::newRow("the limit past in one statement")
        << forgedRows("now() - interval '1 day'", "lab-1", ServerSchema::ResultsPerComputerHour + 1)
        << QStringLiteral("more than %1 results").arg(ServerSchema::ResultsPerComputerHour);
    QTest::newRow("the checks switched off")
        << "ALTER TABLE velmora_result DISABLE TRIGGER velmora_result_admitted"
        << "must be owner";
    QTest::newRow("the triggers skipped as a replica") << "SET session_replication_role = replica"
                                                       << "permission denied";
    QTest::newRow("the check replaced")
        << "CREATE OR REPLACE FUNCTION velmora_result_admitted() RETURNS trigger LANGUAGE "
           "plpgsql AS $$BEGIN RETURN NEW; END$$"
        << "must be owner|permission denied";
}

// Each attack is refused; every computer keeps its copy, and the psychologist's list shows every
// real result.
void LabRoleTest::attacksAsTheLabRole()
{
    QFETCH(QString, attack);
    QFETCH(QString, refusal);
    const Lab lab = labWithResults();
    QVERIFY(!lab.database.isEmpty() && lab.results.size() == 2);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(refusal));
    QVERIFY(
        !m_cluster.sql(lab.database, QStringLiteral("SET ROLE %1;\n%2").arg(labRole(), attack)));
    nothingLost(lab);
}

void LabRoleTest::refusedResultWaitsOnItsComputer_data()
{
    QTest::addColumn<int>("results");       // kept on one computer
    QTest::addColumn<int>("secondsApart");  // between their finishing moments
    QTest::addColumn<bool>("twoDaysAhead"); // the computer's clock two days ahead for the last
    QTest::addColumn<ServerProblem>("problem");
    QTest::addColumn<int>("refused");
    QTest::newRow("a clock two days ahead")
        << 3 << 600 << true << ServerProblem::FinishedTooLate << 1;
    QTest::newRow("more than the limit in one hour")
        << ServerSchema::ResultsPerComputerHour + 2 << 10 << false << ServerProblem::TooManyInAnHour
        << 2;
}

// A result the server refuses stays on its computer, counted as waiting and named on the error
// output, round after round; the others, and the results kept later, go all the same.
void LabRoleTest::refusedResultWaitsOnItsComputer()
{
    QFETCH(int, results);
    QFETCH(int, secondsApart);
    QFETCH(bool, twoDaysAhead);
    QFETCH(ServerProblem, problem);
    QFETCH(int, refused);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const QDateTime start(QDate(2026, 12, 15), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    QList<JournalRecord> records;
    for (int i = 0; i < results; ++i) {
        records << sampleRecord(i, QStringLiteral("Ученик %1").arg(i));
        records.last().finishedAt = start.addSecs(qint64(secondsApart) * i);
    }
    if (twoDaysAhead)
        records.last().finishedAt =
            QDateTime::currentDateTime().addDays(2).toOffsetFromUtc(3 * 3600);
    QVERIFY(keepProtected(journalPath(), records, m_keys.keys));
    const ServerAddress lab = as(database, labRole());

    for (int round = 0; round < 2; ++round) {
        const ServerUpload::Outcome outcome = sendRound(journalPath(), lab);
        QCOMPARE(outcome.error.problem, problem);
        QVERIFY2(outcome.error.cause().contains(QStringLiteral("не принял")),
                 qPrintable(outcome.error.cause()));
        QCOMPARE(outcome.sent, round == 0 ? qint64(results - refused) : 0);
        QCOMPARE(outcome.waiting, qint64(refused));
    }
    QCOMPARE(openedOnServer(m_cluster, database, *m_keys.opened).size(), results - refused);
    // Their confirmations lost, the results the server took go again, and it takes them again:
    // a copy it holds never counts against its own hour.
    {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(QSqlQuery(opened.journal->database())
                    .exec(QStringLiteral("UPDATE sealed_result SET server_confirmed_ms = NULL")));
    }
    const ServerUpload::Outcome again = sendRound(journalPath(), lab);
    QCOMPARE(again.error.problem, problem);
    QCOMPARE(again.sent, qint64(results - refused));
    QCOMPARE(again.waiting, qint64(refused));
    QCOMPARE(openedOnServer(m_cluster, database, *m_keys.opened).size(), results - refused);
    int unopened = -1;
    QCOMPARE(openedHere(journalPath(), *m_keys.opened, &unopened).size(), results);
    QCOMPARE(unopened, 0);

    // A result kept later, in another hour, is not held up behind the refused ones.
    JournalRecord later = sampleRecord(500, QStringLiteral("Позже Пётр"));
    later.finishedAt = start.addDays(1);
    QVERIFY(Journal::open(journalPath()).journal->add(later).ok());
    const ServerUpload::Outcome outcome = sendRound(journalPath(), lab);
    QCOMPARE(outcome.error.problem, problem);
    QCOMPARE(outcome.sent, 1);
    QCOMPARE(outcome.waiting, qint64(refused));
    QVERIFY(openedOnServer(m_cluster, database, *m_keys.opened).contains(later.id));
}

void LabRoleTest::thirdLayoutBroughtUpToDate_data()
{
    QTest::addColumn<bool>("damagedKeys");
    QTest::newRow("a server of layout 3") << false;
    QTest::newRow("its key row damaged: nothing changes") << true;
}

// A server of layout 3, with results from two computers, an erasure and the whole key set where
// the lab's role read it: --init-server splits off the wrapped key and adds the checks in one
// transaction, and every result, the erasure and the key set are as they were; the grants given
// to layout 3 go on working, and the lab's role reads the public key alone.
void LabRoleTest::thirdLayoutBroughtUpToDate()
{
    QFETCH(bool, damagedKeys);
    const QString database = newDatabase(false);
    QVERIFY(!database.isEmpty());
    QStringList statements{QStringLiteral("SET ROLE velmora_owner")};
    for (int step = 1; step <= 3; ++step)
        statements << ServerSchema::migrationTo(step);
    statements
        << QStringLiteral("DROP TABLE %1").arg(QLatin1String(ServerSchema::ClearResultsTable))
        << QStringLiteral("CREATE TABLE velmora_schema (version integer NOT NULL)")
        << QStringLiteral("INSERT INTO velmora_schema VALUES (3)")
        << QStringLiteral("INSERT INTO velmora_key (id, keys) VALUES (1, decode('%1', "
                          "'base64'))")
               .arg(QString::fromLatin1(damagedKeys ? QByteArray("bm90IGEga2V5IHNldA==")
                                                    : m_keys.keys.toBytes().toBase64()))
        << QStringLiteral("INSERT INTO velmora_erased (uuid) VALUES (gen_random_uuid())");
    QVERIFY(m_cluster.sql(database, statements.join(QStringLiteral(";\n")) + u';'));
    QVERIFY(m_cluster.sql(database, QStringLiteral(R"sql(
DO $$BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velmora_lab') THEN
        CREATE ROLE velmora_lab LOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velmora_psychologist') THEN
        CREATE ROLE velmora_psychologist LOGIN;
    END IF;
END$$;
)sql") + thirdLayoutGrants()));

    // The results of two computers, sent by the program of layout 3 (the same rows).
    QList<JournalRecord> all;
    for (int computer = 0; computer < 2; ++computer) {
        QList<JournalRecord> records;
        for (int i = 0; i < 2; ++i) {
            records << sampleRecord(10 * computer + i,
                                    QStringLiteral("Прежний %1-%2").arg(computer).arg(i));
            records.last().hostName = QStringLiteral("lab-%1").arg(computer);
        }
        QVERIFY(keepProtected(journalPath(computer), records, m_keys.keys));
        Journal::Opened opened = Journal::open(journalPath(computer));
        QList<SealedRow> rows;
        QVERIFY(opened.journal
                    ->readSealed(QString(), {}, QStringLiteral("r.id"),
                                 [&rows](const SealedRow& row) {
                                     rows << row;
                                     return true;
                                 })
                    .ok());
        ServerConnection::Opened server =
            ServerConnection::open(addressOf(m_cluster.socketAddress(database)));
        QVERIFY(server.connection);
        QSqlDatabase db = server.connection->database();
        QVERIFY(ServerUpload::insert(db, rows).ok());
        QVERIFY(opened.journal
                    ->markConfirmed({records[0].id, records[1].id}, QDateTime::currentDateTimeUtc())
                    .ok());
        all << records;
    }

    const QString administrator = m_scratch->filePath(QStringLiteral("psychologist.sqlite"));
    QVERIFY(keepProtected(administrator, {}, m_keys.keys));
    const QString owner = QStringLiteral("host=%1 port=%2 dbname=%3 user=velmora_owner")
                              .arg(m_cluster.folder())
                              .arg(m_cluster.port())
                              .arg(database);
    // With the journal's password: the erasure layout 3 held is the psychologist's, signed now.
    const QString journalPassword = m_scratch->filePath(QStringLiteral("journal-password"));
    QVERIFY(writeFile(journalPassword, password + u'\n'));
    const InitRun run =
        initServer(owner, administrator, m_scratch->filePath("no-pgpass"), {}, journalPassword);
    QString layout;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT version FROM velmora_schema"), &layout));
    QString erased;
    QVERIFY(
        m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM velmora_erased"), &erased));
    QCOMPARE(erased.toInt(), 1);
    QString rows;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM velmora_result"), &rows));
    QCOMPARE(rows.toInt(), all.size());

    if (damagedKeys) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("не создан и не изменён")), qPrintable(run.err));
        QCOMPARE(layout.toInt(), 3);
        QString kept;
        QVERIFY(m_cluster.sql(database,
                              QStringLiteral("SELECT convert_from(keys, 'UTF8') FROM "
                                             "velmora_key"),
                              &kept));
        QCOMPARE(kept.trimmed(), QStringLiteral("not a key set"));
        return;
    }
    int unopened = -1;
    const QMap<QUuid, JournalRecord> onServer =
        openedOnServer(m_cluster, database, *m_keys.opened, &unopened);
    QCOMPARE(unopened, 0);
    QCOMPARE(onServer.size(), all.size());
    for (const JournalRecord& record : std::as_const(all))
        QVERIFY2(sameOnServer(onServer.value(record.id), record), qPrintable(record.name));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(
        run.out.contains(
            QStringLiteral("обновлён с версии 3 до версии %1").arg(ServerSchema::CurrentVersion)),
        qPrintable(run.out));
    QCOMPARE(layout.toInt(), ServerSchema::CurrentVersion);
    QString wrapped;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT encode(keys, 'base64') FROM velmora_key_wrapped"),
                          &wrapped));
    QCOMPARE(QByteArray::fromBase64(wrapped.remove(u'\n').toLatin1()), m_keys.keys.toBytes());

    // With layout 3's grants alone, the lab's role reads the public key and nothing of the
    // wrapped one, and its computers send on.
    QString publicPart;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SET ROLE velmora_lab; SELECT encode(public_key, "
                                         "'base64'), changed_ms FROM velmora_key"),
                          &publicPart));
    QCOMPARE(publicPart.trimmed(), QStringLiteral("%1|%2")
                                       .arg(QString::fromLatin1(m_keys.keys.publicKey().toBase64()))
                                       .arg(m_keys.keys.changedMs()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("permission denied")));
    QVERIFY(!m_cluster.sql(database, QStringLiteral("SET ROLE velmora_lab; SELECT * FROM "
                                                    "velmora_key_wrapped")));
    for (int computer = 0; computer < 2; ++computer) {
        JournalRecord next = sampleRecord(40 + computer, QStringLiteral("Новый %1").arg(computer));
        QVERIFY(Journal::open(journalPath(computer)).journal->add(next).ok());
        all << next;
        const ServerUpload::Outcome outcome =
            sendRound(journalPath(computer), as(database, labRole()));
        QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
        QCOMPARE(outcome.waiting, 0);
    }
    // The psychologist's role, given the grants --init-server names, lists every result.
    QVERIFY(m_cluster.sql(database, ServerGrants::psychologist().join(u'\n')));
    QStringList names;
    for (const JournalRecord& record : std::as_const(all))
        names << record.name;
    names.sort();
    QCOMPARE(psychologistsList(as(database, psychologistRole()), administrator, m_keys.opened),
             names);
}

void LabRoleTest::ownersPassword_data()
{
    QTest::addColumn<QString>("inFile");   // --password-file's line; none without
    QTest::addColumn<QString>("inPgpass"); // libpq's password file's; none without
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QString right = PgCluster::rolePassword();
    QTest::newRow("from --password-file") << right << QString() << 0 << "создан";
    QTest::newRow("libpq's file holds it: nothing is asked") << QString() << right << 0 << "создан";
    QTest::newRow("--password-file over libpq's file") << right << "Wrong-Pass" << 0 << "создан";
    QTest::newRow("a wrong one in --password-file")
        << "Wrong-Pass" << QString() << 1
        << ServerError{ServerProblem::WrongPassword, {}, 0}.cause();
    QTest::newRow("none anywhere, and no terminal to ask at")
        << QString() << QString() << 1 << "--password-file ФАЙЛ";
}

// --init-server as an owner who must give a password over the network: from --password-file, or
// from libpq's own file where it holds one, and otherwise asked for at the terminal.
void LabRoleTest::ownersPassword()
{
    QFETCH(QString, inFile);
    QFETCH(QString, inPgpass);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QString database = newDatabase(false, PgCluster::passwordRole());
    QVERIFY(!database.isEmpty());
    const QString passwordFile =
        inFile.isEmpty() ? QString() : m_scratch->filePath(QStringLiteral("owner-password"));
    if (!passwordFile.isEmpty())
        QVERIFY(writeFile(passwordFile, inFile + u'\n'));
    const QString pgpass = m_scratch->filePath(QStringLiteral("pgpass"));
    if (!inPgpass.isEmpty())
        QVERIFY(writeFile(
            pgpass,
            QStringLiteral("127.0.0.1:*:*:%1:%2\n").arg(PgCluster::passwordRole(), inPgpass)));
    const QString address = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 "
                                           "sslmode=disable")
                                .arg(m_cluster.port())
                                .arg(database, PgCluster::passwordRole());
    const InitRun run = initServer(address, journalPath(), pgpass, passwordFile);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? run.out : run.err).contains(said), qPrintable(run.out + run.err));
    QVERIFY(!run.out.contains(PgCluster::rolePassword()) &&
            !run.err.contains(PgCluster::rolePassword()));
    QString tables;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = "
                                         "'velmora_schema'"),
                          &tables));
    QCOMPARE(tables.toInt(), exitCode == 0 ? 1 : 0);
}

QTEST_MAIN(LabRoleTest)
#include "tst_labrole.moc"
