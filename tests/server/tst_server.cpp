// The journal server against a real PostgreSQL cluster that this test starts and removes: every
// result kept there sealed, the lab's computers adding results they cannot read back, the
// psychologist's keys opening them on any computer, and the deletions made there reaching every
// computer's journal.

#include "../journal/JournalFixtures.h"
#include "PgCluster.h"
#include "ServerFixtures.h"

#include "journal/GroupChanges.h"
#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/JournalSchema.h"
#include "journal/KeptKeysFile.h"
#include "journal/PendingResults.h"
#include "journal/LocalJournalSource.h"
#include "journal/PinnedKey.h"
#include "journal/ResultKeeper.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerErasures.h"
#include "server/ServerJournal.h"
#include "server/ServerJournalSource.h"
#include "server/ServerKeys.h"
#include "server/ServerOrLocalSource.h"
#include "server/ServerSchema.h"
#include "server/ServerSchemaVersion.h"
#include "server/ServerSync.h"
#include "server/ServerUpload.h"
#include "vault/ChangeSigning.h"

#include <QDateTime>
#include <QDir>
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

// Read again within a second, so that the cases need not wait the window's 15 s and 30 s.
constexpr ServerJournalSource::Intervals quickly{std::chrono::milliseconds(300),
                                                 std::chrono::milliseconds(300)};

qint64 unsentIn(const QString& journalPath)
{
    Journal::Opened opened = Journal::open(journalPath);
    return opened.journal ? opened.journal->unsentCount() : -1;
}

// `--init-server` as the administrator runs it, with the key set of the journal at `journal`.
struct InitRun {
    int exitCode = -1;
    QString out;
    QString err;
};
InitRun initServer(const QString& address, const QString& journal)
{
    QProcess velmora;
    velmora.start(
        qEnvironmentVariable("VELMORA_BINARY"),
        {QStringLiteral("--init-server"), address, QStringLiteral("--journal-file"), journal});
    if (!velmora.waitForFinished(120000))
        return {};
    return {velmora.exitCode(), QString::fromUtf8(velmora.readAllStandardOutput()),
            QString::fromUtf8(velmora.readAllStandardError())};
}

// The server's journal as an older program made it: the first `version` steps, the layout's
// version, and the results given, in the clear.
QString olderLayout(int version, const QList<JournalRecord>& records)
{
    QStringList statements;
    for (int step = 1; step <= version; ++step)
        statements << ServerSchema::migrationTo(step);
    statements << QStringLiteral("CREATE TABLE velmora_schema (version integer NOT NULL)")
               << QStringLiteral("INSERT INTO velmora_schema VALUES (%1)").arg(version);
    for (const JournalRecord& record : records) {
        QStringList answers;
        for (const bool yes : record.answers.answeredYes)
            answers << QString::number(yes ? 1 : 0);
        for (const qint32 ms : record.answers.responseMs)
            answers << QString::number(ms);
        const QString group =
            version >= 2 ? QStringLiteral(", group_name, group_changed_at") : QString();
        const QString groupValues =
            version >= 2 ? QStringLiteral(", $g$%1$g$, 'epoch'::timestamptz + 1234567 * "
                                          "interval '1 ms'")
                               .arg(record.group)
                         : QString();
        statements << QStringLiteral(
                          "INSERT INTO velmora_result (uuid, finished_at, utc_offset_s, "
                          "date_line, name, extraversion, neuroticism, lie, program_version, "
                          "host_name, %1%2) VALUES ('%3', 'epoch'::timestamptz + %4 * interval "
                          "'1 ms', %5, $t$%6$t$, $t$%7$t$, %8, %9, %10, $t$%11$t$, $t$%12$t$, "
                          "%13%14)")
                          .arg(JournalSchema::answerColumnList(), group,
                               record.id.toString(QUuid::WithoutBraces))
                          .arg(record.finishedAt.toMSecsSinceEpoch())
                          .arg(record.finishedAt.offsetFromUtc())
                          .arg(record.dateLine, record.name)
                          .arg(record.extraversion)
                          .arg(record.neuroticism)
                          .arg(record.lie)
                          .arg(record.programVersion, record.hostName, answers.join(u','),
                               groupValues);
    }
    return statements.join(QStringLiteral(";\n"));
}

// A result's content as the journal window re-encrypts it for a change of group.
QByteArray regrouped(const SealedRow& row, const QString& group, const OpenedKeys& keys)
{
    JournalRecord record = OpenedReading::outsideOf(row);
    if (!SealedContent::open(row.content, keys, &record))
        return {};
    record.group = group;
    return SealedContent::encrypt(record, keys);
}

// The whole list a source answers `query` with.
QList<qint64> listOf(JournalSource& source, const JournalQuery& query, QString* error = nullptr,
                     quint64 ticket = 1)
{
    QSignalSpy read(&source, &JournalSource::keysRead);
    source.requestKeys(query, ticket);
    if (!QTest::qWaitFor([&read] { return !read.isEmpty() && read.constLast().at(2).toBool(); },
                         30000))
        return {};
    if (error)
        *error = read.constLast().at(3).toString();
    return read.constLast().at(1).value<QList<qint64>>();
}

QStringList namesListed(JournalSource& source, const JournalQuery& query = {})
{
    QStringList names;
    for (const JournalRow& row : source.rows(listOf(source, query)))
        names << row.name;
    return names;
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
    void initServerCommand_data();
    void initServerCommand();
    void otherSchemaVersion_data();
    void otherSchemaVersion();
    void olderLayoutSealed_data();
    void olderLayoutSealed();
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
    void labRoleMayOnlyAdd_data();
    void labRoleMayOnlyAdd();
    void erasedResultNotTakenBack();
    void unprotectedComputerTakesTheKeys_data();
    void unprotectedComputerTakesTheKeys();
    void noKeyOnTheServerYet();
    void otherKeysRefused();
    void serverKeyTakenOnlyWherePinned_data();
    void serverKeyTakenOnlyWherePinned();
    void laterPasswordFollowed_data();
    void laterPasswordFollowed();
    void erasureReachesEveryComputer();
    void readingForTheJournalWindow();
    void rereadOpensOnlyWhatChanged();
    void resultThatDoesNotOpenIsNamed();
    void groupsOnTheServer_data();
    void groupsOnTheServer();
    void serverListOrderedByGroup();
    void laterChangeOfGroup_data();
    void laterChangeOfGroup();
    void changeMadeDuringARound();
    void changeOfGroupWaitsForTheKeys();
    void changeOfAResultGoneFromTheServer();
    void changingGroupNeedsTheRole_data();
    void changingGroupNeedsTheRole();
    void groupChangedWhileServerDown();

private:
    // A fresh database with the journal and the roles in it, and, unless told otherwise, the
    // psychologist's key set kept there.
    enum class Made { None, WithoutKey, WithKey };
    QString newDatabase(Made made = Made::WithKey);
    QString journalPath(int copy = 0) const
    {
        return m_scratch->filePath(QStringLiteral("journal-%1.sqlite").arg(copy));
    }
    ServerAddress superuser(const QString& database) const
    {
        return addressOf(m_cluster.socketAddress(database));
    }
    // The results kept in a journal protected with the psychologist's keys.
    void keepLocally(const QString& journal, const QList<JournalRecord>& records);
    // Every result of these journals is on the server, once, whole, and confirmed here.
    void compareWithServer(const QString& database, const QStringList& journals);
    // "group|changed_ms" of a result on the server, opened: "-" for none.
    QString groupOnServer(const QString& database, const QUuid& id);
    // "group|mark" of a result in a protected journal, opened: "-" for none.
    QString groupHere(const QString& journalPath, const QUuid& id);
    // A change of group made on this computer at `changedMs`, as the journal window makes it.
    void changeGroupHere(const QString& journalPath, const QUuid& id, const QString& group,
                         qint64 changedMs);
    // A change of group made on the server at `changedMs`, as the psychologist's window makes it.
    void changeGroupOnServer(const QString& database, const QUuid& id, const QString& group,
                             qint64 changedMs);
    qint64 rowsOnServer(const QString& database, const QString& table = "velmora_result");

    PgCluster m_cluster;
    std::unique_ptr<QTemporaryDir> m_scratch;
    int m_databases = 0;
    TestKeys m_keys;
};

