/*
 * Makes the page font and paints wrapped text, handing back the height used so that callers can
 * stack blocks down a page.
 */
#include "ui/journal/PageText.h"

#include <QPainter>

QFont PageText::font(double points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

double PageText::paint(QPainter& painter, const QRectF& box, double top, const QString& text,
                       const QFont& font)
{
    // The font stays set on the painter afterwards.
    painter.setFont(font);
    const QRectF area(box.left(), top, box.width(), box.bottom() - top);
    const QRectF used = painter.boundingRect(area, Qt::TextWordWrap, text);
    painter.drawText(area, Qt::TextWordWrap, text);
    return used.height();
}
