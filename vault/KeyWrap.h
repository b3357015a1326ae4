#pragma once

#include "vault/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// A secret encrypted under a 32-byte key with XChaCha20-Poly1305 (libsodium's AEAD): a random
// nonce, then the ciphertext with its tag. `context` is bound to it unencrypted, so that a
// wrapped secret moved into another place fails to open there.
namespace KeyWrap {

QByteArray wrap(const SecureBytes& secret, const SecureBytes& key, QByteArrayView context);
// The secret; null where the key is not the one it was wrapped under, or the bytes were changed.
SecureBytes unwrap(QByteArrayView wrapped, const SecureBytes& key, QByteArrayView context);

// The same for data that is not a key: opened into ordinary memory.
QByteArray encrypt(QByteArrayView plain, const SecureBytes& key, QByteArrayView context);
bool decrypt(QByteArrayView encrypted, const SecureBytes& key, QByteArrayView context,
             QByteArray* plain);

} // namespace KeyWrap
