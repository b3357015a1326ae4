#pragma once

#include <QStyledItemDelegate>

// Marks a result the lie score makes unreliable: the row on a pale red ground, and a warning
// sign beside its sincerity score. The reason is the cells' tooltip, from the model.
class UnreliableMark : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static const QColor Ground;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
