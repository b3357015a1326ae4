#include "logic/ReportFile.h"

#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace {

constexpr const char* codePage = "windows-1251";

// The converter may quietly substitute what it cannot map, so a successful encoding is one
// that decodes back to the very same text.
std::optional<QByteArray> encodeExactly(const QString& text)
{
    QStringEncoder encoder(codePage);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    QStringDecoder decoder(codePage);
    if (QString(decoder.decode(bytes)) != text)
        return std::nullopt;
    return bytes;
}

QChar firstUnencodable(const QString& text)
{
    for (const QChar c : text) {
        if (!encodeExactly(QString(c)))
            return c;
    }
    return QChar();
}

QString cannotCreate(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удается создать файл \"%1\".\n%2")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

bool ReportFile::canEncode(const QString& text)
{
    return encodeExactly(text).has_value();
}

ReportFile::Encoded ReportFile::encode(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line break ends the last line; it does not start another
    QString withLineEnds;
    for (const QString& line : lines)
        withLineEnds += line + QStringLiteral("\r\n");

    if (auto bytes = encodeExactly(withLineEnds))
        return {*bytes, QString()};
    const QChar bad = firstUnencodable(withLineEnds);
    return {QByteArray(), QStringLiteral("Символ «%1» (U+%2) нельзя записать в кодировке Windows-1251.")
                              .arg(bad)
                              .arg(QString::number(bad.unicode(), 16).toUpper(), 4, u'0')};
}

ReportFile::WriteResult ReportFile::write(const QString& path, const QString& text)
{
    const Encoded encoded = encode(text);
    if (!encoded.error.isEmpty())
        return {false, cannotCreate(path, encoded.error)};

    // Unbuffered, so that a failing write (a full disk) fails here and commit() refuses,
    // instead of an empty file being renamed over the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, cannotCreate(path, file.errorString())};
    if (file.write(encoded.bytes) != encoded.bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return {false, cannotCreate(path, reason)};
    }
    if (!file.commit())
        return {false, cannotCreate(path, file.errorString())};
    return {true, QString()};
}
