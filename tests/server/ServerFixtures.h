#pragma once

#include "../journal/JournalFixtures.h"
#include "../journal/TestKeys.h"
#include "PgCluster.h"

#include "journal/Journal.h"
#include "journal/OpenedReading.h"
#include "journal/SealedContent.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerGrants.h"
#include "server/ServerJournal.h"
#include "server/ServerSchema.h"
#include "server/ServerSync.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

inline ServerAddress addressOf(const QString& text)
{
    QString why;
    const ServerAddress address = ServerAddress::parse(text, &why);
    if (!address.isValid())
        qWarning("address not usable: %s", qPrintable(why));
    return address;
}

// The roles of the README: the lab's computers and the psychologist's.
inline QString labRole()
{
    return QStringLiteral("velmora_lab");
}
inline QString psychologistRole()
{
    return QStringLiteral("velmora_psychologist");
}

// The database through the cluster's socket, which trusts the test, as `role`.
inline ServerAddress roleAddress(const PgCluster& cluster, const QString& database,
                                 const QString& role)
{
    QString address = cluster.socketAddress(database);
    address.replace(QStringLiteral("user=") + PgCluster::superuser(),
                    QStringLiteral("user=") + role);
    return addressOf(address);
}

// A journal key set as the psychologist's password makes it, with the cheapest derivation a key
// set may have (these tests are about what opens what), and its keys opened.
struct TestKeys {
    JournalKeys keys;
    std::shared_ptr<const OpenedKeys> opened;

    static TestKeys make(const QString& password = QStringLiteral("Пароль психолога 2026"))
    {
        JournalKeys::Created created = JournalKeys::create(password, quickKdf());
        return {*created.keys, OpenedKeys::of(std::move(created.opened))};
    }
};

// The results kept in the journal at `path`, which is then protected with `keys`: each result
// sealed to the public key, as a lab computer holds them.
inline bool keepProtected(const QString& path, const QList<JournalRecord>& records,
                          const JournalKeys& keys)
{
    Journal::Opened opened = Journal::open(path);
    return opened.journal && opened.journal->addAll(records).ok() &&
           opened.journal->protect(keys).ok() && opened.journal->isProtected();
}

// The server's journal made in an existing database by --init-server's own code, with `keys` kept
// there where given, and the roles of the README given what it says they need: the lab's role
// and the password role of the cluster as the lab's, the psychologist's role as the
// psychologist's.
inline bool makeJournal(PgCluster& cluster, const QString& database,
                        const std::optional<JournalKeys>& keys)
{
    {
        ServerConnection::Opened server =
            ServerConnection::open(addressOf(cluster.socketAddress(database)));
        if (!server.connection)
            return false;
        QSqlDatabase db = server.connection->database();
        ServerSchema::Initialized done;
        if (const ServerError error = ServerSchema::initialize(db, keys, &done); !error.ok()) {
            qWarning("journal not made: %s", qPrintable(error.reason()));
            return false;
        }
    }
    return cluster.sql(database, QStringLiteral(R"sql(
DO $$BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velmora_lab') THEN
        CREATE ROLE velmora_lab LOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velmora_psychologist') THEN
        CREATE ROLE velmora_psychologist LOGIN;
    END IF;
END$$;
)sql") + ServerGrants::lab().join(u'\n') +
                                     ServerGrants::lab(PgCluster::passwordRole()).join(u'\n') +
                                     ServerGrants::psychologist().join(u'\n'));
}

// One round of the background sender, waited for; with `signer`, as the journal window's sender
// once the password has opened the keys; under `pinnedKey`, as on a computer with a pin.
inline ServerUpload::Outcome sendRound(const QString& journalPath, const ServerAddress& address,
                                       std::shared_ptr<const OpenedKeys> signer = nullptr,
                                       const std::optional<QByteArray>& pinnedKey = {})
{
    ServerSync sync(journalPath, address, ServerSync::DefaultRetryInterval, pinnedKey);
    if (signer)
        sync.setSigner(std::move(signer));
    ServerUpload::Outcome outcome;
    bool finished = false;
    QObject::connect(&sync, &ServerSync::roundFinished, &sync,
                     [&](const ServerUpload::Outcome& result) {
                         outcome = result;
                         finished = true;
                     });
    sync.sendNow();
    if (!QTest::qWaitFor([&finished] { return finished; }, 60000))
        outcome.error = {ServerProblem::Other, QStringLiteral("no round within a minute")};
    return outcome;
}

