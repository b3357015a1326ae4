#pragma once

class QString;

// `velmora --init-server ADDRESS`: creates the journal on the server, or brings it up to this
// program's version. What was done goes to `report`, what went wrong to `error`. Returns the
// process's exit code.
int runInitServerCommand(const QString& address, QString* report, QString* error);
