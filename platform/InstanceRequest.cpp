#include "platform/InstanceRequest.h"

#include <QDir>
#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr QByteArrayView kComeForward = "velmora-forward-1\n";
constexpr QByteArrayView kLock = "velmora-lock-1\n";
// Followed by the path, UTF-8 in unpadded base64url, which holds no space and no line end.
constexpr QByteArrayView kOpen = "velmora-open-1 ";

constexpr auto kPathEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// A path the running copy may be asked to open: absolute, so that it does not depend on the
// running copy's working folder, and free of the characters no journal name needs.
bool isSendablePath(const QString& path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) &&
           path.toUtf8().size() <= InstanceRequest::MaxPath &&
           std::none_of(path.cbegin(), path.cend(), [](QChar c) {
               return c.category() == QChar::Other_Control || c.isNonCharacter();
           });
}

std::optional<QString> pathOf(QByteArrayView encoded)
{
    // Only base64url's own letters: a decoder that skips others would take a longer line.
    const bool alphabet = std::all_of(encoded.begin(), encoded.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
    if (encoded.isEmpty() || !alphabet)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        encoded.toByteArray(), kPathEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // One spelling for each path: the decoded bytes must encode back to the same letters.
    if (!decoded || decoded.decoded.toBase64(kPathEncoding) != encoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString path = utf8(decoded.decoded);
    if (utf8.hasError() || !isSendablePath(path))
        return std::nullopt;
    return path;
}

} // namespace

QByteArray InstanceRequest::encoded() const
{
    switch (kind) {
    case Kind::ComeForward:
        return kComeForward.toByteArray();
    case Kind::Lock:
        return kLock.toByteArray();
    case Kind::Open:
        break;
    }
    if (!isSendablePath(path))
        return {};
    return kOpen.toByteArray() + path.toUtf8().toBase64(kPathEncoding) + '\n';
}

std::optional<InstanceRequest> InstanceRequest::parse(QByteArrayView line)
{
    if (line.size() > MaxLine || !line.endsWith('\n'))
        return std::nullopt;
    if (line == kComeForward)
        return comeForward();
    if (line == kLock)
        return lock();
    if (!line.startsWith(kOpen))
        return std::nullopt;
    const std::optional<QString> path = pathOf(line.sliced(kOpen.size()).chopped(1));
    if (!path)
        return std::nullopt;
    return open(*path);
}
