#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Text on a printed or PDF page, shared by the result's pages and the group's.
namespace PageText {

// Arial at `points` on the page, whatever the screen's font.
QFont font(double points, bool bold = false);

// Paints `text` in the width of `box` from `top`, wrapping; returns the height it took.
double paint(QPainter& painter, const QRectF& box, double top, const QString& text,
             const QFont& font);

} // namespace PageText
