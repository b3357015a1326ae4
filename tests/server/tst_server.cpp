// The journal server against a real PostgreSQL cluster that this test starts and removes.

#include "../journal/JournalFixtures.h"
#include "PgCluster.h"
#include "ServerFixtures.h"

#include "journal/GroupChanges.h"
#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/JournalSchema.h"
#include "journal/ResultKeeper.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerJournal.h"
#include "server/ServerJournalSource.h"
#include "server/ServerOrLocalSource.h"
#include "server/ServerReader.h"
#include "server/ServerSchema.h"
#include "server/ServerSync.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(ServerProblem)
Q_DECLARE_METATYPE(GroupChoice)

namespace {

// Everything but the report's path, which stays on the computer that saved the report.
bool sameOnServer(const JournalRecord& server, JournalRecord local)
{
    local.reportPath.clear();
    return sameRecord(server, local);
}

QMap<QUuid, JournalRecord> localRecords(const QString& journalPath)
{
    QMap<QUuid, JournalRecord> records;
    Journal::Opened opened = Journal::open(journalPath);
    if (opened.journal)
        opened.journal->forEach({}, [&records](const JournalRecord& record) {
            records.insert(record.id, record);
            return true;
        });
    return records;
}

qint64 unsentIn(const QString& journalPath)
{
    Journal::Opened opened = Journal::open(journalPath);
    return opened.journal ? opened.journal->unsentCount() : -1;
}

// The grant that lets a role change groups, as the README gives it.
QString groupGrant()
{
    return QStringLiteral("GRANT UPDATE (group_name, group_changed_at) ON velmora_result TO "
                          "velmora_psychologist;");
}

// The server's journal as the first released program made it, with one result of its own.
QString firstLayout(bool withResult)
{
    QStringList statements = ServerSchema::migrationTo(1);
    statements << QStringLiteral("CREATE TABLE velmora_schema (version integer NOT NULL)")
               << QStringLiteral("INSERT INTO velmora_schema VALUES (1)");
    if (withResult)
        statements << QStringLiteral(
                          "INSERT INTO velmora_result (uuid, finished_at, utc_offset_s, "
                          "date_line, name, extraversion, neuroticism, lie, "
                          "program_version, host_name, %1) VALUES "
                          "(gen_random_uuid(), now(), 0, '', 'Прежний', 1, 2, 3, '', ''%2)")
                          .arg(JournalSchema::answerColumnList(),
                               QStringLiteral(", 0").repeated(2 * AnswerKey::ItemCount));
    return statements.join(QStringLiteral(";\n"));
}

// A change of group made on this computer at `changedMs`, as the journal window makes it.
void changeGroupHere(const QString& journalPath, const QUuid& id, const QString& group,
                     qint64 changedMs)
{
    Journal::Opened opened = Journal::open(journalPath);
    QVERIFY2(opened.journal, qPrintable(opened.error.reason()));
    QSqlQuery query(opened.journal->database());
    QVERIFY(query.prepare(
        QStringLiteral("UPDATE result SET group_name = ?, group_changed_ms = ? WHERE uuid = ?")));
    query.addBindValue(group.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : group);
    query.addBindValue(changedMs);
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    QCOMPARE(query.numRowsAffected(), 1);
}

// "group|mark" of a result in a journal: "-" for no group, "-" for no mark.
QString groupHere(const QString& journalPath, const QUuid& id)
{
    Journal::Opened opened = Journal::open(journalPath);
    if (!opened.journal)
        return QStringLiteral("no journal");
    QSqlQuery query(opened.journal->database());
    query.prepare(QStringLiteral("SELECT coalesce(group_name, '-'), "
                                 "coalesce(CAST(group_changed_ms AS TEXT), '-') "
                                 "FROM result WHERE uuid = ?"));
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    if (!query.exec() || !query.next())
        return QStringLiteral("no result");
    return query.value(0).toString() + u'|' + query.value(1).toString();
}

} // namespace

class ServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void addressIsTakenApart_data();
    void addressIsTakenApart();
    void valuesStayWholeOnTheWay();
    void initServerCommand();
    void otherSchemaVersion_data();
    void otherSchemaVersion();
    void twentyCopiesAtOnce();
    void serverStoppedWhenTestFinishes();
    void serverKilledInTheMiddleOfABacklog();
    void password_data();
    void password();
    void certificate_data();
    void certificate();
    void unreachable_data();
    void unreachable();
    void namesFullOfQuotesAndSql();
    void deletingNeedsTheDeletingRole();
    void readingForTheJournalWindow();
    void firstLayoutBroughtUpToDate();
    void groupsOnTheServer_data();
    void groupsOnTheServer();
    void serverListOrderedByGroup();
    void laterChangeOfGroup_data();
    void laterChangeOfGroup();
    void changeMadeDuringARound();
    void changeOfAResultGoneFromTheServer();
    void changingGroupNeedsTheRole_data();
    void changingGroupNeedsTheRole();
    void groupChangedWhileServerDown();

private:
    // A fresh database with the journal in it, and this case's journal on disk.
    QString newDatabase(bool withJournal = true);
    QString journalPath(int copy = 0) const
    {
        return m_scratch->filePath(QStringLiteral("journal-%1.sqlite").arg(copy));
    }
    void keepLocally(const QString& journal, const QList<JournalRecord>& records);
    void compareWithServer(const QString& database, const QStringList& journals);
    // "group|changed_ms" of a result on the server: "-" for none.
    QString groupOnServer(const QString& database, const QUuid& id);

    PgCluster m_cluster;
    std::unique_ptr<QTemporaryDir> m_scratch;
    int m_databases = 0;
};

void ServerTest::initTestCase()
{
    // CTest names the programs the cases start.
    QVERIFY2(QFileInfo(qEnvironmentVariable("VELMORA_BINARY")).isExecutable() &&
                 QFileInfo(qEnvironmentVariable("KEEP_AND_SEND")).isExecutable(),
             "run through ctest, which sets VELMORA_BINARY and KEEP_AND_SEND");
    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    // The least-privilege role the README gives, and nothing more: it may read and insert.
    QVERIFY(m_cluster.sql(
        QStringLiteral("postgres"),
        QStringLiteral("ALTER DEFAULT PRIVILEGES GRANT SELECT, INSERT ON TABLES TO %1")
            .arg(PgCluster::passwordRole())));
}

