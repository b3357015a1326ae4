#pragma once

class QString;
struct CommandLine;

// `velmora --export-csv`: writes the journal as CSV; what went wrong goes to `error`.
// Returns the process's exit code.
int runExportCommand(const CommandLine& command, const QString& journalPath, QString* error);