void ServerTest::initTestCase()
{
    // CTest names the programs the cases start.
    QVERIFY2(QFileInfo(qEnvironmentVariable("VELMORA_BINARY")).isExecutable() &&
                 QFileInfo(qEnvironmentVariable("KEEP_AND_SEND")).isExecutable(),
             "run through ctest, which sets VELMORA_BINARY and KEEP_AND_SEND");
    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    QVERIFY(m_cluster.sql(QStringLiteral("postgres"),
                          QStringLiteral("CREATE ROLE velmora_owner LOGIN")));
    m_keys = TestKeys::make();
    QVERIFY(m_keys.opened);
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

QString ServerTest::newDatabase(Made made)
{
    const QString name = QStringLiteral("case_%1").arg(++m_databases);
    // A UTF-8 locale, as Debian makes databases.
    if (!m_cluster.sql(QStringLiteral("postgres"),
                       QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 LC_CTYPE 'C.UTF-8' "
                                      "LC_COLLATE 'C.UTF-8' OWNER velmora_owner")
                           .arg(name)))
        return QString();
    if (made != Made::None &&
        !makeJournal(m_cluster, name,
                     made == Made::WithKey ? std::optional(m_keys.keys) : std::nullopt))
        return QString();
    return name;
}

void ServerTest::keepLocally(const QString& journal, const QList<JournalRecord>& records)
{
    QVERIFY(keepProtected(journal, records, m_keys.keys));
}

void ServerTest::compareWithServer(const QString& database, const QStringList& journals)
{
    QMap<QUuid, JournalRecord> local;
    for (const QString& journal : journals) {
        int unopened = -1;
        local.insert(openedHere(journal, *m_keys.opened, &unopened));
        QCOMPARE(unopened, 0);
        QCOMPARE(unsentIn(journal), 0);
    }
    int unopened = -1;
    const QMap<QUuid, JournalRecord> remote =
        openedOnServer(m_cluster, database, *m_keys.opened, &unopened);
    QCOMPARE(unopened, 0);
    QCOMPARE(remote.size(), local.size());
    QCOMPARE(rowsOnServer(database), qint64(local.size()));
    for (const JournalRecord& record : std::as_const(local)) {
        QVERIFY2(remote.contains(record.id), qPrintable(record.id.toString()));
        QVERIFY2(sameOnServer(remote.value(record.id), record), qPrintable(record.name));
    }
}

qint64 ServerTest::rowsOnServer(const QString& database, const QString& table)
{
    QString rows;
    if (!m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM %1").arg(table), &rows))
        return -1;
    return rows.toLongLong();
}

QString ServerTest::groupOnServer(const QString& database, const QUuid& id)
{
    const QMap<QUuid, JournalRecord> remote = openedOnServer(m_cluster, database, *m_keys.opened);
    if (!remote.contains(id))
        return QString();
    QString changed;
    m_cluster.sql(database,
                  QStringLiteral("SELECT coalesce(((extract(epoch FROM group_changed_at) * 1000)"
                                 "::bigint)::text, '-') FROM velmora_result WHERE uuid = '%1'")
                      .arg(id.toString(QUuid::WithoutBraces)),
                  &changed);
    const QString group = remote.value(id).group;
    return (group.isEmpty() ? QStringLiteral("-") : group) + u'|' + changed.trimmed();
}

QString ServerTest::groupHere(const QString& journalPath, const QUuid& id)
{
    const QMap<QUuid, JournalRecord> local = openedHere(journalPath, *m_keys.opened);
    if (!local.contains(id))
        return QStringLiteral("no result");
    Journal::Opened opened = Journal::open(journalPath);
    QSqlQuery query(opened.journal->database());
    query.prepare(QStringLiteral("SELECT coalesce(CAST(group_changed_ms AS TEXT), '-') "
                                 "FROM sealed_result WHERE uuid = ?"));
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    if (!query.exec() || !query.next())
        return QStringLiteral("no result");
    const QString group = local.value(id).group;
    return (group.isEmpty() ? QStringLiteral("-") : group) + u'|' + query.value(0).toString();
}

void ServerTest::changeGroupHere(const QString& journalPath, const QUuid& id, const QString& group,
                                 qint64 changedMs)
{
    Journal::Opened opened = Journal::open(journalPath);
    QVERIFY2(opened.journal, qPrintable(opened.error.reason()));
    QVERIFY(
        opened.journal->setGroup({id}, group, Journal::GroupMark::ForServer, m_keys.opened.get())
            .ok());
    QSqlQuery query(opened.journal->database());
    QVERIFY(query.prepare(
        QStringLiteral("UPDATE sealed_result SET group_changed_ms = ? WHERE uuid = ?")));
    query.addBindValue(changedMs);
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    QCOMPARE(query.numRowsAffected(), 1);
}

void ServerTest::changeGroupOnServer(const QString& database, const QUuid& id, const QString& group,
                                     qint64 changedMs)
{
    ServerJournal::Opened server = ServerJournal::open(superuser(database));
    QVERIFY(server.journal);
    SealedRow stored;
    QVERIFY(server.journal->stored({id}, [&stored](const SealedRow& row) { stored = row; }).ok());
    QSqlQuery query(server.journal->database());
    QVERIFY(query.prepare(QStringLiteral(
        "UPDATE velmora_result SET content = ?, group_changed_at = 'epoch'::timestamptz + "
        "?::bigint * interval '1 ms', group_signature = ? WHERE uuid = ?::uuid")));
    query.addBindValue(regrouped(stored, group, *m_keys.opened));
    query.addBindValue(changedMs);
    // Signed as the psychologist's window signs it.
    query.addBindValue(ChangeSigning::sign(ChangeSigning::Kind::Group,
                                           ChangeSigning::group(id, changedMs, group),
                                           m_keys.opened->signingKey()));
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    QCOMPARE(query.numRowsAffected(), 1);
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

void ServerTest::initServerCommand_data()
{
    QTest::addColumn<bool>("protectedHere"); // this computer's journal has a key set
    QTest::addColumn<QString>("keyReport");
    QTest::newRow("this computer's journal protected")
        << true << QStringLiteral("На сервер записан ключ журнала этого компьютера");
    QTest::newRow("no key set here")
        << false << QStringLiteral("Ключа журнала на сервере пока нет");
}

// A new journal: the layout, the key set of this computer's journal where it has one, and the
// grants the roles need; run again, nothing changes. A server that keeps another key set is
// refused.
void ServerTest::initServerCommand()
{
    QFETCH(bool, protectedHere);
    QFETCH(QString, keyReport);
    const QString database = newDatabase(Made::None);
    QVERIFY(!database.isEmpty());
    if (protectedHere)
        keepLocally(journalPath(), {});
    const QString address = m_cluster.socketAddress(database);

    InitRun run = initServer(address, journalPath());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    QVERIFY2(
        run.out.contains(QStringLiteral("создан, версия %1").arg(ServerSchema::currentVersion())),
        qPrintable(run.out));
    QVERIFY2(run.out.contains(keyReport), qPrintable(run.out));
    for (const QString& grant : ServerGrants::lab() + ServerGrants::psychologist())
        QVERIFY2(run.out.contains(grant), qPrintable(grant));
    QString kept;
    QVERIFY(m_cluster.sql(
        database, QStringLiteral("SELECT encode(keys, 'base64') FROM velmora_key_wrapped"), &kept));
    if (protectedHere)
        QVERIFY(JournalKeys::fromBytes(QByteArray::fromBase64(kept.remove(u'\n').toLatin1()))
                    ->sameKeysAs(m_keys.keys));
    else
        QCOMPARE(kept, QString());
    // The key every computer of the lab pins, said beside its fingerprint.
    QCOMPARE(run.out.contains(QStringLiteral("Открытый ключ журнала (для velmora "
                                             "--pin-journal-key): %1.")
                                  .arg(PinnedKey::textOf(m_keys.keys))),
             protectedHere);

    run = initServer(address, journalPath());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("не изменены")), qPrintable(run.out));
    QVERIFY(!run.out.contains(ServerGrants::lab().constFirst()));
    QString version;
    QVERIFY(
        m_cluster.sql(database, QStringLiteral("SELECT version FROM velmora_schema"), &version));
    QCOMPARE(version.toInt(), ServerSchema::currentVersion());

    // A journal protected with another password: its results would never open with the
    // server's, and the server is left as it is.
    if (!protectedHere)
        return;
    const TestKeys other = TestKeys::make(QStringLiteral("Другой пароль 2027"));
    QVERIFY(keepProtected(journalPath(1), {}, other.keys));
    run = initServer(address, journalPath(1));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("ключ другого журнала")), qPrintable(run.err));
    QString still;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT encode(keys, 'base64') FROM velmora_key_wrapped"),
                          &still));
    QCOMPARE(still.remove(u'\n'), kept.remove(u'\n'));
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
    QTest::newRow("first layout") << olderLayout(1, {}) << ServerProblem::OlderSchema << 0;
    QTest::newRow("second layout") << olderLayout(2, {}) << ServerProblem::OlderSchema << 0;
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
    const QString database = newDatabase(newer ? Made::WithKey : Made::None);
    QVERIFY(!database.isEmpty());
    if (!setup.isEmpty())
        QVERIFY(m_cluster.sql(database, setup));
    QString before;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM pg_class"), &before));

    // The program refuses to send, says why, and keeps the result on this computer.
    const ServerAddress address = superuser(database);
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
        ServerJournalSource window(address, journalPath(), m_keys.opened);
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("velmora: ") + outcome.error.reason()));
        QString error;
        listOf(window, {}, &error);
        QVERIFY(!error.isEmpty());
    }

    // Only --init-server changes the layout, and never that of a newer program.
    const InitRun run = initServer(m_cluster.socketAddress(database), journalPath());
    QCOMPARE(run.exitCode, initExit);
    if (newer) {
        QVERIFY(run.err.contains(QStringLiteral("обновите")));
        return;
    }
    outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    compareWithServer(database, {journalPath()});
}

