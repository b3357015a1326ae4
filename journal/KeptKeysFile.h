#pragma once

#include "vault/JournalKeys.h"

#include <QString>

#include <optional>

// The protected journal's key set, kept beside it as well, in "journal.sqlite-keys" (0600). Only
// its public key is usable without the password. Through it a journal that had to be moved aside
// as damaged, or was removed, is replaced by one protected with the same keys, and a result the
// journal cannot take now waits beside it sealed, never in the clear.
namespace KeptKeysFile {

QString pathFor(const QString& journalPath);
// Null where there is no such file, or it does not hold a key set of ours.
std::optional<JournalKeys> read(const QString& journalPath);
// Writes the key set whole or not at all; the system's reason where it could not, or empty.
QString write(const QString& journalPath, const JournalKeys& keys);

} // namespace KeptKeysFile
