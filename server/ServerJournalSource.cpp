/*
 * Serves the journal list from results held in memory, which a ServerReader fills on a thread of
 * its own. Requests are handed to the reader and answered later through signals, while rows(),
 * record(), groups() and the export answer from what is held. The two threads share m_held, whose
 * lock guards the list and the sealed rows. Where contents are opened here, the rows are first
 * copied under that lock and opened after it is released. Tickets wait in m_asked and are matched
 * to answers purely by order.
 */
#include "server/ServerJournalSource.h"

#include "journal/GroupName.h"
#include "journal/OpenedReading.h"
#include "journal/SealedContent.h"
#include "server/HeldServerResults.h"
#include "vault/OpenedKeys.h"

#include <QMutexLocker>

// Members are initialised in the order the header declares them, so m_address and m_keys take
// their copies before the reader is given the originals by move. m_reader must stay declared after
// them and after m_held.
ServerJournalSource::ServerJournalSource(ServerAddress address, QString localJournal,
                                         std::shared_ptr<const OpenedKeys> keys,
                                         Intervals intervals, const ValidityThresholds& thresholds,
                                         QObject* parent)
    : JournalSource(parent)
    , m_address(address)
    , m_intervals(intervals)
    , m_keys(keys)
    , m_held(std::make_shared<HeldServerResults>(thresholds))
    , m_reader(std::move(address), std::move(localJournal), std::move(keys), m_held)
{
    connect(&m_reader, &ServerReader::loaded, this, &ServerJournalSource::take);
    connect(&m_reader, &ServerReader::failed, this, &ServerJournalSource::fail);
    connect(&m_reader, &ServerReader::removed, this,
            [this](const QList<QUuid>& ids, const ServerError& error) {
                // An empty text means success; a refusal arrives as a sentence ready to show.
                emit removeFinished(ids, error.ok() ? QString() : removeRefusal(error, m_address));
            });
    connect(&m_reader, &ServerReader::groupSet, this,
            [this](const QList<QUuid>& ids, const QString& group, const ServerError& error) {
                emit groupSetFinished(ids, group,
                                      error.ok() ? QString() : groupRefusal(error, m_address));
            });
    // Named on the error output as well, for whoever looks after the lab.
    connect(&m_reader, &ServerReader::unopenedFound, this, [this](const QString& sentence) {
        qWarning("velmora: %ls", qUtf16Printable(sentence));
        emit unopenedFound(sentence);
    });
}

// The reader goes first: its thread may still be filling what is held.
ServerJournalSource::~ServerJournalSource() = default;

void ServerJournalSource::requestKeys(const JournalQuery& query, quint64 ticket)
{
    // Queued before the reader is asked, so that the answer finds its ticket waiting.
    m_asked.append(ticket);
    m_reader.load(query, MostResults);
}

void ServerJournalSource::take(const QList<qint64>& keys, bool complete)
{
    if (m_asked.isEmpty())
        return;
    // A partial answer leaves its ticket in the queue and a complete one takes it out. With 5 and
    // 6 waiting, a partial and then a complete answer both go out under 5, and the next under 6.
    const quint64 ticket = complete ? m_asked.takeFirst() : m_asked.constFirst();
    m_reachable = true;
    // Forgotten once the server answers, so the same failure after a recovery counts as new again.
    m_toldTrouble.clear();
    emit keysRead(ticket, keys, complete, QString());
    if (!complete)
        return;
    // Only a complete answer starts the wait for the next reading; a partial one leaves the timer
    // alone.
    m_sinceAnswer.start();
    emit reached();
}

void ServerJournalSource::fail(const ServerError& error)
{
    if (m_asked.isEmpty())
        return;
    // A failure ends its request, so the ticket is taken out just as for a complete answer.
    const quint64 ticket = m_asked.takeFirst();
    m_reachable = false;
    // The wait before another attempt counts from the failure, not from the last success.
    m_sinceAnswer.start();
    emit failed(error);
    // The server's words go to the error output once for each new cause, not every round.
    const bool news = error.reason() != m_toldTrouble;
    m_toldTrouble = error.reason();
    // Sent as complete with no keys, since nothing more follows for this ticket; the text is what
    // marks it as a failure. The first failure for a reason is worded by shown(), repeats of it by
    // cause().
    emit keysRead(ticket, {}, true,
                  QStringLiteral("Сервер журнала не прочитан: %1.")
                      .arg(news ? error.shown() : error.cause()));
}

