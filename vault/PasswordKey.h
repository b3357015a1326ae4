#pragma once

#include "vault/SecureBytes.h"

#include <QByteArray>
#include <QString>

// A key derived from a password or a recovery code with Argon2id (version 1.3). The parameters
// are kept beside what the key protects, so that a key made on one computer is derived alike on
// any other, however fast.
struct KdfParameters {
    QByteArray salt;      // saltBytes random bytes
    quint64 opsLimit = 0; // passes over the memory
    quint64 memLimit = 0; // bytes of memory
    // Argon2's lanes, each filled by a thread of its own where the computer has one. Key sets made
    // before there were lanes were derived by libsodium's crypto_pwhash, which runs one.
    quint32 lanes = 1;
    // Whether Argon2id accepts them and they lie under the ceiling below: what is kept beside the
    // keys may have been written by anyone at the computer, and 2³²−1 passes, or more memory
    // than the computer has, would hang the opening instead of naming the keys as altered.
    bool valid() const;
    // Whether they cost at least `opsLimit` passes over `memLimit` bytes.
    bool reaches(quint64 opsLimit, quint64 memLimit) const;

    static constexpr int saltBytes = 16;
    static constexpr quint64 maxOpsLimit = 64;
    static constexpr quint64 maxMemLimit = quint64(1) << 30; // 1 GiB
    static constexpr quint32 maxLanes = 64;
};

namespace PasswordKey {

constexpr int keyBytes = 32;

// The least a password's derivation may cost, libsodium's "moderate" limits: a key set that
// claims less was made by no Velmora, however slow its computer, and guessing against it would be
// cheap.
constexpr quint64 floorOpsLimit = 3;
constexpr quint64 floorMemLimit = quint64(256) << 20; // 256 MiB

// Fresh salt with the given limits.
KdfParameters parameters(quint64 opsLimit, quint64 memLimit, quint32 lanes = 1);
// The lanes a new key set is given here: one for each thread this computer runs at once, up to
// eight, so that the time a psychologist waits buys as much memory and as many passes as the
// computer can fill.
quint32 lanesHere();
// Fresh salt, with this computer's lanes, the floor's memory, and as many passes as take about
// `targetMs` here (the floor's at least, the ceiling's at most), measured here and now in about
// half of that.
KdfParameters tuned(int targetMs);
// Fresh salt at libsodium's "interactive" limits, with this computer's lanes: for a code whose
// randomness alone makes it unguessable.
KdfParameters interactive();

// The key for `secret` (a password's or a code's UTF-8). Null where the memory the parameters ask
// for could not be had, or the parameters are not valid().
SecureBytes derive(const SecureBytes& secret, const KdfParameters& parameters);

// The UTF-8 of a typed password, in guarded memory; composed characters are composed alike
// whatever keyboard typed them.
SecureBytes passwordBytes(const QString& password);

} // namespace PasswordKey
