#include "logic/RussianPlural.h"

#include <QLocale>

// Russian numbers take three forms of the noun: one for 1, 21, 101…, one for 2 to 4, 22 to 24…,
// and one for the rest, 11 to 14 included.
QString countedNoun(qint64 count, const QString& one, const QString& few, const QString& many)
{
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    const QString& noun = (lastTwo >= 11 && lastTwo <= 14) ? many
                          : last == 1                      ? one
                          : (last >= 2 && last <= 4)       ? few
                                                           : many;
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::Russian).toString(count), noun);
}