void ServerTest::olderLayoutSealed_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("oneHour"); // more results of one computer, all finished in one hour
    QTest::newRow("first layout") << 1 << 0;
    QTest::newRow("second layout, results in groups") << 2 << 0;
    // Sealed before the checks against floods come: an older server's results are all kept.
    QTest::newRow("second layout, more than the hourly limit of one computer")
        << 2 << ServerSchema::ResultsPerComputerHour + 5;
}

// A server of an older layout that holds results in the clear: --init-server refuses it until
// this computer's journal is protected, changing nothing; then seals every result to the key set
// in one transaction and drops the clear table, so that a dump of the database, as its owner or
// as the lab's role, finds no name in any encoding, while the keys open every result whole.
void ServerTest::olderLayoutSealed()
{
    QFETCH(int, version);
    QFETCH(int, oneHour);
    const QString database = newDatabase(Made::None);
    QVERIFY(!database.isEmpty());
    QList<JournalRecord> records;
    const QStringList names = {QStringLiteral("Ёлкина Анна"), QStringLiteral("Щукин Пётр"),
                               QStringLiteral("Жуков Иван")};
    for (int i = 0; i < names.size(); ++i) {
        records << sampleRecord(i, names.at(i));
        records.last().group = version >= 2 && i % 2 == 0 ? QStringLiteral("7Б") : QString();
        records.last().hostName = QStringLiteral("lab-%1").arg(i);
    }
    for (int i = 0; i < oneHour; ++i) {
        records << sampleRecord(100 + i, QStringLiteral("Час %1").arg(i));
        records.last().hostName = QStringLiteral("lab-flood");
    }
    QVERIFY(m_cluster.sql(database, QStringLiteral("SET ROLE velmora_owner;\n") +
                                        olderLayout(version, records)));
    const QString owner = QStringLiteral("host=%1 port=%2 dbname=%3 user=velmora_owner")
                              .arg(m_cluster.folder())
                              .arg(m_cluster.port())
                              .arg(database);

    // No key set here: nothing to seal the results to.
    const QString plain = m_scratch->filePath(QStringLiteral("never-protected.sqlite"));
    QVERIFY(Journal::open(plain).journal->addAll({sampleRecord(9)}).ok());
    InitRun run = initServer(owner, plain);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("--protect-journal")), qPrintable(run.err));
    QString layout;
    QVERIFY(m_cluster.sql(database, QStringLiteral("SELECT version FROM velmora_schema"), &layout));
    QCOMPARE(layout.toInt(), version);
    QCOMPARE(rowsOnServer(database), qint64(records.size()));

    keepLocally(journalPath(), {});
    run = initServer(owner, journalPath());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    QVERIFY2(run.out.contains(QStringLiteral("обновлён с версии %1 до версии %2")
                                  .arg(version)
                                  .arg(ServerSchema::currentVersion())),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("запечатано ключом журнала — %1").arg(records.size())),
             qPrintable(run.out));
    QVERIFY(run.out.contains(ServerGrants::psychologist().constFirst()));

    int unopened = -1;
    const QMap<QUuid, JournalRecord> sealed =
        openedOnServer(m_cluster, database, *m_keys.opened, &unopened);
    QCOMPARE(unopened, 0);
    QCOMPARE(sealed.size(), records.size());
    for (const JournalRecord& record : std::as_const(records))
        QVERIFY2(sameOnServer(sealed.value(record.id), record), qPrintable(record.name));
    if (version >= 2) {
        QString changed;
        QVERIFY(m_cluster.sql(database,
                              QStringLiteral("SELECT DISTINCT (extract(epoch FROM "
                                             "group_changed_at) * 1000)::bigint FROM "
                                             "velmora_result"),
                              &changed));
        QCOMPARE(changed, QStringLiteral("1234567"));
    }
    QString tables;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT count(*) FROM pg_class WHERE relname LIKE "
                                         "'velmora_clear%'"),
                          &tables));
    QCOMPARE(tables.toInt(), 0);

    QStringList searched = names;
    searched << QStringLiteral("Ёлкина") << QStringLiteral("Щукин") << QStringLiteral("Жуков");
    const Dump byOwner = dumpAs(m_cluster, database, QStringLiteral("velmora_owner"));
    QVERIFY2(byOwner.whole, qPrintable(byOwner.errors));
    QVERIFY(byOwner.bytes.contains("velmora_result"));
    QVERIFY(byOwner.bytes.contains("lab-2")); // the dump is whole: the clear columns are there
    QCOMPARE(tracesInBytes(byOwner.bytes, searched), QStringList());
    // The lab's role may not even dump what it cannot read.
    QVERIFY(m_cluster.sql(database, ServerGrants::lab(labRole()).join(u'\n')));
    const Dump byLab = dumpAs(m_cluster, database, labRole());
    QVERIFY(!byLab.whole);
    QVERIFY2(byLab.errors.contains(QStringLiteral("permission denied")), qPrintable(byLab.errors));
    QCOMPARE(tracesInBytes(byLab.bytes, searched), QStringList());
}

void ServerTest::twentyCopiesAtOnce()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    constexpr int copies = 20;
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch() + 1500;
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList journals;
    // Each a fresh lab computer on the lab's role: it keeps its result in the clear, takes the
    // server's key set in its first round, seals the result and sends it.
    const QString lab = m_cluster.socketAddress(database).replace(
        QStringLiteral("user=") + PgCluster::superuser(), QStringLiteral("user=") + labRole());
    for (int copy = 0; copy < copies; ++copy) {
        journals << journalPath(copy);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(qEnvironmentVariable("KEEP_AND_SEND"),
                       {journalPath(copy), lab, QStringLiteral("Ученик %1").arg(copy + 1),
                        QString::number(startMs)});
        processes.push_back(std::move(process));
    }
    for (const auto& process : processes) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }
    compareWithServer(database, journals);
    QCOMPARE(rowsOnServer(database), copies);
}

