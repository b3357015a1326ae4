// What the journal server asks of this computer's journal beyond sending: how far the erasures
// it announced have been carried out here, and results that a copy of the program kept in the
// clear into a journal that another copy protected meanwhile.
#include "journal/Journal.h"

#include "journal/JournalSqlite.h"
#include "journal/SealedContent.h"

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

JournalError Journal::sealLeftInTheClear()
{
    if (!m_keys)
        return {};
    bool sealedAny = false;
    JournalError error = inTransaction([this, &sealedAny] {
        QSqlQuery move(database());
        // Its place in the list, its confirmation and its mark go with it; a result the journal
        // holds sealed already keeps that copy.
        move.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO sealed_result (uuid, finished_ms, utc_offset_s, "
            "program_version, host_name, content, server_confirmed_ms, group_changed_ms) "
            "SELECT uuid, finished_ms, utc_offset_s, program_version, host_name, ?, "
            "server_confirmed_ms, group_changed_ms FROM result WHERE uuid = ?"));
        JournalError failed;
        const JournalError read =
            readRecords(QString(), {}, QStringLiteral("r.id"), [&](const JournalRecord& record) {
                const QByteArray content = SealedContent::seal(record, m_keys->publicKey());
                if (content.isEmpty()) {
                    failed = {JournalProblem::Other,
                              QStringLiteral("результат не удалось запечатать")};
                    return false;
                }
                move.bindValue(0, content);
                move.bindValue(1, uuidText(record.id));
                failed = exec(move);
                sealedAny = true;
                return failed.ok();
            });
        if (!read.ok())
            return read;
        if (!failed.ok() || !sealedAny)
            return failed;
        return removeClearResults();
    });
    if (!error.ok() || !sealedAny)
        return diagnose(error, m_path);
    return eraseClearCopies();
}
