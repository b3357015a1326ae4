#include "ui/journal/TemperamentChart.h"

#include "ui/journal/TemperamentNames.h"

#include "logic/Temperament.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The axes' labels and numbers take this share of the side outside the square they span.
constexpr double marginShare = 0.13;

// A place for the point's label: on which side of the point (right, left or centred across;
// below, above or centred down) and how many quarters of a point of score further out than the
// nearest, across and down.
struct LabelPlace {
    int dx;
    int dy;
    int across;
    int down;
};

// Every place out to six points of score further, nearest first; at the same distance, above right
// first, then right, below right, the same on the left, above and below.
const QList<LabelPlace>& labelPlaces()
{
    static const QList<LabelPlace> places = [] {
        constexpr int furthest = 24;
        struct Side {
            int dx;
            int dy;
        };
        constexpr Side sides[] = {{1, -1}, {1, 0},  {1, 1},  {-1, -1},
                                  {-1, 0}, {-1, 1}, {0, -1}, {0, 1}};
        QList<LabelPlace> all;
        for (int across = 0; across <= furthest; ++across) {
            for (int down = 0; down <= furthest; ++down) {
                for (const Side side : sides) {
                    // A label centred on the point along one axis moves only along the other.
                    if ((side.dx == 0 && across > 0) || (side.dy == 0 && down > 0))
                        continue;
                    if (std::hypot(across, down) <= furthest)
                        all.append({side.dx, side.dy, across, down});
                }
            }
        }
        const auto sideOrder = [&sides](const LabelPlace& place) {
            return int(std::find_if(std::begin(sides), std::end(sides),
                                    [&place](Side side) {
                                        return side.dx == place.dx && side.dy == place.dy;
                                    }) -
                       std::begin(sides));
        };
        std::stable_sort(all.begin(), all.end(),
                         [&sideOrder](const LabelPlace& a, const LabelPlace& b) {
                             const double first = std::hypot(a.across, a.down);
                             const double second = std::hypot(b.across, b.down);
                             return first != second ? first < second : sideOrder(a) < sideOrder(b);
                         });
        return all;
    }();
    return places;
}

// A box of `size` placed with the point `anchor` names at `at`.
QRectF boxAt(QSizeF size, QPointF at, Qt::Alignment anchor)
{
    QRectF box(QPointF(0, 0), size);
    if (anchor & Qt::AlignLeft)
        box.moveLeft(at.x());
    else if (anchor & Qt::AlignRight)
        box.moveRight(at.x());
    else
        box.moveLeft(at.x() - box.width() / 2);
    if (anchor & Qt::AlignTop)
        box.moveTop(at.y());
    else if (anchor & Qt::AlignBottom)
        box.moveBottom(at.y());
    else
        box.moveTop(at.y() - box.height() / 2);
    return box;
}

// A text's box, the width of its advance and the height of its font's line, from the point of the
// box `anchor` puts at `at`.
TemperamentChart::Text textBoxOn(const QPaintDevice* device, const QFont& boxFont,
                                 const QString& text, QPointF at, Qt::Alignment anchor,
                                 double padding)
{
    const QFontMetricsF metrics(boxFont, device);
    return {
        boxAt(QSizeF(metrics.horizontalAdvance(text) + 2 * padding, metrics.height()), at, anchor),
        text};
}

// The box of a label of `size` in `place` around a point drawn at `point`, `nearest` away.
QRectF placedBox(QSizeF size, QPointF point, double nearest, double unit, const LabelPlace& place)
{
    const Qt::Alignment across = place.dx > 0   ? Qt::AlignLeft
                                 : place.dx < 0 ? Qt::AlignRight
                                                : Qt::AlignHCenter;
    const Qt::Alignment down = place.dy > 0   ? Qt::AlignTop
                               : place.dy < 0 ? Qt::AlignBottom
                                              : Qt::AlignVCenter;
    const QPointF shift(place.dx * (nearest + place.across * unit / 4),
                        place.dy * (nearest + place.down * unit / 4));
    return boxAt(size, point + shift, across | down);
}

