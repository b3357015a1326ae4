#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "app/InitServerCommand.h"
#include "app/UserSettings.h"
#include "journal/Journal.h"
#include "journal/JournalLocation.h"
#include "journal/SqliteJournalSource.h"
#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "platform/SingleInstance.h"
#include "server/ServerJournalSource.h"
#include "server/ServerOrLocalSource.h"
#include "server/ServerSync.h"
#include "ui/AboutUnit.h"
#include "ui/ApplicationExit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/ModalWindow.h"
#include "ui/ResultJournaling.h"
#include "ui/TestUnit.h"
#include "ui/journal/JournalWindow.h"

#include <QApplication>
#include <QDir>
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

// The journal server this run copies its results to: the command line's, or the settings file's.
// None without a journal, since the server gets what the journal has kept.
std::optional<ServerAddress> chosenServer(const CommandLine& command, bool journalKept)
{
    if (!journalKept)
        return std::nullopt;
    const QSettings settings(UserSettings::Organization.toString(),
                             UserSettings::Application.toString());
    const QString text = command.serverAddress.isEmpty() ? UserSettings::serverAddress(settings)
                                                         : command.serverAddress;
    if (text.isEmpty())
        return std::nullopt;
    QString why;
    ServerAddress address = ServerAddress::parse(text, &why);
    if (!address.isValid()) {
        // The test goes on; the result stays in the journal on this computer.
        QTextStream(stderr) << "velmora: "
                            << QStringLiteral("сервер журнала из настроек не "
                                              "используется: %1.")
                                   .arg(why)
                            << Qt::endl;
        return std::nullopt;
    }
    return address;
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
        const int code =
            runExportCommand(command, journal.value_or(JournalLocation::defaultPath()), &error);
        if (code != ExitCode::Done)
            err << "velmora: " << error << Qt::endl;
        return code;
    }
    case CommandLine::Mode::InitServer: {
        QString report;
        QString error;
        const int code = runInitServerCommand(command.serverAddress, &report, &error);
        if (code == ExitCode::Done)
            out << report << Qt::endl;
        else
            err << "velmora: " << error << Qt::endl;
        return code;
    }
    case CommandLine::Mode::Test:
    case CommandLine::Mode::JournalWindow:
        break;
    }
    return ExitCode::Failed;
}

// The journal at `path`; where it is the one whose results go to `server`, every computer's
// results on the server, with this journal shown while the server does not answer.
JournalWindow::OpenedSource openJournalSource(const QString& path,
                                              const std::optional<ServerAddress>& server,
                                              const QString& sentJournal)
{
    Journal::Opened opened = Journal::open(path);
    if (!opened.journal)
        return {nullptr, QStringLiteral("Журнал %1 не открыт: %2.")
                             .arg(QDir::toNativeSeparators(path), opened.error.reason())};
    if (server && path == sentJournal)
        return {std::make_unique<ServerOrLocalSource>(*server, std::move(opened.journal)),
                QString()};
    return {std::make_unique<SqliteJournalSource>(std::move(opened.journal)), QString()};
}

// `velmora --journal`: the journal window, as a single instance of its own beside the test's.
int runJournalWindow(int argc, char* argv[], const CommandLine& command)
{
    SingleInstance instance(SingleInstance::defaultName() + QStringLiteral("-journal"));
    if (!instance.claim())
        return 0;

    // Its own window class on X11, so that a dock shows it under its own launcher.
    qputenv("RESOURCE_NAME", "velmora-journal");
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora.Journal"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora-journal-32.png")));
    QTranslator russian;
    loadRussianTranslation(russian);
    // Dates, month names and numbers in the window's own controls are Russian too.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QSettings settings(UserSettings::Organization.toString(), UserSettings::Application.toString());
    const ItemList items = ItemList::builtIn();
    const QString path =
        command.journalFile.isEmpty() ? JournalLocation::defaultPath() : command.journalFile;
    const std::optional<ServerAddress> server = chosenServer(command, true);
    const auto openSource = [&server, path](const QString& chosen) {
        return openJournalSource(chosen, server, path);
    };
    JournalWindow window(openSource, path, items, settings);
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &window,
                     &JournalWindow::comeForward);
    window.show();
    instance.listen();
    // With the journal window open, results still waiting go to the journal server as well,
    // and as often as the window asks the server again: whoever watches the waiting count sees
    // it fall soon after the server is back, not minutes later.
    std::unique_ptr<ServerSync> serverSync;
    if (server) {
        serverSync =
            std::make_unique<ServerSync>(path, *server, ServerJournalSource::DefaultRetryInterval);
        serverSync->sendNow();
    }
    return QApplication::exec();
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
    const std::optional<QString> journalPath = chosenJournal(command);
    std::unique_ptr<ResultJournaling> journaling;
    // Results not yet on the journal server go there in the background, from the start on.
    std::unique_ptr<ServerSync> serverSync;

    // The other windows are made, in their fixed order, when first needed: the testee window
    // opens without waiting for them.
    const auto createHiddenWindows = [&] {
        if (frmTest)
            return;
        items.emplace(ItemList::builtIn());
        frmDiagramma = std::make_unique<TfrmDiagramma>(frmFIO, TestRun, terminateApplication);
        frmTest =
            std::make_unique<TfrmTest>(TestRun, *items, frmDiagramma.get(), terminateApplication);
        frmAbout = new TfrmAbout(&frmFIO);
        journaling = std::make_unique<ResultJournaling>(frmFIO, TestRun, *frmTest, *frmDiagramma,
                                                        journalPath);
        if (serverSync)
            QObject::connect(journaling.get(), &ResultJournaling::resultKept, serverSync.get(),
                             &ServerSync::sendNow);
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
    if (const std::optional<ServerAddress> server =
            chosenServer(command, journalPath.has_value())) {
        serverSync = std::make_unique<ServerSync>(*journalPath, *server);
        // The test windows say nothing of the server; whoever looks at the output learns why
        // results wait, once for each new cause.
        QObject::connect(serverSync.get(), &ServerSync::roundFinished, serverSync.get(),
                         [said = QString()](const ServerUpload::Outcome& outcome) mutable {
                             const QString reason = outcome.error.reason();
                             if (reason != said && !reason.isEmpty())
                                 QTextStream(stderr) << "velmora: " << reason << Qt::endl;
                             said = reason;
                         });
        serverSync->sendNow();
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    const CommandLine command = CommandLine::parse(argumentsOf(argc, argv));
    if (command.mode == CommandLine::Mode::JournalWindow)
        return runJournalWindow(argc, argv, command);
    if (command.mode != CommandLine::Mode::Test)
        return runWithoutDisplay(argc, argv);
    return runTest(argc, argv, command);
}
