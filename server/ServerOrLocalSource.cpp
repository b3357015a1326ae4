/*
 * Joins a server's journal and, where there is one, this computer's into a single source, choosing
 * between them by whether the server answered last. A list request stores its ticket and query and
 * goes to the server or to the local journal. A failed server read falls back to the local one
 * under the same ticket, and a server answer arriving while the local list is shown brings the
 * list back to the server. Local keys travel negated, so the sign of a key alone tells rows()
 * where to look. Group changes, exports and the other bulk reads follow the same on-server flag,
 * while deletions go to the server or are refused.
 */
#include "server/ServerOrLocalSource.h"

#include "journal/Journal.h"
#include "journal/LocalJournalSource.h"

namespace {

// Takes its list by value, so the caller's own stays as it was. Negating twice gives the first
// value back: local key 7 is listed as -7, and rows() turns -7 into 7 again.
QList<qint64> negated(QList<qint64> keys)
{
    for (qint64& key : keys)
        key = -key;
    return keys;
}

} // namespace

// The delegated constructor runs while `local` still owns the journal source, which is why its
// path, counter, thresholds and keys can be read here. The counter holds a bare pointer; moving
// the unique_ptr into m_local afterwards leaves the object where it is, so the pointer stays good.
// An unprotected journal passes null keys on, and the server's reader answers those with
// NotProtectedHere.
ServerOrLocalSource::ServerOrLocalSource(ServerAddress address,
                                         std::unique_ptr<LocalJournalSource> local,
                                         ServerJournalSource::Intervals intervals, QObject* parent)
    : ServerOrLocalSource(std::move(address),
                          Local{nullptr, local->path(),
                                [source = local.get()] { return source->unsentCount(); },
                                local->validityThresholds()},
                          local->isProtected() ? local->keys() : nullptr, intervals, parent)
{
    auto* sealed = local.get();
    m_local = std::move(local);
    connect(sealed, &JournalSource::unopenedFound, this,
            &JournalSource::unopenedFound);
    // Last, because it uses m_local, which the delegated constructor leaves null.
    takeLocal();
}

ServerOrLocalSource::ServerOrLocalSource(ServerAddress address,
                                         std::unique_ptr<Journal> unprotected,
                                         ServerJournalSource::Intervals intervals, QObject* parent)
    : ServerOrLocalSource(std::move(address),
                          std::make_unique<LocalJournalSource>(std::move(unprotected)), intervals, parent)
{
}

// With no local journal the counter stays an empty function, and calling one throws. Code that
// counts must therefore check m_local first, as countUnsent() does; takeLocal() is not run here,
// and m_unsent stays 0.
ServerOrLocalSource::ServerOrLocalSource(ServerAddress address, const QString& localPath,
                                         std::shared_ptr<const OpenedKeys> keys,
                                         ServerJournalSource::Intervals intervals,
                                         const ValidityThresholds& thresholds, QObject* parent)
    : ServerOrLocalSource(std::move(address), Local{nullptr, localPath, {}, thresholds},
                          std::move(keys), intervals, parent)
{
}

ServerOrLocalSource::ServerOrLocalSource(ServerAddress address, Local local,
                                         std::shared_ptr<const OpenedKeys> keys,
                                         ServerJournalSource::Intervals intervals, QObject* parent)
    : JournalSource(parent)
    , m_localUnsent(std::move(local.unsentCount))
    , m_server(std::make_unique<ServerJournalSource>(std::move(address), local.path,
                                                     std::move(keys), intervals, local.thresholds))
{
    // Not passed straight on like the signals below: takeServerKeys() first decides whether the
    // answer is shown, replaced by the local list or dropped.
    connect(m_server.get(), &JournalSource::keysRead, this, &ServerOrLocalSource::takeServerKeys);
    connect(m_server.get(), &ServerJournalSource::failed, this, [this](const ServerError& error) {
        // Compared before m_trouble is overwritten, or the two reasons would be the same. While
        // m_onServer is still true nothing is announced here, since showServer() announces the
        // change to the local list; after that, only a different reason is news.
        const bool news = !m_onServer && error.reason() != m_trouble.reason();
        m_trouble = error;
        if (news)
            emit serverStateChanged();
    });
    connect(m_server.get(), &JournalSource::unopenedFound, this,
            &JournalSource::unopenedFound);
    connect(m_server.get(), &JournalSource::removeFinished, this, &JournalSource::removeFinished);
    connect(m_server.get(), &JournalSource::groupSetFinished, this,
            &JournalSource::groupSetFinished);
}

// This computer's journal beside the server's list, once it is in place.
void ServerOrLocalSource::takeLocal()
{
    connect(m_local.get(), &JournalSource::groupSetFinished, this,
            &JournalSource::groupSetFinished);
    connect(m_local.get(), &JournalSource::keysRead, this, &ServerOrLocalSource::takeLocalKeys);
    // What this window's own deletions change in the local journal is news to the count.
    connect(m_server.get(), &JournalSource::removeFinished, this,
            &ServerOrLocalSource::countUnsent);
    m_local->changedElsewhere(); // from now on
    // The starting count, taken without a signal; countUnsent() reports differences from it.
    m_unsent = m_localUnsent();
}