// The box of `label` in `place` around a point drawn at `point` with `nearest` between the two.
TemperamentChart::Text placedLabel(const QPaintDevice* device, const QFont& font,
                                   const QString& label, QPointF point, double nearest, double unit,
                                   const LabelPlace& place)
{
    const QFontMetricsF metrics(font, device);
    const QSizeF size(metrics.horizontalAdvance(label) + 2 * unit * 0.1, metrics.height());
    return {placedBox(size, point, nearest, unit, place), label};
}

// The cells across the plot and a border of eight around it.
constexpr int countCells = Temperament::AxisMaximum + 1 + 16;

// The cells of the score grid, one point of score square, that a box covers, one more on each
// side, clamped to a border of eight cells around the plot; a cell's key is its index in
// Geometry::countsAt, (e + 8) * 41 + n + 8.
template <typename Visit>
bool anyCellOf(const TemperamentChart::Geometry& g, const QRectF& box, Visit visit)
{
    const auto cell = [&g](double offset) {
        return std::clamp(int(std::floor(offset / g.unit)), -8, Temperament::AxisMaximum + 8);
    };
    const int firstE = cell(box.left() - g.plot.left()) - 1;
    const int lastE = cell(box.right() - g.plot.left()) + 1;
    const int firstN = cell(g.plot.bottom() - box.bottom()) - 1;
    const int lastN = cell(g.plot.bottom() - box.top()) + 1;
    for (int e = firstE; e <= lastE; ++e) {
        for (int n = firstN; n <= lastN; ++n) {
            if (visit(e, n, (e + 8) * countCells + n + 8))
                return true;
        }
    }
    return false;
}

// A group's counts look no further than this from their points, in quarters of a point of score,
// beyond the nearest place: right beside the point, and at the end of a leader. A longer leader
// would run past the neighbours it should keep the count from.
constexpr int besideReach = 2;
constexpr int leaderReach = 4;

// How far a point is from a box: 0 inside it.
double distanceTo(const QRectF& box, QPointF point)
{
    return std::hypot(point.x() - std::clamp(point.x(), box.left(), box.right()),
                      point.y() - std::clamp(point.y(), box.top(), box.bottom()));
}

// How far a point is from a line's segment.
double distanceTo(const QLineF& line, QPointF point)
{
    const QPointF along = line.p2() - line.p1();
    const double squared = QPointF::dotProduct(along, along);
    const double t =
        squared > 0 ? std::clamp(QPointF::dotProduct(point - line.p1(), along) / squared, 0.0, 1.0)
                    : 0.0;
    const QPointF closest = line.p1() + t * along;
    return std::hypot(point.x() - closest.x(), point.y() - closest.y());
}

// Whether a line's segment enters a box.
bool crosses(const QLineF& line, const QRectF& box)
{
    if (box.contains(line.p1()) || box.contains(line.p2()))
        return true;
    const QLineF edges[] = {{box.topLeft(), box.topRight()},
                            {box.topRight(), box.bottomRight()},
                            {box.bottomRight(), box.bottomLeft()},
                            {box.bottomLeft(), box.topLeft()}};
    return std::any_of(std::begin(edges), std::end(edges), [&line](const QLineF& edge) {
        return line.intersects(edge, nullptr) == QLineF::BoundedIntersection;
    });
}

} // namespace

const QColor TemperamentChart::PointColour(200, 30, 30);
const QColor TemperamentChart::SecondColour(30, 80, 200);

TemperamentChart::TemperamentChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("temperamentChart"));
    setAccessibleName(QStringLiteral("Круг темпераментов"));
    setScores(std::nullopt);
}

void TemperamentChart::setDots(const QList<Dot>& dots)
{
    m_group = true;
    m_dots = dots;
    m_groupGeometry.reset();
    m_scores.reset();
    setAccessibleDescription(dotsDescription(dots));
    update();
}

