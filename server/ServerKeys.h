#pragma once

#include "server/ServerError.h"
#include "vault/JournalKeys.h"

#include <optional>

class QSqlDatabase;

// The journal's key set as the server keeps it (velmora_key, one row): the public key that every
// computer of the lab seals its results to, with the private key only wrapped under the
// psychologist's password and recovery code. Each computer takes it from there; only the
// psychologist's role may set or replace it.
namespace ServerKeys {

// The key set the server keeps; none where it keeps none yet.
ServerError read(QSqlDatabase& server, std::optional<JournalKeys>* keys);
// Keeps `keys` where the server keeps none; a key set another computer stored meanwhile stays.
// A role that may not set it gets PermissionDenied.
ServerError offer(QSqlDatabase& server, const JournalKeys& keys);
// Keeps `keys`, the same keys under a later password, in place of the server's copy.
ServerError replace(QSqlDatabase& server, const JournalKeys& keys);

} // namespace ServerKeys
