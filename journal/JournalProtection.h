#pragma once

#include "journal/JournalError.h"
#include "vault/JournalKeys.h"

#include <QString>

#include <memory>
#include <optional>

class OpenedKeys;

// Protecting a journal with the psychologist's password, and opening it with the password or the
// recovery code: what the journal window and the command line share.
namespace JournalProtection {

// How long the password's key derivation is tuned to take on the computer that protects the
// journal: long enough to make guessing slow, short enough to wait for. The second that
// KeePassXC's defaults are tuned to, so that a guess costs at least what it costs there.
inline constexpr int derivationTargetMs = 1000;

struct Protected {
    JournalError error;
    QString recoveryCode;                   // shown once; empty where nothing was protected
    std::shared_ptr<const OpenedKeys> keys; // the new keys, opened
    QString fingerprint;                    // of the new keys' public key (fingerprintOf)
    QString keyText;                        // that key as the administrator pins it (PinnedKey)
    // Protected, but a clear copy may stay in the write-ahead log until another program that
    // reads the journal closes it (JournalProblem::Busy in `error`).
    bool erasureLeftOver = false;
    bool ok() const { return keys && (error.ok() || erasureLeftOver); }
};

// Whether `password` may become the journal's: a short or a guessable one is refused.
// `explanation` says why, in a Russian sentence; empty for a good one.
struct PasswordJudgement {
    bool refused = false;
    QString explanation;
};
PasswordJudgement judgePassword(const QString& password);

// Makes the journal's keys for `password` and protects the journal at `path` with them, making
// it where there is none yet: every result in it and every one waiting beside it is sealed and
// its clear copies erased, and the key set is kept beside it too. A protected journal is left
// as it is.
Protected protect(const QString& path, const QString& password);
// The same with the key derivation's parameters given, not tuned here.
Protected protect(const QString& path, const QString& password, const KdfParameters& kdf);

// The key set of the journal at `path`: its own, or the one kept beside it where the journal
// cannot be read or does not exist yet. None for a journal that is not protected.
std::optional<JournalKeys> keysOf(const QString& path);
// The fingerprint of the key results are sealed to, which a person compares from computer to
// computer (vault/KeyFingerprint): of `keys`, or of the journal at `path`; empty for a journal
// that is not protected.
QString fingerprintOf(const JournalKeys& keys);
// Whether `opened` are `keys`, opened: false after a change of keys, for the key set before.
bool sameKeys(const JournalKeys& keys, const OpenedKeys& opened);
QString fingerprintOf(const QString& path);

struct Unlocked {
    std::shared_ptr<const OpenedKeys> keys; // null where `failure` says why
    JournalKeys::Failure failure = JournalKeys::Failure::None;
    QString message() const; // why, in a Russian sentence, where it failed
};
// Opens `keys` with what the psychologist typed: the password or the recovery code. Takes the
// key derivation's time, a wrong secret included.
Unlocked unlock(const JournalKeys& keys, const QString& typed);

// Gives the journal at `path` a new password, its keys opened as `keys` (with the old password or
// the recovery code); the recovery code stays as it was. Returns the key set as now kept.
struct Changed {
    JournalError error;
    std::optional<JournalKeys> keys;
};
Changed changePassword(const QString& path, const OpenedKeys& keys, const QString& password);
Changed changePassword(const QString& path, const OpenedKeys& keys, const QString& password,
                       const KdfParameters& kdf);

// A change of keys, beside the new password: new keys for `password` and a new recovery code;
// every result of the journal at `path`, and every one waiting beside it, opened with `keys` (the
// keys in force, opened) and sealed anew; then the old key set and every copy of what it sealed
// are erased, here and beside the journal. A copy of the journal or of its key file made before
// opens nothing kept after. Fails, changing nothing, where `keys` are not the journal's.
Protected changeKeys(const QString& path, const OpenedKeys& keys, const QString& password);
Protected changeKeys(const QString& path, const OpenedKeys& keys, const QString& password,
                     const KdfParameters& kdf);

} // namespace JournalProtection
