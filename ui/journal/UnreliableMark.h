#pragma once

#include <QStyledItemDelegate>

// Marks a result that meets any validity mark: the row on a pale red ground, and a warning sign
// beside its marks. The reasons are the cells' tooltip, from the model.
class UnreliableMark : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static const QColor Ground;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