// Every result of the journal at `path`, opened with `keys`, by id; `unopened` counts those that
// did not open, results kept in the clear among them.
inline QMap<QUuid, JournalRecord> openedHere(const QString& path, const OpenedKeys& keys,
                                             int* unopened = nullptr)
{
    QMap<QUuid, JournalRecord> records;
    int failed = 0;
    Journal::Opened opened = Journal::open(path);
    if (!opened.journal)
        return records;
    failed += int(opened.journal->isProtected() ? 0 : opened.journal->count());
    opened.journal->readSealed(QString(), {}, QString(), [&](const SealedRow& row) {
        JournalRecord record = OpenedReading::outsideOf(row);
        if (SealedContent::open(row.content, keys, &record))
            records.insert(record.id, record);
        else
            ++failed;
        return true;
    });
    if (unopened)
        *unopened = failed;
    return records;
}

// Every result on the server, opened with `keys`, by id, read as the superuser.
inline QMap<QUuid, JournalRecord> openedOnServer(const PgCluster& cluster, const QString& database,
                                                 const OpenedKeys& keys, int* unopened = nullptr)
{
    QMap<QUuid, JournalRecord> records;
    int failed = 0;
    ServerJournal::Opened server = ServerJournal::open(addressOf(cluster.socketAddress(database)));
    if (!server.journal) {
        qWarning("server not read: %s", qPrintable(server.error.reason()));
        return records;
    }
    QList<ServerJournal::Listed> listed;
    server.journal->listed({}, 1000000, &listed);
    QList<QUuid> ids;
    for (const ServerJournal::Listed& result : std::as_const(listed))
        ids << result.id;
    server.journal->stored(ids, [&](const SealedRow& row) {
        JournalRecord record = OpenedReading::outsideOf(row);
        if (SealedContent::open(row.content, keys, &record))
            records.insert(record.id, record);
        else
            ++failed;
    });
    if (unopened)
        *unopened = failed;
    return records;
}

// Everything but the report's path, which the server need not have.
inline bool sameOnServer(const JournalRecord& server, JournalRecord local)
{
    local.reportPath = server.reportPath;
    return sameRecord(server, local);
}

// What pg_dump writes of the database as `role` (through the socket, which trusts the test), and
// whether it could dump it all.
struct Dump {
    QByteArray bytes;
    bool whole = false;
    QString errors;
};
inline Dump dumpAs(const PgCluster& cluster, const QString& database, const QString& role,
                   const QStringList& options = {})
{
    QProcess dump;
    dump.start(PgCluster::binary(QStringLiteral("pg_dump")),
               QStringList{QStringLiteral("-h"), cluster.folder(), QStringLiteral("-p"),
                           QString::number(cluster.port()), QStringLiteral("-U"), role,
                           QStringLiteral("-d"), database} +
                   options);
    Dump result;
    if (!dump.waitForFinished(60000))
        return result;
    result.bytes = dump.readAllStandardOutput();
    result.errors = QString::fromLocal8Bit(dump.readAllStandardError());
    result.whole = dump.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0;
    return result;
}

// Which of `texts` stand in `bytes` in any of the encodings someone searching them would try.
inline QStringList tracesInBytes(const QByteArray& bytes, const QStringList& texts)
{
    QStringList found;
    for (const QString& text : texts) {
        for (const QByteArray& form : encodingsOf(text)) {
            if (bytes.contains(form)) {
                found << text;
                break;
            }
        }
    }
    return found;
}

// libpq's password file with the password role's password, for this process.
inline bool usePasswordFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("*:*:*:%1:%2\n")
                   .arg(PgCluster::passwordRole(), PgCluster::rolePassword())
                   .toUtf8());
    file.close();
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    qputenv("PGPASSFILE", QFile::encodeName(path));
    return true;
}

// The database on loopback as the password role, a lab computer's, whose password libpq's file
// gives.
inline ServerAddress passwordRoleAddress(const PgCluster& cluster, const QString& database)
{
    return addressOf(QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable")
                         .arg(cluster.port())
                         .arg(database, PgCluster::passwordRole()));
}
