#pragma once

#include "PgCluster.h"

#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"
#include "server/ServerSync.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

inline ServerAddress addressOf(const QString& text)
{
    QString why;
    const ServerAddress address = ServerAddress::parse(text, &why);
    if (!address.isValid())
        qWarning("address not usable: %s", qPrintable(why));
    return address;
}

// One round of the background sender, waited for.
inline ServerUpload::Outcome sendRound(const QString& journalPath, const ServerAddress& address)
{
    ServerSync sync(journalPath, address);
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

// The journal made in an existing database, and the README's least-privilege role allowed to
// read and insert results there.
inline bool makeJournal(const PgCluster& cluster, const QString& database)
{
    ServerConnection::Opened server =
        ServerConnection::open(addressOf(cluster.socketAddress(database)));
    if (!server.connection)
        return false;
    QSqlDatabase db = server.connection->database();
    int from = -1;
    if (!ServerSchema::initialize(db, &from).ok())
        return false;
    QSqlQuery grant(db);
    return grant.exec(QStringLiteral("GRANT SELECT, INSERT ON velmora_result TO %1; "
                                     "GRANT SELECT ON velmora_schema TO %1")
                          .arg(PgCluster::passwordRole()));
}

// libpq's password file with the least-privilege role's password, for this process.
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

// The database on loopback as the least-privilege role, whose password libpq's file gives.
inline ServerAddress leastPrivilegeAddress(const PgCluster& cluster, const QString& database)
{
    return addressOf(QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable")
                         .arg(cluster.port())
                         .arg(database, PgCluster::passwordRole()));
}
