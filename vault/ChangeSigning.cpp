/*
 * Derives an Ed25519 key pair from a journal's private key and uses it to sign and check byte
 * messages. The message builders turn a change into bytes, and sign and verify both put the kind's
 * label in front, so a signature holds only for the same kind and the same fields. Nothing is kept
 * between calls: the caller passes the key in, and derive, sign and verify ask Sodium::ready()
 * before they use libsodium.
 */
#include "vault/ChangeSigning.h"

#include "vault/Sodium.h"

#include <QtEndian>

#include <sodium.h>

static_assert(ChangeSigning::verifyKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(ChangeSigning::signatureBytes == crypto_sign_BYTES);
static_assert(crypto_sign_SEEDBYTES <= crypto_kdf_BYTES_MAX);

namespace ChangeSigning {

namespace {

// libsodium's key derivation takes an eight-character context; the number tells keys derived in
// the same context apart.
constexpr char signingContext[crypto_kdf_CONTEXTBYTES + 1] = "VLMRsign";
// Another number or context would give every journal another signing key, and signatures made
// before would not verify under it.
constexpr quint64 signingKeyNumber = 1;

// Each label ends in a zero byte, so that no label is the beginning of another's message.
QByteArray labelled(Kind kind, QByteArrayView message)
{
    QByteArray bytes;
    switch (kind) {
    case Kind::Erasure:
        bytes = QByteArrayLiteral("velmora erasure/1");
        break;
    case Kind::KeySet:
        bytes = QByteArrayLiteral("velmora key set/1");
        break;
    case Kind::Group:
        bytes = QByteArrayLiteral("velmora group/1");
        break;
    }
    bytes.append('\0');
    bytes.append(message.data(), message.size());
    return bytes;
}

// Eight bytes, highest first on every machine, so that computers of either byte order sign the
// same bytes.
void appendNumber(QByteArray& out, qint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

// Its length first: two fields of variable length never read as another pair.
void appendBytes(QByteArray& out, QByteArrayView bytes)
{
    // "ab" becomes seven zero bytes, 02, 61, 62; without lengths, "ab" and "c" would read as "a"
    // and "bc" do.
    appendNumber(out, bytes.size());
    out.append(bytes.data(), bytes.size());
}

const unsigned char* bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

} // namespace

bool SigningKey::valid() const
{
    return verifyKey.size() == verifyKeyBytes && !secretKey.isNull() &&
           secretKey.size() == crypto_sign_SECRETKEYBYTES;
}

SigningKey derive(const SecureBytes& journalSecretKey)
{
    SigningKey key;
    if (!Sodium::ready() || journalSecretKey.size() != crypto_kdf_KEYBYTES)
        return key;
    SecureBytes seed(crypto_sign_SEEDBYTES);
    SecureBytes secret(crypto_sign_SECRETKEYBYTES);
    QByteArray verifyKey(verifyKeyBytes, Qt::Uninitialized);
    // The allocations are checked first, since the calls after them write through these pointers.
    if (seed.isNull() || secret.isNull() ||
        crypto_kdf_derive_from_key(seed.data(), seed.size(), signingKeyNumber, signingContext,
                                   journalSecretKey.data()) != 0 ||
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(verifyKey.data()), secret.data(),
                                 seed.data()) != 0)
        return key;
    key.verifyKey = verifyKey;
    key.secretKey = std::move(secret);
    return key;
}

QByteArray erasure(const QUuid& id)
{
    return id.toRfc4122();
}

QByteArray keySet(const QByteArray& publicKey, const QByteArray& verifyKey, qint64 changedMs)
{
    QByteArray message;
    appendBytes(message, publicKey);
    appendBytes(message, verifyKey);
    appendNumber(message, changedMs);
    return message;
}

// The id needs no length before it, being 16 bytes for every result. A group of one ASCII letter
// gives 16 + 8 + 8 + 1 = 33 bytes.
QByteArray group(const QUuid& id, qint64 changedMs, const QString& group)
{
    QByteArray message = id.toRfc4122();
    appendNumber(message, changedMs);
    appendBytes(message, group.toUtf8());
    return message;
}

QByteArray sign(Kind kind, QByteArrayView message, const SigningKey& key)
{
    if (!Sodium::ready() || !key.valid())
        return {};
    const QByteArray bytes = labelled(kind, message);
    QByteArray signature(signatureBytes, Qt::Uninitialized);
    if (crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             bytesOf(bytes), size_t(bytes.size()), key.secretKey.data()) != 0)
        return {};
    return signature;
}

bool verify(Kind kind, QByteArrayView message, QByteArrayView signature, QByteArrayView verifyKey)
{
    // libsodium is told neither size and reads 64 and 32 bytes, so shorter input has to be turned
    // away here.
    if (!Sodium::ready() || signature.size() != signatureBytes ||
        verifyKey.size() != verifyKeyBytes)
        return false;
    const QByteArray bytes = labelled(kind, message);
    return crypto_sign_verify_detached(bytesOf(signature), bytesOf(bytes), size_t(bytes.size()),
                                       bytesOf(verifyKey)) == 0;
}

} // namespace ChangeSigning
