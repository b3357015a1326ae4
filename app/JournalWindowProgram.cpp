#include "app/JournalWindowProgram.h"

#include "app/CommandLine.h"
#include "app/JournalRelaunch.h"
#include "app/MachineSettings.h"
#include "app/RunSetup.h"
#include "app/UserSettings.h"
#include "journal/Journal.h"
#include "journal/JournalLocation.h"
#include "logic/ItemList.h"
#include "platform/SingleInstance.h"
#include "server/ServerJournalSource.h"
#include "server/ServerOrLocalSource.h"
#include "server/ServerSync.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>

#include <memory>

// The journal at `path`, read-only and never made; where it is the one whose results go to
// `server`, every computer's results on the server, with this journal shown while the server
// does not answer. A protected journal, and a computer that keeps no journal but the key set
// beside it, open locked: the server's results open with the same password. `keysOpened` learns
// the keys the password opened, which sign what the window's sender sends.
JournalWindow::OpenedSource openJournalSource(const QString& path,
                                              const std::optional<ServerAddress>& server,
                                              const QString& sentJournal,
                                              const ValidityThresholds& thresholds,
                                              const KeysOpened& keysOpened)
{
    if (!server || path != sentJournal)
        return JournalWindow::openJournalFile(path, {}, {}, thresholds);
    const ServerAddress address = *server;
    JournalWindow::OpenedSource opened = JournalWindow::openJournalFile(
        path,
        [&address, thresholds](std::unique_ptr<Journal> journal) -> std::unique_ptr<JournalSource> {
            return ServerOrLocalSource::of(address, std::move(journal), nullptr, thresholds);
        },
        [address, thresholds,
         keysOpened](std::unique_ptr<Journal> journal,
                     std::shared_ptr<const OpenedKeys> keys) -> std::unique_ptr<JournalSource> {
            keysOpened(keys);
            return ServerOrLocalSource::of(address, std::move(journal), std::move(keys),
                                           thresholds);
        },
        thresholds);
    if (opened.absent != JournalWindow::Absence::NoResultsYet)
        return opened;
    // A computer that has kept no result itself, such as the psychologist's, still shows every
    // computer's from the server once the key set is beside its journal's place: the sender
    // brings it from the server, and the window looks again meanwhile.
    const std::optional<JournalKeys> keys = JournalProtection::keysOf(path);
    if (!keys)
        return opened;
    JournalWindow::OpenedSource locked;
    locked.lockedBy = keys;
    locked.unlock = [address, path, thresholds,
                     keysOpened](std::shared_ptr<const OpenedKeys> openedKeys) {
        keysOpened(openedKeys);
        return JournalWindow::OpenedSource{
            std::make_unique<ServerOrLocalSource>(address, path, std::move(openedKeys),
                                                  ServerJournalSource::Intervals{}, thresholds),
            QString()};
    };
    return locked;
}

int runJournalWindow(int argc, char* argv[], const CommandLine& command)
{
    // A second start brings the window forward, and opens in it the journal its command line
    // names, as Файл › Открыть журнал does.
    SingleInstance instance(journalWindowInstanceName());
    const QString named = command.journalFile.isEmpty()
                              ? QString()
                              : QFileInfo(command.journalFile).absoluteFilePath();
    const InstanceRequest request =
        named.isEmpty() ? InstanceRequest::comeForward() : InstanceRequest::open(named);
    if (!instance.claim(request)) {
        if (request.encoded().isEmpty()) {
            QTextStream(stderr) << QStringLiteral("velmora: журнал %1 не передан открытому окну "
                                                  "журнала: в пути есть управляющие символы или он "
                                                  "длиннее %2 байт.")
                                       .arg(QDir::toNativeSeparators(named))
                                       .arg(InstanceRequest::MaxPath)
                                << Qt::endl;
            return 1;
        }
        return 0;
    }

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
    // With "journal=false", nothing is kept, so there is nothing to show, nor to send; a journal
    // named on the command line, or chosen in the window, is still shown.
    const bool journalKept = chosenJournal(command).has_value();
    const std::optional<ServerAddress> server = chosenServer(command, journalKept);
    // The validity marks' rules, from the machine-wide settings alone.
    const ValidityThresholds thresholds = MachineSettings::validityThresholds();
    // The sender of the window's own journal signs the changes of group made here once the
    // password has opened the keys.
    std::shared_ptr<const OpenedKeys> signer;
    std::unique_ptr<ServerSync> serverSync;
    const KeysOpened keysOpened = [&signer, &serverSync](std::shared_ptr<const OpenedKeys> keys) {
        signer = keys;
        if (serverSync)
            serverSync->setSigner(std::move(keys));
    };
    const auto openSource = [&server, path, journalKept, thresholds,
                             keysOpened](const QString& chosen) -> JournalWindow::OpenedSource {
        if (!journalKept && chosen == path)
            return {nullptr, QString(), JournalWindow::Absence::SwitchedOff};
        return openJournalSource(chosen, server, path, thresholds, keysOpened);
    };
    // The group results kept on this computer receive, written at once: a test running beside
    // the window reads it anew for each result.
    JournalGrouping::CurrentGroup currentGroup{
        [&settings] { return UserSettings::currentGroup(settings); },
        [&settings](const QString& group) {
            UserSettings::setCurrentGroup(settings, group);
            settings.sync();
        }};
    // A journal kept in the clear is offered protection as the window opens it, except where its
    // results go to a journal server: there it takes the server's key set at the next sending,
    // and a password chosen here would make keys of its own, which the server would refuse.
    JournalWindow::Options options;
    options.pinnedKey = MachineSettings::pinnedKey();
    // Under a pin the journal takes the pinned key at the next test; keys of its own would be
    // another key.
    options.offerProtection = !server && !options.pinnedKey;
    options.validity = thresholds;
    // A copy started anew once locked shows the journal the locked one showed.
    const QString shown = command.reopenJournal.isEmpty() ? path : command.reopenJournal;
    JournalWindow window(openSource, shown, items, settings, std::move(currentGroup), options);
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &window,
                     &JournalWindow::comeForward);
    QObject::connect(&instance, &SingleInstance::openRequested, &window, &JournalWindow::openAsked);
    QObject::connect(&instance, &SingleInstance::lockRequested, &window,
                     &JournalWindow::lockForTest);
    // Locked, the process ends and starts anew: nothing opened outlives the lock in its memory.
    QObject::connect(&window, &JournalWindow::lockedAway, &app, [&](const QString& note) {
        if (JournalRelaunch::start(window, instance, path, note))
            QCoreApplication::exit(0);
    });
    window.show();
    window.showLockNote(command.lockedNote);
    instance.listen();
    // With the journal window open, results still waiting go to the journal server as well,
    // and as often as the window asks the server again: whoever watches the waiting count sees
    // it fall soon after the server is back, not minutes later.
    if (server) {
        serverSync = std::make_unique<ServerSync>(
            path, *server, ServerJournalSource::DefaultRetryInterval, options.pinnedKey);
        if (signer)
            serverSync->setSigner(signer);
        serverSync->sendNow();
    }
    return QApplication::exec();
}
