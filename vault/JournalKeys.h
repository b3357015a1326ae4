#pragma once

#include "vault/PasswordKey.h"
#include "vault/Sealing.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class OpenedKeys;

// The journal's keys as they are kept: the public key in the clear, for every computer that
// seals results to it; the private key only wrapped, once under a key derived from the
// psychologist's password and once under one derived from the recovery code. Nothing kept here
// opens a result without one of the two. Beside the public key the set keeps the verifying key of
// the journal's signing key (ChangeSigning), and is itself signed with it: a computer that holds
// the set checks every change the psychologist makes for all computers, the next key set
// included, against that verifying key. Sets made before there were signatures carry neither
// until the private key is opened (signedWith).
//
// A journal nobody has protected yet keeps its results sealed all the same, to keys whose private
// key is kept unwrapped (unprotected()): anyone at the computer opens it, as a journal without a
// password is meant to be, and protecting it means new keys, wrapped, and these erased.
class JournalKeys {
public:
    enum class Failure {
        None,
        WrongSecret, // the password or the code is not the one the keys were wrapped under
        Damaged,     // the kept keys were changed or cut: no secret can open them
        NoMemory,    // the key derivation's memory could not be had
        PublicOnly,  // only the public key is kept here: nothing here opens the private key
    };

    struct Created;
    // New keys for `password`, derived with `passwordKdf`, and a new recovery code.
    static Created create(const QString& password, const KdfParameters& passwordKdf);

    struct Opened;
    Opened openWithPassword(const QString& password) const;
    Opened openWithRecoveryCode(const QString& code) const;
    // What the psychologist typed where either is asked for: as the recovery code where it reads
    // as one, and otherwise, or where it does not open the keys so, as the password.
    Opened openWithPasswordOrCode(const QString& typed) const;
    // The same keys and recovery code, with the password's wrapping made anew for `password`;
    // `opened` are these keys, opened. Null where they are not, or memory failed.
    std::optional<JournalKeys> withPassword(const Sealing::KeyPair& opened, const QString& password,
                                            const KdfParameters& passwordKdf) const;

    // Keys whose private key is kept as it is, for a journal without a password; null where
    // `pair` is no key pair.
    static std::optional<JournalKeys> unprotected(const Sealing::KeyPair& pair);
    // Whether the private key is kept unwrapped: a journal nobody has protected.
    bool keptUnwrapped() const { return m_unwrapped != nullptr; }
    // The key pair of keys kept unwrapped; Failure::PublicOnly for any others.
    Opened openUnwrapped() const;

    // The public part alone, as a lab computer keeps it: the public key and the moment of the
    // password in force, with nothing of the wrapped private key to guess passwords against.
    JournalKeys publicPart() const;
    static std::optional<JournalKeys> publicOnly(const QByteArray& publicKey, qint64 changedMs,
                                                 const QByteArray& verifyKey = {},
                                                 const QByteArray& signature = {});
    // Whether the private key is kept here, wrapped: false for the public part alone.
    bool hasWrappedKey() const { return !m_byPassword.key.isEmpty(); }

    const QByteArray& publicKey() const { return m_publicKey; }
    const KdfParameters& passwordKdf() const { return m_byPassword.kdf; }
    // When the password's wrapping was made, in milliseconds since 1970 (UTC): of two kept forms of
    // the same keys, the later one holds the password in force.
    qint64 changedMs() const { return m_changedMs; }
    // The verifying key of the journal's signing key, and the set's signature under it; both
    // empty for a set made before there were signatures.
    const QByteArray& verifyKey() const { return m_verifyKey; }
    const QByteArray& signature() const { return m_signature; }
    // Whether the set is signed, its verifying key included, by the signing key whose verifying
    // key is `verifyKey`: the one a computer already trusts, or the set's own where it trusts none.
    bool signedBy(const QByteArray& verifyKey) const;
    // The same set with the verifying key of `opened`, these keys opened, and signed with their
    // signing key, as a later form of it; null where `opened` are other keys.
    std::optional<JournalKeys> signedWith(const OpenedKeys& opened) const;
    // Whether `other` are these keys, kept under any password.
    bool sameKeysAs(const JournalKeys& other) const { return m_publicKey == other.m_publicKey; }

    // The kept form: a small JSON document with a checksum over its content.
    QByteArray toBytes() const;
    // Null where the bytes are not kept keys of ours, or were changed, or a derivation they ask
    // for costs less than its floor or more than the ceiling (KdfParameters).
    static std::optional<JournalKeys> fromBytes(const QByteArray& bytes);

private:
    struct Wrapped {
        KdfParameters kdf;
        QByteArray key; // the private key under the derived key, bound to the public key
    };
    Opened open(const Wrapped& wrapped, const SecureBytes& secret) const;
    static std::optional<Wrapped> wrapFor(const SecureBytes& secretKey, const QByteArray& publicKey,
                                          const SecureBytes& secret, const KdfParameters& kdf);

    // Signs the set as it now stands with the signing key of `secretKey`; false where memory
    // failed.
    bool signWith(const SecureBytes& secretKey);

    QByteArray m_publicKey;
    qint64 m_changedMs = 0;
    QByteArray m_verifyKey;
    QByteArray m_signature;
    Wrapped m_byPassword;
    Wrapped m_byRecovery;
    std::shared_ptr<const SecureBytes> m_unwrapped; // the private key, of keys kept unwrapped
};

struct JournalKeys::Created {
    std::optional<JournalKeys> keys; // null where keys could not be made (no memory)
    Sealing::KeyPair opened;
    QString recoveryCode;
};

struct JournalKeys::Opened {
    Sealing::KeyPair keys;
    Failure failure = Failure::None;
    bool ok() const { return failure == Failure::None; }
};