void TemperamentChart::setScores(std::optional<Scores> scores)
{
    m_group = false;
    m_dots.clear();
    m_groupGeometry.reset();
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

TemperamentChart::Geometry TemperamentChart::chartGeometry() const
{
    if (m_group)
        return groupGeometry();
    return geometryIn(QRectF(rect()), m_scores, font(), this);
}

const TemperamentChart::Geometry& TemperamentChart::groupGeometry() const
{
    if (!m_groupGeometry || m_groupSize != size() || m_groupFont != font()) {
        m_groupGeometry = geometryIn(QRectF(rect()), m_dots, font(), this);
        m_groupSize = size();
        m_groupFont = font();
    }
    return *m_groupGeometry;
}

TemperamentChart::Geometry TemperamentChart::geometryIn(const QRectF& area,
                                                        std::optional<Scores> scores,
                                                        const QFont& font,
                                                        const QPaintDevice* device)
{
    Geometry g;
    g.plot = plotAreaIn(area);
    const QRectF& plot = g.plot;
    const double unit = plot.width() / Temperament::AxisMaximum;
    g.unit = unit;
    g.lineWidth = std::max(1.0, unit / 12);
    g.centre = plot.center();
    g.radius = plot.width() / 2;

    // Sizes are in the device's pixels: a printer has many more of them to the inch than a screen.
    const double pointsPerPixel = 72.0 / std::max(1, device->logicalDpiY());
    const auto sized = [&](double pixels) {
        QFont sizedFont = font;
        sizedFont.setPointSizeF(std::max(1.0, pixels * pointsPerPixel));
        return sizedFont;
    };
    g.textFont = sized(unit * 0.9);
    g.captionFont = sized(unit * 0.8);
    g.nameFont = g.textFont;
    g.nameFont.setBold(true);

    const auto textBox = [device](const QFont& boxFont, const QString& text, QPointF at,
                                  Qt::Alignment anchor, double padding = 0) {
        return textBoxOn(device, boxFont, text, at, anchor, padding);
    };

    // The numbers of the axes, outside the square.
    const double gap = unit * 0.4;
    for (int score = 0; score <= Temperament::AxisMaximum; score += 6) {
        const QString number = QString::number(score);
        g.numbers.append(textBox(g.textFont, number,
                                 QPointF(plot.left() + score * unit, plot.bottom() + gap),
                                 Qt::AlignHCenter | Qt::AlignTop));
        g.numbers.append(textBox(g.textFont, number,
                                 QPointF(plot.left() - gap, plot.bottom() - score * unit),
                                 Qt::AlignRight | Qt::AlignVCenter));
    }
    // The axes' names and the meaning of their ends.
    g.captions.append(textBox(
        g.captionFont, QStringLiteral("Нейротизм: неустойчивость ↑, устойчивость ↓"),
        QPointF(g.centre.x(), plot.top() - 1.4 * unit), Qt::AlignHCenter | Qt::AlignBottom));
    g.captions.append(textBox(
        g.captionFont, QStringLiteral("Экстраверсия: интроверсия ←, экстраверсия →"),
        QPointF(g.centre.x(), plot.bottom() + 1.7 * unit), Qt::AlignHCenter | Qt::AlignTop));

    // The four temperaments, each in its quadrant, inside the circle.
    const double half = plot.width() / 2;
    const auto nameAt = [&](Temperament::Kind kind, double dx, double dy) {
        g.names.append(textBox(g.nameFont, Temperament::name(kind),
                               g.centre + QPointF(dx * half * 0.5, dy * half * 0.45),
                               Qt::AlignCenter));
    };
    nameAt(Temperament::Kind::Melancholic, -1, -1);
    nameAt(Temperament::Kind::Choleric, 1, -1);
    nameAt(Temperament::Kind::Phlegmatic, -1, 1);
    nameAt(Temperament::Kind::Sanguine, 1, 1);

    if (!scores)
        return g;
    // The point, and its values in the first place around it, nearest first, that fits.
    const QPointF point = pointIn(plot, *scores);
    g.point = point;
    g.pointRadius = unit * 0.45;
    const double clearance = g.pointRadius + g.lineWidth * 1.5;
    TemperamentNames::place(g, [&](const QRectF& box, bool) { return int(distanceTo(box, point) < clearance); });
    const QString label =
        QStringLiteral("Э %1, Н %2").arg(scores->extraversion).arg(scores->neuroticism);
    const double nearest = g.pointRadius + g.lineWidth + unit * 0.15;
    const auto placed = [&](const LabelPlace& place) {
        return placedLabel(device, g.textFont, label, point, nearest, unit, place);
    };
    const QList<LabelPlace>& places = labelPlaces();
    g.label = placed(places.constFirst());
    for (const LabelPlace& place : places) {
        const Text candidate = placed(place);
        if (labelFits(g, area, candidate.box)) {
            g.label = candidate;
            break;
        }
    }
    return g;
}

bool TemperamentChart::labelFits(const Geometry& geometry, const QRectF& area, const QRectF& box)
{
    if (!area.contains(box))
        return false;
    const auto covers = [&box](const QList<Text>& texts) {
        return std::any_of(texts.begin(), texts.end(),
                           [&box](const Text& text) { return text.box.intersects(box); });
    };
    if (covers(geometry.names) || covers(geometry.captions) || covers(geometry.numbers))
        return false;
    // The axes' lines, 1.5 lineWidth wide, through the circle's centre.
    const QRectF& plot = geometry.plot;
    const double axis = geometry.lineWidth * 0.75;
    if (QRectF(QPointF(plot.left(), geometry.centre.y() - axis),
               QPointF(plot.right(), geometry.centre.y() + axis))
            .intersects(box) ||
        QRectF(QPointF(geometry.centre.x() - axis, plot.top()),
               QPointF(geometry.centre.x() + axis, plot.bottom()))
            .intersects(box))
        return false;
    if (geometry.point) {
        const double reach = geometry.pointRadius + geometry.lineWidth / 2;
        if (QRectF(*geometry.point - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))
                .intersects(box))
            return false;
    }
    if (!geometry.dots.isEmpty()) {
        // The group's points near the box, looked up by their scores, and the counts placed
        // near it, by the cells they cover.
        const double reach = geometry.pointRadius + geometry.lineWidth / 2;
        const bool covered = anyCellOf(geometry, box, [&](int e, int n, int key) {
            if (e >= 0 && n >= 0 && e <= Temperament::AxisMaximum &&
                n <= Temperament::AxisMaximum) {
                const int index = geometry.dotAt.value(e * (Temperament::AxisMaximum + 1) + n, -1);
                if (index >= 0) {
                    const QPointF at = geometry.dots[index].centre;
                    if (QRectF(at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))
                            .intersects(box))
                        return true;
                }
            }
            const QList<int>& counts = geometry.countsAt[key];
            return std::any_of(counts.begin(), counts.end(), [&](int index) {
                const Geometry::DotMark& mark = geometry.dots[index];
                return mark.label.box.intersects(box) ||
                       (mark.leader && crosses(*mark.leader, box));
            });
        });
        if (covered)
            return false;
    }
    // The circle's line is twice lineWidth wide, centred on its radius.
    const QPointF centre = geometry.centre;
    const auto distance = [&centre](double x, double y) {
        return std::hypot(x - centre.x(), y - centre.y());
    };
    const double farthest = distance(
        std::abs(box.left() - centre.x()) > std::abs(box.right() - centre.x()) ? box.left()
                                                                               : box.right(),
        std::abs(box.top() - centre.y()) > std::abs(box.bottom() - centre.y()) ? box.top()
                                                                               : box.bottom());
    const double closest = distance(std::clamp(centre.x(), box.left(), box.right()),
                                    std::clamp(centre.y(), box.top(), box.bottom()));
    return farthest <= geometry.radius - geometry.lineWidth ||
           closest >= geometry.radius + geometry.lineWidth;
}

