#pragma once

#include <QByteArray>
#include <QString>

// The little of the system's sockets that the journal server's connection needs beside libpq:
// whether a host name resolves, and a wait on the socket libpq connects through.
namespace Sockets {

enum class Lookup {
    Found,    // the name resolves
    NotFound, // the name service says there is no such host
    Unknown,  // the name service itself failed, so nothing is known of the name
};

// Asks the system's name service for `host` (a name or a numeric address).
Lookup lookUp(const QByteArray& host);

struct Wait {
    bool ready = false; // the socket can be read or written as asked
    QString error;      // set when waiting failed; then `ready` is false
};

// Waits at most `timeoutMs` for `socket` (a descriptor as libpq's PQsocket gives it) to be
// readable (`forReading`) or writable. A wait interrupted by a signal is neither ready nor failed.
Wait waitFor(int socket, bool forReading, int timeoutMs);

} // namespace Sockets
