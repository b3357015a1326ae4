/*
 * Reads each clear result joined to its answers, seals it into one piece of content and writes it
 * to sealed_result, then drops the clear tables. The keys are settled before any row is read, so a
 * journal with no clear results still gets a key set. Rows stream through one reused record and
 * one prepared insert, and the drop comes last, reached only when no row has failed. An error
 * leaves the steps already done in place, so the caller has to roll its transaction back.
 */
#include "journal/ClearLayoutConversion.h"

#include "journal/JournalRecord.h"
#include "journal/JournalSchema.h"
#include "journal/JournalSqlite.h"
#include "journal/SealedContent.h"
#include "logic/AnswerKey.h"
#include "vault/JournalKeys.h"
#include "vault/OpenedKeys.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

using namespace JournalSqlite;

namespace {

QSqlError failure(const QString& text)
{
    return QSqlError(text, QString(), QSqlError::UnknownError);
}

QSqlError failure(const JournalError& error)
{
    return failure(error.reason());
}

// Columns 0 to 11 of the select are the summary, so the answers start at column 12, the times at
// 12 + ItemCount and the row's id at 12 + 2 * ItemCount. Reading is by position: a column added to
// the select has to move these together.
constexpr int summaryColumns = 12;

// The clear result as the older layouts kept it, answers and times from the table beside it.
void readClear(sqlite3_stmt* statement, JournalRecord& record)
{
    // The text is asked for before its length, since the byte count belongs to the form SQLite
    // last converted the value to.
    const auto uuid = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    record.id = QUuid::fromString(QLatin1StringView(uuid, sqlite3_column_bytes(statement, 0)));
    record.finishedAt = QDateTime::fromMSecsSinceEpoch(
        sqlite3_column_int64(statement, 1), Qt::OffsetFromUTC, sqlite3_column_int(statement, 2));
    record.dateLine = textAt(statement, 3);
    record.name = textAt(statement, 4);
    record.extraversion = sqlite3_column_int(statement, 5);
    record.neuroticism = sqlite3_column_int(statement, 6);
    record.lie = sqlite3_column_int(statement, 7);
    record.programVersion = textAt(statement, 8);
    record.hostName = textAt(statement, 9);
    record.reportPath = textAt(statement, 10);
    record.group = textAt(statement, 11);
    constexpr int items = AnswerKey::ItemCount;
    for (int i = 0; i < items; ++i) {
        record.answers.answeredYes[i] = sqlite3_column_int(statement, summaryColumns + i) != 0;
        record.answers.responseMs[i] = sqlite3_column_int(statement, summaryColumns + items + i);
    }
}

// The journal's keys, or, where it keeps none, new ones kept unwrapped, written in.
struct Keys {
    std::optional<JournalKeys> kept;
    std::shared_ptr<const OpenedKeys> opened; // of keys kept unwrapped
    QSqlError error;
};

Keys keysOf(const QSqlDatabase& db, bool anyClear)
{
    Keys keys;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT keys FROM journal_key"))) {
        keys.error = query.lastError();
        return keys;
    }
    if (query.next()) {
        // A damaged set gives nothing here. With no clear results that passes without an error and
        // kept stays empty, so convert returns before it uses kept in that case.
        keys.kept = JournalKeys::fromBytes(query.value(0).toByteArray());
        // A damaged key set is made whole from the copy beside the journal when it is opened;
        // a clear result cannot wait for that, and must not be sealed to nothing.
        if (!keys.kept && anyClear)
            keys.error = failure(QStringLiteral("ключи журнала повреждены"));
        return keys;
    }
    query.finish();
    keys.kept = JournalKeys::unprotected(Sealing::newKeyPair());
    if (!keys.kept) {
        keys.error = failure(QStringLiteral("ключи журнала не удалось создать"));
        return keys;
    }
    query.prepare(QStringLiteral("INSERT INTO journal_key (id, keys) VALUES (1, ?)"));
    query.addBindValue(keys.kept->toBytes());
    if (!query.exec())
        keys.error = query.lastError();
    return keys;
}

