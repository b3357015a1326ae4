// What the journal server asks of this computer's journal beyond sending: how far the erasures
// it announced have been carried out here.
#include "journal/Journal.h"

#include "journal/JournalSqlite.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace JournalSqlite;

std::optional<qint64> Journal::erasedThroughMs()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT through_ms FROM server_erasure WHERE id = 1")) ||
        !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

JournalError Journal::noteErasedThrough(qint64 throughMs)
{
    return diagnose(inTransaction([this, throughMs] {
                        QSqlQuery query(database());
                        query.prepare(QStringLiteral(
                            "INSERT INTO server_erasure (id, through_ms) VALUES (1, ?) "
                            "ON CONFLICT (id) DO UPDATE SET through_ms = excluded.through_ms"));
                        query.addBindValue(throughMs);
                        return exec(query);
                    }),
                    m_path);
}
