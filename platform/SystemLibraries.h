#pragma once

class QLibrary;

// The names the system gives the shared libraries loaded at run time.
namespace SystemLibraries {

// Points `library` at PostgreSQL's client library, libpq, version 5: libpq.so.5 on Linux,
// libpq.dll on Windows (where a library's name is its file's, with no "lib" added).
void nameLibpq(QLibrary& library);

} // namespace SystemLibraries
