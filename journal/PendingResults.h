#pragma once

#include "journal/JournalRecord.h"
#include "journal/SealedRow.h"

#include <QList>
#include <QString>

#include <optional>

// Results the journal could not take when their test finished, each kept in a file of its own
// beside the journal until the journal takes it: "journal.sqlite-pending-<UUID>.json", 0600. The
// results of a protected journal wait there sealed to its public key, as they would be kept in it.
class OpenedKeys;

namespace PendingResults {

// Where the record with `id` waits for the journal at `journalPath`.
QString pathFor(const QString& journalPath, const QUuid& id);

// Writes the record whole or not at all (a file that is only ever renamed into place), sealed to
// `publicKey` where one is given. Returns the system's reason when it could not be written,
// empty when it was.
QString write(const QString& journalPath, const JournalRecord& record,
              const QByteArray& publicKey = QByteArray());

struct Pending {
    QString path;
    JournalRecord record;             // a result waiting in the clear
    std::optional<SealedRow> sealed;  // or one waiting sealed: what stays clear, and its content
};
// The records waiting for the journal at `journalPath`, oldest first. A file that cannot be read
// as one is left where it is, for someone to look at.
QList<Pending> list(const QString& journalPath);
// Whether any file waits, from the folder's listing alone.
bool anyWaiting(const QString& journalPath);

// Seals every result waiting in the clear beside the journal to `publicKey`, each file replaced
// whole. Returns why one could not be, or empty.
QString sealAll(const QString& journalPath, const QByteArray& publicKey);
// For a change of keys: seals every result waiting sealed to the keys `from` open to `publicKey`
// instead, each file replaced whole; those `from` does not open stay as they are. Returns why one
// could not be, or empty.
QString resealAll(const QString& journalPath, const OpenedKeys& from, const QByteArray& publicKey);

// The file's contents: one JSON object with every field of the record, or, sealed, with the
// fields that stay clear and the sealed content.
QByteArray toJson(const JournalRecord& record);
QByteArray toJson(const SealedRow& sealed);
std::optional<Pending> fromJson(const QByteArray& json);

} // namespace PendingResults
