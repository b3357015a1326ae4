#pragma once

#include <QString>

// What a new password of the journal must be: at least eight characters. A short one is
// refused; a guessable one is named as weak, and the psychologist decides.
namespace PasswordRules {

constexpr int minimumLength = 8;

enum class Verdict {
    TooShort, // refused
    Weak,     // allowed, with a warning
    Good,
};

Verdict judge(const QString& password);
// Why the password is refused or weak, in a Russian sentence; empty for a good one.
QString explanation(Verdict verdict);

} // namespace PasswordRules
