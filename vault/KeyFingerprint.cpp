#include "vault/KeyFingerprint.h"

#include "vault/Sodium.h"

#include <QRegularExpression>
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

QString textOf(QByteArrayView publicKey)
{
    if (publicKey.size() != crypto_box_PUBLICKEYBYTES)
        return {};
    return QString::fromLatin1(publicKey.toByteArray().toBase64(QByteArray::Base64UrlEncoding |
                                                                QByteArray::OmitTrailingEquals));
}

QByteArray publicKeyOf(const QString& text)
{
    QString compact = text;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    const QByteArray latin = compact.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        latin, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Only the one spelling textOf writes: a key told apart from another by a letter that
    // decoding passes over could not be compared by eye.
    if (!decoded || decoded.decoded.size() != crypto_box_PUBLICKEYBYTES ||
        textOf(decoded.decoded) != compact)
        return {};
    return decoded.decoded;
}

} // namespace KeyFingerprint
