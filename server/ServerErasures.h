#pragma once

#include "server/ServerError.h"

#include <chrono>

class Journal;
class QSqlDatabase;

// The results the psychologist deleted on the server (velmora_erased), erased from this
// computer's journal too: its copy would be the last one, and nobody could read or delete it
// from the server's list any more.
namespace ServerErasures {

// How far back each round looks before the last erasure it carried out: a deletion whose
// transaction began earlier may commit after a later one was read, and is still found.
inline constexpr std::chrono::minutes Margin{60};

// Erases here every result the server names as deleted since the last round (less the margin),
// and notes how far that goes; a result this journal does not hold is passed over. Only erasures
// signed with the journal's signing key, checked against the verifying key of the journal's key
// set, are carried out: the others are counted in an UnsignedChange, after the signed ones.
ServerError carryOut(Journal& journal, QSqlDatabase& server);

} // namespace ServerErasures
