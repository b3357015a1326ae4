#include "journal/NameKey.h"

QString nameKey(const QString& name)
{
    return name.toLower().replace(u'ё', u'е');
}
