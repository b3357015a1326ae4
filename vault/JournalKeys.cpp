/*
 * Makes, opens, re-wraps, signs and stores a journal's key pair. Wrapping goes through wrapFor and
 * unwrapping through open, which derive a key from the secret and bind the result to the public
 * key. Where a set is signed, signWith comes last, because the signature covers the public key,
 * the verifying key and the moment of change. withPassword and signedWith work on a copy and leave
 * the set they are called on as it was. toBytes and fromBytes carry a set through checksummed JSON
 * in one of three shapes: the public part alone, the private key unwrapped, or both wrappings.
 */
#include "vault/JournalKeys.h"

#include "vault/ChangeSigning.h"
#include "vault/KeyWrap.h"
#include "vault/OpenedKeys.h"
#include "vault/RecoveryCode.h"
#include "vault/Sodium.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <algorithm>

namespace {

// toBytes writes this number and fromBytes takes no other; a document without one reads as 0 and
// is refused.
constexpr int format = 1;

// What each wrapping is bound to besides the public key: a key wrapped under the password is not
// taken for one wrapped under the code.
QByteArray context(const char* use, const QByteArray& publicKey)
{
    return QByteArray("velmora journal key/") + use + '/' + publicKey;
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Empty for a missing value, one that is no string, or broken base64. The callers notice by the
// size or the emptiness of what they get, or by comparing it.
QByteArray fromBase64(const QJsonValue& value)
{
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// The least each wrapping's derivation may cost. The recovery code's randomness alone makes it
// unguessable, so its wrapping is made with libsodium's "interactive" limits.
struct Floor {
    quint64 opsLimit;
    quint64 memLimit;
};
// The password's floor is held both when a wrapping is made (create, withPassword) and when one is
// read. The code's is checked on reading only, since create chooses those parameters itself.
constexpr Floor passwordFloor{PasswordKey::floorOpsLimit, PasswordKey::floorMemLimit};
constexpr Floor recoveryFloor{crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE};

bool withinLimits(const KdfParameters& kdf, const Floor& floor)
{
    return kdf.valid() && kdf.reaches(floor.opsLimit, floor.memLimit);
}

// The costs are written as decimal strings because a JSON number is often read as a double, which
// cannot hold every 64-bit value: 2^53 + 1 would come back as 2^53.
QJsonObject kdfObject(const KdfParameters& kdf)
{
    return {{QStringLiteral("algorithm"), QStringLiteral("argon2id13")},
            {QStringLiteral("salt"), base64(kdf.salt)},
            {QStringLiteral("ops"), QString::number(kdf.opsLimit)},
            {QStringLiteral("memory"), QString::number(kdf.memLimit)},
            {QStringLiteral("lanes"), QString::number(kdf.lanes)}};
}

// Null where the parameters are not Argon2id's, or lie under `floor` or over the ceiling.
std::optional<KdfParameters> kdfOf(const QJsonObject& object, const Floor& floor)
{
    if (object.value(QStringLiteral("algorithm")).toString() != QStringLiteral("argon2id13"))
        return std::nullopt;
    KdfParameters kdf;
    bool opsRead = false;
    bool memoryRead = false;
    // Starts true, unlike the other two: a missing "lanes" is accepted and leaves the default in
    // place, while one that is there but is no number is refused.
    bool lanesRead = true;
    kdf.salt = fromBase64(object.value(QStringLiteral("salt")));
    kdf.opsLimit = object.value(QStringLiteral("ops")).toString().toULongLong(&opsRead);
    kdf.memLimit = object.value(QStringLiteral("memory")).toString().toULongLong(&memoryRead);
    // Absent from key sets made before there were lanes: libsodium's one.
    if (object.contains(QStringLiteral("lanes")))
        kdf.lanes = object.value(QStringLiteral("lanes")).toString().toUInt(&lanesRead);
    if (!opsRead || !memoryRead || !lanesRead || !withinLimits(kdf, floor))
        return std::nullopt;
    return kdf;
}

// A checksum over the document's content: a kept key set changed in any byte is known as
// damaged, not mistaken for a wrong password.
QByteArray checksum(const QJsonObject& content)
{
    // QJsonObject keeps its keys sorted, so the same content gives the same compact bytes when
    // written and when read back, whatever order toBytes inserted the fields in.
    const QByteArray bytes = QJsonDocument(content).toJson(QJsonDocument::Compact);
    QByteArray hash(crypto_generichash_BYTES, Qt::Uninitialized);
    // The hash takes no key: it shows damage, while signedBy tells who made a set.
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                       size_t(bytes.size()), nullptr, 0);
    return hash;
}

// The public key that belongs to a private key.
QByteArray publicKeyOf(const SecureBytes& secretKey)
{
    // The multiplication reads 32 bytes without being told a size, so the size has to be right
    // before the call. open, unprotected and fromBytes check it earlier in the same condition, and
    // that order must stay.
    QByteArray publicKey(crypto_box_PUBLICKEYBYTES, Qt::Uninitialized);
    if (crypto_scalarmult_base(reinterpret_cast<unsigned char*>(publicKey.data()),
                               secretKey.data()) != 0)
        return {};
    return publicKey;
}

} // namespace

// Derives a key from `secret` and wraps the private key under it. The parameters are kept beside
// the wrapped key, because open needs the same salt and costs to arrive at the same derived key.
std::optional<JournalKeys::Wrapped> JournalKeys::wrapFor(const SecureBytes& secretKey,
                                                         const QByteArray& publicKey,
                                                         const SecureBytes& secret,
                                                         const KdfParameters& kdf)
{
    const SecureBytes key = PasswordKey::derive(secret, kdf);
    if (key.isNull())
        return std::nullopt;
    Wrapped wrapped{kdf, KeyWrap::wrap(secretKey, key, context("private", publicKey))};
    if (wrapped.key.isEmpty())
        return std::nullopt;
    return wrapped;
}

// On every failure `keys` stays null, though `opened` and `recoveryCode` may be filled by then, so
// a caller has to look at `keys` before using the others.
JournalKeys::Created JournalKeys::create(const QString& password, const KdfParameters& passwordKdf)
{
    Created created;
    created.opened = Sealing::newKeyPair();
    created.recoveryCode = RecoveryCode::generate();
    if (!created.opened.valid() || created.recoveryCode.isEmpty())
        return created;
    JournalKeys keys;
    keys.m_publicKey = created.opened.publicKey;
    // Set before signWith is called, which signs this moment too; changing it afterwards would
    // break the signature.
    keys.m_changedMs = QDateTime::currentMSecsSinceEpoch();
    // Nothing is made that would be refused when read back.
    if (!withinLimits(passwordKdf, passwordFloor))
        return created;
    // Both wrappings hold the same private key, so either secret opens the set without the other.
    // Each costs a derivation of its own.
    const auto byPassword = wrapFor(created.opened.secretKey, keys.m_publicKey,
                                    PasswordKey::passwordBytes(password), passwordKdf);
    const auto byRecovery =
        wrapFor(created.opened.secretKey, keys.m_publicKey,
                RecoveryCode::secretOf(created.recoveryCode), PasswordKey::interactive());
    if (!byPassword || !byRecovery)
        return created;
    keys.m_byPassword = *byPassword;
    keys.m_byRecovery = *byRecovery;
    if (!keys.signWith(created.opened.secretKey))
        return created;
    created.keys = keys;
    return created;
}

// The set made here is not signed: its verifying key and signature stay empty until signedWith
// makes a signed form of it.
std::optional<JournalKeys> JournalKeys::unprotected(const Sealing::KeyPair& pair)
{
    if (!pair.valid() || pair.secretKey.size() != Sealing::secretKeyBytes ||
        publicKeyOf(pair.secretKey) != pair.publicKey)
        return std::nullopt;
    SecureBytes secretKey = SecureBytes::copyOf(pair.secretKey.view());
    if (secretKey.isNull())
        return std::nullopt;
    JournalKeys keys;
    keys.m_publicKey = pair.publicKey;
    keys.m_changedMs = QDateTime::currentMSecsSinceEpoch();
    // Copies of the set share this one buffer, so the private key is not multiplied in memory. It
    // is const because a change through one copy would reach all of them.
    keys.m_unwrapped = std::make_shared<const SecureBytes>(std::move(secretKey));
    return keys;
}

JournalKeys::Opened JournalKeys::openUnwrapped() const
{
    Opened opened;
    if (!m_unwrapped) {
        opened.failure = Failure::PublicOnly;
        return opened;
    }
    // The caller gets a copy of its own, which does not depend on how long this set lives.
    opened.keys.secretKey = SecureBytes::copyOf(m_unwrapped->view());
    if (opened.keys.secretKey.isNull()) {
        opened.failure = Failure::NoMemory;
        return opened;
    }
    opened.keys.publicKey = m_publicKey;
    return opened;
}

bool JournalKeys::signWith(const SecureBytes& secretKey)
{
    const ChangeSigning::SigningKey signing = ChangeSigning::derive(secretKey);
    if (!signing.valid())
        return false;
    // Stored before signing, since the message is built from m_verifyKey. Where signing then
    // fails, the set is left with a new verifying key and no signature, so a caller must drop it
    // on false, as all three here do.
    m_verifyKey = signing.verifyKey;
    m_signature =
        ChangeSigning::sign(ChangeSigning::Kind::KeySet,
                            ChangeSigning::keySet(m_publicKey, m_verifyKey, m_changedMs), signing);
    return !m_signature.isEmpty();
}

bool JournalKeys::signedBy(const QByteArray& verifyKey) const
{
    // An unsigned set has an empty verifying key, which would equal an empty one asked for; the
    // first test rules that out. The comparison comes next because a set signed by some other key,
    // even correctly, does not count.
    return !verifyKey.isEmpty() && m_verifyKey == verifyKey &&
           ChangeSigning::verify(ChangeSigning::Kind::KeySet,
                                 ChangeSigning::keySet(m_publicKey, m_verifyKey, m_changedMs),
                                 m_signature, verifyKey);
}

std::optional<JournalKeys> JournalKeys::signedWith(const OpenedKeys& opened) const
{
    // The public key is also worked out from the private one, so that a pair whose halves do not
    // belong together cannot sign for this set.
    if (opened.publicKey() != m_publicKey || publicKeyOf(opened.pair().secretKey) != m_publicKey)
        return std::nullopt;
    // The wrappings, or the unwrapped key, are copied as they stand, so no password is needed.
    // With a kept moment of 5000, a clock at 9000 gives 9000, and a clock lagging at 3000 gives
    // 5001.
    JournalKeys signedSet = *this;
    // Later than the form it replaces, so that every computer takes it in its place.
    signedSet.m_changedMs = std::max(QDateTime::currentMSecsSinceEpoch(), m_changedMs + 1);
    if (!signedSet.signWith(opened.pair().secretKey))
        return std::nullopt;
    return signedSet;
}

// The signature still holds for the part, because ChangeSigning::keySet covers only the fields
// copied here and nothing of the wrappings.
JournalKeys JournalKeys::publicPart() const
{
    JournalKeys part;
    part.m_publicKey = m_publicKey;
    part.m_changedMs = m_changedMs;
    part.m_verifyKey = m_verifyKey;
    part.m_signature = m_signature;
    return part;
}

std::optional<JournalKeys> JournalKeys::publicOnly(const QByteArray& publicKey, qint64 changedMs,
                                                   const QByteArray& verifyKey,
                                                   const QByteArray& signature)
{
    // A verifying key and a signature come together or not at all. Whether the signature is right
    // is not looked at here; signedBy does that.
    if (publicKey.size() != Sealing::publicKeyBytes || verifyKey.isEmpty() != signature.isEmpty())
        return std::nullopt;
    JournalKeys part;
    part.m_publicKey = publicKey;
    part.m_changedMs = changedMs;
    part.m_verifyKey = verifyKey;
    part.m_signature = signature;
    return part;
}

JournalKeys::Opened JournalKeys::open(const Wrapped& wrapped, const SecureBytes& secret) const
{
    // `failure` starts as None, so each early return below has to set it first, or the caller
    // would take empty keys for opened ones.
    Opened opened;
    if (!hasWrappedKey()) {
        opened.failure = Failure::PublicOnly;
        return opened;
    }
    if (secret.isNull()) {
        opened.failure = Failure::WrongSecret;
        return opened;
    }
    // The parameters kept with this wrapping are used, not today's defaults, so sets made with
    // other costs go on opening.
    const SecureBytes key = PasswordKey::derive(secret, wrapped.kdf);
    if (key.isNull()) {
        opened.failure = Failure::NoMemory;
        return opened;
    }
    // A wrapping that does not open is reported as a wrong secret. Accidental damage to stored
    // bytes is found earlier, by the checksum in fromBytes.
    SecureBytes secretKey = KeyWrap::unwrap(wrapped.key, key, context("private", m_publicKey));
    if (secretKey.isNull()) {
        opened.failure = Failure::WrongSecret;
        return opened;
    }
    // Intact bytes that open to a key not belonging to the public key were made so on purpose.
    if (secretKey.size() != Sealing::secretKeyBytes || publicKeyOf(secretKey) != m_publicKey ||
        (!m_verifyKey.isEmpty() && ChangeSigning::derive(secretKey).verifyKey != m_verifyKey)) {
        // Not WrongSecret: the secret did open the wrapping, so typing it again would change
        // nothing.
        opened.failure = Failure::Damaged;
        return opened;
    }
    opened.keys.publicKey = m_publicKey;
    opened.keys.secretKey = std::move(secretKey);
    return opened;
}

JournalKeys::Opened JournalKeys::openWithPassword(const QString& password) const
{
    return open(m_byPassword, PasswordKey::passwordBytes(password));
}

JournalKeys::Opened JournalKeys::openWithRecoveryCode(const QString& code) const
{
    return open(m_byRecovery, RecoveryCode::secretOf(code));
}

JournalKeys::Opened JournalKeys::openWithPasswordOrCode(const QString& typed) const
{
    // A password may happen to read as a recovery code, so a WrongSecret from the code is not
    // final and the text is tried as the password, at the cost of a second derivation. Any other
    // outcome is returned at once: success, or a failure that is not about the secret typed.
    if (!RecoveryCode::normalized(typed).isEmpty()) {
        Opened byCode = openWithRecoveryCode(typed);
        if (byCode.failure != Failure::WrongSecret)
            return byCode;
    }
    return openWithPassword(typed);
}

std::optional<JournalKeys> JournalKeys::withPassword(const Sealing::KeyPair& opened,
                                                     const QString& password,
                                                     const KdfParameters& passwordKdf) const
{
    // Sets kept unwrapped or public only are refused, having no password wrapping to replace. The
    // costs are held to the floor here because fromBytes would refuse the stored set otherwise.
    if (!hasWrappedKey() || !opened.valid() || opened.publicKey != m_publicKey ||
        publicKeyOf(opened.secretKey) != m_publicKey || !withinLimits(passwordKdf, passwordFloor))
        return std::nullopt;
    const auto byPassword =
        wrapFor(opened.secretKey, m_publicKey, PasswordKey::passwordBytes(password), passwordKdf);
    if (!byPassword)
        return std::nullopt;
    // The copy brings the recovery wrapping along unchanged, so the recovery code handed out
    // before still opens the new form.
    JournalKeys changed = *this;
    changed.m_byPassword = *byPassword;
    // Later than the form it replaces even where this computer's clock is behind.
    changed.m_changedMs = std::max(QDateTime::currentMSecsSinceEpoch(), m_changedMs + 1);
    // The signature copied from the old form covers the old moment, so the set has to be signed
    // again.
    if (!changed.signWith(opened.secretKey))
        return std::nullopt;
    return changed;
}

QByteArray JournalKeys::toBytes() const
{
    QJsonObject content{
        {QStringLiteral("format"), format},
        {QStringLiteral("public"), base64(m_publicKey)},
        {QStringLiteral("changed"), QString::number(m_changedMs)},
    };
    // Left out altogether when unsigned: fromBytes takes missing fields for an unsigned set, but
    // refuses empty ones.
    if (!m_signature.isEmpty()) {
        content.insert(QStringLiteral("verify"), base64(m_verifyKey));
        content.insert(QStringLiteral("signature"), base64(m_signature));
    }
    // Keys kept unwrapped hold the private key as it is; the public part alone, neither wrapping.
    if (m_unwrapped) {
        // A plain copy of the private key, needed only for the encoding and cleared right after
        // it. Its base64 text does stay in the document, which is how an unwrapped key is kept.
        QByteArray secretKey(reinterpret_cast<const char*>(m_unwrapped->data()),
                             qsizetype(m_unwrapped->size()));
        content.insert(QStringLiteral("unwrapped"), base64(secretKey));
        sodium_memzero(secretKey.data(), size_t(secretKey.size()));
    } else if (hasWrappedKey()) {
        content.insert(QStringLiteral("password"),
                       QJsonObject{{QStringLiteral("kdf"), kdfObject(m_byPassword.kdf)},
                                   {QStringLiteral("key"), base64(m_byPassword.key)}});
        content.insert(QStringLiteral("recovery"),
                       QJsonObject{{QStringLiteral("kdf"), kdfObject(m_byRecovery.kdf)},
                                   {QStringLiteral("key"), base64(m_byRecovery.key)}});
    }
    // The checksum stands beside the content, not in it, since it is taken over the whole content
    // object.
    QJsonObject kept{{QStringLiteral("content"), content},
                     {QStringLiteral("check"), base64(checksum(content))}};
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

// Checks from the outside in: format and checksum, public key and moment, signature fields, and
// last whichever form of the private key is there. Any failure gives null, never a partly read
// set. The signature is checked for its size only; testing it against a verifying key is left to
// signedBy.
std::optional<JournalKeys> JournalKeys::fromBytes(const QByteArray& bytes)
{
    if (!Sodium::ready())
        return std::nullopt;
    // Bytes that are no JSON give an empty object here, which the format check then turns away.
    const QJsonObject kept = QJsonDocument::fromJson(bytes).object();
    const QJsonObject content = kept.value(QStringLiteral("content")).toObject();
    if (content.value(QStringLiteral("format")).toInt() != format ||
        fromBase64(kept.value(QStringLiteral("check"))) != checksum(content))
        return std::nullopt;
    JournalKeys keys;
    keys.m_publicKey = fromBase64(content.value(QStringLiteral("public")));
    bool changedRead = false;
    keys.m_changedMs = content.value(QStringLiteral("changed")).toString().toLongLong(&changedRead);
    const auto wrappedOf = [](const QJsonObject& object,
                              const Floor& floor) -> std::optional<Wrapped> {
        const auto kdf = kdfOf(object.value(QStringLiteral("kdf")).toObject(), floor);
        const QByteArray key = fromBase64(object.value(QStringLiteral("key")));
        if (!kdf || key.isEmpty())
            return std::nullopt;
        return Wrapped{*kdf, key};
    };
    if (keys.m_publicKey.size() != Sealing::publicKeyBytes || !changedRead)
        return std::nullopt;
    // Both or neither: a set kept before there were signatures carries neither.
    if (content.contains(QStringLiteral("verify")) ||
        content.contains(QStringLiteral("signature"))) {
        // Where only one of the two is present, the other decodes to nothing and fails the size
        // check, so half a signature is refused.
        keys.m_verifyKey = fromBase64(content.value(QStringLiteral("verify")));
        keys.m_signature = fromBase64(content.value(QStringLiteral("signature")));
        if (keys.m_verifyKey.size() != ChangeSigning::verifyKeyBytes ||
            keys.m_signature.size() != ChangeSigning::signatureBytes)
            return std::nullopt;
    }
    if (content.contains(QStringLiteral("unwrapped"))) {
        // Decoded into ordinary memory first, then copied into SecureBytes and cleared before any
        // check can return. The inner `kept` hides the document object of the same name.
        QByteArray secretKey = fromBase64(content.value(QStringLiteral("unwrapped")));
        SecureBytes kept = SecureBytes::copyOf(secretKey);
        sodium_memzero(secretKey.data(), size_t(secretKey.size()));
        // A private key that is not the public key's was put there on purpose.
        if (kept.size() != Sealing::secretKeyBytes || publicKeyOf(kept) != keys.m_publicKey ||
            content.contains(QStringLiteral("password")) ||
            content.contains(QStringLiteral("recovery")))
            return std::nullopt;
        keys.m_unwrapped = std::make_shared<const SecureBytes>(std::move(kept));
        return keys;
    }
    // The public part alone, or both wrappings: never one of them.
    if (!content.contains(QStringLiteral("password")) &&
        !content.contains(QStringLiteral("recovery")))
        return keys;
    // If one wrapping is missing, its object is empty, kdfOf finds no algorithm in it and the
    // whole set is refused.
    const auto byPassword =
        wrappedOf(content.value(QStringLiteral("password")).toObject(), passwordFloor);
    const auto byRecovery =
        wrappedOf(content.value(QStringLiteral("recovery")).toObject(), recoveryFloor);
    if (!byPassword || !byRecovery)
        return std::nullopt;
    keys.m_byPassword = *byPassword;
    keys.m_byRecovery = *byRecovery;
    return keys;
}
