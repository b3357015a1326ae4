#pragma once

#include <QString>

#include <libpq-fe.h>

// libpq, loaded the first time a journal server is used. Linked, it would come with OpenSSL,
// Kerberos and LDAP into every start of the program, a server or not.
struct LibPq {
    decltype(&::PQconninfoParse) conninfoParse = nullptr;
    decltype(&::PQconninfoFree) conninfoFree = nullptr;
    decltype(&::PQconninfo) conninfo = nullptr;
    decltype(&::PQfreemem) freemem = nullptr;
    decltype(&::PQconnectStartParams) connectStartParams = nullptr;
    decltype(&::PQconnectPoll) connectPoll = nullptr;
    decltype(&::PQsetErrorVerbosity) setErrorVerbosity = nullptr;
    decltype(&::PQstatus) status = nullptr;
    decltype(&::PQsocket) socket = nullptr;
    decltype(&::PQerrorMessage) errorMessage = nullptr;
    decltype(&::PQconnectionNeedsPassword) connectionNeedsPassword = nullptr;
    decltype(&::PQfinish) finish = nullptr;

    // The library, loaded once for the whole program and from any thread; null, with why in
    // `error`, where it is not installed.
    static const LibPq* get(QString* error = nullptr);
};
