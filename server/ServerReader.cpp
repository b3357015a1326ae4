#include "server/ServerReader.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/OpenedReading.h"
#include "journal/SealedContent.h"
#include "journal/SummaryOpening.h"
#include "server/HeldServerResults.h"
#include "server/ServerJournal.h"
#include "server/ServerKeys.h"
#include "server/SignedChanges.h"
#include "vault/OpenedKeys.h"

#include <QMutexLocker>
#include <QSet>
#include <QSqlDatabase>
#include <QThread>

#include <functional>
#include <mutex>
#include <vector>

namespace ServerReaderDetail {

namespace {

// Results opened before the newest are shown: the window's first rows come long before a list
// of a hundred thousand is open.
constexpr int openedAhead = 256;
constexpr int openedPerBatch = 2000;

JournalFilter datesOf(const JournalFilter& filter)
{
    JournalFilter dates;
    dates.from = filter.from;
    dates.to = filter.to;
    return dates;
}

} // namespace

// Lives on the reading thread, with the one connection it keeps while the server answers.
class Worker : public QObject {
    Q_OBJECT
public:
    Worker(ServerAddress address, QString localJournal, std::shared_ptr<const OpenedKeys> keys,
           std::shared_ptr<HeldServerResults> held, std::shared_ptr<std::atomic<bool>> cancelled)
        : m_address(std::move(address))
        , m_localJournal(std::move(localJournal))
        , m_keys(std::move(keys))
        , m_held(std::move(held))
        , m_cancelled(std::move(cancelled))
    {
    }

    void load(const JournalQuery& query, int limit)
    {
        ServerError error = ensureReadable();
        if (error.ok())
            error = refresh(query, limit);
        if (!error.ok()) {
            error = causeOf(error);
            forgetBrokenConnection(error);
            emit failed(error);
            return;
        }
        emit loaded(keysOf(query), true);
    }

    void remove(const QList<QUuid>& ids)
    {
        ServerError error = ensureOpen();
        if (error.ok() && !m_keys)
            error = {ServerProblem::NotProtectedHere, QString()};
        if (error.ok())
            error =
                m_journal->remove(ids, *m_keys, [this, &ids] { return removeLocalCopies(ids); });
        if (error.ok()) {
            QMutexLocker lock(&m_held->lock);
            for (const QUuid& id : ids)
                forget(id);
        }
        error = causeOf(error);
        forgetBrokenConnection(error);
        emit removed(ids, error);
    }

    void setGroup(const QList<QUuid>& ids, const QString& group)
    {
        ServerError error = ensureOpen();
        QList<ServerJournal::NewContent> contents;
        if (error.ok())
            error = regrouped(ids, group, &contents);
        if (error.ok())
            error = m_journal->replaceContents(
                contents, *m_keys, [this, &ids, &group] { return setLocalGroup(ids, group); });
        if (error.ok()) {
            QMutexLocker lock(&m_held->lock);
            for (const ServerJournal::NewContent& content : std::as_const(contents)) {
                const auto stored = m_held->stored.find(content.id);
                if (stored == m_held->stored.end())
                    continue;
                stored->content = content.content;
                stored->changeSeq = content.revision;
                m_held->listed.setGroup(content.id, group);
            }
        }
        error = causeOf(error);
        forgetBrokenConnection(error);
        emit groupSet(ids, group, error);
    }

signals:
    void loaded(const QList<qint64>& keys, bool complete);
    void failed(const ServerError& error);
    void removed(const QList<QUuid>& ids, const ServerError& error);
    void groupSet(const QList<QUuid>& ids, const QString& group, const ServerError& error);
    void unopenedFound(const QString& sentence);

private:
    ServerError ensureOpen()
    {
        if (m_journal)
            return {};
        ServerJournal::Opened opened = ServerJournal::open(m_address, m_cancelled.get());
        m_journal = std::move(opened.journal);
        m_readable = false;
        m_fingerprint.reset();
        return opened.error;
    }

    // The list opens only with the keys the server's results are sealed to, and only for a role
    // that may read them.
    ServerError ensureReadable()
    {
        // Connected first: a server that does not answer is named as one.
        if (ServerError error = ensureOpen(); !error.ok())
            return error;
        if (!m_keys)
            return {ServerProblem::NotProtectedHere, QString()};
        if (!m_readable) {
            if (ServerError error = m_journal->mayReadContent(&m_readable); !error.ok())
                return error;
            if (!m_readable) {
                // Asked again next time: the administrator may give the right meanwhile.
                m_journal.reset();
                return {ServerProblem::ContentRefused, QString()};
            }
        }
        std::optional<JournalKeys> onServer;
        if (ServerError error = m_journal->keys(&onServer); !error.ok())
            return error;
        if (!onServer) {
            offerOwnKeys();
            if (ServerError error = m_journal->keys(&onServer); !error.ok())
                return error;
        }
        if (!onServer)
            return {ServerProblem::NoServerKey, QString()};
        if (onServer->publicKey() != m_keys->publicKey())
            return {ServerProblem::OtherKeys, QString()};
        signKeysIfOlder(*onServer);
        return {};
    }

