#include "app/JournalWindowProgram.h"

#include "app/CommandLine.h"
#include "app/RunSetup.h"
#include "app/UserSettings.h"
#include "journal/Journal.h"
#include "journal/JournalLocation.h"
#include "journal/SqliteJournalSource.h"
#include "logic/ItemList.h"
#include "platform/SingleInstance.h"
#include "server/ServerJournalSource.h"
#include "server/ServerOrLocalSource.h"
#include "server/ServerSync.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <memory>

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
