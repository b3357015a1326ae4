#pragma once

#include "server/ServerError.h"

#include <QByteArray>

#include <optional>

class Journal;
class QSqlDatabase;
class QString;

// This computer and the journal server agreeing on the journal's key set before anything is sent:
// the key set is the psychologist's, made where the journal was protected with the password, and
// every computer of the lab seals its results to its public key.
//
// - The server keeps none and this journal is protected: this journal's key set is offered to it
//   (taken only from a role that may set it); none on either side: nothing can be sent yet.
// - The server keeps one and this computer none: the computer takes it. Its journal, if any, is
//   protected with it (every result kept in the clear sealed to the public key, the clear copies
//   erased), and the key set is kept beside the journal, so that a journal made later and the
//   results that wait beside it are sealed too.
// - The same keys on both sides: the later password's copy replaces the other.
// - Other keys on either side: nothing is sent (OtherKeys).
//
// The server's key set is taken only where the journal's signing key signed it: the verifying
// key of the set this computer holds, or, where it holds none yet (or one kept before there were
// signatures), the server's own. A set that is not so signed is named in `refused` and taken
// nowhere: this computer goes on with its own, and one that holds none sends nothing.
//
// Nothing here needs the private key. A lab computer, whose role may not read the wrapped key,
// takes and keeps the public part alone (JournalKeys::publicPart), in its journal and beside it;
// the psychologist's computer takes the whole set.
namespace KeysWithServer {

// `journal` is the journal at `journalPath`, opened to write, or null where there is none yet.
// Under `pinnedKey` (PinnedKey), a server of another key is followed in nothing (OtherKeys).
ServerError agree(const QString& journalPath, Journal* journal, QSqlDatabase& server,
                  ServerError* refused, const std::optional<QByteArray>& pinnedKey = {});

} // namespace KeysWithServer
