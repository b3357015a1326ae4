// Journal's keys and sealed content: the key set, sealing what is written, and protecting a
// journal nobody protected.
#include "journal/Journal.h"

#include "journal/GroupName.h"
#include "journal/JournalSchema.h"
#include "journal/JournalSqlite.h"
#include "journal/KeptKeysFile.h"
#include "journal/OpenedReading.h"
#include "journal/PinnedKey.h"
#include "journal/SealedContent.h"
#include "vault/OpenedKeys.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

using namespace JournalSqlite;

namespace {

// Callers use this when sealing gave empty content: an empty QByteArray is how a failed sealing
// shows itself here, and it must not reach the content column.
JournalError unsealable()
{
    return {JournalProblem::Other, QStringLiteral("результат не удалось запечатать")};
}

JournalError keysNeeded()
{
    return {JournalProblem::Other,
            QStringLiteral("журнал защищён: для этого его нужно открыть паролем")};
}

} // namespace

// Finds the key set in three places, in this order: the journal_key row, the copy kept beside the
// journal, and, only where the row is missing, a new pair. Both key members are emptied first and
// m_keys is filled last, so a load that fails leaves neither set. resealEveryResult() calls this
// again inside its transaction, so it must not open one of its own.
JournalError Journal::loadKeys()
{
    m_keys.reset();
    m_openedKeys.reset();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (JournalError error = exec(query, QStringLiteral("SELECT keys FROM journal_key"));
        !error.ok())
        return error;
    // True as soon as a row exists, even if its bytes cannot be read as keys. That tells a damaged
    // row from a missing one, which are handled differently below.
    const bool kept = query.next();
    std::optional<JournalKeys> keys =
        kept ? JournalKeys::fromBytes(query.value(0).toByteArray()) : std::nullopt;
    // Ends the read before the same connection writes to journal_key.
    query.finish();
    if (!keys) {
        // The key set is kept beside a protected journal too: a copy in the journal that is
        // damaged or gone is made whole from it. The results stay as they are, whatever happened
        // to their keys: moving the journal aside as damaged would not make them any more
        // readable.
        keys = KeptKeysFile::read(m_path);
        // A damaged row with no copy beside it stops here. Going on would overwrite the row with a
        // new pair, which opens none of the results sealed before.
        if (!keys && kept)
            return {JournalProblem::KeysDamaged, QString()};
        // No keys at all, here or beside: a journal begins with keys of its own, kept unwrapped.
        // What was sealed to keys that went is named, where the list finds it does not open.
        if (!keys)
            keys = JournalKeys::unprotected(Sealing::newKeyPair());
        if (!keys)
            return {JournalProblem::Other, QStringLiteral("ключи журнала не удалось создать")};
        // Whatever was found beside or newly made would have to be written into the journal, which
        // a journal opened for reading only does not allow.
        if (m_readOnly)
            return {JournalProblem::KeysDamaged, QString()};
        QSqlQuery repair(database());
        // A damaged row is made whole; a missing one is filled only where no other program has
        // filled it meanwhile: then its keys are the journal's, read again.
        repair.prepare(kept ? QStringLiteral("UPDATE journal_key SET keys = ? WHERE id = 1")
                            : QStringLiteral("INSERT OR IGNORE INTO journal_key (id, keys) "
                                             "VALUES (1, ?)"));
        repair.addBindValue(keys->toBytes());
        if (JournalError error = exec(repair); !error.ok())
            return error;
        // Nothing inserted means that a row with id 1 appeared after the SELECT. The next pass
        // finds it, so `kept` is true there and this branch is not taken again unless the row goes
        // once more.
        if (!kept && repair.numRowsAffected() == 0)
            return loadKeys();
    }
    // Keys kept unwrapped need no password, so they are opened at once. For wrapped keys
    // m_openedKeys stays null, and contentOf() then seals with the public key alone.
    if (keys->keptUnwrapped()) {
        JournalKeys::Opened opened = keys->openUnwrapped();
        m_openedKeys = opened.ok() ? OpenedKeys::of(std::move(opened.keys)) : nullptr;
        if (!m_openedKeys)
            return {JournalProblem::Other, QStringLiteral("ключи журнала не удалось открыть")};
    }
    m_keys = std::move(keys);
    return {};
}

