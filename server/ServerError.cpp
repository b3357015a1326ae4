/*
 * Turns failures around the journal server into a ServerProblem and then into text for people.
 * of() sorts a failed statement by its SQLSTATE and tidies the driver's message into `detail`;
 * cause() picks the Russian sentence for the problem; reason() adds the detail to it, and shown()
 * logs that longer form while returning the short one. Problems that no SQLSTATE tested here
 * stands for, such as a bad address or a key mismatch, have to be set by whoever builds the error.
 */
#include "server/ServerError.h"

#include "server/ServerSchemaVersion.h"

#include <QSqlError>

ServerError ServerError::of(const QSqlError& error)
{
    // The code decides the problem and also tells how much to cut from the end of the message:
    // with 28P01 the ending "(28P01)" goes, 5 + 2 characters, and with an empty code just "()".
    // The cut comes before the search for DETAIL because the brackets stand at the very end.
    // simplified() has already turned line breaks into single spaces, which is why DETAIL is
    // looked for after a space.
    const QString code = error.nativeErrorCode();
    // Qt's driver appends the SQLSTATE in brackets to libpq's message; the code is read apart.
    QString detail = error.databaseText().simplified();
    // (empty brackets where the connection broke before a code came).
    if (detail.endsWith(QStringLiteral("(%1)").arg(code)))
        detail.chop(code.size() + 2);
    // The server's DETAIL line may quote a whole row: names and scores stay out of messages.
    if (const qsizetype rowDetail = detail.indexOf(QStringLiteral(" DETAIL:")); rowDetail >= 0)
        detail.truncate(rowDetail);
    detail = detail.trimmed();
    // An error raised by the driver itself may carry no database text; text() also includes the
    // driver's words, so the message still says something.
    if (detail.isEmpty())
        detail = error.text().simplified();
    // 28000 invalid_authorization_specification, 28P01 invalid_password, 3D000 no such database,
    // 42501 insufficient_privilege, 42P01 undefined_table; class 08 is the connection itself.
    if (code == u"28P01")
        return {ServerProblem::WrongPassword, detail};
    if (code == u"28000")
        return {ServerProblem::Refused, detail};
    if (code == u"3D000")
        return {ServerProblem::NoDatabase, detail};
    if (code == u"42501")
        return {ServerProblem::PermissionDenied, detail};
    if (code == u"42P01")
        return {ServerProblem::NoSchema, detail};
    // This state and the next are taken from ServerSchema rather than written out here, so the
    // constants there must stay equal to the codes the server raises.
    if (code == QLatin1String(ServerSchema::FinishedTooLateState))
        return {ServerProblem::FinishedTooLate, detail};
    if (code == QLatin1String(ServerSchema::TooManyInAnHourState))
        return {ServerProblem::TooManyInAnHour, detail};
    // Tested after the exact codes, because a ConnectionError may also carry one of them: with
    // 28P01 it has to end as WrongPassword, not as Unreachable. The prefix takes the whole class,
    // 08006 for instance; 57P01 is a server shutting down and 57P03 one not yet ready for
    // connections.
    if (code.startsWith(u"08") || code == u"57P01" || code == u"57P03" ||
        error.type() == QSqlError::ConnectionError)
        return {ServerProblem::Unreachable, detail};
    // Whatever has no case above, such as a unique violation (23505), keeps its detail, which is
    // then the only hint at the cause.
    return {ServerProblem::Other, detail};
}

