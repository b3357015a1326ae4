#pragma once

// Keys for tests that protect a journal: the cheapest derivation a key set may have (the floor,
// in this computer's lanes), where what is tested is not the derivation, and a public key that
// belongs to no journal of the test's.
#include "vault/PasswordKey.h"

#include <QByteArray>

#include <sodium.h>

inline KdfParameters quickKdf()
{
    return PasswordKey::parameters(PasswordKey::floorOpsLimit, PasswordKey::floorMemLimit,
                                   PasswordKey::lanesHere());
}

inline QByteArray someoneElsesKey()
{
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(publicKey, secretKey);
    return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
}
