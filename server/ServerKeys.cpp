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

} // namespace

ServerError ServerKeys::read(QSqlDatabase& server, std::optional<JournalKeys>* keys)
{
    keys->reset();
    bool whole = false;
    if (ServerError error = mayReadWrapped(server, &whole); !error.ok())
        return error;
    QSqlQuery query(server);
    query.setForwardOnly(true);
    if (!query.exec(whole ? QStringLiteral("SELECT k.public_key, k.changed_ms, w.keys FROM "
                                           "velmora_key k JOIN velmora_key_wrapped w USING (id) "
                                           "WHERE k.id = 1")
                          : QStringLiteral("SELECT public_key, changed_ms FROM velmora_key "
                                           "WHERE id = 1")))
        return failed(query);
    if (!query.next())
        return {};
    const QByteArray publicKey = query.value(0).toByteArray();
    const qint64 changedMs = query.value(1).toLongLong();
    *keys = whole ? JournalKeys::fromBytes(query.value(2).toByteArray())
                  : JournalKeys::publicOnly(publicKey, changedMs);
    // The two parts are written together: parts that disagree were changed by hand.
    if (!*keys || !(*keys)->hasWrappedKey() != !whole || (*keys)->publicKey() != publicKey ||
        (*keys)->changedMs() != changedMs) {
        keys->reset();
        return {ServerProblem::DamagedKeys, QString()};
    }
    return {};
}

ServerError ServerKeys::offer(QSqlDatabase& server, const JournalKeys& keys)
{
    if (!keys.hasWrappedKey())
        return {ServerProblem::NoServerKey, QString()};
    QSqlQuery query(server);
    // One statement: the public part is written only with its wrapped key.
    if (!query.prepare(QStringLiteral(
            "WITH wrapped AS (INSERT INTO velmora_key_wrapped (id, keys) VALUES (1, ?) "
            "ON CONFLICT (id) DO NOTHING RETURNING id) "
            "INSERT INTO velmora_key (id, public_key, changed_ms) SELECT id, ?, ? FROM wrapped")))
        return failed(query);
    query.addBindValue(keys.toBytes());
    query.addBindValue(keys.publicKey());
    query.addBindValue(keys.changedMs());
    return query.exec() ? ServerError() : failed(query);
}

ServerError ServerKeys::replace(QSqlDatabase& server, const JournalKeys& keys)
{
    if (!keys.hasWrappedKey())
        return {ServerProblem::NoServerKey, QString()};
    QSqlQuery query(server);
    if (!query.prepare(QStringLiteral(
            "WITH wrapped AS (UPDATE velmora_key_wrapped SET keys = ? WHERE id = 1 RETURNING id) "
            "UPDATE velmora_key SET public_key = ?, changed_ms = ?, changed_at = now() "
            "WHERE id IN (SELECT id FROM wrapped)")))
        return failed(query);
    query.addBindValue(keys.toBytes());
    query.addBindValue(keys.publicKey());
    query.addBindValue(keys.changedMs());
    return query.exec() ? ServerError() : failed(query);
}
