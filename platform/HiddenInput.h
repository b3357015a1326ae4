#pragma once

#include <QString>

// What the user types at the terminal the program was started from, not shown as it is typed: a
// password asked for on the command line.
namespace HiddenInput {

// Shows `prompt` at the terminal, reads one line there without echoing it, and puts it in
// `typed`. False where there is no terminal to ask at (the program was started with no console,
// or by a service), and nothing is read then. Standard input is not read: a password never comes
// from a pipe by mistake.
bool readLine(const QString& prompt, QString* typed);

} // namespace HiddenInput