QSqlError dropClearTables(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    QStringList statements;
    // The name index tables may be absent, while the other two must exist or the step fails. The
    // answers point at result through result_id and so go first.
    for (const QString& table : JournalSchema::nameIndexTables())
        statements << QStringLiteral("DROP TABLE IF EXISTS %1").arg(table);
    statements << QStringLiteral("DROP TABLE result_answers") << QStringLiteral("DROP TABLE result");
    for (const QString& statement : std::as_const(statements)) {
        if (!query.exec(statement))
            return query.lastError();
    }
    return {};
}

} // namespace

QSqlError ClearLayoutConversion::convert(const QSqlDatabase& db)
{
    QSqlQuery any(db);
    any.setForwardOnly(true);
    if (!any.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM result)")) || !any.next())
        return any.lastError();
    const bool anyClear = any.value(0).toBool();
    // SQLite refuses to drop a table while a select on it is still open, so this one is ended
    // here.
    any.finish();
    Keys keys = keysOf(db, anyClear);
    if (keys.error.isValid())
        return keys.error;
    if (!anyClear)
        return dropClearTables(db);
    // Where the keys are wrapped, keys.opened stays null, and that null is what later picks
    // sealing to the public key, which needs no opened keys.
    if (keys.kept->keptUnwrapped()) {
        JournalKeys::Opened opened = keys.kept->openUnwrapped();
        keys.opened = opened.ok() ? OpenedKeys::of(std::move(opened.keys)) : nullptr;
        if (!keys.opened)
            return failure(QStringLiteral("ключи журнала не удалось открыть"));
    }

    // Its place in the list, its confirmation and its mark go with it.
    QSqlQuery insert(db);
    // Only the content and the old row's id are bound. The other columns are copied inside SQL, so
    // they do not pass through the record and a null stays null.
    insert.prepare(QStringLiteral(
        "INSERT OR IGNORE INTO sealed_result (uuid, finished_ms, utc_offset_s, program_version, "
        "host_name, content, server_confirmed_ms, group_changed_ms) SELECT uuid, finished_ms, "
        "utc_offset_s, program_version, host_name, ?, server_confirmed_ms, group_changed_ms FROM "
        "result WHERE id = ?"));
    const QByteArray sql =
        QStringLiteral("SELECT r.uuid, r.finished_ms, r.utc_offset_s, r.date_line, r.name, "
                       "r.extraversion, r.neuroticism, r.lie, r.program_version, r.host_name, "
                       "r.report_path, r.group_name, %1, r.id FROM result r JOIN result_answers a "
                       "ON a.result_id = r.id ORDER BY r.id")
            .arg(JournalSchema::answerColumnList(QStringLiteral("a")))
            .toUtf8();
    constexpr int idColumn = summaryColumns + 2 * AnswerKey::ItemCount;
    // The visitor can only answer whether to go on, so its own error leaves through this variable.
    // Without the check after the reading, a result that did not seal would stop the loop and the
    // clear tables would still be dropped.
    QSqlError failed;
    JournalRecord record;
    const JournalError read =
        forEachRow(db, sql, {}, QString(), [&](sqlite3_stmt* statement) {
            readClear(statement, record);
            const QByteArray content =
                keys.opened ? SealedContent::encrypt(record, *keys.opened)
                            : SealedContent::seal(record, keys.kept->publicKey());
            if (content.isEmpty()) {
                failed = failure(QStringLiteral("результат не удалось запечатать"));
                return false;
            }
            insert.bindValue(0, content);
            insert.bindValue(1, qint64(sqlite3_column_int64(statement, idColumn)));
            if (!insert.exec()) {
                failed = insert.lastError();
                return false;
            }
            return true;
        });
    if (!read.ok())
        return failure(read);
    if (failed.isValid())
        return failed;
    return dropClearTables(db);
}