TemperamentChart::Geometry TemperamentChart::geometryIn(const QRectF& area, const QList<Dot>& dots,
                                                        const QFont& font,
                                                        const QPaintDevice* device)
{
    Geometry g = geometryIn(area, std::nullopt, font, device);
    const double unit = g.unit;
    g.pointRadius = unit * 0.45;
    constexpr int side = Temperament::AxisMaximum + 1;
    g.dotAt = QList<int>(side * side, -1);
    for (const Dot& dot : dots) {
        const int e = std::clamp(dot.scores.extraversion, 0, Temperament::AxisMaximum);
        const int n = std::clamp(dot.scores.neuroticism, 0, Temperament::AxisMaximum);
        // The same place of one group given twice: one point, the counts added. A second
        // group's point on a place of the first's is drawn over it; the place keeps the first's.
        int& index = g.dotAt[e * side + n];
        const auto same = std::find_if(g.dots.begin(), g.dots.end(), [&](const auto& mark) {
            return mark.dot.series == dot.series && mark.dot.scores.extraversion == e &&
                   mark.dot.scores.neuroticism == n;
        });
        if (index >= 0 && same != g.dots.end()) {
            same->dot.count += dot.count;
            same->dot.marked += dot.marked;
            continue;
        }
        if (index < 0)
            index = int(g.dots.size());
        g.dots.append({pointIn(g.plot, {e, n}),
                       Dot{{e, n}, dot.count, dot.marked, dot.series},
                       {},
                       false,
                       std::nullopt});
    }

    // The names of the temperaments clear of the points.
    const double reach = g.pointRadius + g.lineWidth / 2;
    // Roomy: clear by the height of a count, so that a count finds room between a point and a
    // name.
    // The points in a span of scores counted at once from sums over the grid, as a crowded
    // quadrant makes a name try every place in it: 1 + e by 1 + n sums of the places taken.
    QList<int> taken((side + 1) * (side + 1), 0);
    for (int e = 0; e < side; ++e) {
        for (int n = 0; n < side; ++n)
            taken[(e + 1) * (side + 1) + n + 1] =
                (g.dotAt[e * side + n] >= 0) + taken[e * (side + 1) + n + 1] +
                taken[(e + 1) * (side + 1) + n] - taken[e * (side + 1) + n];
    }
    TemperamentNames::place(g, [&g, &taken, reach](const QRectF& box, bool roomy) {
        // The points whose centres lie within `clearance` of the box, across and down.
        const double clearance = reach + (roomy ? g.unit * 1.2 : g.lineWidth);
        const auto score = [](double value) {
            return std::clamp(value, -1.0, double(Temperament::AxisMaximum + 1));
        };
        const int firstE = int(std::ceil(score((box.left() - clearance - g.plot.left()) / g.unit)));
        const int lastE =
            int(std::floor(score((box.right() + clearance - g.plot.left()) / g.unit)));
        const int firstN =
            int(std::ceil(score((g.plot.bottom() - box.bottom() - clearance) / g.unit)));
        const int lastN =
            int(std::floor(score((g.plot.bottom() - box.top() + clearance) / g.unit)));
        const int e0 = std::max(firstE, 0);
        const int e1 = std::min(lastE, Temperament::AxisMaximum);
        const int n0 = std::max(firstN, 0);
        const int n1 = std::min(lastN, Temperament::AxisMaximum);
        if (e0 > e1 || n0 > n1)
            return 0;
        const auto sum = [&taken](int e, int n) { return taken[e * (side + 1) + n]; };
        return sum(e1 + 1, n1 + 1) - sum(e0, n1 + 1) - sum(e1 + 1, n0) + sum(e0, n0);
    });

    // The largest counts first, each in the first place around its point that fits and reads as
    // its own: right beside it, or further out with a leader.
    QList<int> order;
    for (int i = 0; i < g.dots.size(); ++i) {
        if (g.dots[i].dot.count > 1)
            order << i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&g](int a, int b) { return g.dots[a].dot.count > g.dots[b].dot.count; });
    const double nearest = g.pointRadius + g.lineWidth + unit * 0.15;
    const QFontMetricsF metrics(g.textFont, device);
    g.countsAt = QList<QList<int>>(countCells * countCells);
    // A leader from the point's edge to the box, stopping short of it; none where the box is too
    // close for a line to show. Leaders run only aslant: across or down, a short line beside
    // "×3" would read as a minus sign or a stroke.
    const auto leaderTo = [&](QPointF from, const QRectF& box) -> std::optional<QLineF> {
        const QLineF whole(from, QPointF(std::clamp(from.x(), box.left(), box.right()),
                                         std::clamp(from.y(), box.top(), box.bottom())));
        const double start = reach + g.lineWidth;
        const double end = whole.length() - unit * 0.1;
        if (end - start < unit * 0.6)
            return std::nullopt;
        return QLineF(whole.pointAt(start / whole.length()), whole.pointAt(end / whole.length()));
    };
    // Whether a leader passes clear of every other point, every count and leader placed so far,
    // and the chart's texts.
    const auto leaderClear = [&](int own, const QLineF& leader) {
        for (const auto* texts : {&g.names, &g.captions, &g.numbers}) {
            if (std::any_of(texts->begin(), texts->end(),
                            [&leader](const Text& text) { return crosses(leader, text.box); }))
                return false;
        }
        const QRectF span = QRectF(leader.p1(), leader.p2()).normalized();
        return !anyCellOf(g, span, [&](int e, int n, int key) {
            if (e >= 0 && n >= 0 && e <= Temperament::AxisMaximum &&
                n <= Temperament::AxisMaximum) {
                const int index = g.dotAt[e * side + n];
                if (index >= 0 && index != own &&
                    distanceTo(leader, g.dots[index].centre) < reach + unit * 0.15)
                    return true;
            }
            const QList<int>& counts = g.countsAt[key];
            return std::any_of(counts.begin(), counts.end(), [&](int index) {
                const Geometry::DotMark& other = g.dots[index];
                return crosses(leader, other.label.box) ||
                       (other.leader &&
                        leader.intersects(*other.leader, nullptr) == QLineF::BoundedIntersection);
            });
        });
    };
    // A count at the end of a leader stands a full point of score from every other point, so
    // that it is not taken for a neighbour's either.
    const auto awayFromOthers = [&](int own, const QRectF& box) {
        const double away = unit;
        return !anyCellOf(g, box.adjusted(-away, -away, away, away), [&](int e, int n, int) {
            if (e < 0 || n < 0 || e > Temperament::AxisMaximum || n > Temperament::AxisMaximum)
                return false;
            const int index = g.dotAt[e * side + n];
            return index >= 0 && index != own && distanceTo(box, g.dots[index].centre) < away;
        });
    };
    // Each count's size, measured once: shaping its text costs more than trying a place.
    QHash<int, QSizeF> sizes;
    for (const int index : order) {
        const QString label = QStringLiteral("×%1").arg(g.dots[index].dot.count);
        sizes.insert(index,
                     QSizeF(metrics.horizontalAdvance(label) + 2 * unit * 0.1, metrics.height()));
    }
    const auto take = [&g](int index, const QRectF& box, std::optional<QLineF> leader) {
        Geometry::DotMark& mark = g.dots[index];
        mark.label = {box, QStringLiteral("×%1").arg(mark.dot.count)};
        mark.labelled = true;
        mark.leader = leader;
        QRectF taken = box;
        if (leader)
            taken = taken.united(QRectF(leader->p1(), leader->p2()).normalized());
        anyCellOf(g, taken, [&g, index](int, int, int key) {
            g.countsAt[key].append(index);
            return false;
        });
    };
    // Every count that can stand right beside its point first, so that a leader never takes a
    // neighbour's own place; then the others, further out, with a leader.
    for (const int index : order) {
        const Geometry::DotMark& mark = g.dots[index];
        for (const LabelPlace& place : labelPlaces()) {
            if (std::hypot(place.across, place.down) > besideReach)
                break;
            const QRectF box = placedBox(sizes.value(index), mark.centre, nearest, unit, place);
            if (labelFits(g, area, box) && ownsCount(g, index, box)) {
                take(index, box, std::nullopt);
                break;
            }
        }
    }
    for (const int index : order) {
        const Geometry::DotMark& mark = g.dots[index];
        for (const LabelPlace& place : labelPlaces()) {
            if (mark.labelled || std::hypot(place.across, place.down) > leaderReach)
                break;
            if (place.dx == 0 || place.dy == 0)
                continue;
            const QRectF box = placedBox(sizes.value(index), mark.centre, nearest, unit, place);
            if (!labelFits(g, area, box))
                continue;
            const std::optional<QLineF> leader = leaderTo(mark.centre, box);
            if (leader && awayFromOthers(index, box) && leaderClear(index, *leader))
                take(index, box, leader);
        }
    }
    return g;
}

