#include "ui/journal/ResultsCount.h"

#include <QLocale>

QString resultsCount(qint64 count)
{
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    QString word = QStringLiteral("результатов");
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = QStringLiteral("результат");
        else if (last >= 2 && last <= 4)
            word = QStringLiteral("результата");
    }
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::Russian).toString(count), word);
}