// Members are destroyed in reverse order of declaration, so the counter, with its bare pointer
// into the local journal, goes before the journal does.
ServerOrLocalSource::~ServerOrLocalSource() = default;

std::unique_ptr<ServerOrLocalSource> ServerOrLocalSource::of(ServerAddress address,
                                                             std::unique_ptr<Journal> local,
                                                             std::shared_ptr<const OpenedKeys> keys,
                                                             const ValidityThresholds& thresholds)
{
    // The journal's own keys replace the caller's, and are taken before `local` is moved away
    // below.
    if (!local->isProtected())
        keys = local->openedKeys();
    return std::make_unique<ServerOrLocalSource>(
        std::move(address),
        std::make_unique<LocalJournalSource>(std::move(local), std::move(keys), thresholds));
}

void ServerOrLocalSource::requestKeys(const JournalQuery& query, quint64 ticket)
{
    // Answers come back later and are matched against this ticket. The query is kept too, for a
    // second reading from the other source.
    m_latestTicket = ticket;
    m_latestQuery = query;
    // While the server does not answer, the local list follows the user's searches at once, and
    // the server is tried again only when its time comes.
    m_latestOnServer = m_onServer || m_server->changedElsewhere();
    if (m_latestOnServer)
        m_server->requestKeys(query, ticket);
    else
        requestLocalKeys(ticket);
}

// Reads m_latestQuery, so `ticket` must be the latest one; both callers make sure of it. The empty
// answer for a computer without a journal is queued with this object as its context, so it is
// dropped if the object goes first, and takeLocalKeys() checks its ticket again when it arrives.
void ServerOrLocalSource::requestLocalKeys(quint64 ticket)
{
    if (m_local) {
        m_local->requestKeys(m_latestQuery, ticket);
        return;
    }
    // Answered later, as a reading thread would: the list takes no answer inside its request.
    QMetaObject::invokeMethod(
        this, [this, ticket] { takeLocalKeys(ticket, {}, true, QString()); }, Qt::QueuedConnection);
}

void ServerOrLocalSource::takeServerKeys(quint64 ticket, const QList<qint64>& keys, bool complete,
                                         const QString& error)
{
    // Done even for an outdated ticket, as an old answer still tells whether the server answers.
    // It comes before keysRead, so that whoever takes the list already finds the new state.
    showServer(error.isEmpty());
    if (ticket == m_latestTicket) {
        if (error.isEmpty())
            emit keysRead(ticket, keys, complete, error);
        else
            requestLocalKeys(ticket);
        // After a failure this turns false, which lets takeLocalKeys() pass the local answer on;
        // one delivered before this line would be dropped.
        m_latestOnServer = error.isEmpty();
    } else if (error.isEmpty() && !m_latestOnServer) {
        // The server is back while the latest list was read locally: it is read from the server.
        m_latestOnServer = true;
        // Say ticket 5 went to the server and ticket 6 was read locally: a good answer to 5 has
        // the query of 6 read from the server, still as ticket 6. The flag is set first, so a
        // further answer to 5 does not ask again, and a local answer to 6 still on its way is
        // dropped.
        m_server->requestKeys(m_latestQuery, m_latestTicket);
    }
}

void ServerOrLocalSource::takeLocalKeys(quint64 ticket, const QList<qint64>& keys, bool complete,
                                        const QString& error)
{
    // Both conditions are needed: the ticket may be the latest while its list has since been
    // handed back to the server.
    if (ticket == m_latestTicket && !m_latestOnServer)
        emit keysRead(ticket, negated(keys), complete, error);
}

void ServerOrLocalSource::showServer(bool onServer)
{
    // The flag starts as true, so the first failure is announced and a first success is not.
    if (onServer == m_onServer)
        return;
    m_onServer = onServer;
    emit serverStateChanged();
}

// Rows come back with the server's first, not in the order of `keys`, so they are matched by their
// key. For -3, 12, -8 the server is asked for 12 and the local journal for 3 and 8, and the rows
// carry 12, -3 and -8. Without a local journal, negative keys give no rows.
QList<JournalRow> ServerOrLocalSource::rows(const QList<qint64>& keys)
{
    QList<qint64> serverKeys;
    QList<qint64> localKeys;
    for (const qint64 key : keys) {
        if (key > 0)
            serverKeys.append(key);
        else
            localKeys.append(-key);
    }
    QList<JournalRow> rows =
        serverKeys.isEmpty() ? QList<JournalRow>() : m_server->rows(serverKeys);
    if (!localKeys.isEmpty() && m_local) {
        for (JournalRow& row : m_local->rows(localKeys)) {
            row.key = -row.key;
            rows.append(std::move(row));
        }
    }
    return rows;
}

