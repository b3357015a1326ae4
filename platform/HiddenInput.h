#pragma once

#include <QString>

// What the user types at the terminal the program was started from, not shown as it is typed: a
// password asked for on the command line.
namespace HiddenInput {

enum class Outcome {
    Typed,      // a line, ended with Enter
    NoTerminal, // started with no console, or by a service: nothing was asked
    Cancelled,  // the input ended (Ctrl+D, Ctrl+Z at a Windows console) before Enter
};

// Shows `prompt` at the terminal, reads one line there without echoing it, and puts it in
// `typed`. Standard input is not read: a password never comes from a pipe by mistake. The
// terminal shows what is typed again on every way out, an interrupt (Ctrl+C) or a request to end
// included; the program then ends as interrupted.
Outcome readLine(const QString& prompt, QString* typed);

} // namespace HiddenInput
