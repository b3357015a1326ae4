#pragma once

#include <QString>

#include <optional>

// The journal's password, or its recovery code, for a command: from the first line of the file
// named by --password-file, or typed at the terminal unseen. Never from the command line itself,
// where any user of the computer could read it in the list of processes.
namespace SecretInput {

// The secret: read from `passwordFile` where one is named, else asked for at the terminal with
// `prompt`. None, with why in `error`, where it could not be had.
std::optional<QString> read(const QString& passwordFile, const QString& prompt, QString* error);

// A new password for the journal: from `passwordFile`, or typed twice at the terminal.
std::optional<QString> readNew(const QString& passwordFile, QString* error);

} // namespace SecretInput