bool TemperamentChart::ownsCount(const Geometry& geometry, int own, const QRectF& box)
{
    // The count's middle nearer its own point than any other's by a quarter of a point of
    // score, and no other point nearer its edge: a count centred above a point between two
    // neighbours reads as its own, one at a corner between two points does not.
    const QPointF middle = box.center();
    const QPointF at = geometry.dots[own].centre;
    const double ownMiddle = std::hypot(middle.x() - at.x(), middle.y() - at.y());
    const double ownEdge = distanceTo(box, at);
    const double margin = geometry.unit / 4;
    const double reach = ownMiddle + margin;
    constexpr int side = Temperament::AxisMaximum + 1;
    return !anyCellOf(
        geometry, QRectF(middle, middle).adjusted(-reach, -reach, reach, reach),
        [&](int e, int n, int) {
            if (e < 0 || n < 0 || e > Temperament::AxisMaximum || n > Temperament::AxisMaximum)
                return false;
            const int index = geometry.dots.isEmpty() ? -1 : geometry.dotAt[e * side + n];
            if (index < 0 || index == own)
                return false;
            const QPointF other = geometry.dots[index].centre;
            return std::hypot(middle.x() - other.x(), middle.y() - other.y()) <
                       ownMiddle + margin ||
                   distanceTo(box, other) < ownEdge;
        });
}

