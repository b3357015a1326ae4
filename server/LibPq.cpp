/*
 * Loads libpq at run time and fills a table of its functions, which get() hands out. The first
 * call to get() does the loading; later calls reuse its outcome, whether that is the table or the
 * error text.
 */
#include "server/LibPq.h"

#include "platform/SystemLibraries.h"

#include <QLibrary>

namespace {

struct Loaded {
    LibPq functions;
    QString error;
};

Loaded load()
{
    Loaded loaded;
    // The library stays loaded until the program ends: Qt's PostgreSQL driver uses it too.
    QLibrary library;
    SystemLibraries::nameLibpq(library);
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
    LibPq& f = loaded.functions;
    bool complete = true;
    // Looks up one symbol and casts it to the type of the field it fills. A single missing symbol
    // leaves `complete` false for good, though the remaining ones are still looked up.
    const auto resolve = [&library, &complete](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        complete = complete && function;
    };
    resolve(f.conninfoParse, "PQconninfoParse");
    resolve(f.conninfoFree, "PQconninfoFree");
    resolve(f.conninfo, "PQconninfo");
    resolve(f.freemem, "PQfreemem");
    resolve(f.connectStartParams, "PQconnectStartParams");
    resolve(f.connectPoll, "PQconnectPoll");
    resolve(f.setErrorVerbosity, "PQsetErrorVerbosity");
    resolve(f.status, "PQstatus");
    resolve(f.socket, "PQsocket");
    resolve(f.errorMessage, "PQerrorMessage");
    resolve(f.connectionNeedsPassword, "PQconnectionNeedsPassword");
    resolve(f.finish, "PQfinish");
    if (!complete)
        loaded.error = library.errorString();
    return loaded;
}

} // namespace

const LibPq* LibPq::get(QString* error)
{
    // A failed load is kept as well, so installing the library helps only after a restart.
    static const Loaded loaded = load(); // thread-safe, once
    if (!loaded.error.isEmpty()) {
        if (error)
            *error = QStringLiteral("библиотека libpq (пакет libpq5) не загружена: %1")
                         .arg(loaded.error);
        return nullptr;
    }
    // Points into the static object, so callers may keep the pointer but must not delete it.
    return &loaded.functions;
}
