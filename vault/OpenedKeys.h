#pragma once

#include "vault/ChangeSigning.h"
#include "vault/Sealing.h"
#include "vault/SecureBytes.h"

#include <memory>

// The journal's keys once the psychologist's password or recovery code has opened them: the key
// pair that opens what was sealed where a test was taken, and the content key under which the
// journal keeps what has been opened once, so that opening it again costs a symmetric cipher, not
// a public-key one. Both live in guarded memory; read-only, they may be shared between threads.
class OpenedKeys {
public:
    // Null where the content key or the signing key could not be made (no guarded memory left).
    static std::shared_ptr<const OpenedKeys> of(Sealing::KeyPair pair);

    const Sealing::KeyPair& pair() const { return m_pair; }
    const QByteArray& publicKey() const { return m_pair.publicKey; }
    // Derived from the private key with libsodium's key derivation, so that every journal and
    // server these keys open has the same one and nothing more has to be kept.
    const SecureBytes& contentKey() const { return m_contentKey; }
    // The key of the journal's index of results already seen (SeenResults): derived the same
    // way, for another use, so that nothing opened with one key vouches for the other's work.
    const SecureBytes& seenKey() const { return m_seenKey; }
    // The key the psychologist's changes for every computer are signed with, derived the same way.
    const ChangeSigning::SigningKey& signingKey() const { return m_signing; }
    const QByteArray& verifyKey() const { return m_signing.verifyKey; }

    OpenedKeys(const OpenedKeys&) = delete;
    OpenedKeys& operator=(const OpenedKeys&) = delete;

private:
    OpenedKeys(Sealing::KeyPair pair, SecureBytes contentKey, SecureBytes seenKey,
               ChangeSigning::SigningKey signing);

    Sealing::KeyPair m_pair;
    SecureBytes m_contentKey;
    SecureBytes m_seenKey;
    ChangeSigning::SigningKey m_signing;
};