QString TemperamentChart::dotsDescription(const QList<Dot>& dots)
{
    QStringList places[2];
    for (const Dot& dot : dots) {
        QString place = QStringLiteral("экстраверсия %1, нейротизм %2: %3")
                            .arg(dot.scores.extraversion)
                            .arg(dot.scores.neuroticism)
                            .arg(dot.count);
        if (dot.marked > 0)
            place +=
                QStringLiteral(", с отметками достоверности %1 (не закрашено)").arg(dot.marked);
        places[dot.series == 0 ? 0 : 1] << place;
    }
    QString text =
        QStringLiteral("Круг темпераментов: по горизонтали экстраверсия от 0 до 24, по "
                       "вертикали нейротизм от 0 до 24, центр круга 12/12. ") +
        (places[0].isEmpty() ? QStringLiteral("Точек нет.")
                             : QStringLiteral("Точки группы и число результатов в каждой: %1.")
                                   .arg(places[0].join(QStringLiteral("; "))));
    if (!places[1].isEmpty())
        text += QStringLiteral(" Квадраты второй группы: %1.")
                    .arg(places[1].join(QStringLiteral("; ")));
    return text;
}

void TemperamentChart::paint(QPainter& painter, const QRectF& area, std::optional<Scores> scores,
                             const QFont& font, const QPalette& palette)
{
    paintGeometry(painter, geometryIn(area, scores, font, painter.device()), palette);
}