void ServerTest::cleanupTestCase()
{
    m_cluster.kill();
}

void ServerTest::init()
{
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    if (!m_cluster.running()) {
        QString error;
        QVERIFY2(m_cluster.start(&error), qPrintable(error));
    }
}

QString ServerTest::newDatabase(bool withJournal)
{
    const QString name = QStringLiteral("case_%1").arg(++m_databases);
    if (!m_cluster.createDatabase(name))
        return QString();
    if (withJournal && !makeJournal(m_cluster, name))
        return QString();
    return name;
}

void ServerTest::keepLocally(const QString& journal, const QList<JournalRecord>& records)
{
    Journal::Opened opened = Journal::open(journal);
    QVERIFY2(opened.journal, qPrintable(opened.error.reason()));
    QVERIFY(opened.journal->addAll(records).ok());
}

void ServerTest::compareWithServer(const QString& database, const QStringList& journals)
{
    QMap<QUuid, JournalRecord> local;
    for (const QString& journal : journals) {
        local.insert(localRecords(journal));
        QCOMPARE(unsentIn(journal), 0);
    }
    ServerJournal::Opened server =
        ServerJournal::open(addressOf(m_cluster.socketAddress(database)));
    QVERIFY2(server.journal, qPrintable(server.error.reason()));
    QMap<QUuid, JournalRecord> remote;
    QVERIFY(server.journal
                ->forEach({},
                          [&remote](const JournalRecord& record) {
                              remote.insert(record.id, record);
                              return true;
                          })
                .ok());
    QCOMPARE(remote.size(), local.size());
    QCOMPARE(server.journal->count(), qint64(local.size()));
    for (const JournalRecord& record : std::as_const(local)) {
        QVERIFY2(remote.contains(record.id), qPrintable(record.id.toString()));
        QVERIFY2(sameOnServer(remote.value(record.id), record), qPrintable(record.name));
    }
}

QString ServerTest::groupOnServer(const QString& database, const QUuid& id)
{
    QString output;
    if (!m_cluster.sql(database,
                       QStringLiteral("SELECT coalesce(group_name, '-') || '|' || "
                                      "coalesce(((extract(epoch FROM group_changed_at) * 1000)"
                                      "::bigint)::text, '-') FROM velmora_result "
                                      "WHERE uuid = '%1'")
                           .arg(id.toString(QUuid::WithoutBraces)),
                       &output))
        return QStringLiteral("not read");
    return output.trimmed();
}

void ServerTest::addressIsTakenApart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("description");
    QTest::newRow("service name") << "lab" << true << "service=lab";
    QTest::newRow("key and value")
        << "host=srv port=5433 dbname=velmora user=lab sslmode=verify-full" << true
        << "host=srv port=5433 dbname=velmora user=lab";
    QTest::newRow("URI") << "postgresql://lab@srv/velmora?sslmode=require" << true
                         << "host=srv dbname=velmora user=lab";
    QTest::newRow("password as a key") << "host=srv password=Secret1" << false << "";
    QTest::newRow("password in a URI") << "postgresql://lab:Secret1@srv/velmora" << false << "";
    QTest::newRow("semicolon in an option") << "host=srv application_name='a;b'" << false << "";
    QTest::newRow("unknown key") << "host=srv colour=red" << false << "";
    QTest::newRow("empty") << "  " << false << "";
}

void ServerTest::addressIsTakenApart()
{
    QFETCH(QString, text);
    QFETCH(bool, usable);
    QFETCH(QString, description);
    QString why;
    const ServerAddress address = ServerAddress::parse(text, &why);
    QCOMPARE(address.isValid(), usable);
    QCOMPARE(why.isEmpty(), usable);
    // Whatever is said about an address never repeats its password.
    QVERIFY(!why.contains(QStringLiteral("Secret1")));
    if (usable) {
        QCOMPARE(address.description(), description);
        QCOMPARE(address.value("connect_timeout"),
                 QByteArray::number(ServerAddress::DefaultConnectTimeoutS));
    }

    // The command line says the same, with a usage error, and never echoes a password.
    QProcess velmora;
    velmora.start(qEnvironmentVariable("VELMORA_BINARY"), {QStringLiteral("--init-server"), text});
    QVERIFY(velmora.waitForFinished());
    const QString printed = QString::fromLocal8Bit(velmora.readAllStandardError());
    QVERIFY(!printed.contains(QStringLiteral("Secret1")));
    if (!usable)
        QCOMPARE(velmora.exitCode(), 2);
}

void ServerTest::valuesStayWholeOnTheWay()
{
    // A value with spaces, quotes and backslashes reaches libpq as one value, and cannot add a
    // key of its own: the server sees exactly this application name, over the socket.
    const QString database = QStringLiteral("it's \"quoted\" db");
    QVERIFY(m_cluster.createDatabase(database));
    const QString applicationName = QStringLiteral("a' sslmode='disable\\ x");
    const QString text =
        QStringLiteral("host='%1' port=%2 user=%3 dbname='%4' application_name='%5'")
            .arg(m_cluster.folder())
            .arg(m_cluster.port())
            .arg(PgCluster::superuser(), QString(database).replace(u'\'', QStringLiteral("\\'")),
                 QString(applicationName)
                     .replace(u'\\', QStringLiteral("\\\\"))
                     .replace(u'\'', QStringLiteral("\\'")));
    ServerConnection::Opened server = ServerConnection::open(addressOf(text));
    QVERIFY2(server.connection, qPrintable(server.error.reason()));
    QSqlQuery query(server.connection->database());
    QVERIFY(query.exec(
        QStringLiteral("SELECT current_setting('application_name'), current_database()")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), applicationName);
    QCOMPARE(query.value(1).toString(), database);
}

