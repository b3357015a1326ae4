#pragma once

#include "server/ServerAddress.h"

#include <QString>

#include <optional>

class QTranslator;
struct CommandLine;

// What every way of running the program shares: Qt's Russian translation, and the journal and
// journal server a run uses, from its command line and the user's settings.

// Qt's own dialogs, message boxes and command-line messages speak Russian, whatever the
// system language: Qt's translation, the few texts it lacks (QtTextGaps), and Russian as the
// default locale for what Qt words from the locale (file types, sizes and dates).
void loadRussianTranslation(QTranslator& translator);

// The journal this run keeps its result in; none for --no-journal or "journal=false", unless a
// journal file is named for this run.
std::optional<QString> chosenJournal(const CommandLine& command);

// The group a result kept now receives: --group's for the whole run, or else the settings'
// current group, read anew from the settings file each time, since the journal window may have
// changed it meanwhile. Empty for none.
QString groupForResult(const CommandLine& command);

// The single instance the journal window runs as, beside the test's own: a test that begins
// asks it to lock.
QString journalWindowInstanceName();

// The journal server this run copies its results to: the command line's, or the settings file's.
// None without a journal, since the server gets what the journal has kept.
std::optional<ServerAddress> chosenServer(const CommandLine& command, bool journalKept);
