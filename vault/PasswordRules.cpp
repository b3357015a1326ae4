#include "vault/PasswordRules.h"

#include "vault/PasswordStrength.h"

#include <QSet>

#include <algorithm>

namespace PasswordRules {

namespace {

// A run of the Russian alphabet ("абвгдежз", "ЗЖЁЕДГВБА") is as easy as its first letter; zxcvbn
// finds runs of Latin letters and digits, and keyboard rows of either layout through the forms
// PasswordStrength gives it, but not this one.
bool isRussianAlphabetRun(const QString& password)
{
    static const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const QString lower = password.toLower();
    QString reversed = alphabet;
    std::reverse(reversed.begin(), reversed.end());
    return alphabet.contains(lower) || reversed.contains(lower);
}

} // namespace

Verdict judge(const QString& password)
{
    if (password.size() < minimumLength)
        return Verdict::TooShort;
    if (isRussianAlphabetRun(password) ||
        PasswordStrength::guessesLog10(password) < PasswordStrength::enoughGuessesLog10)
        return Verdict::Weak;
    return Verdict::Good;
}

QString explanation(Verdict verdict)
{
    switch (verdict) {
    case Verdict::TooShort:
        return QStringLiteral("Пароль должен быть не короче %1 символов.").arg(minimumLength);
    case Verdict::Weak:
        return QStringLiteral("Этот пароль слишком легко подобрать: он из тех, что пробуют "
                              "первыми (слово, имя, ряд клавиш, цифры подряд). Возьмите фразу "
                              "из трёх-четырёх слов, не связанных между собой, через пробел.");
    case Verdict::Good:
        return {};
    }
    return {};
}

} // namespace PasswordRules
