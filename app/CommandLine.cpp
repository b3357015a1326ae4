/*
 * Turns the argument list into one CommandLine value: either a mode with the fields that mode
 * needs, or mode Error with a sentence for the user. The parser splits the arguments, then the
 * checks run in a fixed order: rules for the whole line, help and version, password files,
 * pinning, protecting, the server, and last the journal window, the export and the test. Each
 * mode's block returns once its fields are filled, so a later block can count on the earlier modes
 * being absent. The first problem met ends the work, and paths are only tested for being empty.
 */
#include "app/CommandLine.h"

#include "journal/GroupName.h"
#include "server/ServerAddress.h"
#include "vault/KeyFingerprint.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// ISO dates, and the day.month.year that Russian users write.
QDate parseDate(const QString& text)
{
    // The first format that fits the whole text wins. 5.3.2026 has no leading zeros, so it is the
    // last format that reads it, as 5 March 2026.
    for (const char* format : {"yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    // A null date tells the caller that no format fitted. 31.02.2026 ends here too, because no
    // such day exists.
    return {};
}

CommandLine failure(const QString& message)
{
    // Starts from a fresh object, so the fields parse() had filled before it met the problem do
    // not travel with the error.
    CommandLine line;
    line.mode = CommandLine::Mode::Error;
    line.message = message;
    return line;
}

} // namespace

// Expects the program's name as the first element, as QCoreApplication::arguments() gives it,
// because the parser skips that element. The order of the checks decides which message a line with
// several mistakes gets.
CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Velmora: личностный опросник Айзенка (EPI), 57 вопросов.\n"
                       "Без параметров начинает тест. Каждый законченный тест сохраняется в "
                       "журнале результатов."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Показать версию программы и выйти."));
    // The third constructor argument, the value's name, is what makes an option take a value.
    // Options declared without it are plain flags, for which only isSet() matters.
    const QCommandLineOption journalFile(
        QStringLiteral("journal-file"),
        QStringLiteral("Вести журнал в файле ПУТЬ вместо журнала по умолчанию."),
        QStringLiteral("ПУТЬ"));
    const QCommandLineOption noJournal(
        QStringLiteral("no-journal"),
        QStringLiteral("Не записывать результат этого запуска в журнал."));
    const QCommandLineOption exportCsv(
        QStringLiteral("export-csv"),
        QStringLiteral("Записать журнал в ФАЙЛ в формате CSV для Excel и выйти."),
        QStringLiteral("ФАЙЛ"));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("Для --export-csv: результаты начиная с ДАТЫ (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ)."),
        QStringLiteral("ДАТА"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("Для --export-csv: результаты по ДАТУ включительно."),
        QStringLiteral("ДАТА"));
    const QCommandLineOption plain(
        QStringLiteral("plain"),
        QStringLiteral("Для --export-csv: CSV для R и SPSS (запятые, латинские заголовки, без BOM)."));
    // An empty value has a meaning of its own here, so the code below must ask isSet(group) and
    // never judge by an empty value that the option was left out.
    const QCommandLineOption group(
        QStringLiteral("group"),
        QStringLiteral("Записать результат этого запуска в группу ТЕКСТ (класс, например \"7Б\") "
                       "вместо текущей группы из настроек; --group \"\" — ни в какую группу. "
                       "С --export-csv: только результаты группы ТЕКСТ; --group \"\" — только "
                       "результаты без группы."),
        QStringLiteral("ТЕКСТ"));
    const QCommandLineOption journalWindow(
        QStringLiteral("journal"),
        QStringLiteral("Открыть журнал результатов (с --journal-file: журнал в файле ПУТЬ)."));
    const QCommandLineOption journalServer(
        QStringLiteral("journal-server"),
        QStringLiteral("В этом запуске отправлять результаты на сервер журнала АДРЕС: строка "
                       "подключения PostgreSQL (\"host=... dbname=... user=...\") или имя "
                       "службы из pg_service.conf. Пароль берётся из ~/.pgpass."),
        QStringLiteral("АДРЕС"));
    const QCommandLineOption initServer(
        QStringLiteral("init-server"),
        QStringLiteral("Создать журнал на сервере PostgreSQL по АДРЕСУ или обновить его до "
                       "версии этой программы, с ключами журнала этого компьютера (или журнала "
                       "--journal-file), и выйти."),
        QStringLiteral("АДРЕС"));
    const QCommandLineOption protectJournal(
        QStringLiteral("protect-journal"),
        QStringLiteral("Защитить журнал паролем, вывести код восстановления и выйти. Пароль "
                       "спрашивается в терминале дважды или берётся из --password-file."));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("Для --protect-journal и --export-csv: пароль журнала (или код "
                       "восстановления) из первой строки ФАЙЛА, а не из терминала; для "
                       "--init-server: пароль владельца базы на сервере."),
        QStringLiteral("ФАЙЛ"));
    const QCommandLineOption journalPasswordFile(
        QStringLiteral("sign-with"),
        QStringLiteral("Для --init-server: подписать ключом журнала удаления результатов и ключ "
                       "журнала, которые сервер хранит без подписи; пароль журнала (или код "
                       "восстановления) — из первой строки ФАЙЛА."),
        QStringLiteral("ФАЙЛ"));
    const QCommandLineOption pinKey(
        QStringLiteral("pin-journal-key"),
        QStringLiteral("Закрепить в настройках компьютера открытый ключ журнала [КЛЮЧ] (как его "
                       "показывает окно журнала психолога), а без КЛЮЧА — ключ журнала этого "
                       "компьютера (или журнала --journal-file) или сервера журнала, и выйти. "
                       "Все результаты на этом компьютере будут запечатываться только этим "
                       "ключом. Нужны права администратора."));
    const QCommandLineOption unpinKey(
        QStringLiteral("unpin-journal-key"),
        QStringLiteral("Снять закреплённый ключ журнала с этого компьютера и выйти. Нужны права "
                       "администратора."));
    // The journal window's own, for the copy it starts anew once locked (JournalRelaunch): the
    // journal it showed, and the note its lock pane showed. Not for people: not in the help.
    const auto hidden = [](const QString& name, const QString& value) {
        // The value's name makes the option take a value like the others. The flag only keeps it
        // out of helpText(); the parser still accepts it on the command line.
        QCommandLineOption option(name, QString(), value);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        return option;
    };
    const QCommandLineOption reopen = hidden(QStringLiteral("reopen"), QStringLiteral("PATH"));
    const QCommandLineOption lockedNote =
        hidden(QStringLiteral("locked-note"), QStringLiteral("TEXT"));
    // An option that is not added here is an unknown one to the parser. A new option must also be
    // entered in the lists below: the one for repeated values if it takes a value, and those of
    // the modes it cannot go with.
    parser.addOptions({help, version, journalFile, noJournal, exportCsv, from, to, plain, group,
                       journalWindow, journalServer, initServer, protectJournal, passwordFile,
                       journalPasswordFile, pinKey, unpinKey, reopen, lockedNote});

    // parse() only reports a failure, where process() would print the message and end the program
    // itself. That leaves the exit code and the output to the caller, and it is also why help and
    // version are handled by hand below.
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    // The key --pin-journal-key pins, where it is given, is its one argument.
    const QStringList positional = parser.positionalArguments();
    // The allowed count is also the index of the first argument too many. With --pin-journal-key A
    // B there are 2 arguments and 1 is allowed, so B at index 1 is named; with a lone stray word 1
    // exceeds 0 and index 0 is named.
    if (positional.size() > (parser.isSet(pinKey) ? 1 : 0))
        return failure(QStringLiteral("Лишний аргумент: «%1».")
                           .arg(positional.at(parser.isSet(pinKey) ? 1 : 0)));
    // An option that takes one value, given twice, would quietly lose one of the two.
    for (const QCommandLineOption* single :
         {&journalFile, &exportCsv, &from, &to, &group, &journalServer, &initServer, &passwordFile,
          &journalPasswordFile, &reopen, &lockedNote}) {
        // values() has an entry for each occurrence, so --from 2026-01-01 --from 2026-02-01 gives
        // 2 and is refused, where value() would return just the last. Flags such as --plain are
        // not in the list, since repeating them changes nothing.
        if (parser.values(*single).size() > 1)
            return failure(QStringLiteral("--%1 указан несколько раз: укажите его один раз.")
                               .arg(single->names().constFirst()));
    }

    // Tested ahead of the mode blocks because only the journal window's block reads these two; in
    // another mode they would be dropped without a word.
    for (const QCommandLineOption* own : {&reopen, &lockedNote}) {
        if (parser.isSet(*own) && !parser.isSet(journalWindow))
            return failure(QStringLiteral("--%1 действует только вместе с --journal.")
                               .arg(own->names().constFirst()));
    }

    CommandLine line;
    // Comes after the checks on the whole line but before those on combinations. So --help with a
    // stray argument is an error, while --help --plain still shows the help, and help wins where
    // --version is given too.
    if (parser.isSet(help)) {
        line.mode = Mode::Help;
        // The text has to be made here, because the parser that knows the options ends with this
        // function. The caller only prints it.
        line.message = parser.helpText();
        return line;
    }
    // Handled like help, as a finished line in message, so the caller can treat the two modes
    // alike.
    if (parser.isSet(version)) {
        line.mode = Mode::Version;
        line.message = QStringLiteral("velmora %1").arg(QCoreApplication::applicationVersion());
        return line;
    }

    // A password is never an argument: anyone at the computer could read it in the list of
    // processes. It comes from a file, or from the terminal unseen.
    if (parser.isSet(passwordFile)) {
        // Only these three commands use the path. For --init-server the file holds the database
        // owner's password, not the journal's, which is why --sign-with has a field of its own.
        if (!parser.isSet(protectJournal) && !parser.isSet(exportCsv) && !parser.isSet(initServer))
            return failure(QStringLiteral("--password-file действует только вместе с "
                                          "--protect-journal, --export-csv или --init-server."));
        line.passwordFile = parser.value(passwordFile);
        // An empty path must not get through: to the commands an empty passwordFile means that no
        // file was named, and they would turn to the terminal instead.
        if (line.passwordFile.isEmpty())
            return failure(QStringLiteral("Для --password-file нужен путь к файлу с паролем."));
    }
    if (parser.isSet(journalPasswordFile)) {
        // Since this needs --init-server, and the pinning and protecting blocks refuse
        // --init-server, a --sign-with can reach only the server's block.
        if (!parser.isSet(initServer))
            return failure(QStringLiteral("--sign-with действует только вместе с "
                                          "--init-server."));
        line.journalPasswordFile = parser.value(journalPasswordFile);
        // An empty field later means that no signing was asked for, so --sign-with "" would
        // otherwise set up the server without signing and without saying so.
        if (line.journalPasswordFile.isEmpty())
            return failure(QStringLiteral("Для --sign-with нужен путь к файлу с паролем."));
    }
    // Does its work for whichever pin option is set, and each path past the continue returns. If
    // both are set, the first pass refuses them, because each is in the other's list of conflicts.
    for (const QCommandLineOption* pin : {&pinKey, &unpinKey}) {
        if (!parser.isSet(*pin))
            continue;
        const QString name = pin->names().constFirst();
        // --journal-file and --journal-server are left out of this list because --pin-journal-key
        // without a key may take the key from either. The hidden options need no entry: they
        // require --journal, which is here.
        for (const QCommandLineOption* other :
             {&pinKey, &unpinKey, &noJournal, &exportCsv, &from, &to, &plain, &group,
              &journalWindow, &initServer, &protectJournal, &passwordFile, &journalPasswordFile}) {
            // The addresses are compared, not the names, to pass over the option being handled;
            // without that test each pin option would conflict with itself.
            if (other != pin && parser.isSet(*other))
                return failure(QStringLiteral("--%1 и --%2 исключают друг друга.")
                                   .arg(name, other->names().constFirst()));
        }
        // Taking the pin away needs no source for a key, so the two options that name one are
        // refused as well. No positional argument can be left here either, since one is allowed
        // only with --pin-journal-key.
        if (pin == &unpinKey) {
            for (const QCommandLineOption* other : {&journalFile, &journalServer}) {
                if (parser.isSet(*other))
                    return failure(QStringLiteral("--unpin-journal-key и --%1 исключают друг "
                                                  "друга.")
                                       .arg(other->names().constFirst()));
            }
            line.mode = Mode::UnpinJournalKey;
            return line;
        }
        // An empty result from publicKeyOf() has to stop here. An empty pinKey tells the command
        // that no key was given, so a mistyped key would end in pinning another one.
        if (!positional.isEmpty()) {
            line.pinKey = KeyFingerprint::publicKeyOf(positional.constFirst());
            if (line.pinKey.isEmpty())
                return failure(QStringLiteral("--pin-journal-key: «%1» — не открытый ключ "
                                              "журнала. Нужны 43 знака ключа, как их показывает "
                                              "окно журнала психолога (щелчок правой кнопкой по "
                                              "отпечатку ключа → «Копировать открытый ключ»).")
                                   .arg(positional.constFirst()));
            // A key given outright leaves nothing to look up, so an option that names a source for
            // the key contradicts it.
            for (const QCommandLineOption* other : {&journalFile, &journalServer}) {
                if (parser.isSet(*other))
                    return failure(QStringLiteral("--pin-journal-key с ключом и --%1 исключают "
                                                  "друг друга: закрепляется данный ключ.")
                                       .arg(other->names().constFirst()));
            }
        }
        // value() is empty when the option is absent, and an empty journalFile stands for the
        // default journal. isSet() tells that case from --journal-file "", which is refused rather
        // than taken as the default.
        line.journalFile = parser.value(journalFile);
        if (parser.isSet(journalFile) && line.journalFile.isEmpty())
            return failure(QStringLiteral("Для --journal-file нужен путь к файлу журнала."));
        if (parser.isSet(journalServer)) {
            QString why;
            // The parsed address is dropped; the call is made for the reason it puts in why. An
            // empty reason means the text can be used, and the field keeps the text as it was
            // typed.
            ServerAddress::parse(parser.value(journalServer), &why);
            if (!why.isEmpty())
                return failure(QStringLiteral("--journal-server: %1.").arg(why));
            line.serverAddress = parser.value(journalServer);
        }
        line.mode = Mode::PinJournalKey;
        return line;
    }
    // --password-file is not in the list because it belongs to this mode. --sign-with needs no
    // entry, as it cannot be here without --init-server, which is refused.
    if (parser.isSet(protectJournal)) {
        for (const QCommandLineOption* other :
             {&noJournal, &exportCsv, &from, &to, &plain, &group, &journalWindow, &journalServer,
              &initServer}) {
            if (parser.isSet(*other))
                return failure(QStringLiteral("--protect-journal и --%1 исключают друг друга.")
                                   .arg(other->names().constFirst()));
        }
        // The same rule as for pinning: an absent option means the default journal, an empty path
        // is an error.
        line.journalFile = parser.value(journalFile);
        if (parser.isSet(journalFile) && line.journalFile.isEmpty())
            return failure(QStringLiteral("Для --journal-file нужен путь к файлу журнала."));
        line.mode = Mode::ProtectJournal;
        return line;
    }

    // Both options carry the same kind of address and share one check and one field. The mode
    // tells later which is meant: with InitServer it is the server to set up, otherwise the server
    // for this run.
    for (const QCommandLineOption* server : {&journalServer, &initServer}) {
        if (!parser.isSet(*server))
            continue;
        const QString name = server->names().constFirst();
        // Tested before the address is read, so two server options are reported as a conflict even
        // if one of the addresses is wrong as well. After this only one pass can fill
        // serverAddress.
        if (parser.isSet(journalServer) && parser.isSet(initServer))
            return failure(QStringLiteral("--journal-server и --init-server исключают друг друга."));
        QString why;
        ServerAddress::parse(parser.value(*server), &why);
        if (!why.isEmpty())
            return failure(QStringLiteral("--%1: %2.").arg(name, why));
        // --journal-server does not choose a mode: the function goes on below, and the address
        // stays in the result of the journal window, the export or the test.
        line.serverAddress = parser.value(*server);
    }
    // Returns before the general rules for --from, --to and --plain, so those three have to be in
    // this list; otherwise they would be ignored.
    if (parser.isSet(initServer)) {
        for (const QCommandLineOption* other :
             {&noJournal, &exportCsv, &from, &to, &plain, &group, &journalWindow}) {
            if (parser.isSet(*other))
                return failure(QStringLiteral("--init-server и --%1 исключают друг друга.")
                                   .arg(other->names().constFirst()));
        }
        // The journal whose key set the server is to keep: the psychologist's, say.
        line.journalFile = parser.value(journalFile);
        if (parser.isSet(journalFile) && line.journalFile.isEmpty())
            return failure(QStringLiteral("Для --journal-file нужен путь к файлу журнала."));
        line.mode = Mode::InitServer;
        return line;
    }

    // Computed even without --group, when it is just made from an empty text. It is used below
    // only where isSet(group) holds.
    const QString groupName = GroupName::normalized(parser.value(group));
    if (parser.isSet(group)) {
        // The check is given the text as typed, not the normalized one. It stands ahead of the
        // branches so that the export and the test are held to the same rule.
        if (const QString why = GroupName::problem(parser.value(group)); !why.isEmpty())
            return failure(QStringLiteral("--group: %1").arg(why));
    }

    // From here on only the journal window, the export and the test are left, and --no-journal
    // fits the last alone. Each of the other two refuses it in its own block.
    line.noJournal = parser.isSet(noJournal);
    if (line.noJournal && parser.isSet(journalServer))
        return failure(QStringLiteral("--journal-server и --no-journal исключают друг друга: "
                                      "на сервер отправляется то, что записано в журнал."));
    // Unlike the blocks above, this one does not return: the path serves whichever of the three
    // remaining modes is chosen below.
    if (parser.isSet(journalFile)) {
        line.journalFile = parser.value(journalFile);
        if (line.journalFile.isEmpty())
            return failure(QStringLiteral("Для --journal-file нужен путь к файлу журнала."));
        if (line.noJournal)
            return failure(QStringLiteral("--journal-file и --no-journal исключают друг друга."));
    }

    const bool exporting = parser.isSet(exportCsv);
    // --export-csv is refused before its companions are looked at. With --journal --export-csv
    // FILE --plain the user hears of the two modes that clash, not of --plain.
    if (parser.isSet(journalWindow)) {
        if (exporting)
            return failure(QStringLiteral("--journal и --export-csv исключают друг друга."));
        if (line.noJournal)
            return failure(QStringLiteral("--journal и --no-journal исключают друг друга."));
        // The same test follows below for the test mode, but this block returns before it is
        // reached, so it has to be made here too.
        for (const QCommandLineOption* exportOnly : {&from, &to, &plain}) {
            if (parser.isSet(*exportOnly))
                return failure(QStringLiteral("--%1 действует только вместе с --export-csv.")
                                   .arg(exportOnly->names().constFirst()));
        }
        if (parser.isSet(group))
            return failure(QStringLiteral("--journal и --group исключают друг друга: текущую "
                                          "группу задаёт «Текущая группа…» в окне журнала."));
        // Both are empty when not given. The check near the top ensures that they can be set only
        // where --journal is, so no other mode loses them.
        line.reopenJournal = parser.value(reopen);
        line.lockedNote = parser.value(lockedNote);
        line.mode = Mode::JournalWindow;
        return line;
    }
    // With the journal window gone, a line without --export-csv is a test, and a test has no use
    // for a range of dates or a CSV form.
    for (const QCommandLineOption* exportOnly : {&from, &to, &plain}) {
        if (!exporting && parser.isSet(*exportOnly))
            return failure(QStringLiteral("--%1 действует только вместе с --export-csv.")
                               .arg(exportOnly->names().constFirst()));
    }
    if (!exporting) {
        // The optional keeps two cases apart: --group "" stores an empty name, meaning no group
        // for this result, while a missing --group leaves it unset and the settings decide.
        if (parser.isSet(group)) {
            if (line.noJournal)
                return failure(QStringLiteral("--group и --no-journal исключают друг друга: "
                                              "в группу записывается то, что записано в журнал."));
            line.group = groupName;
        }
        // The mode is still Test here, the default of the struct, so nothing has to be set for it.
        return line;
    }

    if (line.noJournal)
        return failure(QStringLiteral("--export-csv и --no-journal исключают друг друга."));
    if (parser.isSet(group)) {
        // --group "" selects the results without a group, and a name selects the results of that
        // group. Without --group the filter keeps its default choice, which is why this depends on
        // isSet() and not on the name.
        line.exportFilter.groupChoice = groupName.isEmpty() ? GroupChoice::None : GroupChoice::One;
        line.exportFilter.group = groupName;
    }
    line.mode = Mode::ExportCsv;
    line.exportPath = parser.value(exportCsv);
    // An empty path is refused here, before the export command opens a journal or asks for a
    // password.
    if (line.exportPath.isEmpty())
        return failure(QStringLiteral("Для --export-csv нужен путь к файлу CSV."));
    line.plainCsv = parser.isSet(plain);
    // Each option is paired with the address of the filter field it fills, so both dates pass
    // through the same reading and the same message. A bound that is not given stays a null date.
    for (const auto& [option, date] : {std::pair{&from, &line.exportFilter.from},
                                       std::pair{&to, &line.exportFilter.to}}) {
        if (!parser.isSet(*option))
            continue;
        *date = parseDate(parser.value(*option));
        // Must be tested at once: a null date means an absent bound, so a mistyped --from would
        // otherwise export everything from the beginning.
        if (!date->isValid())
            return failure(QStringLiteral("Неверная дата «%1» для --%2: нужна дата вида "
                                          "2026-12-15 или 15.12.2026.")
                               .arg(parser.value(*option), option->names().constFirst()));
    }
    // Both bounds must be present, because a null QDate sorts before real dates and --from alone
    // would look later than its missing end. Equal dates pass: --from 2026-12-15 --to 2026-12-15
    // asks for that single day, the end being inclusive.
    if (line.exportFilter.from.isValid() && line.exportFilter.to.isValid() &&
        line.exportFilter.from > line.exportFilter.to)
        return failure(QStringLiteral("Дата --from (%1) позже даты --to (%2).")
                           .arg(parser.value(from), parser.value(to)));
    return line;
}
