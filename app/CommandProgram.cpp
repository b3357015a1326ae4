/*
 * Runs the modes that end without a window and turns each outcome into an exit code. The command
 * line is parsed once, and the switch hands its fields to the command for that mode. Results go to
 * standard output, errors and warnings to standard error with the program's name in front, so
 * redirected output holds no messages.
 */
#include "app/CommandProgram.h"

#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "app/InitServerCommand.h"
#include "app/PinCommand.h"
#include "app/ProtectCommand.h"
#include "app/RunSetup.h"
#include "journal/JournalLocation.h"
#include "platform/Console.h"
#include "platform/MachineWideSettings.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <optional>

int runWithoutDisplay(int argc, char* argv[])
{
    // Output and error go to the console the command was typed in, also from a windowed program.
    Console::useParentConsole();
    // Must exist before the arguments are read through it below, and it starts no GUI, so no
    // display is needed.
    QCoreApplication app(argc, argv);
    QTranslator russian;
    // Loaded before parse(), because the parser's own error and help texts pass through Qt's
    // translation.
    loadRussianTranslation(russian);
    const CommandLine command = CommandLine::parse(QCoreApplication::arguments());
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (command.mode) {
    case CommandLine::Mode::Help:
    case CommandLine::Mode::Version:
        out << command.message << Qt::endl;
        return ExitCode::Done;
    case CommandLine::Mode::Error:
        err << "velmora: " << command.message << Qt::endl
            << "velmora --help: " << QStringLiteral("список параметров.") << Qt::endl;
        return ExitCode::Usage;
    case CommandLine::Mode::ExportCsv: {
        // Where no journal was chosen, the default path is used.
        const std::optional<QString> journal = chosenJournal(command);
        QString error;
        QString warning;
        const int code = runExportCommand(
            command, journal.value_or(JournalLocation::defaultPath()), &error, &warning);
        // The exit code decides which text counts. A warning belongs to an export that was
        // written, so the code stays Done.
        if (code != ExitCode::Done)
            err << "velmora: " << error << Qt::endl;
        else if (!warning.isEmpty())
            err << "velmora: " << warning << Qt::endl;
        return code;
    }
    case CommandLine::Mode::ProtectJournal: {
        const QString journal = command.journalFile.isEmpty() ? JournalLocation::defaultPath()
                                                              : command.journalFile;
        QString error;
        // Gets both streams, unlike the other commands, because it writes to them itself; only its
        // error is printed here.
        const int code = runProtectCommand(command, journal, out, err, &error);
        if (code != ExitCode::Done)
            err << "velmora: " << error << Qt::endl;
        return code;
    }
    case CommandLine::Mode::InitServer: {
        QString report;
        QString error;
        const int code = runInitServerCommand(
            command.serverAddress,
            command.journalFile.isEmpty() ? JournalLocation::defaultPath() : command.journalFile,
            command.passwordFile, command.journalPasswordFile, &report, &error);
        if (code == ExitCode::Done)
            out << report << Qt::endl;
        else
            err << "velmora: " << error << Qt::endl;
        return code;
    }
    case CommandLine::Mode::PinJournalKey:
    case CommandLine::Mode::UnpinJournalKey: {
        MachineWideSettings machine;
        QString report;
        QString error;
        // Both commands fill the same report and error, so one ending serves the two modes.
        const int code = command.mode == CommandLine::Mode::PinJournalKey
                             ? runPinCommand(command, machine, &report, &error)
                             : runUnpinCommand(machine, &report, &error);
        if (code == ExitCode::Done)
            out << report << Qt::endl;
        else
            err << "velmora: " << error << Qt::endl;
        return code;
    }
    // These need a display and are not run here; arriving with one of them ends in Failed. With no
    // default case, a compiler can warn about a mode that was added and not handled.
    case CommandLine::Mode::Test:
    case CommandLine::Mode::JournalWindow:
        break;
    }
    return ExitCode::Failed;
}
