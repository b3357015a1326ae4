#include "vault/KeyFingerprint.h"

#include "vault/Sodium.h"

#include <QStringList>
#include <QtEndian>

#include <sodium.h>

namespace KeyFingerprint {

namespace {

constexpr int groups = 6;

} // namespace

QString of(QByteArrayView publicKey)
{
    if (publicKey.size() != crypto_box_PUBLICKEYBYTES || !Sodium::ready())
        return {};
    // Keyed with a label of its own, so that the fingerprint is no hash the key is used under
    // elsewhere.
    static constexpr char label[] = "velmora journal key fingerprint";
    unsigned char hash[groups * 4];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(publicKey.data()),
                       size_t(publicKey.size()), reinterpret_cast<const unsigned char*>(label),
                       sizeof label - 1);
    QStringList parts;
    for (int i = 0; i < groups; ++i) {
        // 2³² over 10⁴ leaves a bias of one in 430,000: no digit is noticeably likelier.
        const quint32 word = qFromLittleEndian<quint32>(hash + 4 * i);
        parts << QStringLiteral("%1").arg(word % 10000, 4, 10, QLatin1Char('0'));
    }
    return parts.join(u' ');
}

} // namespace KeyFingerprint
