#pragma once

#include <QString>

class QSqlError;

// Why the journal server could not take or give results, in words the user can act on. Whatever
// it says, the journal on this computer goes on working.
enum class ServerProblem {
    None,
    BadAddress,       // the address in the settings or on the command line is not usable
    NoDriver,         // Qt's PostgreSQL driver is not installed
    UnknownHost,      // the server's name is not known to the name service
    Unreachable,      // no answer: the server is off, or the network or a firewall is in the way
    WrongPassword,    // the server refused the password
    NoPassword,       // the server wants a password and libpq's files hold none for it
    Refused,          // the server does not let this user in from this computer
    NoDatabase,       // the server has no database of that name
    Certificate,      // the server's TLS certificate did not verify
    NoSchema,         // the database holds no Velmora journal yet
    OlderSchema,      // the server's journal is older than this program's
    NewerSchema,      // the server's journal was made by a later Velmora
    PermissionDenied, // the user's role may not do this (reading, writing or deleting)
    LocalJournal,     // the journal on this computer could not be read or noted
    NoServerKey,      // the server keeps no journal key set yet: nothing can be sealed for it
    OtherKeys,        // the server's key set is not this computer's journal's, nor the window's
    DamagedKeys,      // the key set the server keeps was changed or cut
    ContentRefused,   // the role may add results but not read what they hold (the lab's)
    NotProtectedHere, // the journal on this computer is not protected: it has no keys to use
    FinishedTooLate,  // the server refused a result finishing over a day after its own time
    TooManyInAnHour,  // the server refused a result over its limit for one computer in an hour
    UnsignedChange,   // the server names changes the journal's signing key did not sign (the
                      // detail says which, in Russian): none of them was carried out
    Other,
};

struct ServerError {
    ServerProblem problem = ServerProblem::None;
    QString detail;  // the server's or libpq's own words, when there are any
    int version = 0; // the server's journal version, for OlderSchema and NewerSchema

    bool ok() const { return problem == ServerProblem::None; }

    // In Russian, one sentence without a final full stop, naming the cause and what to do.
    QString cause() const;
    // The cause, and the server's or libpq's own words in brackets: for the error output.
    QString reason() const;
    // The cause, for a window; the cause with the server's or libpq's own words, which are
    // English as a rule, goes to the error output, for whoever looks after the server.
    QString shown() const;

    // A failed statement's error, by its SQLSTATE.
    static ServerError of(const QSqlError& error);
};
