#pragma once

#include "server/ServerError.h"

#include <QList>

#include <atomic>

class Journal;
class OpenedKeys;
class QSqlDatabase;
struct SealedRow;

// Copies the sealed results of this computer's journal to the journal server. Nothing here reads
// a result's content: a computer where tests are taken has the public key alone.
namespace ServerUpload {

// Rows in one INSERT statement, and rows the server takes in one transaction: a backlog of
// thousands of results costs a few dozen statements, not one round trip per result.
inline constexpr int RowsPerStatement = 100;
inline constexpr int RowsPerTransaction = 1000;

// Inserts the sealed results in one server transaction, each by its UUID: one the server already
// holds is left as it is, so a retry never stores a result twice, and one the psychologist
// deleted there is not taken back. All values are bound.
ServerError insert(QSqlDatabase& server, const QList<SealedRow>& rows);

struct Outcome {
    qint64 sent = 0;     // results the server confirmed in this round
    qint64 waiting = -1; // results still waiting to be sent; -1 when the journal was not read
    ServerError error;
};

// Sends every sealed result the server has not confirmed yet, oldest first, a transaction at a
// time, and notes each confirmation in the journal. Stops between transactions once `cancelled`
// is set. A result whose confirmation was lost is sent again and stored once. Then erases here
// the results the psychologist deleted on the server (ServerErasures), and sends the later
// changes of group of the results the server has, each change once. A result the server refuses
// (one finishing over a day after its time, one over its hourly limit for a computer) stays here
// unconfirmed, counted in `waiting`, and goes again next round; the others go all the same, and
// the round ends with the first refusal's cause. The journal's keys are the server's:
// KeysWithServer has seen to that. The changes of group go only with `signer`, the journal's keys
// opened, which signs them: without it they wait here for a round that has it (the journal
// window's, once opened with the password). Erasures and changes of group the journal's key did
// not sign are carried out nowhere, and the round ends with an UnsignedChange naming them, after
// everything else is done.
Outcome sendBacklog(Journal& journal, QSqlDatabase& server,
                    const std::atomic<bool>* cancelled = nullptr,
                    const OpenedKeys* signer = nullptr);

} // namespace ServerUpload
