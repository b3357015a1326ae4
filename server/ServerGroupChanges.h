#pragma once

#include "server/ServerError.h"

#include <atomic>

class Journal;
class OpenedKeys;
class QSqlDatabase;

// The changes of group made in this computer's journal, sent to the journal server signed with
// the journal's signing key (SignedChanges), as the journal window's rounds send them once the
// password has opened the keys.
namespace ServerGroupChanges {

// Sends the changes of group made here to results the server already holds, a transaction at a
// time, each signed with `signer`'s signing key over its result, moment and group, and clears
// each change's mark once the server has answered it. The server keeps a change of its own that
// is newer, and the result here then takes the server's content where the role may read it and
// the journal's key signed that change; one it did not sign is taken nowhere, and named in an
// UnsignedChange once every change is sent. A change made here meanwhile is sent the next time;
// one whose content these keys do not open keeps its mark.
ServerError send(Journal& journal, QSqlDatabase& server, const OpenedKeys& signer,
                 const std::atomic<bool>* cancelled = nullptr);

} // namespace ServerGroupChanges