QList<JournalRow> ServerJournalSource::rows(const QList<qint64>& keys)
{
    QMutexLocker lock(&m_held->lock);
    return m_held->listed.rows(keys);
}

std::optional<JournalRecord> ServerJournalSource::record(const QUuid& id)
{
    SealedRow row;
    bool withheld = false;
    {
        QMutexLocker lock(&m_held->lock);
        const auto found = m_held->stored.constFind(id);
        // A row may be held without being in the list, so both are checked: only a listed result
        // can be shown in detail.
        if (found == m_held->stored.cend() || !m_held->listed.keyOf(id))
            return std::nullopt;
        // Copied, because the reader may replace or drop the held row as soon as the lock is
        // released.
        row = *found;
        withheld = m_held->groupWithheld.contains(id);
    }
    JournalRecord record;
    if (!openHeld(row, withheld, &record))
        return std::nullopt;
    return record;
}

bool ServerJournalSource::openHeld(const SealedRow& row, bool groupWithheld,
                                   JournalRecord* record) const
{
    *record = OpenedReading::outsideOf(row);
    // Without keys nothing opens. After false the record holds no opened reading, and callers here
    // discard it.
    if (!m_keys || !SealedContent::open(row.content, *m_keys, record))
        return false;
    // The group is sealed inside the content, so it can only be blanked after opening.
    if (groupWithheld)
        record->group.clear();
    return true;
}

QList<qint64> ServerJournalSource::keysOf(const QList<QUuid>& ids)
{
    QMutexLocker lock(&m_held->lock);
    // Ids that are not listed are skipped, so the keys may be fewer than the ids and do not match
    // them by position.
    QList<qint64> keys;
    for (const QUuid& id : ids) {
        if (const std::optional<qint64> key = m_held->listed.keyOf(id))
            keys.append(*key);
    }
    return keys;
}

void ServerJournalSource::requestRemove(const QList<QUuid>& ids)
{
    m_reader.remove(ids);
}

void ServerJournalSource::requestSetGroup(const QList<QUuid>& ids, const QString& group)
{
    // Among the groups of the server's list: "7б" is the "7Б" listed.
    QString name;
    {
        QMutexLocker lock(&m_held->lock);
        name = m_held->listed.groupSpelling(GroupName::normalized(group));
    }
    // The text is checked as it was typed, not in its listed spelling. A refusal is emitted before
    // this method returns, and nothing reaches the reader.
    if (const QString problem = GroupName::problem(group); !problem.isEmpty()) {
        emit groupSetFinished(ids, name, QStringLiteral("Группа не изменена. %1").arg(problem));
        return;
    }
    m_reader.setGroup(ids, name);
}

QStringList ServerJournalSource::groups()
{
    QMutexLocker lock(&m_held->lock);
    return m_held->listed.groups();
}

QString ServerJournalSource::groupRefusal(const ServerError& error, const ServerAddress& address)
{
    // Only a denied permission earns the advice to ask the administrator; other errors are shown
    // in their own words.
    if (error.problem != ServerProblem::PermissionDenied)
        return QStringLiteral("Группа не изменена: %1.").arg(error.shown());
    // The name brings its own leading space: "anna" fills the gap with " anna", and an address
    // without a user leaves no double space.
    const QString user = QString::fromUtf8(address.value("user"));
    return QStringLiteral("Группа не изменена ни на сервере, ни на этом компьютере: "
                          "пользователю сервера журнала%1 не разрешено менять группу "
                          "результатов. Менять группу может роль психолога, когда администратор "
                          "сервера дал ей это право (UPDATE содержимого результатов): попросите "
                          "его об этом.")
        .arg(user.isEmpty() ? QString() : QStringLiteral(" %1").arg(user));
}

QString ServerJournalSource::removeRefusal(const ServerError& error, const ServerAddress& address)
{
    if (error.problem != ServerProblem::PermissionDenied)
        return QStringLiteral("Результаты не удалены: %1.").arg(error.shown());
    const QString user = QString::fromUtf8(address.value("user"));
    return QStringLiteral("Результаты не удалены ни на сервере, ни на этом компьютере: "
                          "пользователю сервера журнала%1 не разрешено удалять результаты. "
                          "Удалять может только роль, которой администратор сервера дал право "
                          "удаления (DELETE): попросите его об этом.")
        .arg(user.isEmpty() ? QString() : QStringLiteral(" %1").arg(user));
}

