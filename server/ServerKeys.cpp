/*
 * Keeps the server's one key set, stored under id 1 in two tables: the public part in velmora_key
 * and the wrapped keys in velmora_key_wrapped. read() asks first which of them the role may see,
 * and checks the parts against each other when it sees both. offer() writes a set only where none
 * is kept and replace() only where one is, each changing both tables in a single statement.
 * Neither reports an error when nothing was written, so a caller that must know the outcome has to
 * read the set again.
 */
#include "server/ServerKeys.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

ServerError failed(const QSqlQuery& query)
{
    return ServerError::of(query.lastError());
}

// Whether the role may read the wrapped key: the psychologist's may, the lab's may not, and a
// statement it may not run would undo the transaction it is in.
ServerError mayReadWrapped(QSqlDatabase& server, bool* may)
{
    QSqlQuery query(server);
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT has_table_privilege('velmora_key_wrapped', 'SELECT')")) ||
        !query.next())
        return failed(query);
    *may = query.value(0).toBool();
    return {};
}

// A key set kept before there were signatures has neither its verifying key nor its signature:
// NULL, not empty bytes.
QVariant orNull(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bytes);
}

// Fills four positional placeholders, so this order must match the column order in both statements
// that use it, and the wrapped keys must be bound before it.
void bindPublicPart(QSqlQuery& query, const JournalKeys& keys)
{
    query.addBindValue(keys.publicKey());
    query.addBindValue(keys.changedMs());
    query.addBindValue(orNull(keys.verifyKey()));
    query.addBindValue(orNull(keys.signature()));
}

} // namespace

ServerError ServerKeys::read(QSqlDatabase& server, std::optional<JournalKeys>* keys)
{
    // Emptied first, so that each early return leaves the caller without a set.
    keys->reset();
    bool whole = false;
    if (ServerError error = mayReadWrapped(server, &whole); !error.ok())
        return error;
    QSqlQuery query(server);
    query.setForwardOnly(true);
    const QString publicPart = QStringLiteral("k.public_key, k.changed_ms, k.verify_key, "
                                              "k.signature");
    if (!query.exec(
            whole ? QStringLiteral("SELECT %1, w.keys FROM velmora_key k JOIN "
                                   "velmora_key_wrapped w USING (id) WHERE k.id = 1")
                        .arg(publicPart)
                  : QStringLiteral("SELECT %1 FROM velmora_key k WHERE k.id = 1").arg(publicPart)))
        return failed(query);
    // No row is no error: ok with `keys` empty means that the server keeps no set yet.
    if (!query.next())
        return {};
    // Taken from the plain columns so that the set decoded from the wrapped bytes can be compared
    // with them: a changed_ms of 1000 here and 2000 inside those bytes is reported as DamagedKeys.
    const QByteArray publicKey = query.value(0).toByteArray();
    const qint64 changedMs = query.value(1).toLongLong();
    const QByteArray verifyKey = query.value(2).toByteArray();
    const QByteArray signature = query.value(3).toByteArray();
    *keys = whole ? JournalKeys::fromBytes(query.value(4).toByteArray())
                  : JournalKeys::publicOnly(publicKey, changedMs, verifyKey, signature);
    // The two parts are written together: parts that disagree were changed by hand.
    if (!*keys || !(*keys)->hasWrappedKey() != !whole || (*keys)->publicKey() != publicKey ||
        (*keys)->changedMs() != changedMs || (*keys)->verifyKey() != verifyKey ||
        (*keys)->signature() != signature) {
        // Emptied again, so that a set whose parts disagree never reaches the caller.
        keys->reset();
        return {ServerProblem::DamagedKeys, QString()};
    }
    return {};
}

ServerError ServerKeys::offer(QSqlDatabase& server, const JournalKeys& keys)
{
    // A set with only its public part is turned away before the server is asked anything.
    if (!keys.hasWrappedKey())
        return {ServerProblem::NoServerKey, QString()};
    QSqlQuery query(server);
    // One statement: the public part is written only with its wrapped key.
    if (!query.prepare(QStringLiteral(
            "WITH wrapped AS (INSERT INTO velmora_key_wrapped (id, keys) VALUES (1, ?) "
            "ON CONFLICT (id) DO NOTHING RETURNING id) "
            "INSERT INTO velmora_key (id, public_key, changed_ms, verify_key, signature) "
            "SELECT id, ?, ?, ?, ? FROM wrapped")))
        return failed(query);
    query.addBindValue(keys.toBytes());
    bindPublicPart(query, keys);
    // Where a set is already kept, the conflict makes `wrapped` return no id, the outer INSERT
    // then selects no rows, and the call succeeds with the kept set untouched.
    return query.exec() ? ServerError() : failed(query);
}

ServerError ServerKeys::replace(QSqlDatabase& server, const JournalKeys& keys)
{
    if (!keys.hasWrappedKey())
        return {ServerProblem::NoServerKey, QString()};
    QSqlQuery query(server);
    if (!query.prepare(QStringLiteral(
            "WITH wrapped AS (UPDATE velmora_key_wrapped SET keys = ? WHERE id = 1 RETURNING id) "
            "UPDATE velmora_key SET public_key = ?, changed_ms = ?, verify_key = ?, "
            "signature = ?, changed_at = now() WHERE id IN (SELECT id FROM wrapped)")))
        return failed(query);
    // The statement's first placeholder is the wrapped keys; the public part's four follow. Where
    // no wrapped row exists, `wrapped` is empty and the public row is left alone as well.
    query.addBindValue(keys.toBytes());
    bindPublicPart(query, keys);
    return query.exec() ? ServerError() : failed(query);
}
