#include "server/ServerKeys.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

ServerError failed(const QSqlQuery& query)
{
    return ServerError::of(query.lastError());
}

} // namespace

ServerError ServerKeys::read(QSqlDatabase& server, std::optional<JournalKeys>* keys)
{
    keys->reset();
    QSqlQuery query(server);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT keys FROM velmora_key WHERE id = 1")))
        return failed(query);
    if (!query.next())
        return {};
    *keys = JournalKeys::fromBytes(query.value(0).toByteArray());
    if (!*keys)
        return {ServerProblem::DamagedKeys, QString()};
    return {};
}

ServerError ServerKeys::offer(QSqlDatabase& server, const JournalKeys& keys)
{
    QSqlQuery query(server);
    if (!query.prepare(QStringLiteral(
            "INSERT INTO velmora_key (id, keys) VALUES (1, ?) ON CONFLICT (id) DO NOTHING")))
        return failed(query);
    query.addBindValue(keys.toBytes());
    return query.exec() ? ServerError() : failed(query);
}

ServerError ServerKeys::replace(QSqlDatabase& server, const JournalKeys& keys)
{
    QSqlQuery query(server);
    if (!query.prepare(
            QStringLiteral("UPDATE velmora_key SET keys = ?, changed_at = now() WHERE id = 1")))
        return failed(query);
    query.addBindValue(keys.toBytes());
    return query.exec() ? ServerError() : failed(query);
}
