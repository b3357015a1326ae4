#include "vault/PasswordKey.h"

#include "vault/Sodium.h"

#include <QElapsedTimer>
#include <QThread>

#include <argon2.h>
#include <sodium.h>

#include <algorithm>

// Argon2id by libargon2, which fills several lanes at once: libsodium's crypto_pwhash runs one,
// so on a computer of several cores it buys a fraction of what the same wait could. With one
// lane libargon2 derives exactly what crypto_pwhash did, and the key sets made by it still open.
static_assert(KdfParameters::saltBytes == crypto_pwhash_SALTBYTES);
static_assert(PasswordKey::floorOpsLimit == crypto_pwhash_OPSLIMIT_MODERATE);
static_assert(PasswordKey::floorMemLimit == crypto_pwhash_MEMLIMIT_MODERATE);

bool KdfParameters::valid() const
{
    // Argon2 needs eight KiB of memory for each lane.
    return salt.size() == saltBytes && opsLimit >= 1 && opsLimit <= maxOpsLimit && lanes >= 1 &&
           lanes <= maxLanes && memLimit >= crypto_pwhash_MEMLIMIT_MIN &&
           memLimit / 1024 >= quint64(8) * lanes && memLimit <= maxMemLimit;
}

bool KdfParameters::reaches(quint64 leastOps, quint64 leastMemory) const
{
    return opsLimit >= leastOps && memLimit >= leastMemory;
}

namespace PasswordKey {

KdfParameters parameters(quint64 opsLimit, quint64 memLimit, quint32 lanes)
{
    KdfParameters result;
    result.salt.resize(KdfParameters::saltBytes);
    if (Sodium::ready())
        randombytes_buf(result.salt.data(), size_t(result.salt.size()));
    else
        result.salt.clear();
    result.opsLimit = opsLimit;
    result.memLimit = memLimit;
    result.lanes = lanes;
    return result;
}

quint32 lanesHere()
{
    return quint32(std::clamp(QThread::idealThreadCount(), 1, 8));
}

KdfParameters tuned(int targetMs)
{
    // The floor's memory, whatever the computer: the journal must still open on the
    // psychologist's other, smaller computer, and the journal window's peak memory stays under
    // 400 MB. What a faster computer can give goes into passes, and into lanes.
    constexpr quint64 memory = floorMemLimit;
    const quint32 lanes = lanesHere();
    const SecureBytes probe = passwordBytes(QStringLiteral("probe"));
    const auto timeOf = [&](quint64 passes) -> qint64 {
        const KdfParameters trial = parameters(passes, memory, lanes);
        QElapsedTimer timer;
        timer.start();
        if (derive(probe, trial).isNull())
            return -1;
        return std::max<qint64>(timer.elapsed(), 1);
    };
    const auto bounded = [](double count) {
        return quint64(std::clamp<qint64>(qRound64(count), qint64(floorOpsLimit),
                                          qint64(KdfParameters::maxOpsLimit)));
    };
    // A first guess from one pass and two: the first also fills the memory, so it costs more
    // than each pass after it.
    const qint64 one = timeOf(1);
    const qint64 two = one < 0 ? -1 : timeOf(2);
    if (two < 0) // derive() will fail the same way and say so
        return parameters(floorOpsLimit, memory, lanes);
    const double guess = 1 + double(targetMs - one) / double(std::max<qint64>(two - one, 1));
    // The guess checked on a third of its passes: each pass's cost taken from a time a good deal
    // longer than one pass's (extrapolated from one pass and two, the guess was easily a third
    // off on a loaded computer), for a third of the wait that measuring it whole would add.
    const quint64 third = std::max<quint64>(qRound64(guess / 3), 2);
    const qint64 longer = timeOf(third);
    if (longer < 0)
        return parameters(bounded(guess), memory, lanes);
    const double perPass = std::max(double(longer - one) / double(third - 1), 1.0);
    return parameters(bounded(1 + double(targetMs - one) / perPass), memory, lanes);
}

KdfParameters interactive()
{
    return parameters(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      lanesHere());
}

SecureBytes derive(const SecureBytes& secret, const KdfParameters& parameters)
{
    if (!parameters.valid() || secret.isNull())
        return {};
    SecureBytes key(keyBytes);
    if (key.isNull())
        return {};
    argon2_context context{};
    context.out = key.data();
    context.outlen = uint32_t(key.size());
    // libargon2 reads the password and the salt without changing them (no clearing flag is set).
    context.pwd = const_cast<uint8_t*>(secret.data());
    context.pwdlen = uint32_t(secret.size());
    context.salt = reinterpret_cast<uint8_t*>(const_cast<char*>(parameters.salt.constData()));
    context.saltlen = uint32_t(parameters.salt.size());
    context.t_cost = uint32_t(parameters.opsLimit);
    // In KiB, rounded down as crypto_pwhash rounds the bytes it is given.
    context.m_cost = uint32_t(parameters.memLimit / 1024);
    context.lanes = parameters.lanes;
    context.threads = std::min(parameters.lanes, quint32(std::max(QThread::idealThreadCount(), 1)));
    context.version = ARGON2_VERSION_13;
    context.flags = ARGON2_DEFAULT_FLAGS;
    return argon2_ctx(&context, Argon2_id) == ARGON2_OK ? std::move(key) : SecureBytes();
}

SecureBytes passwordBytes(const QString& password)
{
    // An "й" may arrive as one character or as "и" with a combining breve; unnormalized, they
    // would derive different keys.
    QByteArray utf8 = password.normalized(QString::NormalizationForm_C).toUtf8();
    SecureBytes bytes = SecureBytes::copyOf(utf8);
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return bytes;
}

} // namespace PasswordKey
