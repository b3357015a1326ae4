#pragma once

#include "vault/JournalKeys.h"

#include <QList>
#include <QString>

#include <optional>

// The protected journal's key set, kept beside it as well, in "journal.sqlite-keys" (0600). Only
// its public key is usable without the password. Through it a journal that had to be moved aside
// as damaged, or was removed, is replaced by one protected with the same keys, and a result the
// journal cannot take now waits beside it sealed, never in the clear.
//
// A kept key set is never overwritten by one with another public key: that one is kept as a copy
// of its own, named by its fingerprint ("journal.sqlite-keys-1234-5678-9012-3456-7890-1234"), and
// such copies are only ever added. Someone at the account who swaps the keys so loses nobody the
// real ones.
namespace KeptKeysFile {

QString pathFor(const QString& journalPath);
// Where a key set with `publicKey` is kept when another is kept in pathFor().
QString copyPathFor(const QString& journalPath, const QByteArray& publicKey);
// Null where there is no such file, or it does not hold a key set of ours.
std::optional<JournalKeys> read(const QString& journalPath);
// Every key set kept beside the journal: pathFor()'s first, then the copies.
QList<JournalKeys> readAll(const QString& journalPath);
// The kept key set with `publicKey`: the whole set before the public part alone, then the later
// password. None where none is kept.
std::optional<JournalKeys> readFor(const QString& journalPath, const QByteArray& publicKey);
// Writes the key set whole or not at all: in pathFor() where that holds no key set with another
// public key, and otherwise as its copy, unless that copy holds a later password of it already.
// The system's reason where it could not, or empty.
QString write(const QString& journalPath, const JournalKeys& keys);
// For a change of keys: writes `keys` in pathFor() in place of `old`, the keys they replace, and
// removes the copy of `old` named by its fingerprint, if any; a key set of a third public key
// found there is kept as a copy of its own, as write() keeps it. The system's reason where it
// could not, or empty.
QString replace(const QString& journalPath, const JournalKeys& old, const JournalKeys& keys);

} // namespace KeptKeysFile