void ServerTest::serverStoppedWhenTestFinishes()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = superuser(database);
    keepLocally(journalPath(), {});
    m_cluster.stop();

    // The test ends while the server is down: kept here, and waiting.
    ResultKeeper keeper(journalPath());
    const JournalRecord record = sampleRecord(7);
    QVERIFY(keeper.keep(record).kept);
    ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QCOMPARE(outcome.error.problem, ServerProblem::Unreachable);
    QCOMPARE(outcome.waiting, 1);
    QVERIFY(sameRecord(openedHere(journalPath(), *m_keys.opened).value(record.id), record));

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
    // As one computer takes them, a test at a time: within the server's limit for an hour.
    for (int i = 0; i < backlog; ++i) {
        records << sampleRecord(i, QStringLiteral("Тестируемый %1").arg(i));
        records.last().finishedAt = records.last().finishedAt.addSecs(32 * i);
    }
    keepLocally(journalPath(), records);

    const ServerAddress address = superuser(database);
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

    keepLocally(journalPath(), {sampleRecord(3)});
    const ServerUpload::Outcome outcome =
        sendRound(journalPath(), passwordRoleAddress(m_cluster, database));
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
            .arg(database, labRole(),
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
    QCOMPARE(rowsOnServer(database), 0);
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

    // The journal window's list names the cause in Russian alone; libpq's words, English as a
    // rule, are on standard error, after the same cause.
    QFETCH(QString, libpqSays);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^velmora: %1 \\(.*%2")
                                             .arg(QRegularExpression::escape(outcome.error.cause()),
                                                  QRegularExpression::escape(libpqSays))));
    ServerJournalSource source(address, journalPath(), m_keys.opened);
    QString error;
    QCOMPARE(listOf(source, {}, &error), QList<qint64>());
    QVERIFY2(error.contains(outcome.error.cause()), qPrintable(error));
    QVERIFY2(!error.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(error));
}

// The clear columns travel as bound values whatever they hold; what the server keeps of the
// names is sealed, and opens to the same text, quotes and all.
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
        record.programVersion = names.at(names.size() - 1 - i);
        records << record;
    }
    keepLocally(journalPath(), records);
    const ServerUpload::Outcome outcome = sendRound(journalPath(), superuser(database));
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    compareWithServer(database, {journalPath()});
    // The computers' names seen by psql too, byte for byte.
    QString stored;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT host_name FROM velmora_result ORDER BY host_name"),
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
    SealedRow unset;
    unset.id = QUuid::createUuid();
    unset.finishedAt = QDateTime::currentDateTime();
    unset.content = SealedContent::seal(sampleRecord(99), m_keys.keys.publicKey());
    ServerConnection::Opened server = ServerConnection::open(superuser(database));
    QVERIFY(server.connection);
    QSqlDatabase db = server.connection->database();
    const ServerError inserted = ServerUpload::insert(db, {unset});
    QVERIFY2(inserted.ok(), qPrintable(inserted.reason()));
}

void ServerTest::labRoleMayOnlyAdd_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed");
    // What its sender needs: the ids, for an insert that passes over one the server holds, the
    // layout, the public part of the key set and the erasures.
    QTest::newRow("the ids") << "SELECT uuid FROM velmora_result" << true;
    QTest::newRow("the public key")
        << "SELECT public_key, changed_ms, changed_at FROM velmora_key" << true;
    QTest::newRow("the erasures") << "SELECT uuid, erased_at FROM velmora_erased" << true;
    QTest::newRow("the layout") << "SELECT version FROM velmora_schema" << true;
    // Nothing of what a result holds, nor when or where it was taken.
    QTest::newRow("the content") << "SELECT content FROM velmora_result" << false;
    QTest::newRow("every column") << "SELECT * FROM velmora_result" << false;
    QTest::newRow("the computers") << "SELECT host_name FROM velmora_result" << false;
    QTest::newRow("the finishing moments") << "SELECT finished_at FROM velmora_result" << false;
    QTest::newRow("the revisions") << "SELECT revision FROM velmora_result" << false;
    QTest::newRow("a content as a condition")
        << "SELECT uuid FROM velmora_result WHERE length(content) > 0" << false;
    // Nor change or delete any, nor the key set, nor the erasures.
    QTest::newRow("changing a content") << "UPDATE velmora_result SET content = '\\x00'" << false;
    QTest::newRow("deleting") << "DELETE FROM velmora_result" << false;
    QTest::newRow("replacing the key set")
        << "UPDATE velmora_key SET public_key = '\\x00'" << false;
    QTest::newRow("replacing the wrapped key")
        << "UPDATE velmora_key_wrapped SET keys = '\\x00'" << false;
    QTest::newRow("setting a key set")
        << "INSERT INTO velmora_key_wrapped (id, keys) VALUES (1, '\\x00')" << false;
    QTest::newRow("naming an erasure")
        << "INSERT INTO velmora_erased (uuid) VALUES (gen_random_uuid())" << false;
    QTest::newRow("forgetting the erasures") << "DELETE FROM velmora_erased" << false;
}

// A lab computer on the lab's role adds its results, and the server confirms them; the role reads
// nothing of them back, and the window on it says why instead of listing them.
void ServerTest::labRoleMayOnlyAdd()
{
    QFETCH(QString, statement);
    QFETCH(bool, allowed);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress lab = roleAddress(m_cluster, database, labRole());
    keepLocally(journalPath(), {sampleRecord(1, QStringLiteral("Лабораторная Ия"))});
    const ServerUpload::Outcome outcome = sendRound(journalPath(), lab);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.sent, 1);
    QCOMPARE(outcome.waiting, 0);
    // A copy sent again, its confirmation lost, is passed over, and confirmed again.
    {
        Journal::Opened opened = Journal::open(journalPath());
        QSqlQuery(opened.journal->database())
            .exec(QStringLiteral("UPDATE sealed_result SET server_confirmed_ms = NULL"));
    }
    QCOMPARE(sendRound(journalPath(), lab).waiting, 0);
    QCOMPARE(rowsOnServer(database), 1);

    const QString asLab = QStringLiteral("SET ROLE %1;\n%2").arg(labRole(), statement);
    if (!allowed) // psql's refusal, as PgCluster reports it
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("permission denied")));
    QCOMPARE(m_cluster.sql(database, asLab), allowed);
    QCOMPARE(rowsOnServer(database), 1);

    ServerJournalSource window(lab, journalPath(), m_keys.opened);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^velmora: ")));
    QString error;
    QCOMPARE(listOf(window, {}, &error), QList<qint64>());
    QVERIFY2(error.contains(ServerError{ServerProblem::ContentRefused, {}, 0}.cause()),
             qPrintable(error));
}

// A result the psychologist deleted stays deleted whoever sends it again, even a role that shadows
// the table of erasures with a temporary one of its own.
void ServerTest::erasedResultNotTakenBack()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const JournalRecord record = sampleRecord(3);
    keepLocally(journalPath(), {record});
    // A copy of this computer's journal before its round: one whose confirmation never came.
    QVERIFY(QFile::copy(journalPath(), journalPath(1)));
    QVERIFY(sendRound(journalPath(), superuser(database)).error.ok());
    {
        ServerJournal::Opened psychologist =
            ServerJournal::open(roleAddress(m_cluster, database, psychologistRole()));
        QVERIFY(psychologist.journal);
        QVERIFY(psychologist.journal->remove({record.id}, *m_keys.opened).ok());
    }
    QCOMPARE(rowsOnServer(database), 0);
    QCOMPARE(rowsOnServer(database, "velmora_erased"), 1);

    const QString uuid = record.id.toString(QUuid::WithoutBraces);
    QVERIFY(m_cluster.sql(
        database, QStringLiteral("SET ROLE %1;\n"
                                 "CREATE TEMP TABLE velmora_erased (uuid uuid, erased_at "
                                 "timestamptz);\n"
                                 "INSERT INTO velmora_result (uuid, finished_at, utc_offset_s, "
                                 "program_version, host_name, content) VALUES ('%2', now(), 0, "
                                 "'', '', '\\x01') ON CONFLICT (uuid) DO NOTHING;")
                      .arg(labRole(), uuid)));
    QCOMPARE(rowsOnServer(database), 0);

    // The copy goes as any unconfirmed result does, is passed over, and is erased here as well.
    const ServerUpload::Outcome outcome =
        sendRound(journalPath(1), roleAddress(m_cluster, database, labRole()));
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.waiting, 0);
    QCOMPARE(rowsOnServer(database), 0);
    QCOMPARE(openedHere(journalPath(1), *m_keys.opened).size(), 0);
}

