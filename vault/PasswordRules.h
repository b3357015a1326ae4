#pragma once

#include <QString>

// What a new password of the journal must be: at least eight characters, and at least 10⁸
// guesses by zxcvbn's estimate (vault/PasswordStrength). A short or a guessable one is refused.
namespace PasswordRules {

constexpr int minimumLength = 8;

enum class Verdict {
    TooShort, // refused
    Weak,     // refused: guessed too soon
    Good,
};

Verdict judge(const QString& password);
// Why the password is refused, in a Russian sentence; empty for a good one.
QString explanation(Verdict verdict);

} // namespace PasswordRules
