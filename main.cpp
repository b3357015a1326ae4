#include "journal/CommandLine.h"
#include "journal/ExportCommand.h"
#include "journal/JournalLocation.h"
#include "journal/UserSettings.h"
#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "platform/SingleInstance.h"
#include "ui/AboutUnit.h"
#include "ui/ApplicationExit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/ModalWindow.h"
#include "ui/ResultJournaling.h"
#include "ui/TestUnit.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Qt's own dialogs, message boxes and command-line messages speak Russian, whatever the
// system language.
void loadRussianTranslation(QTranslator& translator)
{
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The journal this run keeps its result in; none for --no-journal or "journal=false", unless a
// journal file is named for this run.
std::optional<QString> chosenJournal(const CommandLine& command)
{
    if (command.noJournal)
        return std::nullopt;
    if (!command.journalFile.isEmpty())
        return command.journalFile;
    const QSettings settings(UserSettings::Organization.toString(),
                             UserSettings::Application.toString());
    if (!UserSettings::journalEnabled(settings))
        return std::nullopt;
    return JournalLocation::defaultPath();
}

// Everything but the test itself: help, version, export, or a wrong command line. No display,
// no single-instance check, so it works while a test is running.
int runWithoutDisplay(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTranslator russian;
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
        const std::optional<QString> journal = chosenJournal(command);
        QString error;
        const int code = runExportCommand(command, journal.value_or(JournalLocation::defaultPath()),
                                          &error);
        if (code != ExitCode::Done)
            err << "velmora: " << error << Qt::endl;
        return code;
    }
    case CommandLine::Mode::Test:
        break;
    }
    return ExitCode::Failed;
}

int runTest(int argc, char* argv[], const CommandLine& command)
{
    // A second start only brings the running copy forward, before it touches the display.
    SingleInstance instance;
    if (!instance.claim())
        return 0;

    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora-32.png")));
    // The windows are set in Arial; making it the default too spares loading a font that
    // nothing shows.
    QFont arial = QApplication::font();
    arial.setFamilies({QStringLiteral("Arial")});
    QApplication::setFont(arial);
    // Hidden windows are not closed ones: the program ends only through terminateApplication().
    QApplication::setQuitOnLastWindowClosed(false);

    TTestRun TestRun;
    std::optional<ItemList> items; // read with the question window that shows them

    TfrmFIO frmFIO(terminateApplication);
    std::unique_ptr<TfrmDiagramma> frmDiagramma;
    std::unique_ptr<TfrmTest> frmTest;
    TfrmAbout* frmAbout = nullptr; // owned by the testee window, above which it opens

    // The journal is looked at only when a test ends: nothing of it slows the start.
    std::unique_ptr<ResultJournaling> journaling;

    // The other windows are made, in their fixed order, when first needed: the testee window
    // opens without waiting for them.
    const auto createHiddenWindows = [&] {
        if (frmTest)
            return;
        items.emplace(ItemList::builtIn());
        frmDiagramma = std::make_unique<TfrmDiagramma>(frmFIO, TestRun, terminateApplication);
        frmTest = std::make_unique<TfrmTest>(TestRun, *items, frmDiagramma.get(),
                                             terminateApplication);
        frmAbout = new TfrmAbout(&frmFIO);
        journaling = std::make_unique<ResultJournaling>(frmFIO, TestRun, *frmTest, *frmDiagramma,
                                                        chosenJournal(command));
    };
    QObject::connect(&frmFIO, &TfrmFIO::testStarted, &frmFIO, [&] {
        createHiddenWindows();
        frmTest->show();
    });
    QObject::connect(&frmFIO, &TfrmFIO::aboutRequested, &frmFIO, [&] {
        createHiddenWindows();
        openModal(frmAbout);
    });
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &frmFIO,
                     &TfrmFIO::comeForward);

    frmFIO.show();
    // Neither is needed to draw the testee window; both are in place before any event is taken.
    QTranslator russian;
    loadRussianTranslation(russian);
    instance.listen();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    const CommandLine command = CommandLine::parse(argumentsOf(argc, argv));
    if (command.mode != CommandLine::Mode::Test)
        return runWithoutDisplay(argc, argv);
    return runTest(argc, argv, command);
}