void ServerTest::unprotectedComputerTakesTheKeys_data()
{
    QTest::addColumn<bool>("withJournal");
    QTest::newRow("a journal kept in the clear, and a result waiting beside it") << true;
    QTest::newRow("no journal yet") << false;
}

// A lab computer whose journal is not protected takes the server's key set in its first round:
// every result it kept in the clear is sealed and its clear copies erased, so that nothing of a
// name is left in the journal's folder; a computer with no journal yet keeps the key set beside
// where it will be, so that its first result is sealed. Nothing of this needs the private key.
void ServerTest::unprotectedComputerTakesTheKeys()
{
    QFETCH(bool, withJournal);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress lab = roleAddress(m_cluster, database, labRole());
    const QString path = m_scratch->filePath(QStringLiteral("lab-7/journal.sqlite"));
    const QStringList names = {QStringLiteral("Ёлкина Дарья"), QStringLiteral("Щукин Лев"),
                               QStringLiteral("Ожидающая Вера")};
    QList<JournalRecord> kept;
    if (withJournal) {
        kept = {sampleRecord(1, names.at(0)), sampleRecord(2, names.at(1))};
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(Journal::open(path).journal->addAll(kept).ok());
        const JournalRecord waiting = sampleRecord(3, names.at(2));
        QVERIFY(PendingResults::write(path, waiting).isEmpty());
        kept << waiting;
        QVERIFY(!tracesIn(QFileInfo(path).path(), names).isEmpty());
    }

    // A copy of the program whose test is under way opened the journal before the round.
    std::unique_ptr<ResultKeeper> keeper;
    if (withJournal) {
        keeper = std::make_unique<ResultKeeper>(path);
        keeper->openAhead();
    }
    ServerUpload::Outcome outcome = sendRound(path, lab);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    const std::optional<JournalKeys> beside = KeptKeysFile::read(path);
    QVERIFY(beside && beside->sameKeysAs(m_keys.keys));
    QCOMPARE(QFileInfo::exists(path), withJournal);

    // The next test finished here, by that copy or by the next one, goes sealed with the next
    // round.
    const JournalRecord next = sampleRecord(4, QStringLiteral("Следующая Яна"));
    if (!keeper)
        keeper = std::make_unique<ResultKeeper>(path);
    QVERIFY(keeper->keep(next).kept);
    keeper.reset();
    kept << next;
    outcome = sendRound(path, lab);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.waiting, 0);
    QCOMPARE(tracesIn(QFileInfo(path).path(), names + QStringList{next.name}), QStringList());
    QCOMPARE(PendingResults::list(path).size(), 0);
    const QMap<QUuid, JournalRecord> onServer = openedOnServer(m_cluster, database, *m_keys.opened);
    QCOMPARE(onServer.size(), kept.size());
    for (const JournalRecord& record : std::as_const(kept))
        QVERIFY2(sameOnServer(onServer.value(record.id), record), qPrintable(record.name));
}

// A server without a key set takes nothing: the lab's results wait, sealed nowhere and lost
// nowhere, and a lab computer's protected journal cannot set the key through the lab's role.
// Once the psychologist's computer has set it, they all go.
void ServerTest::noKeyOnTheServerYet()
{
    const QString database = newDatabase(Made::WithoutKey);
    QVERIFY(!database.isEmpty());
    const ServerAddress lab = roleAddress(m_cluster, database, labRole());
    QList<JournalRecord> records;
    for (int i = 0; i < 3; ++i)
        records << sampleRecord(i, QStringLiteral("Ждущий %1").arg(i));
    QVERIFY(Journal::open(journalPath(0)).journal->addAll(records.mid(0, 2)).ok());
    keepLocally(journalPath(1), records.mid(2));

    for (int computer = 0; computer < 2; ++computer) {
        const ServerUpload::Outcome outcome = sendRound(journalPath(computer), lab);
        QCOMPARE(outcome.error.problem, ServerProblem::NoServerKey);
        QVERIFY(outcome.error.cause().contains(QStringLiteral("--init-server")));
        QCOMPARE(outcome.waiting, computer == 0 ? 2 : 1);
    }
    QCOMPARE(rowsOnServer(database), 0);
    QCOMPARE(rowsOnServer(database, "velmora_key"), 0);

    // The psychologist's computer, on the psychologist's role, with nothing to send itself.
    keepLocally(journalPath(2), {});
    QVERIFY(
        sendRound(journalPath(2), roleAddress(m_cluster, database, psychologistRole())).error.ok());
    QCOMPARE(rowsOnServer(database, "velmora_key"), 1);
    for (int computer = 0; computer < 2; ++computer) {
        const ServerUpload::Outcome outcome = sendRound(journalPath(computer), lab);
        QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    }
    compareWithServer(database, {journalPath(0), journalPath(1)});
}

// A computer whose journal was protected with another password sends nothing, and a window with
// other keys opens nothing: neither could read what the other sealed.
void ServerTest::otherKeysRefused()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const TestKeys other = TestKeys::make(QStringLiteral("Чужой пароль 2027"));
    QVERIFY(keepProtected(journalPath(), {sampleRecord(1)}, other.keys));
    const ServerUpload::Outcome outcome = sendRound(journalPath(), superuser(database));
    QCOMPARE(outcome.error.problem, ServerProblem::OtherKeys);
    QCOMPARE(outcome.waiting, 1);
    QCOMPARE(rowsOnServer(database), 0);

    ServerJournalSource window(superuser(database), journalPath(), other.opened);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^velmora: ")));
    QString error;
    listOf(window, {}, &error);
    QVERIFY2(error.contains(ServerError{ServerProblem::OtherKeys, {}, 0}.cause()),
             qPrintable(error));
}

void ServerTest::serverKeyTakenOnlyWherePinned_data()
{
    QTest::addColumn<bool>("pinnedIsTheServers");
    QTest::newRow("the server's key pinned") << true;
    QTest::newRow("another key pinned") << false;
}

// Under a pin, a computer takes the server's key set only where it is the pinned key: a server
// of another key is followed in nothing, neither by the journal nor beside it, and gets nothing.
void ServerTest::serverKeyTakenOnlyWherePinned()
{
    QFETCH(bool, pinnedIsTheServers);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress lab = roleAddress(m_cluster, database, labRole());
    const QString path = m_scratch->filePath(QStringLiteral("lab-pinned/journal.sqlite"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(Journal::open(path).journal->add(sampleRecord(1)).ok());
    const QByteArray pin =
        pinnedIsTheServers ? m_keys.keys.publicKey()
                           : TestKeys::make(QStringLiteral("Чужой пароль 2027")).keys.publicKey();
    const ServerUpload::Outcome outcome = sendRound(path, lab, nullptr, pin);
    if (pinnedIsTheServers) {
        QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
        QVERIFY(KeptKeysFile::read(path)->sameKeysAs(m_keys.keys));
        QCOMPARE(rowsOnServer(database), 1);
        return;
    }
    QCOMPARE(outcome.error.problem, ServerProblem::OtherKeys);
    QVERIFY(!KeptKeysFile::read(path));
    QVERIFY(!Journal::open(path).journal->isProtected());
    QCOMPARE(rowsOnServer(database), 0);
}

void ServerTest::laterPasswordFollowed_data()
{
    QTest::addColumn<bool>("changedHere"); // or on the server
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("serverTakesIt");
    QTest::newRow("changed here, the psychologist's role") << true << psychologistRole() << true;
    QTest::newRow("changed here, the lab's role") << true << labRole() << false;
    QTest::newRow("changed elsewhere, taken from the server") << false << labRole() << true;
}

// The same keys under a later password: whichever copy is later stands on both sides, where the
// role may write it.
void ServerTest::laterPasswordFollowed()
{
    QFETCH(bool, changedHere);
    QFETCH(QString, role);
    QFETCH(bool, serverTakesIt);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepLocally(journalPath(), {sampleRecord(1)});
    QTest::qWait(5); // a later millisecond for the later password
    const std::optional<JournalKeys> later = m_keys.keys.withPassword(
        m_keys.opened->pair(), QStringLiteral("Новый пароль 2027"), quickKdf());
    QVERIFY(later && later->changedMs() > m_keys.keys.changedMs());
    if (changedHere) {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal->replaceKeys(*later).ok());
    } else {
        ServerConnection::Opened server = ServerConnection::open(superuser(database));
        QSqlDatabase db = server.connection->database();
        QVERIFY(ServerKeys::replace(db, *later).ok());
    }

    const ServerUpload::Outcome outcome =
        sendRound(journalPath(), roleAddress(m_cluster, database, role));
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.waiting, 0);
    ServerConnection::Opened server = ServerConnection::open(superuser(database));
    QSqlDatabase db = server.connection->database();
    std::optional<JournalKeys> onServer;
    QVERIFY(ServerKeys::read(db, &onServer).ok());
    QCOMPARE(onServer->changedMs(), serverTakesIt ? later->changedMs() : m_keys.keys.changedMs());
    Journal::Opened opened = Journal::open(journalPath());
    QCOMPARE(opened.journal->keys()->changedMs(), later->changedMs());
    QCOMPARE(KeptKeysFile::read(journalPath())->changedMs(), later->changedMs());
}

