#include "app/SecretInput.h"

#include "platform/HiddenInput.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

namespace SecretInput {

namespace {

constexpr qint64 longestFile = 64 * 1024;

// A password file that others may read gives the password to them: taken all the same, since
// the user chose it, but said at once on the error output.
void warnIfOthersMayRead(const QString& path)
{
#ifdef Q_OS_UNIX
    if (QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        QTextStream(stderr) << "velmora: "
                            << QStringLiteral(
                                   "Файл пароля %1 могут прочитать другие пользователи компьютера. "
                                   "Оставьте его читаемым только вам: chmod 600 %1")
                                   .arg(QDir::toNativeSeparators(path))
                            << Qt::endl;
    }
#else
    Q_UNUSED(path); // a file takes the access list of its folder, the user's own
#endif
}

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
    warnIfOthersMayRead(path);
    QByteArray bytes = file.readAll();
    // Notepad's "UTF-8" puts a byte-order mark first; it is not the password's.
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The first line, its line end dropped: an editor's "\r\n" or "\n" is not the password's.
    const qsizetype end = bytes.indexOf('\n', start);
    QByteArray line = bytes.mid(start, (end < 0 ? bytes.size() : end) - start);
    if (line.endsWith('\r'))
        line.chop(1);
    // A password in another encoding would be taken for a wrong one: the file is refused instead,
    // saying what is wrong with it.
    const bool utf16 =
        bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0');
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString secret = utf16 ? QString() : utf8.decode(line);
    bytes.fill('\0');
    line.fill('\0');
    if (utf16 || utf8.hasError()) {
        secret.fill(u'\0');
        *error = QStringLiteral("Файл пароля %1 записан не в кодировке UTF-8, а %2. Сохраните его "
                                "в UTF-8 (в Блокноте: «Сохранить как», кодировка UTF-8).")
                     .arg(QDir::toNativeSeparators(path),
                          utf16 ? QStringLiteral("в UTF-16 (в Блокноте: «Юникод»)")
                                : QStringLiteral("в однобайтовой кодировке (в Блокноте: ANSI)"));
        return std::nullopt;
    }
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