void ServerTest::initServerCommand()
{
    const QString database = newDatabase(false);
    QVERIFY(!database.isEmpty());
    const QString address = m_cluster.socketAddress(database);
    // A new journal needs the grant as much as one brought up to date; one already current has it.
    for (const auto& [expected, grantReminded] :
         {std::pair{"создан", true}, std::pair{"ничего не изменено", false}}) {
        QProcess velmora;
        velmora.start(qEnvironmentVariable("VELMORA_BINARY"),
                      {QStringLiteral("--init-server"), address});
        QVERIFY(velmora.waitForFinished());
        QCOMPARE(velmora.exitCode(), 0);
        const QString printed = QString::fromUtf8(velmora.readAllStandardOutput());
        QVERIFY2(printed.contains(QString::fromUtf8(expected)), expected);
        QCOMPARE(printed.contains(groupGrant()), grantReminded);
        QCOMPARE(QString::fromLocal8Bit(velmora.readAllStandardError()), QString());
    }
    QString version;
    QVERIFY(
        m_cluster.sql(database, QStringLiteral("SELECT version FROM velmora_schema"), &version));
    QCOMPARE(version.toInt(), ServerSchema::currentVersion());
}

void ServerTest::otherSchemaVersion_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<ServerProblem>("problem");
    QTest::addColumn<int>("initExit");
    QTest::newRow("no journal yet") << QString() << ServerProblem::NoSchema << 0;
    // A journal from before the first released layout: only its version table.
    QTest::newRow("older") << QStringLiteral(
                                  "CREATE TABLE velmora_schema (version integer NOT NULL);"
                                  "INSERT INTO velmora_schema VALUES (0)")
                           << ServerProblem::OlderSchema << 0;
    QTest::newRow("first layout") << firstLayout(false) << ServerProblem::OlderSchema << 0;
    QTest::newRow("newer") << QStringLiteral("UPDATE velmora_schema SET version = %1;"
                                             "ALTER TABLE velmora_result ADD COLUMN later text")
                                  .arg(ServerSchema::currentVersion() + 1)
                           << ServerProblem::NewerSchema << 1;
}

void ServerTest::otherSchemaVersion()
{
    QFETCH(QString, setup);
    QFETCH(ServerProblem, problem);
    QFETCH(int, initExit);
    const bool newer = problem == ServerProblem::NewerSchema;
    const QString database = newDatabase(newer);
    QVERIFY(!database.isEmpty());
    if (!setup.isEmpty())
        QVERIFY(m_cluster.sql(database, setup));
    QString before;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM pg_class"), &before));

    // The program refuses to send, says why, and keeps the result on this computer.
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    keepLocally(journalPath(), {sampleRecord(1)});
    ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QCOMPARE(outcome.error.problem, problem);
    QVERIFY(outcome.error.reason().contains(problem == ServerProblem::NewerSchema
                                                ? QStringLiteral("обновите программу")
                                                : QStringLiteral("--init-server")));
    QCOMPARE(outcome.waiting, 1);
    QString after;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM pg_class"), &after));
    QCOMPARE(after, before); // nothing was created or changed on the server

    // The journal window says the same on the error output, for whoever looks after the lab,
    // though the server has no words of its own to add.
    {
        ServerJournalSource window(address, journalPath());
        QSignalSpy read(&window, &JournalSource::keysRead);
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("velmora: ") + outcome.error.reason()));
        window.requestKeys({}, 1);
        QVERIFY(read.wait(30000));
        QVERIFY(!read.constFirst().at(3).toString().isEmpty());
    }

    // Only --init-server changes the layout, and never that of a newer program.
    QProcess velmora;
    velmora.start(qEnvironmentVariable("VELMORA_BINARY"),
                  {QStringLiteral("--init-server"), m_cluster.socketAddress(database)});
    QVERIFY(velmora.waitForFinished());
    QCOMPARE(velmora.exitCode(), initExit);
    if (newer) {
        QVERIFY(QString::fromLocal8Bit(velmora.readAllStandardError())
                    .contains(QStringLiteral("обновите")));
        return;
    }
    outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    compareWithServer(database, {journalPath()});
}

void ServerTest::twentyCopiesAtOnce()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    constexpr int copies = 20;
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch() + 1500;
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList journals;
    for (int copy = 0; copy < copies; ++copy) {
        journals << journalPath(copy);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(qEnvironmentVariable("KEEP_AND_SEND"),
                       {journalPath(copy), m_cluster.socketAddress(database),
                        QStringLiteral("Ученик %1").arg(copy + 1), QString::number(startMs)});
        processes.push_back(std::move(process));
    }
    for (const auto& process : processes) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }
    compareWithServer(database, journals);
    QString rows;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM velmora_result"), &rows));
    QCOMPARE(rows.toInt(), copies);
}

void ServerTest::serverStoppedWhenTestFinishes()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    m_cluster.stop();

    // The test ends while the server is down: kept here, and waiting.
    ResultKeeper keeper(journalPath());
    const JournalRecord record = sampleRecord(7);
    QVERIFY(keeper.keep(record).kept);
    ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QCOMPARE(outcome.error.problem, ServerProblem::Unreachable);
    QCOMPARE(outcome.waiting, 1);
    QVERIFY(sameRecord(localRecords(journalPath()).value(record.id), record));

    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.sent, 1);
    // Later rounds find nothing to send, and the server holds it once.
    outcome = sendRound(journalPath(), address);
    QCOMPARE(outcome.sent, 0);
    compareWithServer(database, {journalPath()});
}

