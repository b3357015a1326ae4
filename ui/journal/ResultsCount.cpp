#include "ui/journal/ResultsCount.h"

#include "journal/JournalRow.h"

#include <QLocale>

namespace {

// Russian numbers take three forms of the noun: one for 1, 21, 101…, one for 2 to 4, 22 to 24…,
// and one for the rest, 11 to 14 included.
enum class Form { One, Few, Many };

Form formOf(qint64 count)
{
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return Form::Many;
    if (last == 1)
        return Form::One;
    if (last >= 2 && last <= 4)
        return Form::Few;
    return Form::Many;
}

QString counted(qint64 count, const QString& word)
{
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::Russian).toString(count), word);
}

// The testee's own day, as the list shows it. A name is not declined: a program would get many a
// surname wrong, so it stays as typed, in quotes.
QString nameAndDay(const JournalRow& row)
{
    return QStringLiteral("«%1» от %2")
        .arg(row.name, row.finishedAt.toString(QStringLiteral("dd.MM.yyyy")));
}

} // namespace

QString resultsCount(qint64 count)
{
    switch (formOf(count)) {
    case Form::One:
        return counted(count, QStringLiteral("результат"));
    case Form::Few:
        return counted(count, QStringLiteral("результата"));
    case Form::Many:
        break;
    }
    return counted(count, QStringLiteral("результатов"));
}

// In the genitive, 2 to 4 take the plural of the rest: "для трёх результатов".
QString resultsCountGenitive(qint64 count)
{
    return counted(count, formOf(count) == Form::One ? QStringLiteral("результата")
                                                     : QStringLiteral("результатов"));
}

QString namedResult(const JournalRow& row)
{
    return QStringLiteral("результат ") + nameAndDay(row);
}

QString namedResultGenitive(const JournalRow& row)
{
    return QStringLiteral("результата ") + nameAndDay(row);
}
