// One file for the source and its loader, longer than most: the loader works on the source's
// held list under the source's lock, and each half reads only with the other beside it.
#include "journal/LocalJournalSource.h"

#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/OpenedReading.h"
#include "journal/OpenedResults.h"
#include "journal/SealedContent.h"
#include "journal/SeenResults.h"
#include "journal/SummaryOpening.h"
#include "vault/OpenedKeys.h"

#include <QDir>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Results opened between two takes of the lock: the window's drawing never waits long for it.
constexpr int rowsPerBatch = 4096;
// Results given their new form in one transaction, so that a test writing meanwhile waits little.
constexpr int reformsPerTransaction = 1000;

Journal::Options readOnly()
{
    Journal::Options options;
    options.access = Journal::Options::Access::ReadOnly;
    return options;
}

// The keys of a journal nobody protected. Taken before the journal moves into the source:
// arguments are all evaluated before the delegated constructor runs.
std::shared_ptr<const OpenedKeys> ownKeysOf(const Journal* journal)
{
    return journal ? journal->openedKeys() : nullptr;
}

} // namespace

// Opens the journal's results on the source's thread, through a connection of its own, and
// answers the list's requests there in turn, so that an answer never waits for the lock long.
class LocalJournalSource::Loader {
public:
    Loader(LocalJournalSource& source)
        : m_source(source)
    {
    }

    QObject context; // moved to the thread: what queued calls to this loader run in

    using Deliver =
        std::function<void(const QList<qint64>& keys, bool complete, const QString& error)>;

    // The newest first, sent ahead to a list ordered by finishing; then the rest.
    void load()
    {
        Journal::Opened opened = Journal::open(m_source.m_path, readOnly());
        if (!opened.journal) {
            m_error = opened.error.reason();
            finishOpening();
            return;
        }
        m_journal = std::move(opened.journal);
        m_seen.load(*m_journal);
        const Journal::ChangeCount count = m_journal->changeCount();
        m_removals = count.removals;
        std::vector<SealedRow> batch;
        QSet<QUuid> ahead;
        QSet<QUuid> present;
        JournalError error = m_journal->readSealed(
            QString(), {}, QStringLiteral("r.finished_ms DESC, r.id DESC LIMIT %1").arg(KeysAhead),
            [&](const SealedRow& row) {
                batch.push_back(row);
                ahead.insert(row.id);
                return true;
            });
        take(batch);
        noteAhead();
        if (error.ok())
            error = m_journal->readSealed(QString(), {}, QStringLiteral("r.id"),
                                          [&](const SealedRow& row) {
                                              present.insert(row.id);
                                              if (!ahead.contains(row.id))
                                                  batch.push_back(row);
                                              if (batch.size() >= rowsPerBatch)
                                                  take(batch);
                                              return true;
                                          });
        take(batch);
        if (!error.ok())
            m_error = error.reason();
        else
            m_seen.findRemoved(present);
        finishOpening();
        reformSealedBoxes();
        noteSeen();
    }

    // What changed since the last look: new and changed results opened, removed ones dropped.
    void refresh()
    {
        if (!m_journal)
            return;
        const Journal::ChangeCount count = m_journal->changeCount();
        std::vector<SealedRow> batch;
        m_journal->readSealed(QStringLiteral("r.change_seq > ?"), {m_latestChange}, QString(),
                              [&](const SealedRow& row) {
                                  batch.push_back(row);
                                  if (batch.size() >= rowsPerBatch)
                                      take(batch);
                                  return true;
                              });
        take(batch);
        if (count.removals != m_removals) {
            QSet<QUuid> present;
            m_journal->sealedIds([&present](const QUuid& id) { present.insert(id); });
            QMutexLocker lock(&m_source.m_lock);
            for (const QUuid& id : m_source.m_held->ids()) {
                if (!present.contains(id))
                    m_source.m_held->remove(id);
            }
            m_source.m_unopened.removeIf(
                [&present](const SealedRow& row) { return !present.contains(row.id); });
            m_removals = count.removals;
            // Deleted by the program, a result leaves the index with it: read anew, what is
            // left there without its result was deleted outside.
            m_seen.load(*m_journal);
            m_seen.findRemoved(present);
        }
        nameUnopened();
        reformSealedBoxes();
        noteSeen();
    }

    void read(const JournalQuery& query, quint64 ticket, const Deliver& deliver)
    {
        if (superseded(ticket))
            return;
        if (!m_error.isEmpty()) {
            deliver({}, true, m_error);
            return;
        }
        QMutexLocker lock(&m_source.m_lock);
        deliver(m_source.m_held->keys(query), true, QString());
    }