// With opened keys the content is encrypted under them; without, it is sealed to the public key,
// so results can be added to a protected journal that nobody has opened. Empty when sealing fails
// or no keys are loaded.
QByteArray Journal::contentOf(const JournalRecord& record) const
{
    if (m_openedKeys)
        return SealedContent::encrypt(record, *m_openedKeys);
    return m_keys ? SealedContent::seal(record, m_keys->publicKey()) : QByteArray();
}

// Builds what insertSealed() writes: four fields stay readable as columns, and the record as a
// whole goes to contentOf(). The key and changeSeq of a row are left alone, since the database
// assigns them. At the first record that cannot be sealed it stops, with the earlier rows already
// in `rows`.
JournalError Journal::sealedRowsOf(const QList<JournalRecord>& records, QList<SealedRow>* rows) const
{
    rows->reserve(records.size());
    for (const JournalRecord& record : records) {
        SealedRow row;
        row.id = record.id;
        row.finishedAt = record.finishedAt;
        row.programVersion = record.programVersion;
        row.hostName = record.hostName;
        row.content = contentOf(record);
        if (row.content.isEmpty())
            return unsealable();
        rows->append(row);
    }
    return {};
}

// The check against the pinned key comes before the transaction, so a refusal writes nothing.
JournalError Journal::addSealed(const QList<SealedRow>& rows)
{
    if (JournalError refused = PinnedKey::refusal(m_pinnedKey, m_keys); !refused.ok())
        return refused;
    return diagnose(inTransaction([this, &rows] { return insertSealed(rows); }), m_path);
}

