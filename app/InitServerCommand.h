#pragma once

class QString;

// `velmora --init-server ADDRESS [--journal-file PATH]`: creates the journal on the server, or
// brings it up to this program's version, with the key set of the journal at `journalPath`:
// results an older layout kept in the clear are sealed to it, and the server keeps it where it
// keeps none. The owner's password comes from the first line of `passwordFile` where one is
// named; otherwise libpq's own means (the address's service, ~/.pgpass) are tried first, and
// only where they hold none is it asked for at the terminal, unseen. What was done, and the
// grants the roles need, go to `report`; what went wrong to `error`. With `journalPasswordFile`,
// whose first line opens the journal's keys, the erasures the server holds unsigned and a key set
// kept before there were signatures are signed. Returns the process's exit code.
int runInitServerCommand(const QString& address, const QString& journalPath,
                         const QString& passwordFile, const QString& journalPasswordFile,
                         QString* report, QString* error);
