#pragma once

class QString;
struct CommandLine;

// `velmora --export-csv`: writes the journal as CSV; what went wrong goes to `error`, and what the
// user should know of an export that was written, to `warning`. A protected journal is opened
// with its password or recovery code first (SecretInput). Returns the process's exit code.
int runExportCommand(const CommandLine& command, const QString& journalPath, QString* error,
                     QString* warning);
