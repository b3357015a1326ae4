/*
 * Builds a SQLite journal file by replaying the schema steps up to the requested version, then
 * inserting each record as plain column values. A record becomes one row in `result` and one in
 * `result_answers`, tied by the row id that the first insert yields. Schema, rows and header marks
 * share one transaction, and the connection is dropped at the end so that the test can open the
 * file itself.
 */
#pragma once

#include "journal/JournalRecord.h"
#include "journal/JournalSchema.h"
#include "journal/NameKey.h"
#include "logic/AnswerKey.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

// A journal as Velmora kept it before every result was sealed: `records` in the clear, in the
// layout of version `version` (7, the last of them, by default), with nobody's keys.
inline void writeClearLayout(const QString& path, const QList<JournalRecord>& records,
                             int version = 7)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).path());
    const QString connection = QStringLiteral("clear-layout");
    {
        // The inner block ends the life of `db` and its queries before removeDatabase(), which
        // needs a connection no object still uses.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        // Steps run in ascending order from 1, so version 7 runs steps 1 to 7.
        for (int step = 1; step <= version; ++step) {
            const QSqlError error = JournalSchema::runStep(db, step);
            QVERIFY2(!error.isValid(), qPrintable(error.text()));
        }
        QSqlQuery result(db);
        // Preparing fails unless the layout has all these columns, so `version` must be one that
        // does.
        QVERIFY(result.prepare(QStringLiteral(
            "INSERT INTO result (uuid, finished_ms, utc_offset_s, date_line, name, extraversion, "
            "neuroticism, lie, program_version, host_name, name_key, group_name, report_path) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")));
        QSqlQuery answers(db);
        // One placeholder for the id and two per item: 57 items give 1 + 114 = 115.
        QVERIFY(answers.prepare(QStringLiteral("INSERT INTO result_answers (result_id, %1) "
                                               "VALUES (?%2)")
                                    .arg(JournalSchema::answerColumnList(),
                                         QStringLiteral(", ?").repeated(2 * AnswerKey::ItemCount))));
        for (const JournalRecord& record : records) {
            int column = 0;
            // Values are bound by position, so this order must match the column list above. An
            // empty group or report path is bound as NULL, not as an empty string.
            for (const QVariant& value :
                 {QVariant(record.id.toString(QUuid::WithoutBraces)),
                  QVariant(record.finishedAt.toMSecsSinceEpoch()),
                  QVariant(record.finishedAt.offsetFromUtc()), QVariant(record.dateLine),
                  QVariant(record.name), QVariant(record.extraversion),
                  QVariant(record.neuroticism), QVariant(record.lie),
                  QVariant(record.programVersion), QVariant(record.hostName),
                  QVariant(nameKey(record.name)),
                  record.group.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                         : QVariant(record.group),
                  record.reportPath.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(record.reportPath)})
                result.bindValue(column++, value);
            QVERIFY2(result.exec(), qPrintable(result.lastError().text()));
            column = 0;
            // Taken before the next record's insert replaces it.
            answers.bindValue(column++, result.lastInsertId());
            // With 57 items, answers fill positions 1 to 57 and times 58 to 114.
            for (const bool yes : record.answers.answeredYes)
                answers.bindValue(column++, yes ? 1 : 0);
            for (const qint32 ms : record.answers.responseMs)
                answers.bindValue(column++, ms);
            QVERIFY2(answers.exec(), qPrintable(answers.lastError().text()));
        }
        QVERIFY(query.exec(
            QStringLiteral("PRAGMA application_id=%1").arg(JournalSchema::ApplicationId)));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version=%1").arg(version)));
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
    }
    QSqlDatabase::removeDatabase(connection);
}