QList<JournalRow> ServerJournalSource::allRows(const JournalFilter& filter, QString* error) const
{
    // Answered from memory, so `error` is only ever cleared here.
    if (error)
        error->clear();
    QMutexLocker lock(&m_held->lock);
    return m_held->listed.rowsCovered(filter);
}

QList<JournalRecord> ServerJournalSource::allRecords(const JournalFilter& filter,
                                                     QString* error) const
{
    if (error)
        error->clear();
    // Taken under the lock and opened without it, as the export does.
    QList<SealedRow> covered;
    QSet<QUuid> withheld;
    {
        QMutexLocker lock(&m_held->lock);
        for (const JournalRow& row : m_held->listed.rowsCovered(filter))
            covered.append(m_held->stored.value(row.id));
        // A QSet shares its data until one side changes it, so this copy is cheap and the reader's
        // later changes do not reach it.
        withheld = m_held->groupWithheld;
    }
    QList<JournalRecord> records;
    records.reserve(covered.size());
    for (const SealedRow& row : std::as_const(covered)) {
        JournalRecord record;
        // A row that does not open is left out, so the records may be fewer than the rows the
        // filter covers.
        if (openHeld(row, withheld.contains(row.id), &record))
            records.append(std::move(record));
    }
    return records;
}

CsvExport::Result ServerJournalSource::exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                                 const QString& path) const
{
    // What the list holds is taken under the lock, and opened without it: the list is drawn
    // meanwhile.
    QList<SealedRow> covered;
    // What did not open is not listed: it is passed over where the export's dates cover it, since
    // nothing else of it can be read.
    QList<SealedRow> unopened;
    QSet<QUuid> withheld;
    {
        QMutexLocker lock(&m_held->lock);
        for (const JournalRow& row : m_held->listed.rowsCovered(filter))
            covered.append(m_held->stored.value(row.id));
        withheld = m_held->groupWithheld;
        for (const SealedRow& row : std::as_const(m_held->unopened)) {
            const QDate day = row.finishedAt.date(); // the testee's own
            // Both days count and an unset one sets no bound, as in the server's own date
            // conditions: from 1 to 3 March takes in a result of 23:50 on the 3rd. No other part
            // of the filter is applied to these rows.
            if ((!filter.from.isValid() || day >= filter.from) &&
                (!filter.to.isValid() || day <= filter.to))
                unopened.append(row);
        }
    }
    // The writer pulls the records through this function, so they are opened one at a time and not
    // held together in memory.
    CsvExport::Result result = CsvExport::write(
        [&](const std::function<bool(const JournalRecord&)>& visit) {
            for (const SealedRow& row : std::as_const(covered)) {
                JournalRecord record;
                if (!openHeld(row, withheld.contains(row.id), &record)) {
                    // A listed row that fails to open now joins those set aside above, so that one
                    // sentence accounts for both.
                    unopened.append(row);
                    continue;
                }
                // False from the writer means it wants no more records.
                if (!visit(record))
                    break;
            }
            return QString();
        },
        form, path, m_held->listed.thresholds());
    // Composed after the writing, because the loop above may still have added to `unopened`.
    if (result.written)
        result.passedOver = OpenedReading::unopenedSentence(unopened);
    return result;
}

// Asked about once a second by the list: a server is read again now and then, and more rarely
// while it does not answer, since each attempt may wait for the connect timeout.
bool ServerJournalSource::changedElsewhere()
{
    // True means that it is time to ask again, not that a change was seen. A request still
    // waiting, or no answer so far, gives false, so requests do not pile up.
    if (!m_asked.isEmpty() || !m_sinceAnswer.isValid())
        return false;
    // With the default intervals, 20 seconds after an answer a reachable server is due again (15),
    // while one that failed is not (30).
    const std::chrono::milliseconds interval = m_reachable ? m_intervals.reread : m_intervals.retry;
    return m_sinceAnswer.elapsed() >= interval.count();
}

QString ServerJournalSource::location() const
{
    return QStringLiteral("сервер %1").arg(m_address.description());
}

qint64 ServerJournalSource::contentsOpened() const
{
    // An atomic counter, read without the lock while the reader may be adding to it.
    return m_held->opened.load();
}
