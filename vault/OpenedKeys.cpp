/*
 * Turns one key pair into the full set of keys the journal works with, held together in one
 * shared, read-only object. Each derivation is checked before the next begins, so a caller gets a
 * complete set or null, never a partial one.
 */
#include "vault/OpenedKeys.h"

#include "vault/Sodium.h"

#include <sodium.h>

#include <utility>

// The derivation reads this many bytes from a bare pointer, with no length to check against.
static_assert(crypto_kdf_KEYBYTES == Sealing::secretKeyBytes);

namespace {

// libsodium's key derivation takes an eight-character context; the number tells keys derived in
// the same context apart.
constexpr char contentContext[crypto_kdf_CONTEXTBYTES + 1] = "VLMRcont";
constexpr quint64 contentKeyNumber = 1;
// Both key numbers are 1, so only the differing context keeps this key apart from the content key.
constexpr char seenContext[crypto_kdf_CONTEXTBYTES + 1] = "VLMRseen";
constexpr quint64 seenKeyNumber = 1;

} // namespace

OpenedKeys::OpenedKeys(Sealing::KeyPair pair, SecureBytes contentKey, SecureBytes seenKey,
                       ChangeSigning::SigningKey signing)
    : m_pair(std::move(pair))
    , m_contentKey(std::move(contentKey))
    , m_seenKey(std::move(seenKey))
    , m_signing(std::move(signing))
{
}

std::shared_ptr<const OpenedKeys> OpenedKeys::of(Sealing::KeyPair pair)
{
    if (!Sodium::ready() || !pair.valid())
        return nullptr;
    SecureBytes contentKey(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    if (contentKey.isNull() ||
        crypto_kdf_derive_from_key(contentKey.data(), contentKey.size(), contentKeyNumber,
                                   contentContext, pair.secretKey.data()) != 0)
        return nullptr;
    SecureBytes seenKey(crypto_generichash_KEYBYTES);
    if (seenKey.isNull() ||
        crypto_kdf_derive_from_key(seenKey.data(), seenKey.size(), seenKeyNumber, seenContext,
                                   pair.secretKey.data()) != 0)
        return nullptr;
    ChangeSigning::SigningKey signing = ChangeSigning::derive(pair.secretKey);
    if (!signing.valid())
        return nullptr;
    // The pair is moved only here, because each derivation above still reads its private key.
    // std::make_shared could not reach the private constructor.
    return std::shared_ptr<const OpenedKeys>(new OpenedKeys(
        std::move(pair), std::move(contentKey), std::move(seenKey), std::move(signing)));
}
