/*
 * Creates or updates the journal on a PostgreSQL server and tells the user what was done.
 * runInitServerCommand() reads the address, gets the local journal's keys, opens them if signing
 * was asked for, connects as the database's owner and lets ServerSchema::initialize() do the work.
 * What that call leaves in its Initialized value, above all the version it started from and what
 * became of the key, then picks the sentences of the report. A step that fails puts one sentence
 * in error and ends the command, and the steps on the local journal come before the connection.
 */
#include "app/InitServerCommand.h"

#include "app/CommandLine.h"
#include "app/RunSetup.h"
#include "app/SecretInput.h"
#include "journal/JournalProtection.h"
#include "journal/PinnedKey.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerGrants.h"
#include "server/ServerSchema.h"
#include "server/ServerSchemaVersion.h"

#include <QDir>
#include <QSqlDatabase>

namespace {

// Words a failed initialize() for the user. Two problems are solved with the local journal, so
// their texts name its path and the command to run; the rest use the error's own reason. The text
// has no final full stop, because the caller sets it inside a sentence that ends with one.
QString refusal(const ServerError& failed, const QString& journalPath)
{
    switch (failed.problem) {
    case ServerProblem::NotProtectedHere:
        return QStringLiteral("на сервере есть результаты, записанные прежней версией в открытом "
                              "виде, и их нужно запечатать ключом журнала, а журнал этого "
                              "компьютера «%1» не защищён паролем: сначала защитите его "
                              "(velmora --protect-journal или «Защитить журнал…» в окне журнала), "
                              "затем повторите velmora --init-server")
            .arg(QDir::toNativeSeparators(journalPath));
    case ServerProblem::OtherKeys:
        return QStringLiteral("на сервере уже записан ключ другого журнала, чем журнал этого "
                              "компьютера «%1»: результаты на сервере открывает другой пароль. "
                              "Выполните velmora --init-server с журналом, которым психолог "
                              "защитил журнал сервера (--journal-file ПУТЬ)")
            .arg(QDir::toNativeSeparators(journalPath));
    default:
        return failed.reason();
    }
}

// Tells what became of the key on the server, seen from this computer's journal. Stored and Kept
// name this journal's key, Updated the copy with a newer password, while Foreign and None mean
// that the server does not hold this journal's key.
QString keyReport(ServerSchema::Initialized::Key key, const QString& journalPath)
{
    using Key = ServerSchema::Initialized::Key;
    switch (key) {
    case Key::Stored:
        return QStringLiteral("На сервер записан ключ журнала этого компьютера (%1): компьютеры "
                              "класса запечатывают им результаты, а открывает их только пароль "
                              "психолога.")
            .arg(QDir::toNativeSeparators(journalPath));
    case Key::Updated:
        return QStringLiteral("Ключ журнала на сервере заменён копией с паролем, заданным на "
                              "этом компьютере позже.");
    case Key::Kept:
        return QStringLiteral("Ключ журнала на сервере тот же, что у журнала этого компьютера.");
    case Key::Foreign:
        return QStringLiteral("На сервере уже есть ключ журнала; журнал этого компьютера не "
                              "защищён, и он получит этот ключ при первой отправке результатов.");
    case Key::None:
        return QStringLiteral("Ключа журнала на сервере пока нет: компьютеры класса не отправляют "
                              "результаты, пока психолог не задаст его — откроет окно журнала "
                              "своим паролем или выполнит velmora --init-server на компьютере "
                              "с защищённым журналом.");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can point out a new enumerator that has no sentence.
    return {};
}

// The grants each role needs on the layout's tables: those given to layout 1 or 2 went with its
// table, the wrapped key of layout 4 has a table of its own, and the signatures of layout 5 are
// columns the psychologist's role writes.
QString grantsReport()
{
    // Each list of grants is joined with a line break and two spaces, and the same pair stands
    // before %1 and %2, so the first grant is indented like the others. Both lists go into a
    // single arg() call, which fills the places in one pass and leaves a percent sign inside a
    // grant alone.
    return QStringLiteral("Ролям нужны права на новые таблицы (права, данные версии 1 или 2, "
                          "ушли вместе с её таблицей, версия 4 добавила таблицу "
                          "velmora_key_wrapped, а версия 5 — столбцы подписей). Роли "
                          "компьютеров класса (в README — "
                          "velmora_lab) — только добавлять результаты и читать открытый ключ "
                          "журнала:\n  %1\n"
                          "Роли психолога (в README — velmora_psychologist) — ещё читать, "
                          "удалять результаты, менять их группу и задавать ключ журнала, "
                          "закрытую часть ключа тоже:\n  %2")
        .arg(ServerGrants::lab().join(QStringLiteral("\n  ")),
             ServerGrants::psychologist().join(QStringLiteral("\n  ")));
}

// The owner's connection: with the password of `passwordFile` where one is named, else with what
// libpq's own files give, and where they give none, with the password typed at the terminal.
ServerConnection::Opened connectAsOwner(const ServerAddress& address, const QString& passwordFile,
                                        QString* error)
{
    // Gives each failed connection the same ending: the sentence with the server's description
    // goes to error, and the caller gets a null connection with the reason beside it.
    const auto failed = [&](const ServerError& why) {
        *error =
            QStringLiteral("Сервер журнала (%1): %2.").arg(address.description(), why.reason());
        return ServerConnection::Opened{nullptr, why};
    };
    // The attempt without a password is made only where no file was named. With a file, its
    // password is used from the start, whatever libpq could have found by itself.
    if (passwordFile.isEmpty()) {
        ServerConnection::Opened server = ServerConnection::open(address);
        // Only a missing password leads on to the question below. Another failure, such as a
        // server that cannot be reached, would not be cured by typing one, so it is returned at
        // once.
        if (server.connection || server.error.problem != ServerProblem::NoPassword)
            return server.connection ? std::move(server) : failed(server.error);
    }
    QString why;
    // Serves both remaining cases: a named file is read, and with an empty path the prompt is
    // shown at the terminal.
    std::optional<QString> password = SecretInput::read(
        passwordFile,
        QStringLiteral("Пароль владельца базы журнала (%1): ").arg(address.description()), &why);
    if (!password) {
        *error = why;
        // The reason from SecretInput is passed on as it is, without the server's description,
        // because the server was not what failed.
        return {nullptr, {ServerProblem::NoPassword, QString()}};
    }
    ServerConnection::Opened server = ServerConnection::open(address, *password);
    // The characters are overwritten right after the attempt, before its result is looked at, so
    // this happens whether or not the connection was made.
    password->fill(u'\0');
    return server.connection ? std::move(server) : failed(server.error);
}

} // namespace

// The journal's keys opened with the first line of `journalPasswordFile`; null where none is
// named. False, with why in `error`, where they could not be opened.
bool openSigner(const QString& journalPasswordFile, const std::optional<JournalKeys>& keys,
                const QString& journalPath, std::shared_ptr<const OpenedKeys>* signer,
                QString* error)
{
    // Not asking for a signature is a success, and signer is left untouched. The caller must
    // therefore pass a pointer that is null to begin with, as null is what later means unsigned.
    if (journalPasswordFile.isEmpty())
        return true;
    // Without keys there is nothing the secret could open, so this is settled before the file is
    // read.
    if (!keys) {
        *error = QStringLiteral("--sign-with: журнал «%1» не защищён паролем, "
                                "подписывать нечем.")
                     .arg(QDir::toNativeSeparators(journalPath));
        return false;
    }
    QString why;
    // The prompt is empty because the path cannot be: the function has already returned for an
    // empty one, so the secret comes from the file.
    std::optional<QString> typed = SecretInput::read(journalPasswordFile, QString(), &why);
    if (!typed) {
        *error = why;
        return false;
    }
    // The text may be the journal's password or its recovery code; unlock() gets it either way. It
    // is overwritten on the next line, before the outcome is examined, so the failing path is
    // covered too.
    const JournalProtection::Unlocked unlocked = JournalProtection::unlock(*keys, *typed);
    typed->fill(u'\0');
    if (!unlocked.keys) {
        *error = QStringLiteral("--sign-with: %1").arg(unlocked.message());
        return false;
    }
    *signer = unlocked.keys;
    return true;
}

// Fills report on success and error otherwise. Usage is returned only for an address that cannot
// be read; what fails after that is Failed.
int runInitServerCommand(const QString& text, const QString& journalPath,
                         const QString& passwordFile, const QString& journalPasswordFile,
                         QString* report, QString* error)
{
    QString why;
    const ServerAddress address = ServerAddress::parse(text, &why);
    // The address comes as text and is parsed here again, since the command line keeps the typed
    // form and not the parsed object.
    if (!address.isValid()) {
        *error = QStringLiteral("--init-server: %1.").arg(why);
        return ExitCode::Usage;
    }
    // Holds no value for a journal without password protection. That is not an error yet:
    // initialize() receives it as it is and answers NotProtectedHere if the keys turn out to be
    // needed.
    const std::optional<JournalKeys> keys = JournalProtection::keysOf(journalPath);
    std::shared_ptr<const OpenedKeys> signer;
    // Done before connecting, so a wrong journal password ends the command while the server is
    // still untouched.
    if (!openSigner(journalPasswordFile, keys, journalPath, &signer, error))
        return ExitCode::Failed;
    ServerConnection::Opened server = connectAsOwner(address, passwordFile, error);
    if (!server.connection)
        return ExitCode::Failed;
    QSqlDatabase database = server.connection->database();
    ServerSchema::Initialized done;
    // signer.get() is null without --sign-with. The fields of done are read only after this test,
    // once the call has succeeded.
    if (const ServerError failed = ServerSchema::initialize(database, keys, &done, signer.get());
        !failed.ok()) {
        *error = QStringLiteral("Журнал на сервере (%1) не создан и не изменён: %2.")
                     .arg(address.description(), refusal(failed, journalPath));
        return ExitCode::Failed;
    }
    // The order of the branches matters, since done.from is the version found on the server, with
    // 0 for no journal yet. Versions 1 and 2 had open copies to seal, 4 lacked only the
    // signatures, and the last branch takes what is left: 3, if the current version is 5. The
    // texts describe particular steps, so a new layout needs them gone through again.
    const int current = ServerSchema::currentVersion();
    QStringList lines;
    if (done.from == current)
        lines << QStringLiteral("Журнал на сервере (%1) уже версии %2: его таблицы не изменены.")
                     .arg(address.description())
                     .arg(current);
    else if (done.from == 0)
        lines << QStringLiteral("Журнал на сервере (%1) создан, версия %2.")
                     .arg(address.description())
                     .arg(current);
    else if (done.from < 3)
        lines << QStringLiteral("Журнал на сервере (%1) обновлён с версии %2 до версии %3: "
                                "результатов запечатано ключом журнала — %4, их открытые копии "
                                "удалены вместе с прежней таблицей.")
                     .arg(address.description())
                     .arg(done.from)
                     .arg(current)
                     .arg(done.sealed);
    else if (done.from == 4)
        lines << QStringLiteral("Журнал на сервере (%1) обновлён с версии %2 до версии %3: "
                                "удаления результатов, ключ журнала и изменения группы теперь "
                                "подписываются ключом журнала, и компьютеры не выполняют "
                                "изменений без подписи; все результаты на месте.")
                     .arg(address.description())
                     .arg(done.from)
                     .arg(current);
    else
        lines << QStringLiteral("Журнал на сервере (%1) обновлён с версии %2 до версии %3: "
                                "закрытая часть ключа журнала перенесена в таблицу "
                                "velmora_key_wrapped, которую читает только роль психолога, и "
                                "сервер теперь не принимает результаты, оконченные позже, чем "
                                "через сутки по его часам, и больше %4 результатов одного "
                                "компьютера за час, а удаления результатов, ключ журнала и "
                                "изменения группы подписываются ключом журнала; все результаты "
                                "на месте.")
                     .arg(address.description())
                     .arg(done.from)
                     .arg(current)
                     .arg(ServerSchema::ResultsPerComputerHour);
    // Follows the sentence on the tables in every case, because the key can change even when the
    // version did not.
    lines << keyReport(done.key, journalPath);
    // With a signer the number is reported even if it is 0, as the answer to --sign-with. Without
    // one, unsigned erasures are mentioned only if there are some, together with how to sign them.
    if (signer)
        lines << QStringLiteral("Удалений результатов подписано ключом журнала: %1.")
                     .arg(done.signedErasures);
    else if (done.unsignedErasures > 0)
        lines << QStringLiteral("Удалений результатов на сервере без подписи ключа журнала: %1; "
                                "компьютеры их не выполняют. Чтобы подписать их, повторите "
                                "команду с --sign-with.")
                     .arg(done.unsignedErasures);
    // The fingerprint is that of the local journal, so it is shown only if the server holds the
    // same key. With Foreign or None it would make the user compare or pin a key the server does
    // not have.
    if (const QString fingerprint = JournalProtection::fingerprintOf(journalPath);
        !fingerprint.isEmpty() && done.key != ServerSchema::Initialized::Key::Foreign &&
        done.key != ServerSchema::Initialized::Key::None)
        lines << QStringLiteral("Отпечаток ключа журнала: %1.").arg(fingerprint)
              << QStringLiteral("Открытый ключ журнала (для velmora --pin-journal-key): %1.")
                     .arg(PinnedKey::textOf(*keys));
    // Also true for a new journal, where done.from is 0. New tables carry no grants for the roles,
    // so the list is printed after a creation or an update and left out when the version was
    // already current.
    if (done.from < current)
        lines << grantsReport();
    *report = lines.join(u'\n');
    return ExitCode::Done;
}
