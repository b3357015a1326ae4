#include "server/ServerReader.h"

#include "journal/Journal.h"
#include "server/ServerJournal.h"

#include <QThread>

#include <functional>
#include <mutex>
#include <vector>

namespace ServerReaderDetail {

// Lives on the reading thread, with the one connection it keeps while the server answers.
class Worker : public QObject {
    Q_OBJECT
public:
    Worker(ServerAddress address, QString localJournal,
           std::shared_ptr<std::atomic<bool>> cancelled)
        : m_address(std::move(address))
        , m_localJournal(std::move(localJournal))
        , m_cancelled(std::move(cancelled))
    {
    }

    void load(const JournalFilter& filter, const QString& nameSearch, int limit)
    {
        ServerError error = ensureOpen();
        QList<JournalRecord> records;
        QStringList groups;
        if (error.ok())
            records = m_journal->newestMatching(filter, nameSearch, limit, &error);
        if (error.ok())
            groups = m_journal->groups(&error);
        if (!error.ok()) {
            error = causeOf(error);
            forgetBrokenConnection(error);
            emit failed(error);
            return;
        }
        emit loaded(records, groups);
    }

    void remove(const QList<QUuid>& ids)
    {
        ServerError error = ensureOpen();
        if (error.ok())
            error = m_journal->remove(ids, [this, &ids] { return removeLocalCopies(ids); });
        error = causeOf(error);
        forgetBrokenConnection(error);
        emit removed(ids, error);
    }

    void setGroup(const QList<QUuid>& ids, const QString& group)
    {
        ServerError error = ensureOpen();
        if (error.ok())
            error = m_journal->setGroup(ids, group,
                                        [this, &ids, &group] { return setLocalGroup(ids, group); });
        error = causeOf(error);
        forgetBrokenConnection(error);
        emit groupSet(ids, group, error);
    }

signals:
    void loaded(const QList<JournalRecord>& records, const QStringList& groups);
    void failed(const ServerError& error);
    void removed(const QList<QUuid>& ids, const ServerError& error);
    void groupSet(const QList<QUuid>& ids, const QString& group, const ServerError& error);

private:
    ServerError ensureOpen()
    {
        if (m_journal)
            return {};
        ServerJournal::Opened opened = ServerJournal::open(m_address, m_cancelled.get());
        m_journal = std::move(opened.journal);
        return opened.error;
    }

    // A local copy left behind would be the one copy the server no longer confirms holding: were
    // its confirmation ever lost, the next round would send it back.
    ServerError removeLocalCopies(const QList<QUuid>& ids)
    {
        return changeLocalCopies([&ids](Journal& journal) { return journal.remove(ids); });
    }

    // This computer's copies take the server's group with no change left to send: were one left,
    // a later round would send this change again, newer than a change made on the server since.
    ServerError setLocalGroup(const QList<QUuid>& ids, const QString& group)
    {
        return changeLocalCopies([&ids, &group](Journal& journal) {
            return journal.setGroup(ids, group, Journal::GroupMark::OnServer);
        });
    }

    // Changes this computer's journal, where there is one: with no journal here, there is no copy
    // to change either.
    ServerError changeLocalCopies(const std::function<JournalError(Journal&)>& change)
    {
        if (m_localJournal.isEmpty())
            return {};
        Journal::Options existing;
        existing.access = Journal::Options::Access::Existing;
        Journal::Opened local = Journal::open(m_localJournal, existing);
        if (local.error.problem == JournalProblem::Missing)
            return {};
        const JournalError error = local.journal ? change(*local.journal) : local.error;
        // Results taken on other computers have no copy here to change.
        if (!error.ok() && error.problem != JournalProblem::NoSuchResult)
            return {ServerProblem::LocalJournal, error.reason()};
        return {};
    }

    // A statement cut off by a server that shut down, or by the network, carries no code of its
    // own; what the user needs to know is that the server does not answer.
    ServerError causeOf(ServerError error) const
    {
        if (error.problem == ServerProblem::Other && m_journal && m_journal->connectionLost())
            error.problem = ServerProblem::Unreachable;
        return error;
    }

    // A connection the server or the network dropped is made anew on the next request.
    void forgetBrokenConnection(const ServerError& error)
    {
        if (error.problem == ServerProblem::Unreachable || error.problem == ServerProblem::Other)
            m_journal.reset();
    }

    ServerAddress m_address;
    QString m_localJournal;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::unique_ptr<ServerJournal> m_journal;
};

} // namespace ServerReaderDetail

namespace {

// Readers' threads given up on at closing, still in a lookup or a query: they end by themselves,
// and the program waits for them a little when it ends, so that none is left behind.
class LingeringThreads {
public:
    static LingeringThreads& instance()
    {
        static LingeringThreads threads;
        return threads;
    }
    void add(QThread* thread)
    {
        const std::lock_guard lock(m_mutex);
        m_threads.push_back(thread);
    }
    ~LingeringThreads()
    {
        for (QThread* thread : m_threads) {
            if (thread->wait(5000))
                delete thread;
        }
    }

private:
    std::mutex m_mutex;
    std::vector<QThread*> m_threads;
};

} // namespace

ServerReader::ServerReader(ServerAddress address, QString localJournal, QObject* parent)
    : QObject(parent)
    , m_cancelled(std::make_shared<std::atomic<bool>>(false))
    , m_thread(new QThread)
    , m_worker(
          new ServerReaderDetail::Worker(std::move(address), std::move(localJournal), m_cancelled))
{
    // Made before the reader, so that it outlives every reader destroyed while the program ends.
    LingeringThreads::instance();
    m_thread->setObjectName(QStringLiteral("velmora-server-reader"));
    m_worker->moveToThread(m_thread);
    using ServerReaderDetail::Worker;
    connect(m_worker, &Worker::loaded, this, &ServerReader::loaded, Qt::QueuedConnection);
    connect(m_worker, &Worker::failed, this, &ServerReader::failed, Qt::QueuedConnection);
    connect(m_worker, &Worker::removed, this, &ServerReader::removed, Qt::QueuedConnection);
    connect(m_worker, &Worker::groupSet, this, &ServerReader::groupSet, Qt::QueuedConnection);
    // The connection is closed on the thread that made it, as the thread ends: a request to
    // delete it queued beside the quit could be dropped if the quit came first.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

ServerReader::~ServerReader()
{
    m_cancelled->store(true);
    disconnect(m_worker, nullptr, this, nullptr);
    m_thread->quit();
    // A connection attempt is given up within a tenth of a second; a server that stopped
    // answering in the middle of a query would hold the thread longer, and it is then left to
    // end with the process rather than hold up the window's closing.
    if (m_thread->wait(2000))
        delete m_thread;
    else
        LingeringThreads::instance().add(m_thread);
}

void ServerReader::load(const JournalFilter& filter, const QString& nameSearch, int limit)
{
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, filter, nameSearch, limit] { worker->load(filter, nameSearch, limit); },
        Qt::QueuedConnection);
}

void ServerReader::remove(const QList<QUuid>& ids)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, ids] { worker->remove(ids); }, Qt::QueuedConnection);
}

void ServerReader::setGroup(const QList<QUuid>& ids, const QString& group)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, ids, group] { worker->setGroup(ids, group); },
        Qt::QueuedConnection);
}

#include "ServerReader.moc"
