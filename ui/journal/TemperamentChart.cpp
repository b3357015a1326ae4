#include "ui/journal/TemperamentChart.h"

#include "logic/Temperament.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The axes' labels and numbers take this share of the side outside the square they span.
constexpr double marginShare = 0.13;

} // namespace

const QColor TemperamentChart::PointColour(200, 30, 30);

TemperamentChart::TemperamentChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("temperamentChart"));
    setAccessibleName(QStringLiteral("Круг темпераментов"));
    setScores(std::nullopt);
}

void TemperamentChart::setScores(std::optional<Scores> scores)
{
    m_scores = scores;
    setAccessibleDescription(
        scores ? Temperament::chartDescription(scores->extraversion, scores->neuroticism)
               : QStringLiteral("Результат не выбран."));
    update();
}

QSize TemperamentChart::sizeHint() const
{
    return {340, 340};
}

QSize TemperamentChart::minimumSizeHint() const
{
    return {200, 200};
}

QRectF TemperamentChart::plotAreaIn(const QRectF& area)
{
    const double side = std::min(area.width(), area.height());
    const double margin = side * marginShare;
    const double plotSide = side - 2 * margin;
    QRectF plot(0, 0, plotSide, plotSide);
    plot.moveCenter(area.center());
    return plot;
}

QPointF TemperamentChart::pointIn(const QRectF& plot, const Scores& scores)
{
    const QPointF unit = Temperament::chartPoint(scores.extraversion, scores.neuroticism);
    return {plot.left() + unit.x() * plot.width(), plot.top() + unit.y() * plot.height()};
}

QRectF TemperamentChart::plotArea() const
{
    return plotAreaIn(QRectF(rect()));
}

QPointF TemperamentChart::pointPosition(const Scores& scores) const
{
    return pointIn(plotArea(), scores);
}

void TemperamentChart::paint(QPainter& painter, const QRectF& area, std::optional<Scores> scores,
                             const QFont& font, const QPalette& palette)
{
    const QRectF plot = plotAreaIn(area);
    const double unit = plot.width() / Temperament::AxisMaximum;
    const QPointF centre = plot.center();
    const QColor ink = palette.color(QPalette::WindowText);
    const QColor faint = palette.color(QPalette::Mid);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Sizes are in the device's pixels: a printer has many more of them to the inch than a screen.
    const double pointsPerPixel = 72.0 / std::max(1, painter.device()->logicalDpiY());
    const auto sized = [&](double pixels) {
        QFont sizedFont = font;
        sizedFont.setPointSizeF(std::max(1.0, pixels * pointsPerPixel));
        return sizedFont;
    };
    QFont text = sized(unit * 0.9);
    painter.setFont(text);
    const double line = std::max(1.0, unit / 12);

    // A light grid every two points of score.
    painter.setPen(QPen(faint, line / 2));
    for (int score = 0; score <= Temperament::AxisMaximum; score += 2) {
        const double x = plot.left() + score * unit;
        const double y = plot.top() + score * unit;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    // The circle and the two axes through its centre.
    painter.setPen(QPen(ink, line * 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, plot.width() / 2, plot.height() / 2);
    painter.setPen(QPen(ink, line * 1.5));
    painter.drawLine(QPointF(plot.left(), centre.y()), QPointF(plot.right(), centre.y()));
    painter.drawLine(QPointF(centre.x(), plot.top()), QPointF(centre.x(), plot.bottom()));

    // The numbers of the axes, outside the square.
    painter.setPen(ink);
    const double gap = unit * 0.4;
    for (int score = 0; score <= Temperament::AxisMaximum; score += 6) {
        const QString number = QString::number(score);
        const double x = plot.left() + score * unit;
        const double y = plot.bottom() - score * unit;
        painter.drawText(QRectF(x - 2 * unit, plot.bottom() + gap, 4 * unit, 1.5 * unit),
                         Qt::AlignHCenter | Qt::AlignTop, number);
        painter.drawText(QRectF(plot.left() - 4 * unit - gap, y - unit, 4 * unit, 2 * unit),
                         Qt::AlignRight | Qt::AlignVCenter, number);
    }
    // The axes' names and the meaning of their ends.
    const QFont small = sized(unit * 0.8);
    painter.setFont(small);
    painter.drawText(QRectF(plot.left(), plot.top() - 2.6 * unit, plot.width(), 1.2 * unit),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Нейротизм: неустойчивость ↑, устойчивость ↓"));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 1.7 * unit, plot.width(), 1.2 * unit),
                     Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Экстраверсия: интроверсия ←, экстраверсия →"));

    // The four temperaments, each in its quadrant, inside the circle.
    QFont names = text;
    names.setBold(true);
    painter.setFont(names);
    painter.setPen(ink);
    const double half = plot.width() / 2;
    const double inset = half * 0.2;
    const QRectF quadrant(0, 0, half - inset, half * 0.3);
    const auto nameAt = [&](Temperament::Kind kind, double dx, double dy) {
        QRectF box = quadrant;
        box.moveCenter(centre + QPointF(dx * half * 0.5, dy * half * 0.45));
        painter.drawText(box, Qt::AlignCenter, Temperament::name(kind));
    };
    nameAt(Temperament::Kind::Melancholic, -1, -1);
    nameAt(Temperament::Kind::Choleric, 1, -1);
    nameAt(Temperament::Kind::Phlegmatic, -1, 1);
    nameAt(Temperament::Kind::Sanguine, 1, 1);

    // The testee's point and its values, placed where the label stays inside the square.
    if (scores) {
        const QPointF point = pointIn(plot, *scores);
        const double radius = unit * 0.45;
        painter.setPen(QPen(Qt::white, line));
        painter.setBrush(PointColour);
        painter.drawEllipse(point, radius, radius);
        painter.setFont(text);
        painter.setPen(PointColour);
        const QString label =
            QStringLiteral("Э %1, Н %2").arg(scores->extraversion).arg(scores->neuroticism);
        const QRectF labelBox(0, 0, 7 * unit, 1.4 * unit);
        QRectF placed = labelBox;
        const bool right = point.x() + radius + labelBox.width() <= plot.right() + unit;
        const bool below = point.y() - radius - labelBox.height() < plot.top() - unit;
        placed.moveLeft(right ? point.x() + radius : point.x() - radius - labelBox.width());
        placed.moveTop(below ? point.y() + radius : point.y() - radius - labelBox.height());
        painter.drawText(placed, (right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                         label);
    }
    painter.restore();
}

void TemperamentChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_scores, font(), palette());
}