void ServerTest::serverKilledInTheMiddleOfABacklog()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    constexpr int backlog = 6000;
    QList<JournalRecord> records;
    for (int i = 0; i < backlog; ++i)
        records << sampleRecord(i, QStringLiteral("Тестируемый %1").arg(i));
    keepLocally(journalPath(), records);

    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    qint64 onServer = 0;
    {
        ServerSync sync(journalPath(), address);
        QSignalSpy rounds(&sync, &ServerSync::roundFinished);
        ServerConnection::Opened watcher = ServerConnection::open(address);
        QVERIFY(watcher.connection);
        QSqlQuery count(watcher.connection->database());
        sync.sendNow();
        // Killed as soon as the first transaction is in, with more to come.
        while (onServer == 0 && rounds.isEmpty()) {
            QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM velmora_result")) &&
                    count.next());
            onServer = count.value(0).toLongLong();
            QCoreApplication::processEvents();
        }
        count.finish();
        m_cluster.kill();
        QVERIFY(rounds.wait(60000) || !rounds.isEmpty());
        const auto outcome = rounds.constFirst().constFirst().value<ServerUpload::Outcome>();
        QVERIFY2(!outcome.error.ok(), "the whole backlog was sent before the kill");
        QVERIFY(outcome.waiting > 0);
    }
    QVERIFY(onServer > 0 && onServer < backlog);

    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    const ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.waiting, 0);
    compareWithServer(database, {journalPath()});
}

void ServerTest::password_data()
{
    QTest::addColumn<QString>("pgpass");
    QTest::addColumn<ServerProblem>("problem");
    const QString line = QStringLiteral("127.0.0.1:*:*:%1:%2\n").arg(PgCluster::passwordRole());
    QTest::newRow("right password")
        << line.arg(PgCluster::rolePassword().replace(u'\'', QStringLiteral("'")))
        << ServerProblem::None;
    QTest::newRow("wrong password")
        << line.arg(QStringLiteral("Wrong-Pass")) << ServerProblem::WrongPassword;
    QTest::newRow("no password") << QString() << ServerProblem::NoPassword;
}

void ServerTest::password()
{
    QFETCH(QString, pgpass);
    QFETCH(ServerProblem, problem);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    // libpq's own password file: the only place a password is kept.
    const QString passFile = m_scratch->filePath(QStringLiteral("pgpass"));
    QFile file(passFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pgpass.toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    qputenv("PGPASSFILE", QFile::encodeName(passFile));

    const ServerAddress address =
        addressOf(QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable")
                      .arg(m_cluster.port())
                      .arg(database, PgCluster::passwordRole()));
    keepLocally(journalPath(), {sampleRecord(3)});
    const ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    qunsetenv("PGPASSFILE");
    QCOMPARE(outcome.error.problem, problem);
    if (problem == ServerProblem::None) {
        compareWithServer(database, {journalPath()});
        return;
    }
    QVERIFY(outcome.error.reason().contains(QStringLiteral("~/.pgpass")));
    QCOMPARE(outcome.waiting, 1);
    // The journal here goes on working.
    ResultKeeper keeper(journalPath());
    QVERIFY(keeper.keep(sampleRecord(4)).kept);
    QCOMPARE(unsentIn(journalPath()), 2);
}

void ServerTest::certificate_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("otherAuthority");
    QTest::addColumn<ServerProblem>("problem");
    QTest::newRow("verified") << "localhost" << false << ServerProblem::None;
    // The certificate names localhost, not the address.
    QTest::newRow("wrong host name") << "127.0.0.1" << false << ServerProblem::Certificate;
    QTest::newRow("unknown authority") << "localhost" << true << ServerProblem::Certificate;
}

void ServerTest::certificate()
{
    QFETCH(QString, host);
    QFETCH(bool, otherAuthority);
    QFETCH(ServerProblem, problem);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = addressOf(
        QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=verify-full sslrootcert='%5'")
            .arg(host)
            .arg(m_cluster.port())
            .arg(database, PgCluster::superuser(),
                 otherAuthority ? m_cluster.otherCaCertificate() : m_cluster.caCertificate()));
    keepLocally(journalPath(), {sampleRecord(5)});
    const ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QCOMPARE(outcome.error.problem, problem);
    if (problem == ServerProblem::None) {
        compareWithServer(database, {journalPath()});
        return;
    }
    QVERIFY(outcome.error.reason().contains(QStringLiteral("сертификат")));
    QCOMPARE(outcome.waiting, 1);
    QString rows;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM velmora_result"), &rows));
    QCOMPARE(rows.toInt(), 0);
}

void ServerTest::unreachable_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<ServerProblem>("problem");
    QTest::addColumn<QString>("libpqSays"); // a part of libpq's own words, in any language
    QTest::newRow("unknown host") << "host=velmora-no-such-host.invalid"
                                  << ServerProblem::UnknownHost << "velmora-no-such-host.invalid";
    QTest::newRow("nothing listening")
        << "host=127.0.0.1 port=1" << ServerProblem::Unreachable << "127.0.0.1";
    QTest::newRow("no such database")
        << "dbname=velmora_none" << ServerProblem::NoDatabase << "velmora_none";
}

void ServerTest::unreachable()
{
    QFETCH(QString, where);
    QFETCH(ServerProblem, problem);
    keepLocally(journalPath(), {sampleRecord(6)});
    // The later keys win: the socket address with one thing changed.
    const ServerAddress address =
        addressOf(m_cluster.socketAddress(QStringLiteral("postgres")) + u' ' + where);
    const ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QCOMPARE(outcome.error.problem, problem);
    QVERIFY(!outcome.error.reason().isEmpty());
    QCOMPARE(outcome.waiting, 1);

    // The journal window's export names the cause in Russian alone; libpq's words, English as a
    // rule, are on standard error, after the same cause.
    QFETCH(QString, libpqSays);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^velmora: %1 \\(.*%2")
                                             .arg(QRegularExpression::escape(outcome.error.cause()),
                                                  QRegularExpression::escape(libpqSays))));
    const ServerJournalSource source(address, journalPath());
    const CsvExport::Result exported = source.exportCsv(
        {}, CsvExport::Form::Spreadsheet, m_scratch->filePath(QStringLiteral("server.csv")));
    QVERIFY(!exported.written);
    QVERIFY2(exported.error.contains(outcome.error.cause()), qPrintable(exported.error));
    QVERIFY2(!exported.error.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
             qPrintable(exported.error));
}

