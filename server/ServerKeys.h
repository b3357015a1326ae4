#pragma once

#include "server/ServerError.h"
#include "vault/JournalKeys.h"

#include <optional>

class QSqlDatabase;

// The journal's key set as the server keeps it, in two parts: its public part (velmora_key, one
// row: the public key that every computer of the lab seals its results to, and the moment of the
// password in force), which the lab's role reads; and the whole set, with the private key wrapped
// under the psychologist's password and recovery code (velmora_key_wrapped), which only the
// psychologist's role may read. Each computer takes what its role may read; only the
// psychologist's role may set or replace it.
namespace ServerKeys {

// The key set the server keeps, whole where the role may read the wrapped key and its public
// part alone where it may not; none where it keeps none yet.
ServerError read(QSqlDatabase& server, std::optional<JournalKeys>* keys);
// Keeps `keys` where the server keeps none; a key set another computer stored meanwhile stays.
// A role that may not set it gets PermissionDenied; the public part alone is never offered.
ServerError offer(QSqlDatabase& server, const JournalKeys& keys);
// Keeps `keys`, the same keys under a later password, in place of the server's copy.
ServerError replace(QSqlDatabase& server, const JournalKeys& keys);

} // namespace ServerKeys
