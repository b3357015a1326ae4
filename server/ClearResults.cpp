/*
 * Moves results kept as readable columns into velmora_result, where their personal part is one
 * sealed value. seal walks the old table in pages ordered by uuid: readPage fetches a page,
 * clearAt turns its rows into records, and each is sealed and inserted before the next page is
 * asked for. Moments travel as milliseconds since 1970 in both directions. The first error ends
 * the walk and leaves the rows inserted so far to the caller's transaction.
 */
#include "server/ClearResults.h"

#include "journal/JournalRecord.h"
#include "journal/JournalSchema.h"
#include "journal/SealedContent.h"
#include "logic/AnswerKey.h"
#include "server/ServerSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Read a page at a time by the key, each page whole before anything is written, so that a large
// server is never held in memory at once and no query is left open beside the inserts.
constexpr int rowsPerPage = 500;
// The columns before the answers in readPage's SELECT, numbered 0 to 12, so the first answer is
// column 13. It has to change together with that list.
constexpr int clearColumns = 13;

QString table()
{
    return QLatin1String(ServerSchema::ClearResultsTable);
}

QString milliseconds(const QString& column)
{
    return QStringLiteral("(extract(epoch FROM %1) * 1000)::bigint").arg(column);
}

struct Clear {
    JournalRecord record;
    QVariant receivedMs;
    QVariant groupChangedMs; // null where no computer changed the group
};

// The column numbers follow the order of readPage's SELECT. An id that does not parse gives back a
// blank Clear; seal checks the id before it uses a row.
Clear clearAt(const QSqlQuery& query)
{
    Clear clear;
    JournalRecord& record = clear.record;
    record.id = QUuid::fromString(query.value(0).toString());
    record.finishedAt = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(),
                                                       Qt::OffsetFromUTC, query.value(2).toInt());
    record.dateLine = query.value(3).toString();
    record.name = query.value(4).toString();
    record.extraversion = query.value(5).toInt();
    record.neuroticism = query.value(6).toInt();
    record.lie = query.value(7).toInt();
    record.programVersion = query.value(8).toString();
    record.hostName = query.value(9).toString();
    record.group = query.value(10).toString();
    clear.receivedMs = query.value(11);
    clear.groupChangedMs = query.value(12);
    constexpr int items = AnswerKey::ItemCount;
    // The yes/no answers come first, then the times: with n items, item i has its answer at 13 + i
    // and its time at 13 + n + i.
    for (int i = 0; i < items; ++i) {
        record.answers.answeredYes[i] = query.value(clearColumns + i).toInt() != 0;
        record.answers.responseMs[i] = query.value(clearColumns + items + i).toInt();
    }
    return record.id.isNull() ? Clear() : clear;
}

ServerError readPage(QSqlDatabase& server, const QString& after, QList<Clear>* page)
{
    page->clear();
    QSqlQuery query(server);
    query.setForwardOnly(true);
    // The first arg call fills %1 to %5 and leaves %6 for the second. Asking for ids strictly
    // greater than the last one keeps a row from being read twice.
    if (!query.prepare(QStringLiteral("SELECT uuid::text, %1, utc_offset_s, date_line, name, "
                                      "extraversion, neuroticism, lie, program_version, "
                                      "host_name, group_name, %2, %3, %4 FROM %5 "
                                      "WHERE uuid > ?::uuid ORDER BY uuid LIMIT %6")
                           .arg(milliseconds(QStringLiteral("finished_at")),
                                milliseconds(QStringLiteral("received_at")),
                                milliseconds(QStringLiteral("group_changed_at")),
                                JournalSchema::answerColumnList(), table())
                           .arg(rowsPerPage)))
        return ServerError::of(query.lastError());
    query.addBindValue(after);
    if (!query.exec())
        return ServerError::of(query.lastError());
    while (query.next())
        page->append(clearAt(query));
    // next() is false both at the end and on a failed fetch; unchecked, a page cut short would
    // pass for the last one and end seal's loop early.
    return query.lastError().isValid() ? ServerError::of(query.lastError()) : ServerError();
}

// Qt binds a null QString as SQL NULL; an empty text is still a text.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QVariant moment(const QVariant& ms)
{
    return ms.isNull() ? QVariant(QMetaType::fromType<qint64>()) : QVariant(ms.toLongLong());
}

} // namespace

ServerError ClearResults::count(QSqlDatabase& server, qint64* results)
{
    QSqlQuery query(server);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table())) || !query.next())
        return ServerError::of(query.lastError());
    *results = query.value(0).toLongLong();
    return {};
}

ServerError ClearResults::seal(QSqlDatabase& server, QByteArrayView publicKey, int* sealed)
{
    *sealed = 0;
    QSqlQuery insert(server);
    // The milliseconds are added to the epoch in SQL, so no date has to be written as text: 1500
    // gives 1.5 s after it, and NULL stays NULL.
    const QString at =
        QStringLiteral("'epoch'::timestamptz + ?::bigint * interval '1 millisecond'");
    if (!insert.prepare(QStringLiteral("INSERT INTO velmora_result (uuid, finished_at, "
                                       "utc_offset_s, program_version, host_name, content, "
                                       "received_at, group_changed_at) VALUES (?::uuid, %1, ?, "
                                       "?, ?, ?, %1, %1)")
                            .arg(at)))
        return ServerError::of(insert.lastError());
    // The null id sorts below the others, so the first page starts at the beginning of the table.
    QString after = QUuid().toString(QUuid::WithoutBraces);
    QList<Clear> page;
    // A full page may have more behind it, a shorter one is the last: 1200 rows come as 500, 500
    // and 200, and 1000 as 500, 500 and an empty page.
    do {
        if (ServerError error = readPage(server, after, &page); !error.ok())
            return error;
        for (const Clear& clear : std::as_const(page)) {
            const JournalRecord& record = clear.record;
            // One unusable row stops the whole move; skipping it would lose a result without a
            // word.
            if (record.id.isNull())
                return {ServerProblem::Other, QStringLiteral("a result without a usable id")};
            const QByteArray content = SealedContent::seal(record, publicKey);
            if (content.isEmpty())
                return {ServerProblem::Other, QStringLiteral("a result could not be sealed")};
            int column = 0;
            for (const QVariant& value :
                 {QVariant(record.id.toString(QUuid::WithoutBraces)),
                  QVariant(record.finishedAt.toMSecsSinceEpoch()),
                  QVariant(record.finishedAt.offsetFromUtc()), text(record.programVersion),
                  text(record.hostName), QVariant(content), moment(clear.receivedMs),
                  moment(clear.groupChangedMs)})
                insert.bindValue(column++, value);
            if (!insert.exec())
                return ServerError::of(insert.lastError());
            ++*sealed;
            after = record.id.toString(QUuid::WithoutBraces);
        }
    } while (page.size() == rowsPerPage);
    return {};
}
