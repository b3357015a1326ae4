#pragma once

#include "vault/SecureBytes.h"

#include <QByteArray>
#include <QString>

// A key derived from a password or a recovery code with Argon2id (libsodium's crypto_pwhash).
// The parameters are kept beside what the key protects, so that a key made on one computer is
// derived alike on any other, however fast.
struct KdfParameters {
    QByteArray salt;      // crypto_pwhash_SALTBYTES random bytes
    quint64 opsLimit = 0; // passes over the memory
    quint64 memLimit = 0; // bytes of memory
    // Whether Argon2id accepts them and they lie under the ceiling below: what is kept beside the
    // keys may have been written by anyone at the computer, and 2³²−1 passes, or more memory
    // than the computer has, would hang the opening instead of naming the keys as altered.
    bool valid() const;

    static constexpr quint64 maxOpsLimit = 64;
    static constexpr quint64 maxMemLimit = quint64(1) << 30; // 1 GiB
};

namespace PasswordKey {

constexpr int keyBytes = 32;

// Fresh salt with the given limits.
KdfParameters parameters(quint64 opsLimit, quint64 memLimit);
// Fresh salt, with the memory of libsodium's "moderate" limits and as many passes as take about
// `targetMs` on this computer (one at least), measured here and now.
KdfParameters tuned(int targetMs);
// Fresh salt at libsodium's "interactive" limits: for a code whose randomness alone makes it
// unguessable.
KdfParameters interactive();

// The key for `secret` (a password's or a code's UTF-8). Null where the memory the parameters ask
// for could not be had, or the parameters are not ones Argon2id accepts.
SecureBytes derive(const SecureBytes& secret, const KdfParameters& parameters);

// The UTF-8 of a typed password, in guarded memory; composed characters are composed alike
// whatever keyboard typed them.
SecureBytes passwordBytes(const QString& password);

} // namespace PasswordKey
