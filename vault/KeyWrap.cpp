/*
 * Encrypts and decrypts byte strings with authentication, laying each result out as nonce,
 * ciphertext and tag. wrap() and encrypt() share seal(), while unwrap() and decrypt() share open()
 * and differ in where the plain text lands: guarded memory or an ordinary array. Both directions
 * need the same key and context, and nothing is remembered between calls.
 */
#include "vault/KeyWrap.h"

#include "vault/Sodium.h"

#include <sodium.h>

namespace KeyWrap {

namespace {

// 24 bytes of nonce and 16 of tag add 40 to the plain text: a 32-byte key wraps into 72.
constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int tagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

// The cipher takes the key as a bare pointer and reads 32 bytes, so a shorter one must be stopped
// here.
bool usableKey(const SecureBytes& key)
{
    return Sodium::ready() && !key.isNull() &&
           key.size() == crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
}

QByteArray seal(const unsigned char* plain, size_t length, const SecureBytes& key,
                QByteArrayView context)
{
    if (!usableKey(key))
        return {};
    QByteArray out(nonceBytes + qsizetype(length) + tagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A nonce must not repeat under one key; 24 random bytes make that negligibly likely without a
    // counter.
    randombytes_buf(nonce, nonceBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + nonceBytes, &written, plain, length,
                                               bytes(context), size_t(context.size()), nullptr,
                                               nonce, key.data());
    return out;
}

// Opens into `out`, which has room for the plain text; false where it does not open.
bool open(QByteArrayView sealed, const SecureBytes& key, QByteArrayView context, unsigned char* out)
{
    // The minimum length keeps the subtraction below from going negative and turning into a huge
    // size_t.
    if (!usableKey(key) || sealed.size() < nonceBytes + tagBytes)
        return false;
    unsigned long long written = 0;
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
               out, &written, nullptr, bytes(sealed) + nonceBytes,
               size_t(sealed.size() - nonceBytes), bytes(context), size_t(context.size()),
               bytes(sealed), key.data()) == 0;
}

qsizetype plainSize(QByteArrayView sealed)
{
    return sealed.size() - nonceBytes - tagBytes;
}

} // namespace

QByteArray wrap(const SecureBytes& secret, const SecureBytes& key, QByteArrayView context)
{
    if (secret.isNull())
        return {};
    return seal(secret.data(), secret.size(), key, context);
}

SecureBytes unwrap(QByteArrayView wrapped, const SecureBytes& key, QByteArrayView context)
{
    // For 39 bytes the plain size is -1, which would become an enormous allocation below.
    if (plainSize(wrapped) < 0)
        return {};
    SecureBytes secret(size_t(plainSize(wrapped)));
    if (secret.isNull() || !open(wrapped, key, context, secret.data()))
        return {};
    return secret;
}

QByteArray encrypt(QByteArrayView plain, const SecureBytes& key, QByteArrayView context)
{
    // Empty data still gives 40 bytes, so an empty result means failure.
    return seal(bytes(plain), size_t(plain.size()), key, context);
}

bool decrypt(QByteArrayView encrypted, const SecureBytes& key, QByteArrayView context,
             QByteArray* plain)
{
    if (plainSize(encrypted) < 0)
        return false;
    plain->resize(plainSize(encrypted));
    if (open(encrypted, key, context, reinterpret_cast<unsigned char*>(plain->data())))
        return true;
    // Drops the buffer sized for the plain text, so a failed opening leaves no bytes that look
    // like a result.
    plain->clear();
    return false;
}

} // namespace KeyWrap
