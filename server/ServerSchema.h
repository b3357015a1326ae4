#pragma once

#include "server/ServerError.h"
#include "vault/JournalKeys.h"

#include <QStringList>

#include <optional>

class OpenedKeys;
class QSqlDatabase;

// The journal's layout on the server: the results of every computer in one table, each with its
// personal content sealed (SealedContent), and the checks that refuse a flood of them; the
// journal's key set, its public part apart from its wrapped private key; the results the
// psychologist deleted; and a table that holds the layout's version. Only `velmora --init-server`
// creates or changes it.
namespace ServerSchema {

// The layout version this program reads and writes.
int currentVersion();

// The statements that take the server from version `version - 1` to `version`, for 1..current.
// The step to version 3 keeps the clear results of the older layout in a table of their own
// (ClearResultsTable), for initialize() to seal them into the new one and drop it.
QStringList migrationTo(int version);
inline constexpr char ClearResultsTable[] = "velmora_clear_result";

// The server's version: 0 where it holds no journal yet. `found` tells a journal of version 0
// from none at all.
ServerError readVersion(QSqlDatabase& database, int* version, bool* found = nullptr);

// What the program checks before it sends or reads: the server's journal is of this version.
ServerError check(QSqlDatabase& database);

struct Initialized {
    int from = 0;             // the version found
    int sealed = 0;           // results of an older layout sealed to the journal's public key
    int signedErasures = 0;   // erasures the server held unsigned, signed with the journal's key
    int unsignedErasures = 0; // erasures left unsigned, without the keys to sign them
    enum class Key {
        None,    // the server holds no key set, and none was given
        Stored,  // the key set given is now the server's
        Updated, // the server's copy now holds the password set later here
        Kept,    // the server holds the key set given already, or a later copy of it
        Foreign, // the server holds a key set, and none was given to compare
    } key = Key::None;
};

// Creates the journal, or brings an older one up to date, in one transaction, and keeps `keys`
// on the server where it holds none; a newer layout is left as it is. Results kept in the clear
// by an older layout are sealed to the public key of `keys`, and their clear copies dropped with
// their table; without keys, such a server is left as it was (UnprotectedHere). A server that
// keeps other keys than `keys` is left as it was too (OtherKeys). With `signer`, `keys` opened,
// the erasures the server holds unsigned (those an older layout kept) are signed, and so is a key
// set kept before there were signatures: whoever runs this with the journal's password vouches for
// what the server held.
ServerError initialize(QSqlDatabase& database, const std::optional<JournalKeys>& keys,
                       Initialized* done, const OpenedKeys* signer = nullptr);
// The same with no key set: for a server that holds no clear results.
ServerError initialize(QSqlDatabase& database, int* from);

} // namespace ServerSchema
