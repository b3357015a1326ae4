#include "ui/journal/ResultsCount.h"

#include "logic/RussianPlural.h"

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
