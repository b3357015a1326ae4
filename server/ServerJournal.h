#pragma once

#include "journal/SealedRow.h"
#include "server/ServerError.h"
#include "vault/JournalKeys.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class OpenedKeys;
class ServerAddress;
class ServerConnection;
class QSqlDatabase;
struct JournalFilter;

// The journal server read as one journal of every computer's sealed results. The server can
// neither search the names nor filter the groups, which only the psychologist's keys open: it
// gives the results of a span of dates, by their clear finishing moments, and their content as
// sealed. Used from the thread that opened it.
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
    // The key set the server keeps; none where it keeps none yet.
    ServerError keys(std::optional<JournalKeys>* keys);
    // Whether the role may read what the results hold; the lab's may only add them.
    ServerError mayReadContent(bool* may);

    // A result as listed: its id and the server's revision of it, raised on every change.
    struct Listed {
        QUuid id;
        qint64 revision = 0;
    };
    // The newest results, at most `limit`, that finished within the filter's dates (the
    // testee's own local dates), newest first; the rest of the filter is not the server's to see.
    ServerError listed(const JournalFilter& dates, int limit, QList<Listed>* results);
    // What changes with any result added, changed or deleted within the filter's dates, read
    // without listing them.
    struct Fingerprint {
        qint64 count = -1;
        QString revisions; // their sum, exactly
        bool operator==(const Fingerprint&) const = default;
    };
    ServerError fingerprint(const JournalFilter& dates, Fingerprint* fingerprint);
    // The results with these ids as the server keeps them, their revision in `changeSeq`, handed
    // to `visit` in any order; ids the server does not hold are passed over.
    ServerError stored(const QList<QUuid>& ids, const std::function<void(const SealedRow&)>& visit);
    // The same, with each result's last change of group made through the server: its moment
    // (none where its group is the one it was sent with) and the signature over it.
    struct GroupChange {
        std::optional<qint64> changedMs;
        QByteArray signature;
    };
    ServerError stored(const QList<QUuid>& ids,
                       const std::function<void(const SealedRow&, const GroupChange&)>& visit);

    // A result's content replaced, with the group changed inside it; the server's new revision
    // of it is filled in once it has been changed.
    struct NewContent {
        QUuid id;
        QByteArray content;
        QString group; // the group inside the content, which the change's signature names
        qint64 revision = 0;
    };
    // Replaces each result's content in one transaction, noting the server's time as the time of
    // the change of group, each change signed with `signer`'s signing key over the result, that
    // moment and the group; a role that may not change them gets PermissionDenied and nothing
    // changes. `beforeCommit`, when given, runs once the server has changed them and before it
    // commits: its error undoes the change.
    ServerError replaceContents(QList<NewContent>& contents, const OpenedKeys& signer,
                                const std::function<ServerError()>& beforeCommit = {});
    // Deletes the results and names them erased in one transaction, each erasure signed with
    // `signer`'s signing key, so that every computer erases its copy and none sends it back; a
    // role that may not delete gets PermissionDenied and nothing is deleted. `beforeCommit` as
    // above.
    ServerError remove(const QList<QUuid>& ids, const OpenedKeys& signer,
                       const std::function<ServerError()>& beforeCommit = {});

private:
    explicit ServerJournal(std::unique_ptr<ServerConnection> connection);

    std::unique_ptr<ServerConnection> m_connection;
};