std::optional<JournalRecord> ServerOrLocalSource::record(const QUuid& id)
{
    if (!m_local)
        return m_server->record(id);
    // The source on display is asked first, so the details match the list; the other is a second
    // chance for a result only it holds.
    JournalSource& shown = m_onServer ? static_cast<JournalSource&>(*m_server) : *m_local;
    JournalSource& other = m_onServer ? static_cast<JournalSource&>(*m_local) : *m_server;
    if (std::optional<JournalRecord> found = shown.record(id))
        return found;
    return other.record(id);
}

// A result of this computer's may be listed by the server's key or, negated, by the journal's.
QList<qint64> ServerOrLocalSource::keysOf(const QList<QUuid>& ids)
{
    if (!m_local)
        return m_server->keysOf(ids);
    // One result may give two keys, such as 12 and -3, so the answer does not line up with `ids`
    // by position.
    return m_server->keysOf(ids) + negated(m_local->keysOf(ids));
}

QString ServerOrLocalSource::removeWhileUnreachable(const ServerError& trouble)
{
    return QStringLiteral("Результаты не удалены: %1. Пока сервер журнала не отвечает, из "
                          "журнала ничего не удаляется, ведь на сервере удалённое осталось бы.")
        .arg(trouble.cause());
}

// A refusal is emitted before this call returns, so the caller must be ready for removeFinished
// beforehand.
void ServerOrLocalSource::requestRemove(const QList<QUuid>& ids)
{
    if (m_onServer)
        m_server->requestRemove(ids);
    else
        emit removeFinished(ids, removeWhileUnreachable(m_trouble));
}

QString ServerOrLocalSource::groupWhileUnreachable(const ServerError& trouble)
{
    return QStringLiteral("Группа не изменена: %1, а результатов этого компьютера среди "
                          "выбранных нет.")
        .arg(trouble.cause());
}

// While the server does not answer, the list shows this computer's journal: its results take the
// group there, and the change goes to the server with the next sending.
void ServerOrLocalSource::requestSetGroup(const QList<QUuid>& ids, const QString& group)
{
    if (m_onServer)
        m_server->requestSetGroup(ids, group);
    else if (m_local)
        m_local->requestSetGroup(ids, group);
    else
        emit groupSetFinished(ids, group, groupWhileUnreachable(m_trouble));
}

QStringList ServerOrLocalSource::groups()
{
    // The check of m_local keeps a computer without a journal on the server's source even while it
    // does not answer; the methods below choose the same way.
    return m_onServer || !m_local ? m_server->groups() : m_local->groups();
}

QList<JournalRow> ServerOrLocalSource::allRows(const JournalFilter& filter, QString* error) const
{
    // Exports call this from other threads: the atomic flag is read once, so one export stays with
    // one source even if the state changes midway.
    return m_onServer || !m_local ? m_server->allRows(filter, error)
                                  : m_local->allRows(filter, error);
}

QList<JournalRecord> ServerOrLocalSource::allRecords(const JournalFilter& filter,
                                                     QString* error) const
{
    return m_onServer || !m_local ? m_server->allRecords(filter, error)
                                  : m_local->allRecords(filter, error);
}

CsvExport::Result ServerOrLocalSource::exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                                 const QString& path) const
{
    return m_onServer || !m_local ? m_server->exportCsv(filter, form, path)
                                  : m_local->exportCsv(filter, form, path);
}

// The server's list is read again when its time comes, and when the local journal changed: a
// result kept here, or the server's confirmation of one, which means the server has it now.
bool ServerOrLocalSource::changedElsewhere()
{
    // This look and the count below come before the early return, so a change on the server does
    // not skip them.
    const bool localChanged = m_local && m_local->changedElsewhere();
    // Counted at every look: a confirmation changes nothing a protected journal lists.
    const bool confirmed = countUnsent();
    if (m_server->changedElsewhere())
        return true;
    return (localChanged || confirmed) && !m_server->reading();
}

bool ServerOrLocalSource::countUnsent()
{
    // Also keeps the empty counter of a computer without a journal from being called.
    if (!m_local)
        return false;
    const qint64 unsent = m_localUnsent();
    if (unsent == m_unsent)
        return false;
    // Stored before the signal, so that waitingForServer() already gives the new number. If 3
    // results waited and one was confirmed, this call stores 2 and returns true, and the next
    // returns false.
    m_unsent = unsent;
    emit serverStateChanged();
    return true;
}

QString ServerOrLocalSource::location() const
{
    return m_onServer || !m_local ? m_server->location() : m_local->location();
}

SourceTrouble ServerOrLocalSource::serverTrouble() const
{
    // m_trouble keeps the last failure after the server is back, so the flag is what hides it.
    if (m_onServer || m_trouble.ok())
        return {};
    // The cause alone, for the banner; the server's or libpq's own words apart, for its tooltip.
    return {ServerError{m_trouble.problem, {}, m_trouble.version}.reason(), m_trouble.detail};
}
