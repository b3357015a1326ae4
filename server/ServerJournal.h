#pragma once

#include "server/ServerError.h"

#include <QList>
#include <QVariant>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

class ServerAddress;
class ServerConnection;
class QSqlDatabase;
struct JournalFilter;
struct JournalRecord;

// The journal server read as one journal of every computer's results. Used from the thread that
// opened it.
class ServerJournal {
public:
    struct Opened {
        std::unique_ptr<ServerJournal> journal; // null when `error` says why not
        ServerError error;
    };

    // Connects and checks that the server's journal is of this program's version.
    static Opened open(const ServerAddress& address, const std::atomic<bool>* cancelled = nullptr);

    ~ServerJournal();
    ServerJournal(const ServerJournal&) = delete;
    ServerJournal& operator=(const ServerJournal&) = delete;

    QSqlDatabase database() const;
    // True once the server or the network has dropped the connection.
    bool connectionLost() const;

    qint64 count();
    QList<JournalRecord> newest(int count);
    // Hands `visit` the results the filter covers, oldest first; `visit` returns false to stop.
    ServerError forEach(const JournalFilter& filter,
                        const std::function<bool(const JournalRecord&)>& visit);
    // The newest results, at most `limit`, that the filter covers and whose name contains
    // `nameSearch`, ignoring case and telling ё from е no more than the local journal does.
    QList<JournalRecord> newestMatching(const JournalFilter& filter, const QString& nameSearch,
                                        int limit, ServerError* error);
    // The names of the groups the results belong to, in the order a Russian reader expects.
    QStringList groups(ServerError* error);
    // Puts the results in `group` (none when empty) in one transaction, noting the server's time
    // of the change; a role that may not change groups gets PermissionDenied and nothing
    // changes. `beforeCommit`, when given, runs once the server has changed them and before it
    // commits: its error undoes the change.
    ServerError setGroup(const QList<QUuid>& ids, const QString& group,
                         const std::function<ServerError()>& beforeCommit = {});
    // Deletes the results in one transaction; a role that may not delete gets PermissionDenied
    // and nothing is deleted. `beforeCommit`, when given, runs once the server has deleted them
    // and before it commits: its error undoes the deletion.
    ServerError remove(const QList<QUuid>& ids,
                       const std::function<ServerError()>& beforeCommit = {});

private:
    explicit ServerJournal(std::unique_ptr<ServerConnection> connection);

    // Runs `statement` once for each result in one transaction, with `values` bound first and the
    // result's UUID last, then `beforeCommit`; any error leaves the server as it was.
    ServerError changeEach(const QString& statement, const QVariantList& values,
                           const QList<QUuid>& ids,
                           const std::function<ServerError()>& beforeCommit);

    std::unique_ptr<ServerConnection> m_connection;
};
