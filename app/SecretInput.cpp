#include "app/SecretInput.h"

#include "platform/HiddenInput.h"

#include <QDir>
#include <QFile>

namespace SecretInput {

namespace {

constexpr qint64 longestFile = 64 * 1024;

std::optional<QString> fromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Файл пароля %1 не прочитан: %2.")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    if (file.size() > longestFile) {
        *error = QStringLiteral("Файл пароля %1 слишком велик: в нём должна быть одна строка с "
                                "паролем.")
                     .arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // The first line, its line end dropped: an editor's "\r\n" or "\n" is not the password's.
    QByteArray line = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    QString secret = QString::fromUtf8(line);
    bytes.fill('\0');
    line.fill('\0');
    if (secret.isEmpty()) {
        *error = QStringLiteral("В первой строке файла пароля %1 пусто.")
                     .arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    return secret;
}

std::optional<QString> fromTerminal(const QString& prompt, QString* error)
{
    QString typed;
    const HiddenInput::Outcome outcome = HiddenInput::readLine(prompt, &typed);
    if (outcome == HiddenInput::Outcome::NoTerminal) {
        *error = QStringLiteral("Пароль спросить негде: программа запущена без терминала. "
                                "Укажите файл с паролем: --password-file ФАЙЛ.");
        return std::nullopt;
    }
    if (outcome == HiddenInput::Outcome::Cancelled || typed.isEmpty()) {
        *error = QStringLiteral("Пароль не введён.");
        return std::nullopt;
    }
    return typed;
}

} // namespace

std::optional<QString> read(const QString& passwordFile, const QString& prompt, QString* error)
{
    return passwordFile.isEmpty() ? fromTerminal(prompt, error) : fromFile(passwordFile, error);
}

std::optional<QString> readNew(const QString& passwordFile, QString* error)
{
    if (!passwordFile.isEmpty())
        return fromFile(passwordFile, error);
    std::optional<QString> first =
        fromTerminal(QStringLiteral("Новый пароль журнала: "), error);
    if (!first)
        return std::nullopt;
    std::optional<QString> again = fromTerminal(QStringLiteral("Пароль ещё раз: "), error);
    if (!again)
        return std::nullopt;
    if (*again != *first) {
        *error = QStringLiteral("Пароли не совпадают: журнал не защищён.");
        return std::nullopt;
    }
    return first;
}

} // namespace SecretInput
