#pragma once

#include "server/ServerAddress.h"
#include "ui/journal/JournalWindow.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct CommandLine;

// The journal at `path`; where it is the one whose results go to `server`, every computer's
// results on the server, with this journal shown while the server does not answer. The list's
// validity marks are made under `thresholds`. `keysOpened` learns the keys the password opens,
// which sign what the window's sender sends.
using KeysOpened = std::function<void(std::shared_ptr<const OpenedKeys>)>;
JournalWindow::OpenedSource openJournalSource(
    const QString& path, const std::optional<ServerAddress>& server, const QString& sentJournal,
    const ValidityThresholds& thresholds = {}, const KeysOpened& keysOpened = [](auto) {});

// `velmora --journal`: the journal window, as a single instance of its own beside the test's.
// Returns the process's exit code.
int runJournalWindow(int argc, char* argv[], const CommandLine& command);
