/*
 * Loads the item texts from a resource inside the program, one to a line, and hands them out by
 * number, counted from 1.
 */
#include "logic/ItemList.h"

#include <QFile>

#include <utility>

ItemList ItemList::builtIn()
{
    QFile file(QStringLiteral(":/items.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("The item list is missing from the program's resources");
    // Blank lines are dropped, so they do not shift the numbering.
    return ItemList(QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts));
}

ItemList::ItemList(QStringList items)
    : m_items(std::move(items))
{
}

const QString& ItemList::item(int k) const
{
    Q_ASSERT(k >= 1 && k <= count());
    return m_items.at(k - 1);
}