// Runs inside the caller's transaction. The uuid column is UNIQUE, so a result already in the
// journal makes the insert fail and ends the loop. Columns not named take their defaults:
// server_confirmed_ms stays NULL, which marks the result as unsent, and the sealed_added trigger
// fills change_seq.
JournalError Journal::insertSealed(const QList<SealedRow>& rows)
{
    QSqlQuery insert(database());
    insert.prepare(QStringLiteral("INSERT INTO sealed_result (uuid, finished_ms, utc_offset_s, "
                                  "program_version, host_name, content) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const SealedRow& row : rows) {
        int column = 0;
        // The values stand in the order of the column list above. The finish is stored as an
        // instant in milliseconds and an offset in seconds: a test finished at 12:00 at UTC+3 is
        // kept as the instant 09:00 UTC and 10800.
        for (const QVariant& value :
             {QVariant(uuidText(row.id)), QVariant(row.finishedAt.toMSecsSinceEpoch()),
              QVariant(row.finishedAt.offsetFromUtc()), text(row.programVersion),
              text(row.hostName), QVariant(row.content)})
            insert.bindValue(column++, value);
        if (JournalError error = exec(insert); !error.ok())
            return error;
    }
    return {};
}

// Turns a journal with unwrapped keys into a protected one by sealing every result it can open to
// `keys`. Asked again with the keys already in force it succeeds and does nothing; with others it
// refuses. `opened` may be null: the results are then sealed with the public key alone.
JournalError Journal::protect(const JournalKeys& keys, const OpenedKeys* opened)
{
    if (isProtected())
        return m_keys->sameKeysAs(keys)
                   ? JournalError()
                   : JournalError{JournalProblem::Other,
                                  QStringLiteral("журнал уже защищён другим паролем")};
    // Such a set opens without a password, so taking it would leave the journal as open as before.
    if (keys.keptUnwrapped())
        return {JournalProblem::Other, QStringLiteral("эти ключи ничем не защищены")};
    if (opened && opened->publicKey() != keys.publicKey())
        return {JournalProblem::Other, QStringLiteral("открытые ключи не от этого журнала")};
    JournalError error = diagnose(resealEveryResult(keys, nullptr, opened), m_path);
    if (!error.ok())
        return error;
    // The members follow only once the transaction has succeeded; until then they must match what
    // the file holds.
    m_keys = keys;
    // These are the old unwrapped keys. Were they left, contentOf() would prefer them and go on
    // encrypting new results to keys the journal no longer has.
    m_openedKeys.reset();
    // The new keys are in force by now, so an error from here means that old copies may remain,
    // not that protecting failed.
    return eraseOldCopies();
}

// Moves a protected journal to different keys. `from` must be the opened form of the keys in
// force, since each result has to be read before it can be sealed to the new ones; `to` must be
// the opened form of `keys`.
JournalError Journal::changeKeys(const JournalKeys& keys, const OpenedKeys& from,
                                 const OpenedKeys& to)
{
    if (!isProtected() || m_keys->publicKey() != from.publicKey())
        return {JournalProblem::Other, QStringLiteral("это ключи другого журнала")};
    // The same keys in another wrapping belong to replaceKeys(), which has no result to seal anew.
    if (!keys.hasWrappedKey() || keys.publicKey() != to.publicKey() || keys.sameKeysAs(*m_keys))
        return {JournalProblem::Other, QStringLiteral("новые ключи не годятся")};
    JournalError error = diagnose(resealEveryResult(keys, &from, &to), m_path);
    if (!error.ok())
        return error;
    // m_openedKeys needs no reset here: loadKeys() emptied it inside the transaction and fills it
    // only for keys kept unwrapped.
    m_keys = keys;
    return eraseOldCopies();
}

// Every result is opened with `from` (with the keys kept unwrapped where it is null) and sealed
// anew to `keys` (under the content key of `opened` where given), and the keys in force give way
// to `keys`, in one transaction. A result the old keys do not open (sealed to keys lost before)
// stays as it is: nothing opens it either way.
JournalError Journal::resealEveryResult(const JournalKeys& keys, const OpenedKeys* from,
                                        const OpenedKeys* opened)
{
    return inTransaction([this, &keys, from, opened] {
        // The keys are read again inside the transaction because another program may have changed
        // them since this one loaded them. The two checks below compare what the file holds now
        // with what the caller expects.
        if (JournalError error = loadKeys(); !error.ok())
            return error;
        if (!from && isProtected())
            return JournalError{JournalProblem::Other,
                                QStringLiteral("журнал защищён другой программой")};
        if (from && (!m_keys || m_keys->publicKey() != from->publicKey()))
            return JournalError{JournalProblem::Other,
                                QStringLiteral("ключи журнала изменила другая программа")};
        // Without `from` the journal was just found unprotected, so loadKeys() has filled
        // m_openedKeys. This is a reference into it, so the member must not be reset before the
        // last result is opened.
        const OpenedKeys& opener = from ? *from : *m_openedKeys;
        QSqlQuery query(database());
        query.prepare(QStringLiteral("INSERT INTO journal_key (id, keys) VALUES (1, ?) "
                                     "ON CONFLICT (id) DO UPDATE SET keys = excluded.keys"));
        query.addBindValue(keys.toBytes());
        if (JournalError error = exec(query); !error.ok())
            return error;
        // What was seen is vouched for by the old keys, which go: the index begins anew with
        // the new ones, as the psychologist is shown the results again.
        if (JournalError error = exec(query, QStringLiteral("DELETE FROM seen_result"));
            !error.ok())
            return error;
        // The new contents are gathered first and written after the read has ended, so that no row
        // changes under the statement walking the table. All of them are in memory at once.
        QList<Reform> resealed;
        JournalError failed;
        // A visit can only stop the reading, not report why. Its own error travels in `failed`, so
        // both results are checked afterwards.
        const JournalError read =
            readSealed(QString(), {}, QStringLiteral("r.id"), [&](const SealedRow& row) {
                // Starts from the columns kept in the clear; opening the content fills in the
                // rest, and the whole record is then sealed again.
                JournalRecord record = OpenedReading::outsideOf(row);
                if (!SealedContent::open(row.content, opener, &record))
                    return true;
                const QByteArray content = opened ? SealedContent::encrypt(record, *opened)
                                                  : SealedContent::seal(record, keys.publicKey());
                if (content.isEmpty()) {
                    failed = unsealable();
                    return false;
                }
                resealed.append({row.key, row.changeSeq, content});
                return true;
            });
        if (!read.ok())
            return read;
        if (!failed.ok())
            return failed;
        // `reforms` is left as it was, so the sealed_changed trigger counts each row as a change:
        // with seq at 40 and three results resealed it ends at 43, and whoever holds the list
        // reads all three again.
        QSqlQuery fill(database());
        fill.prepare(QStringLiteral("UPDATE sealed_result SET content = ? WHERE id = ?"));
        for (const Reform& reform : std::as_const(resealed)) {
            fill.bindValue(0, reform.content);
            fill.bindValue(1, reform.key);
            if (JournalError error = exec(fill); !error.ok())
                return error;
        }
        return JournalError();
    });
}

// secure_delete has zeroed what was overwritten; VACUUM writes the file anew without its free
// pages, and a checkpoint that truncates the write-ahead log takes the pages as they were before
// from it.
JournalError Journal::eraseOldCopies()
{
    // SQLite refuses VACUUM inside a transaction, so this has to follow the commit of the
    // resealing.
    QSqlQuery query(database());
    if (JournalError error = exec(query, QStringLiteral("VACUUM")); !error.ok())
        return diagnose(error, m_path);
    // Without a write-ahead log there is no second file that could hold earlier pages.
    if (!m_wal)
        return {};
    query.setForwardOnly(true);
    if (JournalError error = exec(query, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        !error.ok())
        return error;
    if (query.next() && query.value(0).toInt() != 0)
        return {JournalProblem::Busy,
                QStringLiteral("другая программа читает журнал, и прежние копии результатов "
                               "останутся в его журнале записи (-wal), пока она его не закроет")};
    return {};
}

// Rewrites only the key row, for the same keys wrapped differently. No content is touched, so a
// set with other keys would leave the results unreadable and is refused, as is an unwrapped one.
JournalError Journal::replaceKeys(const JournalKeys& keys)
{
    if (!isProtected() || !m_keys->sameKeysAs(keys) || keys.keptUnwrapped())
        return {JournalProblem::Other, QStringLiteral("это ключи другого журнала")};
    JournalError error = inTransaction([this, &keys] {
        QSqlQuery query(database());
        query.prepare(QStringLiteral("UPDATE journal_key SET keys = ? WHERE id = 1"));
        query.addBindValue(keys.toBytes());
        return exec(query);
    });
    if (error.ok())
        m_keys = keys;
    return diagnose(error, m_path);
}

// `condition` and `order` go into the SQL as they stand, with columns named through the alias r;
// anything variable belongs in `values`, bound to the question marks. An empty one leaves its
// clause out. `visit` returns true to go on and false to stop.
JournalError Journal::readSealed(const QString& condition, const QVariantList& values,
                                 const QString& order,
                                 const std::function<bool(const SealedRow&)>& visit)
{
    const QByteArray sql =
        QStringLiteral("SELECT r.id, r.uuid, r.finished_ms, r.utc_offset_s, r.program_version, "
                       "r.host_name, r.content, r.change_seq FROM sealed_result r%1%2")
            .arg(condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition,
                 order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order)
            .toUtf8();
    // One row object serves the whole read, so a visit that needs a row later must copy it.
    SealedRow row;
    return forEachRow(database(), sql, values, m_path, [&](sqlite3_stmt* statement) {
        row.key = sqlite3_column_int64(statement, 0);
        const auto uuid = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        row.id = QUuid::fromString(QLatin1StringView(uuid, sqlite3_column_bytes(statement, 1)));
        // Puts the local time back together from the instant and its offset: 09:00 UTC with 10800
        // reads as 12:00 at UTC+3 again.
        row.finishedAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(statement, 2),
                                                        Qt::OffsetFromUTC,
                                                        sqlite3_column_int(statement, 3));
        row.programVersion = textAt(statement, 4);
        row.hostName = textAt(statement, 5);
        const void* content = sqlite3_column_blob(statement, 6);
        // This constructor copies the bytes, which it must: SQLite's pointer holds only until the
        // statement moves on.
        row.content = QByteArray(static_cast<const char*>(content),
                                 sqlite3_column_bytes(statement, 6));
        row.changeSeq = sqlite3_column_int64(statement, 7);
        return visit(row);
    });
}

// Reads no content, so it needs no keys and works on a protected journal that is not open.
JournalError Journal::sealedIds(const std::function<void(const QUuid&)>& visit)
{
    return forEachRow(database(), QByteArrayLiteral("SELECT uuid FROM sealed_result"), {}, m_path,
                      [&visit](sqlite3_stmt* statement) {
                          const auto uuid =
                              reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                          visit(QUuid::fromString(
                              QLatin1StringView(uuid, sqlite3_column_bytes(statement, 0))));
                          return true;
                      });
}

// Each insertion, content change or deletion raises `seq`, and a deletion raises `removed` too.
// From 5 and 1, a new result gives 6 and 1, and deleting one then gives 7 and 2. A moved `removed`
// thus tells that rows are gone, which no remaining row's change_seq could show. A failed read
// gives a default count, not an error.
Journal::ChangeCount Journal::changeCount()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT seq, removed FROM sealed_change")) || !query.next())
        return {};
    return {query.value(0).toLongLong(), query.value(1).toLongLong()};
}