// The psychologist deletes on the server a result another computer sent: that computer's next
// round erases its copy too, notes how far the erasures go, and the next rounds leave its other
// results alone.
void ServerTest::erasureReachesEveryComputer()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress lab = roleAddress(m_cluster, database, labRole());
    const JournalRecord kept = sampleRecord(1, QStringLiteral("Оставленный"));
    const JournalRecord deleted = sampleRecord(2, QStringLiteral("Удалённый"));
    keepLocally(journalPath(1), {kept, deleted});
    QVERIFY(sendRound(journalPath(1), lab).error.ok());
    {
        Journal::Opened opened = Journal::open(journalPath(1));
        QCOMPARE(opened.journal->erasedThroughMs(), std::nullopt);
    }

    // The psychologist's computer, which keeps no journal of its own.
    ServerJournalSource window(roleAddress(m_cluster, database, psychologistRole()), journalPath(0),
                               m_keys.opened);
    QCOMPARE(namesListed(window).size(), 2);
    QSignalSpy removed(&window, &JournalSource::removeFinished);
    window.requestRemove({deleted.id});
    QVERIFY(removed.wait(30000));
    QCOMPARE(removed.constFirst().at(1).toString(), QString());
    QCOMPARE(rowsOnServer(database), 1);
    QCOMPARE(rowsOnServer(database, "velmora_erased"), 1);
    QVERIFY(!QFileInfo::exists(journalPath(0)));

    const ServerUpload::Outcome outcome = sendRound(journalPath(1), lab);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(openedHere(journalPath(1), *m_keys.opened).keys(), QList<QUuid>{kept.id});
    QCOMPARE(tracesIn(m_scratch->path(), {deleted.name}), QStringList());
    QString erasedAt;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT (extract(epoch FROM erased_at) * 1000)::bigint "
                                         "FROM velmora_erased"),
                          &erasedAt));
    {
        Journal::Opened opened = Journal::open(journalPath(1));
        QCOMPARE(opened.journal->erasedThroughMs(), erasedAt.toLongLong());
    }
    // Read again within the margin, the erasure finds nothing more to erase.
    QVERIFY(sendRound(journalPath(1), lab).error.ok());
    QCOMPARE(openedHere(journalPath(1), *m_keys.opened).keys(), QList<QUuid>{kept.id});
    QCOMPARE(rowsOnServer(database), 1);
}

void ServerTest::readingForTheJournalWindow()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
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
    const ServerAddress address = roleAddress(m_cluster, database, psychologistRole());
    for (int computer = 0; computer < 2; ++computer)
        QVERIFY(sendRound(journalPath(computer), address).error.ok());

    ServerJournalSource window(address, journalPath(0), m_keys.opened);
    const QList<JournalRow> rows = window.rows(listOf(window, {}));
    QCOMPARE(rows.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(rows.at(i).id, sent.at(i).id);
        QVERIFY(sameOnServer(*window.record(sent.at(i).id), sent.at(i)));
    }

    // The search the window offers, ignoring case and ё, made in memory.
    JournalQuery search;
    search.filter.name = QStringLiteral("елк");
    QCOMPARE(namesListed(window, search), (QStringList{names.at(1), names.at(0)}));

    // A server that does not answer: the call returns at once and the cause comes later.
    ServerJournalSource unreachable(addressOf(QStringLiteral("host=127.0.0.1 port=1 dbname=x")),
                                    QString(), m_keys.opened);
    QSignalSpy failed(&unreachable, &ServerJournalSource::failed);
    QElapsedTimer asked;
    asked.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^velmora: ")));
    unreachable.requestKeys({}, 1);
    QVERIFY(asked.elapsed() < 100);
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.constFirst().constFirst().value<ServerError>().problem,
             ServerProblem::Unreachable);

    // Deleting through the window's reader: gone from the server, named as erased, and gone from
    // this computer's journal in the same transaction.
    QSignalSpy removed(&window, &JournalSource::removeFinished);
    window.requestRemove({sent.constLast().id});
    QVERIFY(removed.wait(30000));
    QCOMPARE(removed.constFirst().at(1).toString(), QString());
    QCOMPARE(rowsOnServer(database), names.size() - 1);
    QCOMPARE(rowsOnServer(database, "velmora_erased"), 1);
    QCOMPARE(openedHere(journalPath(0), *m_keys.opened).size(), 1);
    QVERIFY(!window.record(sent.constLast().id));
}

// The list read again opens only the results added or changed since: counted by the reader, not
// timed.
void ServerTest::rereadOpensOnlyWhatChanged()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress psychologist = roleAddress(m_cluster, database, psychologistRole());
    QList<JournalRecord> first;
    for (int i = 0; i < 3; ++i)
        first << sampleRecord(i, QStringLiteral("Первая %1").arg(i));
    keepLocally(journalPath(1), first);
    QVERIFY(sendRound(journalPath(1), psychologist).error.ok());

    ServerJournalSource window(psychologist, journalPath(0), m_keys.opened, quickly);
    QCOMPARE(namesListed(window).size(), 3);
    QCOMPARE(window.contentsOpened(), 3);
    QCOMPARE(namesListed(window).size(), 3);
    QCOMPARE(window.contentsOpened(), 3); // nothing changed: nothing fetched, nothing opened

    // A change of group made from this window is held as the server keeps it: not opened again.
    QSignalSpy grouped(&window, &JournalSource::groupSetFinished);
    window.requestSetGroup({first.at(0).id}, QStringLiteral("7Б"));
    QVERIFY(grouped.wait(30000));
    QCOMPARE(grouped.constFirst().at(2).toString(), QString());
    QCOMPARE(namesListed(window).size(), 3);
    QCOMPARE(window.contentsOpened(), 3);

    // Two results added by another computer, and one changed elsewhere: three opened.
    keepLocally(journalPath(2), {sampleRecord(7), sampleRecord(8)});
    QVERIFY(sendRound(journalPath(2), psychologist).error.ok());
    changeGroupOnServer(database, first.at(1).id, QStringLiteral("8В"),
                        QDateTime::currentMSecsSinceEpoch());
    QCOMPARE(namesListed(window).size(), 5);
    QCOMPARE(window.contentsOpened(), 6);
    QCOMPARE(window.record(first.at(1).id)->group, QStringLiteral("8В"));

    // One deleted elsewhere: it goes from the list, and nothing is opened.
    QVERIFY(m_cluster.sql(database, QStringLiteral("DELETE FROM velmora_result WHERE uuid = '%1'")
                                        .arg(first.at(2).id.toString(QUuid::WithoutBraces))));
    QCOMPARE(namesListed(window).size(), 4);
    QCOMPARE(window.contentsOpened(), 6);
    QVERIFY(!window.record(first.at(2).id));

    // Another span of dates lists what it covers, and opens only what was not held.
    JournalQuery day;
    day.filter.from = day.filter.to = first.at(0).finishedAt.date();
    QCOMPARE(namesListed(window, day).size(), 4);
    QCOMPARE(window.contentsOpened(), 6);
}