void ServerTest::namesFullOfQuotesAndSql()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const QStringList names = {
        QStringLiteral("О'Коннор-Щукина \"Ёлка\""),
        QStringLiteral("Robert'); DROP TABLE velmora_result; --"),
        QStringLiteral("'; SELECT pg_sleep(30); --"),
        QStringLiteral("$1 ? $$ $tag$ :name \\' \\\\"),
        QStringLiteral("E'\\x27' || chr(39) /* */"),
        QStringLiteral("; DELETE FROM velmora_schema;"),
    };
    QList<JournalRecord> records;
    for (int i = 0; i < names.size(); ++i) {
        JournalRecord record = sampleRecord(i, names.at(i));
        record.hostName = names.at(i);
        record.dateLine = names.at(names.size() - 1 - i);
        records << record;
    }
    keepLocally(journalPath(), records);
    const ServerUpload::Outcome outcome =
        sendRound(journalPath(), addressOf(m_cluster.socketAddress(database)));
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    compareWithServer(database, {journalPath()});
    // Seen by psql too, byte for byte.
    QString stored;
    QVERIFY(m_cluster.sql(
        database, QStringLiteral("SELECT name FROM velmora_result WHERE name <> '' ORDER BY name"),
        &stored));
    QString expected;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT v FROM (VALUES %1) t(v) ORDER BY v").arg([&] {
                              QStringList rows;
                              for (QString name : names)
                                  rows << QStringLiteral("($n$%1$n$)").arg(name);
                              return rows.join(u',');
                          }()),
                          &expected));
    QCOMPARE(stored, expected);

    // Texts never set travel as empty texts, not as NULLs the server would refuse.
    JournalRecord unset = sampleRecord(99, QString());
    unset.dateLine = unset.programVersion = unset.hostName = QString();
    ServerConnection::Opened server =
        ServerConnection::open(addressOf(m_cluster.socketAddress(database)));
    QVERIFY(server.connection);
    QSqlDatabase db = server.connection->database();
    const ServerError inserted = ServerUpload::insert(db, {unset});
    QVERIFY2(inserted.ok(), qPrintable(inserted.reason()));
}

void ServerTest::deletingNeedsTheDeletingRole()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const JournalRecord record = sampleRecord(9);
    keepLocally(journalPath(), {record});
    QVERIFY(sendRound(journalPath(), addressOf(m_cluster.socketAddress(database))).error.ok());

    QVERIFY(usePasswordFile(m_scratch->filePath(QStringLiteral("pgpass"))));
    const ServerAddress leastPrivilege = leastPrivilegeAddress(m_cluster, database);
    {
        ServerJournal::Opened reader = ServerJournal::open(leastPrivilege);
        QVERIFY2(reader.journal, qPrintable(reader.error.reason()));
        QCOMPARE(reader.journal->count(), 1);
        const ServerError refused = reader.journal->remove({record.id});
        QCOMPARE(refused.problem, ServerProblem::PermissionDenied);
        QCOMPARE(reader.journal->count(), 1);
    }
    // The README's deleting role: the same grants, and DELETE.
    QVERIFY(m_cluster.sql(
        database,
        QStringLiteral("GRANT DELETE ON velmora_result TO %1").arg(PgCluster::passwordRole())));
    {
        ServerJournal::Opened deleter = ServerJournal::open(leastPrivilege);
        QVERIFY(deleter.journal);
        QVERIFY(deleter.journal->remove({record.id}).ok());
        QCOMPARE(deleter.journal->count(), 0);
    }
    qunsetenv("PGPASSFILE");
}

void ServerTest::readingForTheJournalWindow()
{
    // A database with a UTF-8 locale, as Debian makes them, whose lower() knows Cyrillic.
    const QString database = QStringLiteral("window_%1").arg(++m_databases);
    QVERIFY(m_cluster.sql(QStringLiteral("postgres"),
                          QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 LC_CTYPE 'C.UTF-8' "
                                         "LC_COLLATE 'C.UTF-8'")
                              .arg(database)));
    {
        ServerConnection::Opened admin =
            ServerConnection::open(addressOf(m_cluster.socketAddress(database)));
        QVERIFY(admin.connection);
        QSqlDatabase db = admin.connection->database();
        int from = 0;
        QVERIFY(ServerSchema::initialize(db, &from).ok());
    }
    // Two computers of the lab.
    const QStringList names = {QStringLiteral("Ёлкина Анна"), QStringLiteral("ЕЛКИН ПЁТР"),
                               QStringLiteral("Петров Иван")};
    QList<JournalRecord> sent;
    for (int i = 0; i < names.size(); ++i) {
        JournalRecord record = sampleRecord(i, names.at(i));
        record.finishedAt = record.finishedAt.addSecs(60 * i);
        record.hostName = QStringLiteral("lab-%1").arg(i % 2 + 1);
        keepLocally(journalPath(i % 2), {record});
        sent.prepend(record); // newest first
    }
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    for (int computer = 0; computer < 2; ++computer)
        QVERIFY(sendRound(journalPath(computer), address).error.ok());

    ServerReader reader(address);
    QSignalSpy loaded(&reader, &ServerReader::loaded);
    reader.load({}, QString(), 100);
    QVERIFY(loaded.wait(30000));
    auto records = loaded.takeFirst().constFirst().value<QList<JournalRecord>>();
    QCOMPARE(records.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i)
        QVERIFY(sameOnServer(records.at(i), sent.at(i)));

    // The search the window offers, ignoring case and ё.
    reader.load({}, QStringLiteral("елк"), 100);
    QVERIFY(loaded.wait(30000));
    records = loaded.takeFirst().constFirst().value<QList<JournalRecord>>();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).name, names.at(1));
    QCOMPARE(records.at(1).name, names.at(0));

    // A server that does not answer: the call returns at once and the cause comes later.
    ServerReader unreachable(addressOf(QStringLiteral("host=127.0.0.1 port=1 dbname=x")));
    QSignalSpy failed(&unreachable, &ServerReader::failed);
    QElapsedTimer asked;
    asked.start();
    unreachable.load({}, QString(), 100);
    QVERIFY(asked.elapsed() < 100);
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.constFirst().constFirst().value<ServerError>().problem,
             ServerProblem::Unreachable);

    // Deleting through the reader, as the window does it.
    QSignalSpy removed(&reader, &ServerReader::removed);
    reader.remove({sent.constFirst().id});
    QVERIFY(removed.wait(30000));
    QVERIFY(removed.constFirst().at(1).value<ServerError>().ok());
    QString rows;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM velmora_result"), &rows));
    QCOMPARE(rows.toInt(), names.size() - 1);
}

