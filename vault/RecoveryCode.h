#pragma once

#include "vault/SecureBytes.h"

#include <QString>

// The code that opens the journal when the password is forgotten: 40 random decimal digits
// (about 133 bits), shown once in eight groups of five, "12345-67890-…", to be written down or
// printed. Digits alone, so that nothing in it can be misread between alphabets or keyboards.
namespace RecoveryCode {

constexpr int digits = 40;
constexpr int groupSize = 5;

// A new code, as it is shown. Empty only where libsodium could not start.
QString generate();
// The digits of a code as typed: spaces, dashes and other separators are dropped; empty where
// anything else stands in it or the number of digits is not `digits`.
QString normalized(const QString& typed);
// The bytes a key is derived from: the code's digits alone, in guarded memory.
SecureBytes secretOf(const QString& typed);

} // namespace RecoveryCode
