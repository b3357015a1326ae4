/*
 * Makes key pairs, encrypts data to a public key and opens it with the pair. Sealing needs the
 * public half alone; opening needs both, because the box's nonce is derived from the public keys.
 */
#include "vault/Sealing.h"

#include "vault/Sodium.h"

#include <sodium.h>

// libsodium reads and writes keys by its own fixed sizes, so a mismatch with the header's
// constants must stop the build.
static_assert(Sealing::publicKeyBytes == crypto_box_PUBLICKEYBYTES);
static_assert(Sealing::secretKeyBytes == crypto_box_SECRETKEYBYTES);

namespace Sealing {

namespace {

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

} // namespace

bool KeyPair::valid() const
{
    return publicKey.size() == publicKeyBytes && !secretKey.isNull() &&
           secretKey.size() == secretKeyBytes;
}

KeyPair newKeyPair()
{
    KeyPair keys;
    if (!Sodium::ready())
        return keys;
    keys.secretKey = SecureBytes(secretKeyBytes);
    // The public key is still empty here, so valid() is false and tells the caller of the failure.
    if (keys.secretKey.isNull())
        return keys;
    keys.publicKey.resize(publicKeyBytes);
    crypto_box_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                       keys.secretKey.data());
    return keys;
}

QByteArray seal(QByteArrayView plain, QByteArrayView publicKey)
{
    if (!Sodium::ready() || publicKey.size() != publicKeyBytes)
        return {};
    // The box adds 48 bytes: 10 become 58, and empty data becomes 48, so an empty result means
    // failure.
    QByteArray sealed(plain.size() + crypto_box_SEALBYTES, Qt::Uninitialized);
    if (crypto_box_seal(reinterpret_cast<unsigned char*>(sealed.data()), bytes(plain),
                        size_t(plain.size()), bytes(publicKey)) != 0)
        return {};
    return sealed;
}

bool open(QByteArrayView sealed, const KeyPair& keys, QByteArray* plain)
{
    // Cleared before `sealed` is read, so `sealed` must not view this same array.
    plain->clear();
    if (!Sodium::ready() || !keys.valid() || sealed.size() < crypto_box_SEALBYTES)
        return false;
    plain->resize(sealed.size() - crypto_box_SEALBYTES);
    if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(plain->data()), bytes(sealed),
                             size_t(sealed.size()), bytes(keys.publicKey),
                             keys.secretKey.data()) == 0)
        return true;
    plain->clear();
    return false;
}

} // namespace Sealing