    // The list's request while the journal is being opened: a list of every result by finishing,
    // newest first, is answered from the newest ones as soon as they are open.
    void askAhead(const JournalQuery& query, quint64 ticket, const Deliver& deliver)
    {
        const JournalFilter& filter = query.filter;
        if (query.sort.column != JournalColumn::Finished || !query.sort.descending ||
            !filter.name.isEmpty() || filter.from.isValid() || filter.to.isValid() ||
            filter.groupChoice != GroupChoice::Any)
            return;
        QMutexLocker lock(&m_aheadLock);
        if (m_aheadReady)
            deliver(m_aheadKeys, false, QString());
        else
            m_waiting = Waiting{ticket, deliver};
    }

    void close() { m_journal.reset(); }

private:
    // Opens a batch and puts it in the list, under one take of the lock.
    void take(std::vector<SealedRow>& rows)
    {
        if (rows.empty())
            return;
        const std::vector<SummaryOpening::Opened> batch =
            SummaryOpening::openAll(rows, *m_source.m_keys, m_source.m_held->thresholds());
        QMutexLocker lock(&m_source.m_lock);
        for (size_t i = 0; i < batch.size(); ++i) {
            const SummaryOpening::Opened& opened = batch[i];
            SealedRow& row = rows[i];
            m_latestChange = std::max(m_latestChange, row.changeSeq);
            if (!m_source.m_unopened.isEmpty())
                m_source.m_unopened.removeIf(
                    [&row](const SealedRow& unopened) { return unopened.id == row.id; });
            // Seen before with other content: never shown, nor given another form, as genuine.
            if (!opened.ok || !m_seen.admit(row, opened.seenMac)) {
                m_source.m_held->remove(row.id);
                row.content.clear();
                m_source.m_unopened.append(row);
                if (!opened.ok && !m_seen.changedIfSeen(row))
                    m_toName.append(row);
                continue;
            }
            m_source.m_held->put(opened.row, row.key);
            if (!opened.underContentKey.isEmpty())
                m_reforms.append({row.key, row.changeSeq, opened.underContentKey});
        }
        rows.clear();
    }

    // The newest are open: the list shown by finishing can have them.
    void noteAhead()
    {
        QList<qint64> keys;
        {
            QMutexLocker lock(&m_source.m_lock);
            keys = m_source.m_held->keys({});
        }
        Waiting waiting;
        {
            QMutexLocker lock(&m_aheadLock);
            m_aheadKeys = keys;
            m_aheadReady = true;
            waiting = std::exchange(m_waiting, Waiting());
        }
        if (waiting.deliver && !superseded(waiting.ticket))
            waiting.deliver(keys, false, QString());
    }

    void finishOpening()
    {
        {
            QMutexLocker lock(&m_source.m_lock);
            m_source.m_opened.store(true);
            m_source.m_openedCondition.wakeAll();
        }
        nameUnopened();
    }

    // The results found not to open since the last time are named, once the journal is open
    // and as each change made elsewhere is read: one a pupil's account wrote meanwhile too.
    void nameUnopened()
    {
        QStringList sentences{OpenedReading::unopenedSentence(std::exchange(m_toName, {})),
                              m_seen.takeSentence()};
        sentences.removeAll(QString());
        const QString sentence = sentences.join(u' ');
        if (!sentence.isEmpty())
            QMetaObject::invokeMethod(
                &m_source, [source = &m_source, sentence] { emit source->unopenedFound(sentence); },
                Qt::QueuedConnection);
    }

    // What was sealed where a test was taken is kept under the content key from now on. A result
    // that changes meanwhile keeps its own new content; one not written now is tried next time.
    void reformSealedBoxes()
    {
        if (m_reforms.isEmpty())
            return;
        Journal::Options existing;
        existing.access = Journal::Options::Access::Existing;
        Journal::Opened writable = Journal::open(m_source.m_path, existing);
        if (!writable.journal)
            return;
        for (qsizetype at = 0; at < m_reforms.size(); at += reformsPerTransaction) {
            if (!writable.journal->reform(m_reforms.mid(at, reformsPerTransaction)).ok())
                break;
        }
        m_reforms.clear();
    }

    // The results shown for the first time go in the index of those seen.
    void noteSeen()
    {
        const QList<SeenResults::Entry> entries = m_seen.takeNew();
        if (entries.isEmpty())
            return;
        Journal::Options existing;
        existing.access = Journal::Options::Access::Existing;
        if (Journal::Opened writable = Journal::open(m_source.m_path, existing); writable.journal)
            SeenResults::note(*writable.journal, entries);
    }

    bool superseded(quint64 ticket) const { return m_source.m_latestTicket->load() != ticket; }

    struct Waiting {
        quint64 ticket = 0;
        Deliver deliver;
    };