    // The server's key set, where the journal's signing key has not signed it: signed now, where
    // the role may set it, as one kept before there were signatures is; the list opens all the
    // same, with the keys this window holds. Each round of every computer names a set that
    // stays unsigned.
    void signKeysIfOlder(const JournalKeys& onServer)
    {
        if (onServer.signedBy(m_keys->verifyKey()) || !onServer.hasWrappedKey())
            return;
        const std::optional<JournalKeys> signedSet = onServer.signedWith(*m_keys);
        if (!signedSet)
            return;
        QSqlDatabase database = m_journal->database();
        if (ServerError error = ServerKeys::replace(database, *signedSet); !error.ok())
            error.shown();
    }

    // The erasures the server names that the journal's key did not sign, counted once for each
    // new one: the results they name are gone from the server's list, and every computer keeps
    // its copy.
    void nameUnsignedErasures()
    {
        QSqlDatabase database = m_journal->database();
        qsizetype found = 0;
        if (!SignedChanges::countUnsignedErasures(database, m_keys->verifyKey(), &found).ok() ||
            found == m_unsignedErasures)
            return;
        m_unsignedErasures = found;
        if (found > 0)
            emit unopenedFound(unsignedSentence(
                QStringLiteral("удалений результатов в таблице velmora_erased: %1").arg(found)));
    }

    static QString unsignedSentence(const QString& what)
    {
        return SignedChanges::unsignedChange(what).reason() + u'.';
    }

    // The psychologist sets the server's key by opening the window with the password: the key
    // set of this computer's journal, whose keys the window holds, becomes the server's, where
    // the role may set it.
    void offerOwnKeys()
    {
        if (m_localJournal.isEmpty())
            return;
        const std::optional<JournalKeys> own = JournalProtection::keysOf(m_localJournal);
        if (!own || own->publicKey() != m_keys->publicKey())
            return;
        QSqlDatabase database = m_journal->database();
        ServerKeys::offer(database, *own);
    }

    // Brings what is held up to the list the query's dates cover: what went from the server goes,
    // and only what is new or changed since is fetched and opened.
    ServerError refresh(const JournalQuery& query, int limit)
    {
        const JournalFilter dates = datesOf(query.filter);
        ServerJournal::Fingerprint fingerprint;
        if (ServerError error = m_journal->fingerprint(dates, &fingerprint); !error.ok())
            return error;
        if (m_fingerprint && *m_fingerprint == fingerprint && m_dates.from == dates.from &&
            m_dates.to == dates.to)
            return {};
        QList<ServerJournal::Listed> listed;
        if (ServerError error = m_journal->listed(dates, limit, &listed); !error.ok())
            return error;
        QList<QUuid> wanted;
        {
            QMutexLocker lock(&m_held->lock);
            QSet<QUuid> present;
            present.reserve(listed.size());
            for (const ServerJournal::Listed& result : std::as_const(listed)) {
                present.insert(result.id);
                const auto stored = m_held->stored.constFind(result.id);
                if (stored == m_held->stored.cend() || stored->changeSeq != result.revision)
                    wanted << result.id;
            }
            const QList<QUuid> held = m_held->stored.keys();
            for (const QUuid& id : held) {
                if (!present.contains(id))
                    forget(id);
            }
        }
        QList<SealedRow> unopened;
        for (qsizetype first = 0; first < wanted.size();) {
            const qsizetype count = first == 0 ? openedAhead : openedPerBatch;
            if (ServerError error = fetchAndOpen(wanted.mid(first, count), &unopened); !error.ok())
                return error;
            first += count;
            const bool newestFirst =
                query.sort.column == JournalColumn::Finished && query.sort.descending;
            if (first == openedAhead && first < wanted.size() && newestFirst)
                emit loaded(keysOf(query), false);
        }
        m_fingerprint = fingerprint;
        m_dates = dates;
        if (!unopened.isEmpty())
            emit unopenedFound(OpenedReading::unopenedSentence(unopened));
        nameUnsignedErasures();
        qsizetype withheld = 0;
        {
            QMutexLocker lock(&m_held->lock);
            withheld = m_held->groupWithheld.size();
        }
        // Named once for each new count, as the erasures are: the window shows each in a box.
        if (withheld != m_withheldNamed && withheld > 0)
            emit unopenedFound(unsignedSentence(
                QStringLiteral("изменений группы в таблице velmora_result: %1 (группа у этих "
                               "результатов не показана)")
                    .arg(withheld)));
        m_withheldNamed = withheld;
        return {};
    }

