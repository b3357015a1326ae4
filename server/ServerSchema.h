#pragma once

#include "server/ServerError.h"

#include <QStringList>

class QSqlDatabase;

// The journal's layout on the server: the results of every computer in one table, and a table
// that holds the layout's version. Only `velmora --init-server` creates or changes it.
namespace ServerSchema {

// The layout version this program reads and writes.
int currentVersion();

// The statements that take the server from version `version - 1` to `version`, for 1..current.
QStringList migrationTo(int version);

// The server's version: 0 where it holds no journal yet. `found` tells a journal of version 0
// from none at all.
ServerError readVersion(QSqlDatabase& database, int* version, bool* found = nullptr);

// What the program checks before it sends or reads: the server's journal is of this version.
ServerError check(QSqlDatabase& database);

// Creates the journal, or brings an older one up to date, in one transaction; a newer one is
// left as it is. `from` is the version found.
ServerError initialize(QSqlDatabase& database, int* from);

} // namespace ServerSchema
