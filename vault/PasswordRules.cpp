/*
 * Grades a password by its length and a few simple patterns, and words the verdict for the user.
 * judge() tests length first, so the pattern checks see at least eight characters; explanation()
 * only translates the result, and acting on it is left to the caller.
 */
#include "vault/PasswordRules.h"

#include <QSet>

#include <algorithm>

namespace PasswordRules {

namespace {

// Kinds of character: a password drawn from one kind alone is guessed much sooner.
int kindsOf(const QString& password)
{
    // Case is judged by Unicode, so Cyrillic letters count like Latin ones; spaces, signs and
    // caseless letters fall under `other`. "пароль12" has two kinds.
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar c : password) {
        if (c.isDigit())
            digit = true;
        else if (c.isLower())
            lower = true;
        else if (c.isUpper())
            upper = true;
        else
            other = true;
    }
    return int(lower) + int(upper) + int(digit) + int(other);
}

// A run such as "12345678", "абвгдежз" or "qwertyui" is as easy as its first character.
bool isSequence(const QString& password)
{
    static const QString rows[] = {
        QStringLiteral("0123456789"),  QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("qwertyuiop"),
        QStringLiteral("asdfghjkl"),   QStringLiteral("zxcvbnm"),
        QStringLiteral("йцукенгшщзхъ"), QStringLiteral("фывапролджэ"),
        QStringLiteral("ячсмитьбю"),
    };
    // The whole password must lie within one row, forwards or backwards: "QWERTYUI" and "87654321"
    // match, "1234abcd" does not.
    const QString lower = password.toLower();
    for (const QString& row : rows) {
        QString reversed = row;
        std::reverse(reversed.begin(), reversed.end());
        if (row.contains(lower) || reversed.contains(lower))
            return true;
    }
    return false;
}

} // namespace

Verdict judge(const QString& password)
{
    if (password.size() < minimumLength)
        return Verdict::TooShort;
    const QSet<QChar> distinct(password.cbegin(), password.cend());
    // "aaaabbbb" fails with two distinct characters, and "пароль12" for having two kinds in fewer
    // than 12 characters. From 12 on the kinds no longer matter, so a phrase in small letters can
    // pass.
    if (distinct.size() <= 3 || isSequence(password) ||
        (password.size() < 12 && kindsOf(password) < 3))
        return Verdict::Weak;
    return Verdict::Good;
}

QString explanation(Verdict verdict)
{
    switch (verdict) {
    case Verdict::TooShort:
        return QStringLiteral("Пароль должен быть не короче %1 символов.").arg(minimumLength);
    case Verdict::Weak:
        return QStringLiteral("Этот пароль слабый: его легко подобрать. Лучше длиннее 12 "
                              "символов, с буквами, цифрами и знаками, или фраза из нескольких "
                              "слов.");
    case Verdict::Good:
        return {};
    }
    return {};
}

} // namespace PasswordRules