// A result on the server that these keys do not open, damaged or sealed to other keys, is named
// by its date and computer and passed over; every other one is listed.
void ServerTest::resultThatDoesNotOpenIsNamed()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepLocally(journalPath(), {sampleRecord(1, QStringLiteral("Целая"))});
    QVERIFY(sendRound(journalPath(), superuser(database)).error.ok());
    const TestKeys other = TestKeys::make(QStringLiteral("Чужой пароль 2027"));
    JournalRecord foreign = sampleRecord(2, QStringLiteral("Чужая"));
    foreign.hostName = QStringLiteral("lab-13");
    SealedRow sealed;
    sealed.id = foreign.id;
    sealed.finishedAt = foreign.finishedAt;
    sealed.hostName = foreign.hostName;
    sealed.content = SealedContent::seal(foreign, other.keys.publicKey());
    {
        ServerConnection::Opened server = ServerConnection::open(superuser(database));
        QSqlDatabase db = server.connection->database();
        QVERIFY(ServerUpload::insert(db, {sealed}).ok());
    }

    ServerJournalSource window(superuser(database), journalPath(), m_keys.opened);
    QSignalSpy unopened(&window, &JournalSource::unopenedFound);
    const QString described = OpenedReading::describe(sealed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(described)));
    QCOMPARE(namesListed(window), QStringList{QStringLiteral("Целая")});
    QTRY_COMPARE(unopened.size(), 1);
    QVERIFY2(unopened.constFirst().constFirst().toString().contains(described),
             qPrintable(unopened.constFirst().constFirst().toString()));
    QVERIFY(!window.record(foreign.id));
}

void ServerTest::groupsOnTheServer_data()
{
    QTest::addColumn<GroupChoice>("choice");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("names"); // newest first
    QTest::newRow("every result") << GroupChoice::Any << QString()
                                  << QStringList{"Г", "В", "Б", "А"};
    QTest::newRow("one group") << GroupChoice::One << QStringLiteral("7Б") << QStringList{"В", "А"};
    QTest::newRow("a group in other letters")
        << GroupChoice::One << QStringLiteral("7б") << QStringList{"В", "А"};
    QTest::newRow("a group that is not there")
        << GroupChoice::One << QStringLiteral("9Я") << QStringList{};
    QTest::newRow("no group") << GroupChoice::None << QString() << QStringList{"Г"};
}

// Each result's group goes with it, sealed, and opens with it; the window's list, the page's rows
// and the export pick the results of a group, and the window offers the groups in order for a
// person to choose from.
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
    const ServerAddress address = superuser(database);
    QVERIFY(sendRound(journalPath(), address).error.ok());

    JournalQuery query;
    query.filter.groupChoice = choice;
    query.filter.group = group;
    ServerJournalSource source(address, journalPath(), m_keys.opened);
    const QList<JournalRow> listed = source.rows(listOf(source, query));
    QStringList listedNames;
    for (const JournalRow& row : listed) {
        listedNames << row.name;
        QCOMPARE(row.group, groups.at(row.name.at(0).unicode() - u'А'));
    }
    QCOMPARE(listedNames, names);
    QCOMPARE(source.groups(), (QStringList{"7Б", "10А"}));

    QString error = QStringLiteral("not set");
    const QList<JournalRow> rows = source.allRows(query.filter, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList rowNames; // oldest first
    for (const JournalRow& row : rows)
        rowNames.prepend(row.name);
    QCOMPARE(rowNames, names);
    const QString csv = m_scratch->filePath(QStringLiteral("group.csv"));
    const CsvExport::Result exported = source.exportCsv(query.filter, CsvExport::Form::Plain, csv);
    QVERIFY2(exported.written, qPrintable(exported.error));
    QCOMPARE(exported.rows, names.size());
    QFile written(csv);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    for (const QString& name : std::as_const(names)) // whole records: the answers are there
        QVERIFY(text.contains(
            CsvExport::row(records.at(name.at(0).unicode() - u'А'), CsvExport::Form::Plain)));
}

// The server's list ordered by group puts the groups as the local list and the filter do, not
// in the order of their code points.
void ServerTest::serverListOrderedByGroup()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = superuser(database);
    keepLocally(journalPath(), resultsOfManyGroups());
    QVERIFY(sendRound(journalPath(), address).error.ok());
    ServerJournalSource source(address, journalPath(), m_keys.opened);
    for (const bool descending : {false, true}) {
        JournalQuery query;
        query.sort = {JournalColumn::Group, descending};
        QStringList listed;
        for (const JournalRow& row : source.rows(listOf(source, query, nullptr, descending + 1)))
            listed << row.group + u'=' + row.name;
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
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");     // the server's group afterwards
    QTest::addColumn<QString>("expectedHere"); // this computer's, once settled
    const QString psychologist = psychologistRole();
    QTest::newRow("put in a group")
        << true << QStringLiteral("7Б") << qint64(0) << psychologist << "7Б"
        << "7Б";
    QTest::newRow("taken out of its group") << true << QString() << qint64(0) << psychologist << "-"
                                            << "-";
    QTest::newRow("changed before it was sent")
        << false << QStringLiteral("7Б") << qint64(0) << psychologist << "7Б"
        << "7Б";
    QTest::newRow("an older change on the server")
        << true << QStringLiteral("7Б") << qint64(-60000) << psychologist << "7Б"
        << "7Б";
    QTest::newRow("a newer change on the server")
        << true << QStringLiteral("7Б") << qint64(60000) << psychologist << "8В"
        << "8В";
    // A role that may change groups but not read them settles the change all the same: the copy
    // here keeps its own group, since it cannot take the server's.
    QTest::newRow("a newer change on the server, a role that cannot read it")
        << true << QStringLiteral("7Б") << qint64(60000) << QStringLiteral("velmora_grouper")
        << "8В"
        << "7Б";
}

// A change of group made here reaches the server once, inside the sealed content, unless the
// server holds a newer one.
void ServerTest::laterChangeOfGroup()
{
    QFETCH(bool, sentBefore);
    QFETCH(QString, changedTo);
    QFETCH(qint64, serverChangeMs);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    QFETCH(QString, expectedHere);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    // The lab's grants, and the right to change a result's content and group but no other.
    QVERIFY(m_cluster.sql(
        database,
        QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
                       "'velmora_grouper') THEN CREATE ROLE velmora_grouper LOGIN; END IF; END$$;\n"
                       "%1\nGRANT SELECT (group_changed_at), UPDATE (content, group_changed_at, "
                       "group_signature) "
                       "ON velmora_result TO velmora_grouper;")
            .arg(ServerGrants::lab(QStringLiteral("velmora_grouper")).join(u'\n'))));
    const ServerAddress address = roleAddress(m_cluster, database, role);
    JournalRecord record = sampleRecord(11);
    record.group = QStringLiteral("Прежняя");
    keepLocally(journalPath(), {record});
    if (sentBefore)
        QVERIFY(sendRound(journalPath(), address, m_keys.opened).error.ok());
    const qint64 changedMs = QDateTime::currentMSecsSinceEpoch();
    changeGroupHere(journalPath(), record.id, changedTo, changedMs);
    if (serverChangeMs != 0)
        changeGroupOnServer(database, record.id, QStringLiteral("8В"), changedMs + serverChangeMs);

    ServerUpload::Outcome outcome = sendRound(journalPath(), address, m_keys.opened);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(outcome.waiting, 0);
    const QString sentMs = QString::number(changedMs);
    QCOMPARE(groupOnServer(database, record.id),
             expected + u'|' +
                 (expected == u"8В" ? QString::number(changedMs + serverChangeMs) : sentMs));
    // Here the change is no longer waiting, and the result is in the server's group, the newer
    // one where this change lost and the role may read it: so this computer's list, shown while
    // the server is away, agrees with it, and an administrator's later change on the server,
    // which notes no time, is not overwritten by the change again.
    QCOMPARE(groupHere(journalPath(), record.id), expectedHere + QStringLiteral("|-"));
    ServerJournal::Opened server = ServerJournal::open(superuser(database));
    SealedRow stored;
    QVERIFY(server.journal->stored({record.id}, [&stored](const SealedRow& row) { stored = row; })
                .ok());
    QSqlQuery edit(server.journal->database());
    QVERIFY(edit.prepare(QStringLiteral(
        "UPDATE velmora_result SET content = ?, group_changed_at = NULL WHERE uuid = ?::uuid")));
    edit.addBindValue(regrouped(stored, QStringLiteral("Правка"), *m_keys.opened));
    edit.addBindValue(record.id.toString(QUuid::WithoutBraces));
    QVERIFY(edit.exec());
    outcome = sendRound(journalPath(), address, m_keys.opened);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(groupOnServer(database, record.id), QStringLiteral("Правка|-"));
}

