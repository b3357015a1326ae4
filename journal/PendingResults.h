#pragma once

#include "journal/JournalRecord.h"

#include <QList>
#include <QString>

#include <optional>

// Results the journal could not take when their test finished, each kept in a file of its own
// beside the journal until the journal takes it: "journal.sqlite-pending-<UUID>.json", 0600.
namespace PendingResults {

// Where the record with `id` waits for the journal at `journalPath`.
QString pathFor(const QString& journalPath, const QUuid& id);

// Writes the record whole or not at all (a file that is only ever renamed into place).
// Returns the system's reason when it could not be written, empty when it was.
QString write(const QString& journalPath, const JournalRecord& record);

struct Pending {
    QString path;
    JournalRecord record;
};
// The records waiting for the journal at `journalPath`, oldest first. A file that cannot be read
// as one is left where it is, for someone to look at.
QList<Pending> list(const QString& journalPath);
// Whether any file waits, from the folder's listing alone.
bool anyWaiting(const QString& journalPath);

// The file's contents: one JSON object with every field of the record.
QByteArray toJson(const JournalRecord& record);
std::optional<JournalRecord> fromJson(const QByteArray& json);

} // namespace PendingResults
