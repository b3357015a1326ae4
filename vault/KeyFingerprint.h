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

// The public key itself as a person copies it from the journal window into a command or an
// installer's property: its 32 bytes in URL-safe base64 without padding, 43 letters, digits, "-"
// and "_", none of which a shell or msiexec reads as its own. Empty for no public key.
QString textOf(QByteArrayView publicKey);
// The public key that `text` spells, as textOf writes it, spaces around and within it ignored;
// empty where it spells none.
QByteArray publicKeyOf(const QString& text);

} // namespace KeyFingerprint
