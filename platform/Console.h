#pragma once

// The console a command's output and error go to.
namespace Console {

// A program with windows gets no console of its own on Windows: whatever it writes to standard
// output and error is lost unless it takes the console of whoever started it (a command prompt).
// This takes it, leaving output and error that are already redirected to a file or a pipe where
// they are, and lets the console show UTF-8 until the program ends. Elsewhere standard output and
// error are already where the program was started from, and this does nothing.
void useParentConsole();

} // namespace Console
