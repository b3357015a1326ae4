#pragma once

#include <QString>

// How many guesses a password would take, as zxcvbn estimates them (the estimator KeePassXC
// uses). zxcvbn's dictionaries and keyboards are English ones, and it counts a Cyrillic letter as
// two unknown bytes, so a Russian word would seem strong to it: the estimate is the lowest of the
// password as typed, in small letters, transliterated to Latin letters, and typed on the Latin
// keys that carry its Cyrillic letters on the ЙЦУКЕН layout, each checked against a few words
// everyone at a school would try first.
namespace PasswordStrength {

// zxcvbn's score 3, "safely unguessable: moderate protection from offline slow-hash scenario".
constexpr double enoughGuessesLog10 = 8.0;

// log10 of the estimated guesses.
double guessesLog10(const QString& password);

} // namespace PasswordStrength
