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

// The public key of `keys` as the administrator types it for the pin (KeyFingerprint::textOf).
QString textOf(const JournalKeys& keys);

// What the journal window says above everything of the pin, for the journal it shows, protected
// with `shown` (none: not protected, where nothing is said): where no pin is set, that anyone at
// the computer can redirect the results to come, and how the administrator pins the key; where
// the shown keys are not the pinned one, that they were swapped; a broken pin, that nothing is
// kept until it is pinned anew. Empty where the shown journal's key is the one pinned.
QString windowWarning(const Pin& pin, const std::optional<JournalKeys>& shown);

// Why a journal may not be protected with a new key pair under `pin`: it would be a key set of
// another key from its first moment. Empty where no pin is set.
QString newKeysRefusal(const Pin& pin);

// What the psychologist is told of a key set that is not the pinned one: named for what it is,
// never as a wrong password. Both fingerprints are in it, to compare.
QString swappedSentence(const JournalKeys& found, const QByteArray& pin);

} // namespace PinnedKey