    LocalJournalSource& m_source;
    std::unique_ptr<Journal> m_journal;
    QString m_error;
    qint64 m_latestChange = 0;
    qint64 m_removals = -1;
    QList<Journal::Reform> m_reforms;
    QList<SealedRow> m_toName; // found not to open, not named yet
    SeenCheck m_seen;
    QMutex m_aheadLock;
    bool m_aheadReady = false;
    QList<qint64> m_aheadKeys; // the newest results' keys, by finishing
    Waiting m_waiting;         // a list asked for before they were open
};

LocalJournalSource::LocalJournalSource(std::unique_ptr<Journal> journal,
                                               std::shared_ptr<const OpenedKeys> keys,
                                               const ValidityThresholds& thresholds,
                                               QObject* parent)
    : JournalSource(parent)
    , m_journal(std::move(journal))
    , m_path(m_journal->path())
    , m_keys(std::move(keys))
    , m_protected(m_journal->isProtected())
    , m_held(std::make_unique<OpenedResults>(thresholds))
    , m_latestTicket(std::make_shared<std::atomic<quint64>>(0))
{
    const Journal::ChangeCount count = m_journal->changeCount();
    m_changesSeen = count.changes;
    m_removalsSeen = count.removals;
    m_loader = std::make_unique<Loader>(*this);
    m_loader->context.moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("journal opening"));
    m_thread.start();
    QMetaObject::invokeMethod(&m_loader->context, [loader = m_loader.get()] { loader->load(); });
}

LocalJournalSource::LocalJournalSource(std::unique_ptr<Journal> journal,
                                       const ValidityThresholds& thresholds, QObject* parent)
    : LocalJournalSource(std::move(journal), ownKeysOf(journal.get()), thresholds, parent)
{
}

// Fixed from the start: read without the lock.
const ValidityThresholds& LocalJournalSource::validityThresholds() const
{
    return m_held->thresholds();
}

