#pragma once

#include "journal/JournalError.h"
#include "vault/JournalKeys.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The journal's public key as the administrator pinned it in the machine-wide settings, which the
// testing computer's account cannot change: where it is set, every result is sealed to it alone,
// whatever the journal, the key set kept beside it or the journal server say.
//
// A pin is an optional public key: none where no administrator pinned one; a value that is no
// public key (a damaged setting) is a pin all the same, to which nothing can be sealed, so that a
// broken pin never lets a result go under another key or into the clear.
namespace PinnedKey {

using Pin = std::optional<QByteArray>;

// Whether `pin` is set and is a key results can be sealed to.
bool usable(const Pin& pin);
// Whether `keys` are not the pinned key: false where no pin is set.
bool foreign(const Pin& pin, const JournalKeys& keys);

// Why no result may go into a journal with the key set `keys` (none: not protected) under `pin`;
// ok where no pin is set, or the journal's keys are the pinned one. A journal not protected yet is
// to be protected with keysToProtectWith first.
JournalError refusal(const Pin& pin, const std::optional<JournalKeys>& keys);

// The key set a journal at `journalPath` is to be protected with, where it holds none: the one
// kept beside it, or, under a pin, the kept copy of the pinned key (its public part alone where no
// copy is kept). None where there is none to take, or the pin is no key.
std::optional<JournalKeys> keysToProtectWith(const QString& journalPath, const Pin& pin);

// What the psychologist is told of a key set that is not the pinned one: named for what it is,
// never as a wrong password. Both fingerprints are in it, to compare.
QString swappedSentence(const JournalKeys& found, const QByteArray& pin);

} // namespace PinnedKey