QString ServerError::reason() const
{
    // With no problem the cause is empty and the result stays empty, even if a detail is set; with
    // no detail the sentence stands without brackets.
    QString text = cause();
    if (!text.isEmpty() && !detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    return text;
}

QString ServerError::shown() const
{
    // Every cause, not only those that come with the server's words: a journal of another
    // version, say, has none, and whoever reads the output must still learn why.
    if (!ok())
        qWarning("velmora: %ls", qUtf16Printable(reason()));
    // The detail is left out here on purpose: a window gets the Russian sentence alone.
    return cause();
}

QString ServerError::cause() const
{
    // The switch names every ServerProblem and has no default, so a compiler that warns about
    // unhandled enumerators points here when a new one is added.
    QString text;
    switch (problem) {
    case ServerProblem::None:
        return QString();
    case ServerProblem::BadAddress:
        text = QStringLiteral("адрес сервера журнала неверен");
        break;
    case ServerProblem::NoDriver:
        text = QStringLiteral("нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)");
        break;
    case ServerProblem::UnknownHost:
        text = QStringLiteral("имя сервера журнала не найдено: проверьте адрес сервера в "
                              "настройках и сеть");
        break;
    case ServerProblem::Unreachable:
        text = QStringLiteral("сервер журнала недоступен: он выключен, или мешает сеть");
        break;
    case ServerProblem::WrongPassword:
        text = QStringLiteral("сервер журнала не принял пароль: проверьте пароль в файле "
                              "~/.pgpass");
        break;
    case ServerProblem::NoPassword:
        text = QStringLiteral("сервер журнала требует пароль, а в файле ~/.pgpass его нет");
        break;
    case ServerProblem::Refused:
        text = QStringLiteral("сервер журнала не пускает этого пользователя с этого компьютера: "
                              "обратитесь к администратору сервера");
        break;
    case ServerProblem::NoDatabase:
        text = QStringLiteral("на сервере журнала нет такой базы данных: проверьте адрес");
        break;
    case ServerProblem::Certificate:
        text = QStringLiteral("сертификат сервера журнала не прошёл проверку: соединение не "
                              "защищено, и результаты не отправлены");
        break;
    case ServerProblem::NoSchema:
        text = QStringLiteral("в базе данных на сервере нет журнала Velmora: администратору "
                              "нужно выполнить velmora --init-server");
        break;
    // of() leaves `version` at 0, so whoever reports this problem or NewerSchema must fill it in.
    // The first arg() takes %1, the server's version, and the second %2, this program's: with 2
    // and 5 the text says version 2, 5 needed.
    case ServerProblem::OlderSchema:
        text = QStringLiteral("журнал на сервере старой версии (%1, нужна %2): администратору "
                              "нужно выполнить velmora --init-server")
                   .arg(version)
                   .arg(ServerSchema::CurrentVersion);
        break;
    case ServerProblem::NewerSchema:
        text = QStringLiteral("журнал на сервере ведёт более новая версия Velmora (версия "
                              "журнала %1, эта программа знает до %2): обновите программу")
                   .arg(version)
                   .arg(ServerSchema::CurrentVersion);
        break;
    case ServerProblem::PermissionDenied:
        text = QStringLiteral("у пользователя сервера журнала нет права на это действие");
        break;
    case ServerProblem::LocalJournal:
        text = QStringLiteral("журнал на этом компьютере не прочитан");
        break;
    case ServerProblem::NoServerKey:
        text = QStringLiteral("на сервере журнала ещё нет ключа журнала, и результаты ждут на "
                              "этом компьютере: психолог задаёт ключ, открыв окно журнала своим "
                              "паролем, или командой velmora --init-server");
        break;
    case ServerProblem::OtherKeys:
        text = QStringLiteral("журнал на сервере защищён другим ключом, чем журнал этого "
                              "компьютера: результаты не отправляются на сервер и не открываются "
                              "с него, пока ключ у них не один; обратитесь к психологу");
        break;
    case ServerProblem::DamagedKeys:
        text = QStringLiteral("ключ журнала на сервере повреждён: обратитесь к администратору "
                              "сервера");
        break;
    // Kept apart from PermissionDenied, which of() gives for any 42501: this one names the role
    // that can read the results, and the caller has to choose it.
    case ServerProblem::ContentRefused:
        text = QStringLiteral("пользователю сервера журнала разрешено только добавлять "
                              "результаты, но не читать их: их читает роль психолога (в README — "
                              "velmora_psychologist)");
        break;
    case ServerProblem::NotProtectedHere:
        text = QStringLiteral("журнал этого компьютера не защищён паролем, а результаты на "
                              "сервере запечатаны ключом журнала: сначала защитите журнал "
                              "(velmora --protect-journal или «Защитить журнал…» в окне журнала)");
        break;
    case ServerProblem::FinishedTooLate:
        text = QStringLiteral("сервер журнала не принял результат, окончание которого позже, чем "
                              "через сутки по часам сервера: проверьте дату и часы этого "
                              "компьютера; результат остаётся на нём и отправляется снова");
        break;
    case ServerProblem::TooManyInAnHour:
        // The limit comes from ServerSchema, so the sentence follows the constant when it changes.
        text = QStringLiteral("сервер журнала не принял результат: с этого компьютера за один час "
                              "пришло больше %1 результатов; результат остаётся на этом "
                              "компьютере, обратитесь к психологу")
                   .arg(ServerSchema::ResultsPerComputerHour);
        break;
    // Worded for any kind of change, since both erasures and changes of group end here; which kind
    // and how many stand in `detail`, and so appear in reason() but not in a window.
    case ServerProblem::UnsignedChange:
        text = QStringLiteral("на сервере журнала есть изменения без подписи ключа журнала, и "
                              "ни одно из них не выполнено: их сделал кто-то без пароля "
                              "психолога; все копии результатов на компьютерах на месте, "
                              "обратитесь к администратору сервера");
        break;
    case ServerProblem::Other:
        text = QStringLiteral("ошибка сервера журнала");
        break;
    }
    return text;
}
