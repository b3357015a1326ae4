#include "app/CommandLine.h"
#include "app/CommandProgram.h"
#include "app/JournalWindowProgram.h"
#include "app/TestProgram.h"
#include "platform/ProcessEnd.h"
#include "platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace {

// Taken from argv directly, since QCoreApplication::arguments() needs an application object and
// none exists yet when the mode is chosen.
QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

// Reads the command line and hands over to one of the program's three ways of running (app/).
int main(int argc, char* argv[])
{
    ProcessEnd::arm();
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    const CommandLine command = CommandLine::parse(argumentsOf(argc, argv));
    // The journal window and the commands may hold the journal's keys and opened results; the
    // test holds one result, which it seals before it keeps it.
    if (command.mode != CommandLine::Mode::Test)
        ProcessMemory::closeToOtherProcesses();
    if (command.mode == CommandLine::Mode::JournalWindow)
        return ProcessEnd::leaving(runJournalWindow(argc, argv, command));
    if (command.mode != CommandLine::Mode::Test)
        return ProcessEnd::leaving(runWithoutDisplay(argc, argv));
    return ProcessEnd::leaving(runTest(argc, argv, command));
}
