#pragma once

#include "journal/JournalFilter.h"
#include "server/ServerAddress.h"
#include "server/ServerError.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>

class OpenedKeys;
class QThread;
struct HeldServerResults;

namespace ServerReaderDetail {
class Worker;
}

// The journal server as the journal window reads it: every computer's results, fetched and
// opened with the psychologist's keys on a thread of its own, so that a server that does not
// answer, or a list of a hundred thousand sealed results, never freezes the window. Read again,
// the list fetches and opens only the results added or changed since.
class ServerReader : public QObject {
    Q_OBJECT
public:
    // `localJournal`, when given, is this computer's journal: results deleted on the server are
    // deleted there too, so that they are never sent again, and a change of group there is made
    // there too. `held` is where the opened list is kept for the window. Without `keys` nothing
    // can be opened, and every list fails with NotProtectedHere.
    ServerReader(ServerAddress address, QString localJournal,
                 std::shared_ptr<const OpenedKeys> keys, std::shared_ptr<HeldServerResults> held,
                 QObject* parent = nullptr);
    ~ServerReader() override;

    // Asks for the keys `query` covers among the newest results, at most `limit`, that finished
    // within its dates; the answer comes as `loaded` or `failed`.
    void load(const JournalQuery& query, int limit);
    // Asks the server to delete the results, and then this computer's copies of them, in the
    // server's transaction: either both go or neither does. The answer comes as `removed`.
    void remove(const QList<QUuid>& ids);
    // Asks the server to put the results in `group` (none when empty), each one's content
    // encrypted anew with it, and this computer's copies with them, in the server's transaction:
    // either both change or neither does. The answer comes as `groupSet`.
    void setGroup(const QList<QUuid>& ids, const QString& group);

signals:
    // The keys of the list in `held`, in the query's order. `complete` false: those of the newest
    // results opened so far, for a list ordered by finishing, newest first, to be drawn while the
    // rest is opened; the whole list follows.
    void loaded(const QList<qint64>& keys, bool complete);
    void failed(const ServerError& error);
    void removed(const QList<QUuid>& ids, const ServerError& error);
    void groupSet(const QList<QUuid>& ids, const QString& group, const ServerError& error);
    // Results that did not open were found; `sentence` names them.
    void unopenedFound(const QString& sentence);

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    QThread* m_thread = nullptr;
    ServerReaderDetail::Worker* m_worker = nullptr;
};
