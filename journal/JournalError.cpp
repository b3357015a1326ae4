/*
 * Turns a journal failure into words for two readers. reason() maps the problem code to a fixed
 * Russian phrase for a person and adds the detail, if there is one; fromSystem() sends the
 * system's own text and the path to the log instead, so the error it returns carries the code
 * alone.
 */
#include "journal/JournalError.h"

#include <QDir>

QString JournalError::reason() const
{
    QString text;
    // There is no default branch: a code without a case would leave the text empty, and a person
    // would see nothing or a bare detail in brackets.
    switch (problem) {
    case JournalProblem::None:
        return QString();
    case JournalProblem::NoSpace:
        text = QStringLiteral("на диске не осталось места");
        break;
    case JournalProblem::ReadOnly:
        text = QStringLiteral("запись в папку журнала невозможна");
        break;
    case JournalProblem::FileReadOnly:
        text = QStringLiteral("файл журнала защищён от записи");
        break;
    case JournalProblem::Damaged:
        text = QStringLiteral("файл журнала повреждён");
        break;
    case JournalProblem::NotADatabase:
        text = QStringLiteral("файл журнала не является базой данных");
        break;
    case JournalProblem::Newer:
        text =
            QStringLiteral("журнал записан более новой версией Velmora; он оставлен без изменений");
        break;
    case JournalProblem::Foreign:
        text = QStringLiteral("файл принадлежит другой программе; он оставлен без изменений");
        break;
    case JournalProblem::Busy:
        text = QStringLiteral("журнал занят другой программой");
        break;
    case JournalProblem::InputOutput:
        text = QStringLiteral("ошибка чтения или записи диска");
        break;
    // Journal::openUndiagnosed() gives this for an absent file and, when opening read-only, for
    // one of zero bytes, so the words must suit both.
    case JournalProblem::Missing:
        text = QStringLiteral("журнала нет: в нём ещё не сохранено ни одного результата");
        break;
    case JournalProblem::FolderInPlace:
        text = QStringLiteral("на месте файла журнала находится папка");
        break;
    case JournalProblem::NoSuchResult:
        text = QStringLiteral("этих результатов уже нет в журнале");
        break;
    case JournalProblem::KeysDamaged:
        text = QStringLiteral("ключи журнала повреждены, и их копии рядом с журналом нет: "
                              "результаты в нём не открыть, пока ключи не вернёт сервер журнала "
                              "или файл journal.sqlite-keys с другого компьютера");
        break;
    case JournalProblem::KeysSwapped:
        text = QStringLiteral("ключи журнала на этом компьютере подменены: это не ключ, который "
                              "закрепил администратор");
        break;
    case JournalProblem::PinUnusable:
        text = QStringLiteral("ключ журнала, закреплённый в настройках компьютера, повреждён: "
                              "результат нельзя запечатать закреплённым ключом");
        break;
    case JournalProblem::Other:
        text = QStringLiteral("ошибка базы данных");
        break;
    }
    // With Other and the detail "результат не удалось запечатать" this makes "ошибка базы данных
    // (результат не удалось запечатать)". None has returned before this, so its detail is dropped.
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    return text;
}

JournalError JournalError::fromSystem(JournalProblem problem, const QString& path,
                                      const QString& systemText)
{
    // simplified() turns line breaks in the system's text into spaces, which keeps the message on
    // one line.
    qWarning("velmora: %ls: %ls", qUtf16Printable(QDir::toNativeSeparators(path)),
             qUtf16Printable(systemText.simplified()));
    // The detail stays empty because reason() would show it.
    return {problem, QString()};
}
