#pragma once

#include <QString>
#include <QStringList>

// The journal file's layout, and the numbered steps that bring an older file up to date.
namespace JournalSchema {

// Marks an SQLite file as a Velmora journal ("VLMR").
inline constexpr qint32 ApplicationId = 0x564C4D52;

// The schema version this program writes; a file's user_version says which one it holds.
int currentVersion();

// The statements that take a file from version `version - 1` to `version`, for 1..current.
QStringList migrationTo(int version);

// The columns of one item's answer (1 for "Да", 0 for "Нет") and its response time.
QString answerColumn(int item);
QString responseColumn(int item);

// "answer_01, ..., answer_57, ms_01, ..., ms_57", prefixed by `table.` when one is given.
QString answerColumnList(const QString& table = QString());

} // namespace JournalSchema
