#pragma once

#include <QByteArrayView>
#include <QString>

// What a person compares to know that two computers seal to the same journal key: 24 digits in
// six groups of four, read from a BLAKE2b hash of the public key (crypto_generichash), so that a
// key made to match a given fingerprint takes about 2⁸⁰ tries. Digits, not letters: they are read
// aloud over the phone and typed on any keyboard alike.
namespace KeyFingerprint {

// Empty where `publicKey` is not a public key of the journal's kind.
QString of(QByteArrayView publicKey);

} // namespace KeyFingerprint
