#pragma once

#include "journal/Journal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What the program was asked to do on its command line. Nothing here needs a display, so a
// bad option is answered before any window or single-instance check.
struct CommandLine {
    enum class Mode {
        Test,      // no option: administer the test, as always
        Help,
        Version,
        ExportCsv, // write the journal as CSV and end
        JournalWindow, // open the window onto the journal
        InitServer, // create or bring up to date the journal on a PostgreSQL server, and end
        ProtectJournal, // protect the journal with a password, print the recovery code, and end
        PinJournalKey,   // pin the journal's public key in the machine-wide settings, and end
        UnpinJournalKey, // take the pin away, and end
        Error,     // `message` says what is wrong
    };

    Mode mode = Mode::Test;
    QString message;     // the help text, the version line, or what is wrong
    QString journalFile; // another journal than the default one; empty for the default
    bool noJournal = false;
    QString exportPath;
    JournalFilter exportFilter;
    bool plainCsv = false;
    // The group this run's result receives in place of the settings' current group (--group),
    // empty for none; unset: the settings say. An export's --group is in exportFilter instead.
    std::optional<QString> group;
    // A journal server for this run (--journal-server), or the server to set up
    // (--init-server): libpq's connection string or a service name, checked, never a password.
    QString serverAddress;
    // The file whose first line is the journal's password or recovery code (--password-file), for
    // --protect-journal and --export-csv; empty: asked for at the terminal.
    QString passwordFile;
    // For --init-server: the file whose first line is the journal's password or recovery code
    // (--sign-with), which signs what the server holds unsigned; empty: nothing is.
    QString journalPasswordFile;
    // The journal window started anew once locked: the journal to show first, where it is not
    // the one the command line names, and the note its lock pane shows (JournalRelaunch).
    QString reopenJournal;
    QString lockedNote;
    // The public key --pin-journal-key was given, checked; empty: the journal's, or the server's.
    QByteArray pinKey;

    static CommandLine parse(const QStringList& arguments);
};

// Exit codes: 0 done, 1 the work failed, 2 the command line was wrong.
namespace ExitCode {
inline constexpr int Done = 0;
inline constexpr int Failed = 1;
inline constexpr int Usage = 2;
} // namespace ExitCode
