#include "ui/journal/ResultsCount.h"

#include "journal/JournalRow.h"
#include "logic/RussianPlural.h"

namespace {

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
    return countedNoun(count, QStringLiteral("результат"), QStringLiteral("результата"),
                       QStringLiteral("результатов"));
}

// In the genitive, 2 to 4 take the plural of the rest: "для трёх результатов".
QString resultsCountGenitive(qint64 count)
{
    return countedNoun(count, QStringLiteral("результата"), QStringLiteral("результатов"),
                       QStringLiteral("результатов"));
}

QString namedResult(const JournalRow& row)
{
    return QStringLiteral("результат ") + nameAndDay(row);
}

QString namedResultGenitive(const JournalRow& row)
{
    return QStringLiteral("результата ") + nameAndDay(row);
}
