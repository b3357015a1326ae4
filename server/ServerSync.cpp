#include "server/ServerSync.h"

#include "journal/Journal.h"
#include "server/KeysWithServer.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"

#include <QSqlDatabase>
#include <QThread>

#include <utility>

namespace ServerSyncDetail {

// Lives on the sending thread; everything it touches is its own or shared through atomics.
class Worker : public QObject {
    Q_OBJECT
public:
    Worker(QString journalPath, ServerAddress address, std::optional<QByteArray> pinnedKey,
           std::shared_ptr<std::atomic<bool>> cancelled, std::shared_ptr<std::atomic<bool>> pending)
        : m_journalPath(std::move(journalPath))
        , m_address(std::move(address))
        , m_pinnedKey(std::move(pinnedKey))
        , m_cancelled(std::move(cancelled))
        , m_pending(std::move(pending))
    {
    }

    void setSigner(std::shared_ptr<const OpenedKeys> keys) { m_signer = std::move(keys); }

    void runRound()
    {
        m_pending->store(false);
        emit roundFinished(round());
    }

signals:
    void roundFinished(const ServerUpload::Outcome& outcome);

private:
    ServerUpload::Outcome round()
    {
        ServerUpload::Outcome outcome;
        // Opened for each round, so that a journal moved aside or replaced meanwhile is followed;
        // never made. Where there is none yet the server is still asked for its key set, so that
        // the first result kept here is sealed.
        Journal::Options existing;
        existing.access = Journal::Options::Access::Existing;
        Journal::Opened journal = Journal::open(m_journalPath, existing);
        if (!journal.journal && journal.error.problem != JournalProblem::Missing) {
            outcome.error = {ServerProblem::LocalJournal, journal.error.reason()};
            return outcome;
        }
        if (journal.journal)
            outcome.waiting = journal.journal->unsentCount();
        // Asked each round even with nothing to send: it names the results deleted there, and
        // the key set a computer without one takes.
        ServerConnection::Opened server = ServerConnection::open(m_address, m_cancelled.get());
        if (!server.connection) {
            outcome.error = server.error;
            return outcome;
        }
        QSqlDatabase database = server.connection->database();
        if (ServerError error = ServerSchema::check(database); !error.ok()) {
            outcome.error = error;
            return outcome;
        }
        // A key set the journal's key did not sign is named, and the round goes on with this
        // computer's own.
        ServerError refusedKeys;
        if (ServerError error =
                KeysWithServer::agree(m_journalPath, journal.journal.get(), database, &refusedKeys,
                                      m_pinnedKey);
            !error.ok()) {
            outcome.error = error;
            return outcome;
        }
        if (!journal.journal) {
            outcome.error = refusedKeys;
            return outcome;
        }
        outcome = ServerUpload::sendBacklog(*journal.journal, database, m_cancelled.get(),
                                            m_signer.get());
        if (outcome.error.ok())
            outcome.error = refusedKeys;
        return outcome;
    }

    QString m_journalPath;
    ServerAddress m_address;
    std::optional<QByteArray> m_pinnedKey;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::shared_ptr<std::atomic<bool>> m_pending;
    std::shared_ptr<const OpenedKeys> m_signer;
};

} // namespace ServerSyncDetail

ServerSync::ServerSync(QString journalPath, ServerAddress address,
                       std::chrono::milliseconds retryInterval, std::optional<QByteArray> pinnedKey,
                       QObject* parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_cancelled(std::make_shared<std::atomic<bool>>(false))
    , m_pending(std::make_shared<std::atomic<bool>>(false))
    , m_thread(new QThread)
    , m_worker(new ServerSyncDetail::Worker(std::move(journalPath), m_address, std::move(pinnedKey),
                                            m_cancelled, m_pending))
{
    m_thread->setObjectName(QStringLiteral("velmora-server-sync"));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &ServerSyncDetail::Worker::roundFinished, this, &ServerSync::roundFinished,
            Qt::QueuedConnection);
    m_thread->start(QThread::LowPriority);

    m_retry.setInterval(retryInterval);
    connect(&m_retry, &QTimer::timeout, this, &ServerSync::sendNow);
    m_retry.start();
}

ServerSync::~ServerSync()
{
    m_cancelled->store(true);
    m_retry.stop();
    disconnect(m_worker, nullptr, this, nullptr);
    m_thread->quit();
    // A round stops between transactions and a connection attempt within a tenth of a second;
    // only a server that stopped answering in the middle of a statement keeps it longer. The
    // thread is then left to end with the process rather than hold up the program's exit.
    if (!m_thread->wait(2000))
        return;
    delete m_worker;
    delete m_thread;
}

void ServerSync::setSigner(std::shared_ptr<const OpenedKeys> keys)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, keys = std::move(keys)] { worker->setSigner(keys); },
        Qt::QueuedConnection);
}

void ServerSync::sendNow()
{
    if (m_pending->exchange(true))
        return; // a round is already asked for and has not started
    QMetaObject::invokeMethod(m_worker, &ServerSyncDetail::Worker::runRound, Qt::QueuedConnection);
}

#include "ServerSync.moc"
