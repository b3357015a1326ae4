#pragma once

class QString;
class QTextStream;
struct CommandLine;

// `velmora --protect-journal`: protects the journal with a password, from --password-file or typed
// twice at the terminal, and prints the recovery code on standard output, alone on its line, so
// that whoever sets up several computers can keep it. What went wrong goes to `error`. Returns
// the process's exit code.
int runProtectCommand(const CommandLine& command, const QString& journalPath, QTextStream& out,
                      QTextStream& err, QString* error);
