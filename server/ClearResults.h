#pragma once

#include "server/ServerError.h"

#include <QByteArrayView>

class QSqlDatabase;

// The results a server of an older layout kept in the clear, in the table the step to layout 3
// puts them aside in (ServerSchema::ClearResultsTable): counted, and sealed into the new table.
namespace ClearResults {

ServerError count(QSqlDatabase& server, qint64* results);
// Seals each result's personal content to `publicKey` into velmora_result, with its finishing
// moment, computer, program version, time of receipt and time of its last change of group as they
// were; a result the psychologist erased is not brought back. Runs in the caller's transaction.
ServerError seal(QSqlDatabase& server, QByteArrayView publicKey, int* sealed);

} // namespace ClearResults
