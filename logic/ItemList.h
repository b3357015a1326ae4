#pragma once

#include <QString>
#include <QStringList>

// The inventory's item texts in their published order; the key follows that order.
class ItemList {
public:
    // The 57 items compiled into the program.
    static ItemList builtIn();

    explicit ItemList(QStringList items);

    int count() const { return int(m_items.size()); }

    // Item k, for k from 1 to count().
    const QString& item(int k) const;

private:
    QStringList m_items;
};
