#include "journal/NameKey.h"

QString nameKey(const QString& name)
{
    QString key = name.toLower().replace(u'ё', u'е');
    // Never null: Qt binds a null text as SQL NULL, and the key column holds an empty text then.
    if (key.isNull())
        key = QLatin1String("");
    return key;
}