    ServerError fetchAndOpen(const QList<QUuid>& ids, QList<SealedRow>* unopened)
    {
        std::vector<SealedRow> rows;
        std::vector<ServerJournal::GroupChange> changes;
        rows.reserve(size_t(ids.size()));
        const ServerError error = m_journal->stored(
            ids, [&rows, &changes](const SealedRow& row, const ServerJournal::GroupChange& change) {
                rows.push_back(row);
                changes.push_back(change);
            });
        std::vector<SummaryOpening::Opened> batch =
            SummaryOpening::openAll(rows, *m_keys, m_held->listed.thresholds());
        m_held->opened += qint64(rows.size());
        QMutexLocker lock(&m_held->lock);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (batch[i].ok)
                withholdUnsignedGroup(rows[i].id, changes[i], &batch[i].row);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            SealedRow& row = rows[i];
            const SummaryOpening::Opened& opened = batch[i];
            // Kept in the form that opens faster, for the detail and the export.
            if (!opened.underContentKey.isEmpty())
                row.content = opened.underContentKey;
            const QUuid id = row.id;
            m_held->unopened.removeIf([&id](const SealedRow& each) { return each.id == id; });
            if (opened.ok) {
                m_held->listed.put(opened.row);
            } else {
                m_held->listed.remove(id);
                m_held->unopened.append(row);
                unopened->append(row);
            }
            m_held->stored.insert(id, std::move(row));
        }
        return error;
    }

    // A group changed on the server is shown only where the journal's signing key signed the
    // change; otherwise the result is listed with no group, and the change is named. Held with
    // the lock taken.
    void withholdUnsignedGroup(const QUuid& id, const ServerJournal::GroupChange& change,
                               JournalRow* row)
    {
        m_held->groupWithheld.remove(id);
        if (SignedChanges::groupHolds(id, change.changedMs, row->group, change.signature,
                                      m_keys->verifyKey()))
            return;
        m_held->groupWithheld.insert(id);
        row->group.clear();
    }

    // Held with the lock taken.
    void forget(const QUuid& id)
    {
        m_held->groupWithheld.remove(id);
        m_held->listed.remove(id);
        m_held->stored.remove(id);
        m_held->unopened.removeIf([&id](const SealedRow& row) { return row.id == id; });
    }

    QList<qint64> keysOf(const JournalQuery& query)
    {
        QMutexLocker lock(&m_held->lock);
        return m_held->listed.keys(query);
    }

    // Each result's content anew, with the group inside it, under the content key.
    ServerError regrouped(const QList<QUuid>& ids, const QString& group,
                          QList<ServerJournal::NewContent>* contents)
    {
        if (!m_keys)
            return {ServerProblem::NotProtectedHere, QString()};
        for (const QUuid& id : ids) {
            SealedRow row;
            {
                QMutexLocker lock(&m_held->lock);
                const auto stored = m_held->stored.constFind(id);
                // Gone from the list meanwhile: nothing changes anywhere, this computer's copy
                // included.
                if (stored == m_held->stored.cend())
                    return {ServerProblem::Other,
                            QStringLiteral("результат больше не в списке сервера")};
                row = *stored;
            }
            JournalRecord record = OpenedReading::outsideOf(row);
            if (!SealedContent::open(row.content, *m_keys, &record))
                return {ServerProblem::Other, QStringLiteral("результат %1 не открывается")
                                                  .arg(OpenedReading::describe(row))};
            record.group = group;
            const QByteArray content = SealedContent::encrypt(record, *m_keys);
            if (content.isEmpty())
                return {ServerProblem::Other, QStringLiteral("результат не удалось зашифровать")};
            contents->append({id, content, group});
        }
        return {};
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
        return changeLocalCopies([this, &ids, &group](Journal& journal) {
            return journal.setGroup(ids, group, Journal::GroupMark::OnServer, m_keys.get());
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
    std::shared_ptr<const OpenedKeys> m_keys;
    std::shared_ptr<HeldServerResults> m_held;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::unique_ptr<ServerJournal> m_journal;
    bool m_readable = false;
    // The counts of erasures and of changes of group without the journal's signature last named.
    qsizetype m_unsignedErasures = 0;
    qsizetype m_withheldNamed = 0;
    // What the list held was read for: its dates, and what the server said of them then.
    std::optional<ServerJournal::Fingerprint> m_fingerprint;
    JournalFilter m_dates;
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

ServerReader::ServerReader(ServerAddress address, QString localJournal,
                           std::shared_ptr<const OpenedKeys> keys,
                           std::shared_ptr<HeldServerResults> held, QObject* parent)
    : QObject(parent)
    , m_cancelled(std::make_shared<std::atomic<bool>>(false))
    , m_thread(new QThread)
    , m_worker(new ServerReaderDetail::Worker(std::move(address), std::move(localJournal),
                                              std::move(keys), std::move(held), m_cancelled))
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
    connect(m_worker, &Worker::unopenedFound, this, &ServerReader::unopenedFound,
            Qt::QueuedConnection);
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

void ServerReader::load(const JournalQuery& query, int limit)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, query, limit] { worker->load(query, limit); },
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