// Each update applies only if the row still has the change_seq it was read with. If a result was
// read at 12 and its group then changed, the row stands at 13, nothing matches, and the newer
// content survives; the caller is not told. Raising `reforms` in the same statement keeps the
// sealed_changed trigger from counting this as a change.
JournalError Journal::reform(const QList<Reform>& reforms)
{
    return diagnose(inTransaction([this, &reforms] {
                        QSqlQuery query(database());
                        query.prepare(
                            QStringLiteral("UPDATE sealed_result SET content = ?, "
                                           "reforms = reforms + 1 WHERE id = ? AND change_seq = ?"));
                        for (const Reform& reform : reforms) {
                            query.bindValue(0, reform.content);
                            query.bindValue(1, reform.key);
                            query.bindValue(2, reform.changeSeq);
                            if (JournalError error = exec(query); !error.ok())
                                return error;
                        }
                        return JournalError();
                    }),
                    m_path);
}

// The group lies inside the sealed content, so changing it means opening each result and
// encrypting it again; hence the opened keys are required even for a single result.
JournalError Journal::setSealedGroup(const QList<QUuid>& ids, const QString& group,
                                     GroupMark mark, const OpenedKeys* keys)
{
    if (!keys)
        return keysNeeded();
    // Normalised once up front, because it is both compared with the group each record holds and
    // stored as the new one.
    const QString name = GroupName::normalized(group);
    // One moment serves all the results of the call. The other case is a typed null, which is
    // bound as NULL and clears the mark.
    const QVariant changedMs = mark == GroupMark::ForServer
                                   ? QVariant(QDateTime::currentMSecsSinceEpoch())
                                   : QVariant(QMetaType::fromType<qint64>());
    return inTransaction([&] {
        QSqlQuery update(database());
        update.prepare(QStringLiteral(
            "UPDATE sealed_result SET content = ?, group_changed_ms = ? WHERE id = ?"));
        QSqlQuery clearMark(database());
        clearMark.prepare(
            QStringLiteral("UPDATE sealed_result SET group_changed_ms = NULL WHERE id = ?"));
        int found = 0;
        JournalError failed;
        for (const QUuid& id : ids) {
            // The uuid is unique, so the visit runs at most once per id. An unknown id runs none
            // and is passed over without an error.
            JournalError read = readSealed(
                QStringLiteral("r.uuid = ?"), {uuidText(id)}, QString(),
                [&](const SealedRow& row) {
                    ++found;
                    JournalRecord record = OpenedReading::outsideOf(row);
                    // Unlike resealing, which leaves an unreadable result as it is, this ends the
                    // whole call: the group cannot be changed without the rest of the content.
                    if (!SealedContent::open(row.content, *keys, &record)) {
                        failed = {JournalProblem::Damaged,
                                  QStringLiteral("результат %1 не открывается")
                                      .arg(uuidText(row.id))};
                        return false;
                    }
                    if (record.group == name) {
                        // Made here, a result already in the group is left as it is: there is no
                        // change to tell the server of. Made on the server, every mark goes.
                        if (!changedMs.isNull())
                            return true;
                        // Only the mark is written. The sealed_changed trigger watches the content
                        // column, so the change count stays put and no list has to read the result
                        // again.
                        clearMark.bindValue(0, row.key);
                        failed = exec(clearMark);
                        return failed.ok();
                    }
                    record.group = name;
                    const QByteArray content = SealedContent::encrypt(record, *keys);
                    if (content.isEmpty()) {
                        failed = unsealable();
                        return false;
                    }
                    // Content and mark change in one statement. As `reforms` is not raised, the
                    // trigger counts it as a real change and opened lists pick up the new group.
                    update.bindValue(0, content);
                    update.bindValue(1, changedMs);
                    update.bindValue(2, row.key);
                    failed = exec(update);
                    return failed.ok();
                });
            if (!read.ok())
                return read;
            if (!failed.ok())
                return failed;
        }
        // An error only when none of the ids is in the journal: one known id out of three is
        // enough for success, and so is an empty list.
        if (found == 0 && !ids.isEmpty())
            return JournalError{JournalProblem::NoSuchResult, QString()};
        return JournalError();
    });
}
