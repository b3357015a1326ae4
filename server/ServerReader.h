#pragma once

#include "journal/Journal.h"
#include "server/ServerAddress.h"
#include "server/ServerError.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>

class QThread;

namespace ServerReaderDetail {
class Worker;
}

// The journal server as the journal window reads it: every computer's results, fetched on a
// thread of its own, so that a server that does not answer never freezes the window.
class ServerReader : public QObject {
    Q_OBJECT
public:
    // `localJournal`, when given, is this computer's journal: results deleted on the server are
    // deleted there too, so that they are never sent again.
    explicit ServerReader(ServerAddress address, QString localJournal = QString(),
                          QObject* parent = nullptr);
    ~ServerReader() override;

    // Asks for the newest results, at most `limit`, that the filter and the name search cover;
    // the answer comes as `loaded` or `failed`.
    void load(const JournalFilter& filter, const QString& nameSearch, int limit);
    // Asks the server to delete the results, and then this computer's copies of them, in the
    // server's transaction: either both go or neither does. The answer comes as `removed`.
    void remove(const QList<QUuid>& ids);
    // Asks the server to put the results in `group` (none when empty), and this computer's copies
    // with them, in the server's transaction: either both change or neither does. The answer
    // comes as `groupSet`.
    void setGroup(const QList<QUuid>& ids, const QString& group);

signals:
    // The results, and the names of every group on the server.
    void loaded(const QList<JournalRecord>& records, const QStringList& groups);
    void failed(const ServerError& error);
    void removed(const QList<QUuid>& ids, const ServerError& error);
    void groupSet(const QList<QUuid>& ids, const QString& group, const ServerError& error);

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    QThread* m_thread = nullptr;
    ServerReaderDetail::Worker* m_worker = nullptr;
};
