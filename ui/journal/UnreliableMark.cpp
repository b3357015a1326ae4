/*
 * Colours every cell of a row the model flags as unreliable and puts a warning icon in its
 * validity column.
 */
#include "ui/journal/UnreliableMark.h"

#include "ui/journal/JournalListModel.h"

#include <QApplication>
#include <QStyle>

const QColor UnreliableMark::Ground(255, 220, 220);

void UnreliableMark::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base fills the option from the model first; run later, it could overwrite what is set
    // below.
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(JournalListModel::UnreliableRole).toBool())
        return;
    option->backgroundBrush = Ground;
    if (index.column() == JournalListModel::Validity) {
        // Without a widget in the option, the application's style supplies the icon.
        const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
        option->icon = style->standardIcon(QStyle::SP_MessageBoxWarning);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationPosition = QStyleOptionViewItem::Right;
    }
}