void TemperamentChart::paint(QPainter& painter, const QRectF& area, const QList<Dot>& dots,
                             const QFont& font, const QPalette& palette)
{
    paintGeometry(painter, geometryIn(area, dots, font, painter.device()), palette);
}

void TemperamentChart::paintGeometry(QPainter& painter, const Geometry& g, const QPalette& palette)
{
    const QRectF& plot = g.plot;
    const double unit = g.unit;
    const double line = g.lineWidth;
    const QColor ink = palette.color(QPalette::WindowText);
    const QColor faint = palette.color(QPalette::Mid);
    const auto drawTexts = [&painter](const QList<Text>& texts) {
        for (const Text& text : texts)
            painter.drawText(text.box, Qt::AlignCenter, text.text);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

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
    painter.drawEllipse(g.centre, g.radius, g.radius);
    painter.setPen(QPen(ink, line * 1.5));
    painter.drawLine(QPointF(plot.left(), g.centre.y()), QPointF(plot.right(), g.centre.y()));
    painter.drawLine(QPointF(g.centre.x(), plot.top()), QPointF(g.centre.x(), plot.bottom()));

    painter.setPen(ink);
    painter.setFont(g.textFont);
    drawTexts(g.numbers);
    painter.setFont(g.captionFont);
    drawTexts(g.captions);
    painter.setFont(g.nameFont);
    for (qsizetype i = 0; i < g.names.size(); ++i) {
        if (!g.namePlated.value(i))
            painter.drawText(g.names[i].box, Qt::AlignCenter, g.names[i].text);
    }

    if (g.point) {
        painter.setPen(QPen(Qt::white, line));
        painter.setBrush(PointColour);
        painter.drawEllipse(*g.point, g.pointRadius, g.pointRadius);
        painter.setFont(g.textFont);
        painter.setPen(PointColour);
        painter.drawText(g.label.box, Qt::AlignCenter, g.label.text);
    }
    for (const Geometry::DotMark& dot : g.dots)
        paintDot(painter, dot, g, palette.color(QPalette::Window));
    for (const Geometry::DotMark& dot : g.dots) {
        painter.setPen(QPen(dot.dot.series == 0 ? PointColour : SecondColour, line * 0.75));
        if (dot.leader)
            painter.drawLine(*dot.leader);
    }
    painter.setFont(g.textFont);
    for (const Geometry::DotMark& dot : g.dots) {
        painter.setPen(dot.dot.series == 0 ? PointColour : SecondColour);
        if (dot.labelled)
            painter.drawText(dot.label.box, Qt::AlignCenter, dot.label.text);
    }
    // A name that points cover wherever it stands: over them, on a plate, to be read.
    painter.setFont(g.nameFont);
    for (qsizetype i = 0; i < g.names.size(); ++i) {
        if (!g.namePlated.value(i))
            continue;
        QColor plate = palette.color(QPalette::Window);
        plate.setAlpha(230);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRect(g.names[i].box);
        painter.setPen(ink);
        painter.drawText(g.names[i].box, Qt::AlignCenter, g.names[i].text);
    }
    painter.restore();
}

void TemperamentChart::paintDot(QPainter& painter, const Geometry::DotMark& dot, const Geometry& g,
                                const QColor& background)
{
    const QColor colour = dot.dot.series == 0 ? PointColour : SecondColour;
    const double r = g.pointRadius;
    // The first group's points are round, the second's square, so that the two read apart
    // without their colours too.
    const QRectF box(dot.centre - QPointF(r, r), QSizeF(2 * r, 2 * r));
    const auto shape = [&painter, &dot](const QRectF& in) {
        if (dot.dot.series == 0)
            painter.drawEllipse(in);
        else
            painter.drawRect(in.adjusted(in.width() * 0.08, in.height() * 0.08, -in.width() * 0.08,
                                         -in.height() * 0.08));
    };
    if (dot.dot.marked <= 0) {
        painter.setPen(QPen(Qt::white, g.lineWidth));
        painter.setBrush(colour);
        shape(box);
        return;
    }
    // Hollow where every result here is marked; its left half filled where some are.
    const double ring = std::max(1.0, g.lineWidth * 1.5);
    const QRectF inner = box.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    shape(box);
    if (dot.dot.marked < dot.dot.count) {
        painter.setBrush(colour);
        if (dot.dot.series == 0)
            painter.drawPie(inner, 90 * 16, 180 * 16);
        else
            painter.drawRect(QRectF(inner.topLeft(), QSizeF(inner.width() / 2, inner.height())));
    }
    painter.setPen(QPen(colour, ring));
    painter.setBrush(Qt::NoBrush);
    shape(inner);
}

void TemperamentChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_group)
        paintGeometry(painter, groupGeometry(), palette());
    else
        paint(painter, QRectF(rect()), m_scores, font(), palette());
}