// A server of the first layout is brought up to date by --init-server: its results stay, in no
// group, and results are sent with their groups from then on.
void ServerTest::firstLayoutBroughtUpToDate()
{
    const QString database = newDatabase(false);
    QVERIFY(!database.isEmpty());
    QVERIFY(m_cluster.sql(database, firstLayout(true)));
    QProcess velmora;
    velmora.start(qEnvironmentVariable("VELMORA_BINARY"),
                  {QStringLiteral("--init-server"), m_cluster.socketAddress(database)});
    QVERIFY(velmora.waitForFinished());
    QCOMPARE(velmora.exitCode(), 0);
    // The report, in Russian, and the grant the role that changes groups now needs; nothing of
    // PostgreSQL's own notices, in English, about the version table being there already.
    QCOMPARE(QString::fromLocal8Bit(velmora.readAllStandardError()), QString());
    const QString printed = QString::fromUtf8(velmora.readAllStandardOutput());
    QVERIFY(printed.contains(QStringLiteral("обновлён с версии 1 до версии 2")));
    QVERIFY(printed.contains(groupGrant()));

    JournalRecord grouped = sampleRecord(1, QStringLiteral("Новый"));
    grouped.group = QStringLiteral("7Б");
    ServerConnection::Opened server =
        ServerConnection::open(addressOf(m_cluster.socketAddress(database)));
    QVERIFY(server.connection);
    QSqlDatabase db = server.connection->database();
    QVERIFY(ServerSchema::check(db).ok());
    QVERIFY(ServerUpload::insert(db, {grouped}).ok());
    QString stored;
    QVERIFY(
        m_cluster.sql(database,
                      QStringLiteral("SELECT name || ':' || coalesce(group_name, '-') || ':' || "
                                     "(group_changed_at IS NULL) FROM velmora_result "
                                     "ORDER BY name"),
                      &stored));
    QCOMPARE(stored.trimmed(), QStringLiteral("Новый:7Б:true\nПрежний:-:true"));
}

void ServerTest::groupsOnTheServer_data()
{
    QTest::addColumn<GroupChoice>("choice");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("names"); // newest first
    QTest::newRow("every result") << GroupChoice::Any << QString()
                                  << QStringList{"Г", "В", "Б", "А"};
    QTest::newRow("one group") << GroupChoice::One << QStringLiteral("7Б") << QStringList{"В", "А"};
    QTest::newRow("a group that is not there")
        << GroupChoice::One << QStringLiteral("7б") << QStringList{};
    QTest::newRow("no group") << GroupChoice::None << QString() << QStringList{"Г"};
}

// Each result's group goes with it, is read back with it, and picks the results of the list, the
// page's rows and the export; the server names its groups in order for a person to choose from.
void ServerTest::groupsOnTheServer()
{
    QFETCH(GroupChoice, choice);
    QFETCH(QString, group);
    QFETCH(QStringList, names);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const QStringList groups = {"7Б", "10А", "7Б", ""};
    QList<JournalRecord> records;
    for (int i = 0; i < groups.size(); ++i) {
        JournalRecord record = sampleRecord(i, QString(QChar(u'А' + i)));
        record.finishedAt = record.finishedAt.addSecs(60 * i);
        record.group = groups.at(i);
        records << record;
    }
    keepLocally(journalPath(), records);
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    ServerConnection::Opened server = ServerConnection::open(address);
    QVERIFY(server.connection);
    QSqlDatabase db = server.connection->database();
    QVERIFY(ServerUpload::insert(db, records).ok());
    QString nulls;
    QVERIFY(m_cluster.sql(
        database, QStringLiteral("SELECT count(*) FROM velmora_result WHERE group_name IS NULL"),
        &nulls));
    QCOMPARE(nulls.toInt(), 1); // no group is no group, not an empty name

    JournalFilter filter;
    filter.groupChoice = choice;
    filter.group = group;
    ServerReader reader(address);
    QSignalSpy loaded(&reader, &ServerReader::loaded);
    reader.load(filter, QString(), 100);
    QVERIFY(loaded.wait(30000));
    const auto listed = loaded.constFirst().at(0).value<QList<JournalRecord>>();
    QStringList listedNames;
    for (const JournalRecord& record : listed) {
        listedNames << record.name;
        QCOMPARE(record.group, groups.at(record.name.at(0).unicode() - u'А'));
    }
    QCOMPARE(listedNames, names);
    QCOMPARE(loaded.constFirst().at(1).toStringList(), (QStringList{"7Б", "10А"}));

    const ServerJournalSource source(address, journalPath());
    QString error = QStringLiteral("not set");
    const QList<JournalRow> rows = source.allRows(filter, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList rowNames; // oldest first
    for (const JournalRow& row : rows)
        rowNames.prepend(row.name);
    QCOMPARE(rowNames, names);
    const CsvExport::Result exported = source.exportCsv(
        filter, CsvExport::Form::Plain, m_scratch->filePath(QStringLiteral("group.csv")));
    QVERIFY2(exported.written, qPrintable(exported.error));
    QCOMPARE(exported.rows, names.size());
}

// The server's list ordered by group puts the groups as the local list and the filter do, not
// in the order of their code points.
void ServerTest::serverListOrderedByGroup()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    {
        ServerConnection::Opened server = ServerConnection::open(address);
        QVERIFY(server.connection);
        QSqlDatabase db = server.connection->database();
        QVERIFY(ServerUpload::insert(db, resultsOfManyGroups()).ok());
    }
    ServerJournalSource source(address, journalPath());
    QSignalSpy read(&source, &JournalSource::keysRead);
    for (const bool descending : {false, true}) {
        read.clear();
        JournalQuery query;
        query.sort = {JournalColumn::Group, descending};
        source.requestKeys(query, descending ? 2 : 1);
        QVERIFY(read.wait(30000));
        QCOMPARE(read.constFirst().at(3).toString(), QString());
        QStringList listed;
        for (const qint64 key : read.constFirst().at(1).value<QList<qint64>>()) {
            const QList<JournalRow> rows = source.rows({key});
            listed << (rows.isEmpty() ? QStringLiteral("?") : rows[0].group + u'=' + rows[0].name);
        }
        QStringList expected = resultsOfManyGroupsByGroup();
        if (descending)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(listed, expected);
    }
}

