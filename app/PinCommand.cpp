/*
 * Stores the journal's public key in the computer-wide settings, or removes it from there. Both
 * commands check for administrator rights before they touch the settings, and both leave their
 * message in report on success or in error on failure. Pinning takes the key from the command
 * line, else from the journal's own key set, else from the journal server, stopping at the first
 * one found. The value is kept under the name that MachineSettings::pinnedKey reads, so later runs
 * find it there.
 */
#include "app/PinCommand.h"

#include "app/CommandLine.h"
#include "app/MachineSettings.h"
#include "app/RunSetup.h"
#include "journal/JournalLocation.h"
#include "journal/JournalProtection.h"
#include "platform/MachineWideSettings.h"
#include "server/ServerConnection.h"
#include "server/ServerKeys.h"
#include "vault/KeyFingerprint.h"

#include <QDir>
#include <QSqlDatabase>

namespace {

// The text says that nothing was changed, so this may be returned only before the first write. The
// option goes into the message as the user typed it.
QString notAdministrator(const QString& option)
{
#ifdef Q_OS_WIN
    return QStringLiteral("%1 меняет настройки всего компьютера, и это может только "
                          "администратор: запустите командную строку от имени администратора "
                          "(правой кнопкой → «Запуск от имени администратора») и повторите "
                          "команду. Ничего не изменено.")
        .arg(option);
#else
    return QStringLiteral("%1 меняет настройки всего компьютера, и это может только "
                          "администратор (root): повторите команду через sudo. Ничего не "
                          "изменено.")
        .arg(option);
#endif
}

// The key of the journal at `journalPath`, or else of the journal server this run names or the
// settings name; empty, with `why`, where neither has one.
QByteArray keyToPin(const CommandLine& command, const QString& journalPath, QString* why)
{
    // A journal with its own key set settles the matter here, so no server is contacted and why
    // stays untouched.
    if (const std::optional<JournalKeys> keys = JournalProtection::keysOf(journalPath))
        return keys->publicKey();
    const std::optional<ServerAddress> address = chosenServer(command, true);
    // Filled on each path where a server is set but gives no key: the connection failed, reading
    // the keys failed, or the server holds none. Without an address it stays empty and the message
    // below says that no server is set.
    QString serverWhy;
    if (address) {
        ServerConnection::Opened server = ServerConnection::open(*address);
        std::optional<JournalKeys> keys;
        if (server.connection) {
            // The handle comes from the open connection, so server has to stay in scope until the
            // keys are read.
            QSqlDatabase database = server.connection->database();
            if (const ServerError error = ServerKeys::read(database, &keys); !error.ok())
                serverWhy = error.reason();
            else if (keys)
                return keys->publicKey();
            else
                serverWhy = QStringLiteral("у сервера журнала (%1) ключа тоже нет")
                                .arg(address->description());
        } else {
            serverWhy = server.error.reason();
        }
    }
    *why = QStringLiteral("Ключ не закреплён: журнал %1 не защищён паролем, %2. Укажите ключ "
                          "сам: velmora --pin-journal-key КЛЮЧ, где КЛЮЧ — открытый ключ, как его "
                          "показывает окно журнала психолога.")
               .arg(QDir::toNativeSeparators(journalPath),
                    address ? QStringLiteral("а сервер журнала не дал ключа: %1").arg(serverWhy)
                            : QStringLiteral("а сервер журнала не задан (--journal-server)"));
    return {};
}

} // namespace

int runPinCommand(const CommandLine& command, MachineWideSettings& machine, QString* report,
                  QString* error)
{
    if (!MachineWideSettings::administrator()) {
        *error = notAdministrator(QStringLiteral("--pin-journal-key"));
        return ExitCode::Failed;
    }
    QByteArray key = command.pinKey;
    if (key.isEmpty()) {
        const QString journal =
            command.journalFile.isEmpty() ? JournalLocation::defaultPath() : command.journalFile;
        // error is passed as why, so when the key comes back empty it already holds the
        // explanation and the command only has to return.
        key = keyToPin(command, journal, error);
        if (key.isEmpty())
            return ExitCode::Failed;
    }
    // The setting holds text, not raw bytes, in the spelling that MachineSettings::pinnedKey turns
    // back into a key with publicKeyOf.
    const QString text = KeyFingerprint::textOf(key);
    QString why;
    if (!machine.setValue(QLatin1String(MachineSettings::pinnedKeyName), text, &why)) {
        *error = QStringLiteral("Ключ журнала не закреплён: %1.").arg(why);
        return ExitCode::Failed;
    }
    *report = QStringLiteral("Ключ журнала закреплён в %1: %2\n"
                             "Отпечаток ключа журнала: %3. Сверьте его с отпечатком в окне "
                             "журнала психолога: с этих пор результаты на этом компьютере "
                             "запечатываются только этим ключом.")
                  .arg(machine.location(), text, KeyFingerprint::of(key));
    return ExitCode::Done;
}

int runUnpinCommand(MachineWideSettings& machine, QString* report, QString* error)
{
    if (!MachineWideSettings::administrator()) {
        *error = notAdministrator(QStringLiteral("--unpin-journal-key"));
        return ExitCode::Failed;
    }
    const QString name = QLatin1String(MachineSettings::pinnedKeyName);
    // With no pin there is nothing to remove, and that counts as success, so the command can be
    // repeated without failing.
    if (!machine.contains(name)) {
        *report = QStringLiteral("Ключ журнала на этом компьютере не закреплён (%1): ничего не "
                                 "изменено.")
                      .arg(machine.location());
        return ExitCode::Done;
    }
    // Taken before the removal, because afterwards the value is gone and the report could not name
    // the old key. Where this comes out empty, the report leaves the fingerprint out.
    const QString was =
        KeyFingerprint::of(KeyFingerprint::publicKeyOf(machine.value(name).toString()));
    QString why;
    if (!machine.remove(name, &why)) {
        *error = QStringLiteral("Ключ журнала не снят: %1.").arg(why);
        return ExitCode::Failed;
    }
    *report =
        QStringLiteral("Ключ журнала снят с этого компьютера (%1)%2. Теперь любой, кто "
                       "работает за этим компьютером, может подменить ключи журнала.")
            .arg(machine.location(),
                 was.isEmpty() ? QString() : QStringLiteral(", его отпечаток был %1").arg(was));
    return ExitCode::Done;
}