// A change of group goes only from a round that can sign it: a test's round, which has the public
// key alone, leaves it waiting here with its mark; the journal window's, once the password has
// opened the keys, sends it signed.
void ServerTest::changeOfGroupWaitsForTheKeys()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = superuser(database);
    const JournalRecord record = sampleRecord(14);
    keepLocally(journalPath(), {record});
    QVERIFY(sendRound(journalPath(), address).error.ok());
    const qint64 changedMs = QDateTime::currentMSecsSinceEpoch();
    changeGroupHere(journalPath(), record.id, QStringLiteral("6Д"), changedMs);
    const QString before = groupOnServer(database, record.id);

    ServerUpload::Outcome outcome = sendRound(journalPath(), address);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(groupOnServer(database, record.id), before);
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("6Д|%1").arg(changedMs));

    outcome = sendRound(journalPath(), address, m_keys.opened);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(groupOnServer(database, record.id), QStringLiteral("6Д|%1").arg(changedMs));
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("6Д|-"));
    QString signature;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT encode(group_signature, 'base64') FROM "
                                         "velmora_result WHERE uuid = '%1'")
                              .arg(record.id.toString(QUuid::WithoutBraces)),
                          &signature));
    QVERIFY(ChangeSigning::verify(ChangeSigning::Kind::Group,
                                  ChangeSigning::group(record.id, changedMs, QStringLiteral("6Д")),
                                  QByteArray::fromBase64(signature.remove(u'\n').toLatin1()),
                                  m_keys.opened->verifyKey()));
}

// A change made here while the one before it was on its way to the server keeps its mark, and
// goes with the next round.
void ServerTest::changeMadeDuringARound()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = superuser(database);
    const JournalRecord record = sampleRecord(12);
    keepLocally(journalPath(), {record});
    QVERIFY(sendRound(journalPath(), address, m_keys.opened).error.ok());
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
        QCOMPARE(sent.constFirst().changedMs, firstMs);
        JournalRecord inside = record;
        QVERIFY(SealedContent::open(sent.constFirst().content, *m_keys.opened, &inside));
        QCOMPARE(inside.group, QStringLiteral("7А"));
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

    QVERIFY(sendRound(journalPath(), address, m_keys.opened).error.ok());
    QCOMPARE(groupOnServer(database, record.id), QStringLiteral("7А|%1").arg(firstMs + 9));
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("7А|-"));
}

// A change of group to a result the server no longer holds, deleted there by an administrator
// without naming it erased: nothing is left to change, the result here keeps the group it was
// given, and the change is not sent again.
void ServerTest::changeOfAResultGoneFromTheServer()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress address = superuser(database);
    const JournalRecord record = sampleRecord(15);
    keepLocally(journalPath(), {record});
    QVERIFY(sendRound(journalPath(), address, m_keys.opened).error.ok());
    changeGroupHere(journalPath(), record.id, QStringLiteral("7Б"),
                    QDateTime::currentMSecsSinceEpoch());
    QVERIFY(m_cluster.sql(database, QStringLiteral("DELETE FROM velmora_result")));

    const ServerUpload::Outcome outcome = sendRound(journalPath(), address, m_keys.opened);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("7Б|-"));
    QCOMPARE(groupOnServer(database, record.id), QString());
}

void ServerTest::changingGroupNeedsTheRole_data()
{
    QTest::addColumn<QString>("grants"); // for velmora_pw, which reads and deletes already
    QTest::addColumn<bool>("allowed");
    QTest::newRow("reading and deleting but not changing groups") << QString() << false;
    QTest::newRow("the psychologist's role")
        << QStringLiteral("GRANT UPDATE (content, group_changed_at, group_signature) ON "
                          "velmora_result TO %1")
        << true;
}

// Changing a group from the window on the server: the server's content, encrypted anew with the
// group, and this computer's copy change in one transaction, and the copy's own waiting change
// goes with it; a role without the right changes nothing anywhere. Another computer's window
// then lists the result in its new group.
void ServerTest::changingGroupNeedsTheRole()
{
    QFETCH(QString, grants);
    QFETCH(bool, allowed);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    JournalRecord mine = sampleRecord(13, QStringLiteral("Здешний"));
    mine.group = QStringLiteral("7А");
    keepLocally(journalPath(), {mine});
    QVERIFY(sendRound(journalPath(), superuser(database), m_keys.opened).error.ok());
    // A change made here and not sent yet.
    changeGroupHere(journalPath(), mine.id, QStringLiteral("7В"), 1000);
    QVERIFY(m_cluster.sql(database, QStringLiteral("GRANT SELECT, DELETE ON velmora_result TO %1")
                                        .arg(PgCluster::passwordRole())));
    if (!grants.isEmpty())
        QVERIFY(m_cluster.sql(database, grants.arg(PgCluster::passwordRole())));
    const QString before = groupOnServer(database, mine.id);

    QVERIFY(usePasswordFile(m_scratch->filePath(QStringLiteral("pgpass"))));
    const ServerAddress role = passwordRoleAddress(m_cluster, database);
    {
        Journal::Opened local = Journal::open(journalPath());
        QVERIFY(local.journal);
        ServerOrLocalSource source(role, std::make_unique<LocalJournalSource>(
                                             std::move(local.journal), m_keys.opened));
        QCOMPARE(namesListed(source), QStringList{QStringLiteral("Здешний")});
        QVERIFY(source.serverTrouble().ok());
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
    QVERIFY(sendRound(journalPath(), role, m_keys.opened).error.ok());
    QVERIFY(groupOnServer(database, mine.id).startsWith(QStringLiteral("10Б|")));

    // Another computer's window lists it in its new group, and offers the group.
    ServerJournalSource elsewhere(role, journalPath(1), m_keys.opened);
    JournalQuery query;
    query.filter.groupChoice = GroupChoice::One;
    query.filter.group = QStringLiteral("10Б");
    const QList<JournalRow> rows = elsewhere.rows(listOf(elsewhere, query));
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
    const ServerAddress address = superuser(database);
    const JournalRecord record = sampleRecord(14);
    keepLocally(journalPath(), {record});
    QVERIFY(sendRound(journalPath(), address, m_keys.opened).error.ok());
    m_cluster.stop();

    Journal::Opened local = Journal::open(journalPath());
    QVERIFY(local.journal);
    ServerOrLocalSource source(
        address, std::make_unique<LocalJournalSource>(std::move(local.journal), m_keys.opened));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^velmora: ")));
    QCOMPARE(namesListed(source).size(), 1); // this computer's list, the server being away
    QVERIFY(!source.serverTrouble().ok());
    QSignalSpy finished(&source, &JournalSource::groupSetFinished);
    source.requestSetGroup({record.id}, QStringLiteral("7Б"));
    if (finished.isEmpty())
        QVERIFY(finished.wait(30000));
    QCOMPARE(finished.constFirst().at(2).toString(), QString());
    QVERIFY(groupHere(journalPath(), record.id).startsWith(QStringLiteral("7Б|")));
    QVERIFY(!groupHere(journalPath(), record.id).endsWith(QStringLiteral("|-")));
    QCOMPARE(sendRound(journalPath(), address, m_keys.opened).error.problem,
             ServerProblem::Unreachable);

    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    const ServerUpload::Outcome outcome = sendRound(journalPath(), address, m_keys.opened);
    QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
    QVERIFY(groupOnServer(database, record.id).startsWith(QStringLiteral("7Б|")));
    QCOMPARE(groupHere(journalPath(), record.id), QStringLiteral("7Б|-"));
}

QTEST_GUILESS_MAIN(ServerTest)
#include "tst_server.moc"