LocalJournalSource::~LocalJournalSource()
{
    m_latestTicket->store(std::numeric_limits<quint64>::max());
    QMetaObject::invokeMethod(
        &m_loader->context, [loader = m_loader.get()] { loader->close(); },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void LocalJournalSource::requestKeys(const JournalQuery& query, quint64 ticket)
{
    m_latestTicket->store(ticket);
    const Loader::Deliver deliver = [this, ticket](const QList<qint64>& keys, bool complete,
                                                   const QString& error) {
        QMetaObject::invokeMethod(
            this, [this, ticket, keys, complete, error] {
                emit keysRead(ticket, keys, complete, error);
            },
            Qt::QueuedConnection);
    };
    if (!m_opened.load())
        m_loader->askAhead(query, ticket, deliver);
    QMetaObject::invokeMethod(&m_loader->context, [loader = m_loader.get(), query, ticket, deliver] {
        loader->read(query, ticket, deliver);
    });
}

QList<JournalRow> LocalJournalSource::rows(const QList<qint64>& keys)
{
    QMutexLocker lock(&m_lock);
    return m_held->rows(keys);
}

std::optional<JournalRecord> LocalJournalSource::record(const QUuid& id)
{
    std::optional<JournalRecord> found;
    // What was passed over in the list is not shown whole either: one changed since it was seen.
    {
        QMutexLocker lock(&m_lock);
        if (std::any_of(m_unopened.cbegin(), m_unopened.cend(),
                        [&id](const SealedRow& row) { return row.id == id; }))
            return found;
    }
    m_journal->readSealed(QStringLiteral("r.uuid = ?"), {id.toString(QUuid::WithoutBraces)},
                          QString(), [this, &found](const SealedRow& row) {
                              JournalRecord record = OpenedReading::outsideOf(row);
                              if (SealedContent::open(row.content, *m_keys, &record))
                                  found = std::move(record);
                              return false;
                          });
    // A class is one group however its name was typed where each result was kept: the detail
    // names it as the list does.
    if (found && !found->group.isEmpty()) {
        QMutexLocker lock(&m_lock);
        found->group = m_held->groupSpelling(found->group);
    }
    return found;
}

QList<qint64> LocalJournalSource::keysOf(const QList<QUuid>& ids)
{
    QMutexLocker lock(&m_lock);
    QList<qint64> keys;
    for (const QUuid& id : ids) {
        if (const std::optional<qint64> key = m_held->keyOf(id))
            keys.append(*key);
    }
    return keys;
}

JournalError LocalJournalSource::written(const std::function<JournalError(Journal&)>& write)
{
    Journal::Options writable;
    writable.access = Journal::Options::Access::Existing;
    Journal::Opened opened = Journal::open(m_path, writable);
    const JournalError error = opened.journal ? write(*opened.journal) : opened.error;
    return error;
}

// This window's own change is in the list already: it is no news to be read again.
void LocalJournalSource::noteOwnChange()
{
    const Journal::ChangeCount count = m_journal->changeCount();
    m_changesSeen = count.changes;
    m_removalsSeen = count.removals;
    QMetaObject::invokeMethod(&m_loader->context, [loader = m_loader.get()] { loader->refresh(); });
}

void LocalJournalSource::requestRemove(const QList<QUuid>& ids)
{
    const JournalError error = written([&ids](Journal& journal) { return journal.remove(ids); });
    if (error.ok()) {
        QMutexLocker lock(&m_lock);
        for (const QUuid& id : ids)
            m_held->remove(id);
    }
    noteOwnChange();
    emit removeFinished(
        ids,
        error.ok() ? QString() : QStringLiteral("Результаты не удалены: %1.").arg(error.reason()));
}

void LocalJournalSource::requestSetGroup(const QList<QUuid>& ids, const QString& group)
{
    QString name;
    {
        // The spelling of the group held is known once every result is open.
        QMutexLocker lock(&m_lock);
        while (!m_opened.load())
            m_openedCondition.wait(&m_lock);
        name = m_held->groupSpelling(GroupName::normalized(group));
    }
    QString error = GroupName::problem(group);
    if (!error.isEmpty()) {
        emit groupSetFinished(ids, name, QStringLiteral("Группа не изменена. %1").arg(error));
        return;
    }
    const JournalError failed = written([this, &ids, &name](Journal& journal) {
        return journal.setGroup(ids, name, Journal::GroupMark::ForServer, m_keys.get());
    });
    if (failed.ok()) {
        QMutexLocker lock(&m_lock);
        for (const QUuid& id : ids)
            m_held->setGroup(id, name);
    } else {
        error = QStringLiteral("Группа не изменена: %1.").arg(failed.reason());
    }
    noteOwnChange();
    emit groupSetFinished(ids, name, error);
}

QStringList LocalJournalSource::groups()
{
    QMutexLocker lock(&m_lock);
    return m_held->groups();
}

QList<JournalRow> LocalJournalSource::allRows(const JournalFilter& filter, QString* error) const
{
    QMutexLocker lock(&m_lock);
    while (!m_opened.load())
        m_openedCondition.wait(&m_lock);
    if (error)
        error->clear();
    return m_held->rowsCovered(filter);
}

QList<JournalRecord> LocalJournalSource::allRecords(const JournalFilter& filter,
                                                        QString* error) const
{
    QList<JournalRecord> records;
    Journal::Opened opened = Journal::open(m_path, readOnly());
    JournalError failed = opened.error;
    if (opened.journal)
        failed = OpenedReading::forEach(*opened.journal, *m_keys, filter,
                                        [&records](const JournalRecord& record) {
                                            records.append(record);
                                            return true;
                                        });
    if (!failed.ok()) {
        records.clear();
        if (error)
            *error = QStringLiteral("Журнал %1 не прочитан: %2.")
                         .arg(QDir::toNativeSeparators(m_path), failed.reason());
    } else if (error) {
        error->clear();
    }
    return records;
}

CsvExport::Result LocalJournalSource::exportCsv(const JournalFilter& filter,
                                                    CsvExport::Form form,
                                                    const QString& path) const
{
    Journal::Opened opened = Journal::open(m_path, readOnly());
    if (!opened.journal)
        return {false, 0,
                QStringLiteral("Журнал %1 не открыт: %2.")
                    .arg(QDir::toNativeSeparators(m_path), opened.error.reason())};
    QList<SealedRow> unopened;
    CsvExport::Result result = CsvExport::write(
        [&](const std::function<bool(const JournalRecord&)>& visit) {
            const JournalError error =
                OpenedReading::forEach(*opened.journal, *m_keys, filter, visit, &unopened);
            return error.ok() ? QString() : error.reason();
        },
        form, path, m_held->thresholds()); // fixed from the start: read without the lock
    if (result.written)
        result.passedOver = OpenedReading::unopenedSentence(unopened);
    return result;
}

bool LocalJournalSource::changedElsewhere()
{
    const Journal::ChangeCount count = m_journal->changeCount();
    if (count.changes == m_changesSeen && count.removals == m_removalsSeen)
        return false;
    m_changesSeen = count.changes;
    m_removalsSeen = count.removals;
    QMetaObject::invokeMethod(&m_loader->context, [loader = m_loader.get()] { loader->refresh(); });
    return true;
}

QString LocalJournalSource::location() const
{
    return QDir::toNativeSeparators(m_path);
}

qint64 LocalJournalSource::unsentCount() const
{
    return m_journal->unsentCount();
}

QList<SealedRow> LocalJournalSource::unopened() const
{
    QMutexLocker lock(&m_lock);
    return m_unopened;
}
