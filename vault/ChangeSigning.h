#pragma once

#include "vault/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

// What the psychologist changes for every computer (a result erased, the key set replaced, a
// result's group changed) signed with a key derived from the journal's private key (libsodium's
// crypto_sign, Ed25519, its seed from crypto_kdf), so that a computer that holds only the public
// half, the verifying key, acts on a change only where someone with the private key made it.
// Each kind of change is signed under a label of its own: a signature over one kind is never
// taken for another.
namespace ChangeSigning {

constexpr int verifyKeyBytes = 32;
constexpr int signatureBytes = 64;

enum class Kind {
    Erasure, // a result deleted everywhere
    KeySet,  // the key set every computer seals to
    Group,   // a result's group changed
};

struct SigningKey {
    QByteArray verifyKey;
    SecureBytes secretKey;
    bool valid() const;
};
// The signing key of the journal whose private key is `journalSecretKey`: always the same for the
// same journal, so nothing more has to be kept. Invalid where guarded memory ran out.
SigningKey derive(const SecureBytes& journalSecretKey);

// What is signed for each change: exactly the bytes a computer acts on.
QByteArray erasure(const QUuid& id);
QByteArray keySet(const QByteArray& publicKey, const QByteArray& verifyKey, qint64 changedMs);
QByteArray group(const QUuid& id, qint64 changedMs, const QString& group);

// Empty where the key is not a signing key.
QByteArray sign(Kind kind, QByteArrayView message, const SigningKey& key);
// False where the signature is not one made for `message` of this kind by the signing key whose
// verifying key is `verifyKey`, or either is not of its size.
bool verify(Kind kind, QByteArrayView message, QByteArrayView signature, QByteArrayView verifyKey);

} // namespace ChangeSigning
