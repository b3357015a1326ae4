#pragma once

#include "vault/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// Data sealed to the journal's public key (libsodium's sealed boxes: a fresh key pair for each
// box, X25519 and XSalsa20-Poly1305): anyone with the public key can seal, only the holder of the
// private key can open, and the sealer itself cannot read back what it sealed.
namespace Sealing {

constexpr int publicKeyBytes = 32;
constexpr int secretKeyBytes = 32;

struct KeyPair {
    QByteArray publicKey;
    SecureBytes secretKey;
    bool valid() const;
};
KeyPair newKeyPair();

// Empty where the public key is not one.
QByteArray seal(QByteArrayView plain, QByteArrayView publicKey);
// False where the box was sealed to another key or its bytes were changed.
bool open(QByteArrayView sealed, const KeyPair& keys, QByteArray* plain);

} // namespace Sealing