void ServerTest::laterChangeOfGroup_data()
{
    QTest::addColumn<bool>("sentBefore");       // the server had the result before the change
    QTest::addColumn<QString>("changedTo");     // here
    QTest::addColumn<qint64>("serverChangeMs"); // a change on the server, after (+) or before (-)
    QTest::addColumn<QString>("expected");      // the server's group afterwards
    QTest::newRow("put in a group") << true << QStringLiteral("7Б") << qint64(0) << "7Б";
    QTest::newRow("taken out of its group") << true << QString() << qint64(0) << "-";
    QTest::newRow("changed before it was sent")
        << false << QStringLiteral("7Б") << qint64(0) << "7Б";
    QTest::newRow("an older change on the server")
        << true << QStringLiteral("7Б") << qint64(-60000) << "7Б";
    QTest::newRow("a newer change on the server")
        << true << QStringLiteral("7Б") << qint64(60000) << "8В";
}

// A change of group made here reaches the server once, unless the server holds a newer one.
void ServerTest::laterChangeOfGroup()
{
    QFETCH(bool, sentBefore);
    QFETCH(QString, changedTo);
    QFETCH(qint64, serverChangeMs);
    QFETCH(QString, expected);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    JournalRecord record = sampleRecord(11);
    record.group = QStringLiteral("Прежняя");
    keepLocally(journalPath(), {record});
    if (sentBefore)
        QVERIFY(sendRound(journalPath(), address).error.ok());
    const qint64 changedMs = QDateTime::currentMSecsSinceEpoch();
    changeGroupHere(journalPath(), record.id, changedTo, changedMs);
    if (serverChangeMs != 0)
        QVERIFY(m_cluster.sql(database, QStringLiteral("UPDATE velmora_result SET group_name = "
                                                       "'8В', group_changed_at = 'epoch'::"
                                                       "timestamptz + %1 * interval '1 ms'")
                                            .arg(changedMs + serverChangeMs)));

    ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.waiting, 0);
    const QString sentMs = QString::number(changedMs);
    QCOMPARE(groupOnServer(database, record.id),
             expected + u'|' +
                 (expected == u"8В" ? QString::number(changedMs + serverChangeMs) : sentMs));
    // Here the change is no longer waiting, and the result is in the server's group, the newer
    // one where this change lost: so this computer's list, shown while the server is away,
    // agrees with it, and an administrator's later edit on the server, which notes no time, is
    // not overwritten by the change again.
    QCOMPARE(groupHere(journalPath(), record.id), expected + QStringLiteral("|-"));
    QVERIFY(m_cluster.sql(database, QStringLiteral("UPDATE velmora_result SET group_name = "
                                                   "'Правка', group_changed_at = NULL")));
    outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(groupOnServer(database, record.id), QStringLiteral("Правка|-"));
}

// A change made here while the one before it was on its way to the server keeps its mark, and
// goes with the next round.
void ServerTest::changeMadeDuringARound()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    const JournalRecord record = sampleRecord(12);
    keepLocally(journalPath(), {record});
    QVERIFY(sendRound(journalPath(), address).error.ok());
    const qint64 firstMs = QDateTime::currentMSecsSinceEpoch();
    changeGroupHere(journalPath(), record.id, QStringLiteral("7А"), firstMs);

    QList<GroupChanges::Change> sent;
    {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal);
        JournalError error;
        sent = GroupChanges::confirmedAfter(*opened.journal, 0, 10, &error);
        QVERIFY(error.ok());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.constFirst().group, QStringLiteral("7А"));
    }
    changeGroupHere(journalPath(), record.id, QStringLiteral("7Б"), firstMs + 5);
    {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(GroupChanges::clearSent(*opened.journal, sent).ok());
    }
    QCOMPARE(groupHere(journalPath(), record.id),
             QStringLiteral("7Б|%1").arg(firstMs + 5)); // still waiting
    // Another change back to the group that was sent, later: a mark with the same group but
    // another time is not cleared either.
    changeGroupHere(journalPath(), record.id, QStringLiteral("7А"), firstMs + 9);
    {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(GroupChanges::clearSent(*opened.journal, sent).ok());
    }
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("7А|%1").arg(firstMs + 9));

    QVERIFY(sendRound(journalPath(), address).error.ok());
    QCOMPARE(groupOnServer(database, record.id), QStringLiteral("7А|%1").arg(firstMs + 9));
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("7А|-"));
}

// A change of group to a result the server no longer holds, deleted there from another computer:
// nothing is left to change, the result here keeps the group it was given, and the change is not
// sent again.
void ServerTest::changeOfAResultGoneFromTheServer()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    const JournalRecord record = sampleRecord(15);
    keepLocally(journalPath(), {record});
    QVERIFY(sendRound(journalPath(), address).error.ok());
    changeGroupHere(journalPath(), record.id, QStringLiteral("7Б"),
                    QDateTime::currentMSecsSinceEpoch());
    QVERIFY(m_cluster.sql(database, QStringLiteral("DELETE FROM velmora_result")));

    const ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("7Б|-"));
    QCOMPARE(groupOnServer(database, record.id), QString());
}

