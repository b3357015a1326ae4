#pragma once

// How the program ends. On Windows, ExitProcess first ends every other thread wherever it stands
// and then calls each library's detach routine. libstdc++'s takes a lock of winpthreads, which a
// thread ended in the middle of its own exit may still hold: the program then never ends (seen
// after the save dialog, whose helper threads were finishing as the program closed). So, once
// the program's own end-of-run work is done (what it registered with atexit, its statics'
// destructors, standard output and error flushed), the process is ended outright with the same
// exit code, and the libraries are not called again. Everything of the program's own, the
// journal included, is closed before main() returns. Elsewhere the program ends as usual.
namespace ProcessEnd {

// First thing in main(): the outright end runs after whatever is registered with atexit later.
void arm();

// What main() returns: the code is noted for the outright end. Without it the program ends as
// usual, so that an unexpected way out never loses its exit code.
int leaving(int code);

} // namespace ProcessEnd
