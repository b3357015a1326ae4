#include "vault/PasswordKey.h"

#include "vault/Sodium.h"

#include <QElapsedTimer>

#include <sodium.h>

#include <algorithm>

bool KdfParameters::valid() const
{
    return salt.size() == crypto_pwhash_SALTBYTES && opsLimit >= crypto_pwhash_OPSLIMIT_MIN &&
           opsLimit <= std::min<quint64>(crypto_pwhash_OPSLIMIT_MAX, maxOpsLimit) &&
           memLimit >= crypto_pwhash_MEMLIMIT_MIN &&
           memLimit <= std::min<quint64>(crypto_pwhash_MEMLIMIT_MAX, maxMemLimit);
}

namespace PasswordKey {

KdfParameters parameters(quint64 opsLimit, quint64 memLimit)
{
    KdfParameters result;
    result.salt.resize(crypto_pwhash_SALTBYTES);
    if (Sodium::ready())
        randombytes_buf(result.salt.data(), size_t(result.salt.size()));
    else
        result.salt.clear();
    result.opsLimit = opsLimit;
    result.memLimit = memLimit;
    return result;
}

KdfParameters tuned(int targetMs)
{
    // One pass and two: the first also fills the memory, so it costs more than each pass after
    // it, and a single measurement would give too few passes.
    const auto timeOf = [](quint64 passes) -> qint64 {
        const KdfParameters trial = parameters(passes, crypto_pwhash_MEMLIMIT_MODERATE);
        const SecureBytes probe = passwordBytes(QStringLiteral("probe"));
        QElapsedTimer timer;
        timer.start();
        if (derive(probe, trial).isNull())
            return -1;
        return std::max<qint64>(timer.elapsed(), 1);
    };
    const qint64 one = timeOf(crypto_pwhash_OPSLIMIT_MIN);
    const qint64 two = one < 0 ? -1 : timeOf(crypto_pwhash_OPSLIMIT_MIN + 1);
    if (two < 0) // derive() will fail the same way and say so
        return parameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MODERATE);
    const qint64 eachMore = std::max<qint64>(two - one, 1);
    const qint64 extra = qRound64(double(targetMs - one) / double(eachMore));
    const quint64 passes = std::clamp<qint64>(crypto_pwhash_OPSLIMIT_MIN + extra, 1, 20);
    return parameters(std::max<quint64>(passes, crypto_pwhash_OPSLIMIT_MIN),
                      crypto_pwhash_MEMLIMIT_MODERATE);
}

KdfParameters interactive()
{
    return parameters(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
}

SecureBytes derive(const SecureBytes& secret, const KdfParameters& parameters)
{
    if (!parameters.valid() || secret.isNull())
        return {};
    SecureBytes key(keyBytes);
    if (key.isNull())
        return {};
    const int result = crypto_pwhash(
        key.data(), key.size(), reinterpret_cast<const char*>(secret.data()), secret.size(),
        reinterpret_cast<const unsigned char*>(parameters.salt.constData()), parameters.opsLimit,
        size_t(parameters.memLimit), crypto_pwhash_ALG_ARGON2ID13);
    return result == 0 ? std::move(key) : SecureBytes();
}

SecureBytes passwordBytes(const QString& password)
{
    QByteArray utf8 = password.normalized(QString::NormalizationForm_C).toUtf8();
    SecureBytes bytes = SecureBytes::copyOf(utf8);
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return bytes;
}

} // namespace PasswordKey