void ServerTest::changingGroupNeedsTheRole_data()
{
    QTest::addColumn<QString>("grants"); // beyond the lab's SELECT and INSERT
    QTest::addColumn<bool>("allowed");
    QTest::newRow("the lab's role") << QString() << false;
    QTest::newRow("deleting but not changing groups")
        << QStringLiteral("GRANT DELETE ON velmora_result TO %1") << false;
    QTest::newRow("the psychologist's role")
        << QStringLiteral("GRANT DELETE ON velmora_result TO %1; "
                          "GRANT UPDATE (group_name, group_changed_at) ON velmora_result TO %1")
        << true;
}

// Changing a group from the window on the server: the server and this computer's copy change in
// one transaction, and the copy's own waiting change goes with it; a role without the right
// changes nothing anywhere. Another computer's window then lists the result in its new group.
void ServerTest::changingGroupNeedsTheRole()
{
    QFETCH(QString, grants);
    QFETCH(bool, allowed);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    JournalRecord mine = sampleRecord(13, QStringLiteral("Здешний"));
    mine.group = QStringLiteral("7А");
    keepLocally(journalPath(), {mine});
    QVERIFY(sendRound(journalPath(), addressOf(m_cluster.socketAddress(database))).error.ok());
    // A change made here and not sent yet.
    changeGroupHere(journalPath(), mine.id, QStringLiteral("7В"), 1000);
    if (!grants.isEmpty())
        QVERIFY(m_cluster.sql(database, grants.arg(PgCluster::passwordRole())));
    const QString before = groupOnServer(database, mine.id);

    QVERIFY(usePasswordFile(m_scratch->filePath(QStringLiteral("pgpass"))));
    const ServerAddress role = leastPrivilegeAddress(m_cluster, database);
    {
        Journal::Opened local = Journal::open(journalPath());
        QVERIFY(local.journal);
        ServerOrLocalSource source(role, std::move(local.journal));
        QSignalSpy finished(&source, &JournalSource::groupSetFinished);
        // A name no group can have is refused before the server is asked.
        source.requestSetGroup({mine.id}, QString(GroupName::MaxLength + 1, u'Я'));
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.takeFirst().at(2).toString().startsWith(
            QStringLiteral("Группа не изменена. ")));
        // Spaces at the ends go, as everywhere a group is named.
        source.requestSetGroup({mine.id}, QStringLiteral("  10Б "));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.constFirst().at(0).value<QList<QUuid>>(), QList<QUuid>{mine.id});
        QCOMPARE(finished.constFirst().at(1).toString(), QStringLiteral("10Б"));
        QCOMPARE(finished.constFirst().at(2).toString(),
                 allowed ? QString()
                         : ServerJournalSource::groupRefusal(
                               {ServerProblem::PermissionDenied, {}, 0}, role));
    }
    if (!allowed) {
        QCOMPARE(groupOnServer(database, mine.id), before);
        QCOMPARE(groupHere(journalPath(), mine.id), QStringLiteral("7В|1000"));
        qunsetenv("PGPASSFILE");
        return;
    }
    QVERIFY(groupOnServer(database, mine.id).startsWith(QStringLiteral("10Б|")));
    QCOMPARE(groupHere(journalPath(), mine.id), QStringLiteral("10Б|-"));
    // The change made here before is not sent over the server's newer one.
    QVERIFY(sendRound(journalPath(), role).error.ok());
    QVERIFY(groupOnServer(database, mine.id).startsWith(QStringLiteral("10Б|")));

    // Another computer's window lists it in its new group, and offers the group.
    ServerJournalSource elsewhere(role, journalPath(1));
    QSignalSpy read(&elsewhere, &JournalSource::keysRead);
    JournalQuery query;
    query.filter.groupChoice = GroupChoice::One;
    query.filter.group = QStringLiteral("10Б");
    elsewhere.requestKeys(query, 1);
    QVERIFY(read.wait(30000));
    const QList<JournalRow> rows = elsewhere.rows(read.constFirst().at(1).value<QList<qint64>>());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.constFirst().id, mine.id);
    QCOMPARE(rows.constFirst().group, QStringLiteral("10Б"));
    QCOMPARE(elsewhere.record(mine.id)->group, QStringLiteral("10Б"));
    QCOMPARE(elsewhere.groups(), QStringList{QStringLiteral("10Б")});
    qunsetenv("PGPASSFILE");
}

// While the server does not answer, a change of group is made in this computer's journal, and
// reaches the server once it answers again.
void ServerTest::groupChangedWhileServerDown()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    const JournalRecord record = sampleRecord(14);
    keepLocally(journalPath(), {record});
    QVERIFY(sendRound(journalPath(), address).error.ok());
    m_cluster.stop();

    Journal::Opened local = Journal::open(journalPath());
    QVERIFY(local.journal);
    ServerOrLocalSource source(address, std::move(local.journal));
    QSignalSpy read(&source, &JournalSource::keysRead);
    source.requestKeys({}, 1);
    QVERIFY(read.wait(30000)); // this computer's list, the server being away
    QVERIFY(!source.serverTrouble().ok());
    QSignalSpy finished(&source, &JournalSource::groupSetFinished);
    source.requestSetGroup({record.id}, QStringLiteral("7Б"));
    if (finished.isEmpty())
        QVERIFY(finished.wait(30000));
    QCOMPARE(finished.constFirst().at(2).toString(), QString());
    QVERIFY(groupHere(journalPath(), record.id).startsWith(QStringLiteral("7Б|")));
    QVERIFY(!groupHere(journalPath(), record.id).endsWith(QStringLiteral("|-")));
    QCOMPARE(sendRound(journalPath(), address).error.problem, ServerProblem::Unreachable);

    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    const ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QVERIFY(groupOnServer(database, record.id).startsWith(QStringLiteral("7Б|")));
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("7Б|-"));
}

QTEST_GUILESS_MAIN(ServerTest)
#include "tst_server.moc"
