#include "ui/journal/TemperamentNames.h"

#include "logic/Temperament.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Every shift of a temperament's name from its usual place, in quarters of a point of score
// across and down, out to the whole quadrant, nearest first.
const QList<QPoint>& nameShifts()
{
    static const QList<QPoint> shifts = [] {
        constexpr int furthest = 4 * Temperament::AxisMiddle;
        QList<QPoint> all;
        for (int across = -furthest; across <= furthest; ++across) {
            for (int down = -furthest; down <= furthest; ++down)
                all.append({across, down});
        }
        std::stable_sort(all.begin(), all.end(), [](QPoint a, QPoint b) {
            return std::hypot(a.x(), a.y()) < std::hypot(b.x(), b.y());
        });
        return all;
    }();
    return shifts;
}

} // namespace

namespace TemperamentNames {

void place(TemperamentChart::Geometry& g, const PointsUnder& pointsUnder)
{
    const double gap = g.lineWidth * 2;
    const double axis = g.lineWidth * 0.75 + gap;
    const QPointF centre = g.centre;
    const auto fits = [&](const QRectF& box, int across, int down) {
        const bool sideAcross =
            across < 0 ? box.right() <= centre.x() - axis : box.left() >= centre.x() + axis;
        const bool sideDown =
            down < 0 ? box.bottom() <= centre.y() - axis : box.top() >= centre.y() + axis;
        if (!sideAcross || !sideDown)
            return false;
        const double farthest = std::hypot(
            std::max(std::abs(box.left() - centre.x()), std::abs(box.right() - centre.x())),
            std::max(std::abs(box.top() - centre.y()), std::abs(box.bottom() - centre.y())));
        return farthest <= g.radius - g.lineWidth - gap;
    };
    // The quadrants in the order of the names: melancholic, choleric, phlegmatic, sanguine.
    const int sides[][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    g.namePlated = QList<bool>(g.names.size(), false);
    for (qsizetype i = 0; i < g.names.size(); ++i) {
        TemperamentChart::Text& name = g.names[i];
        if (pointsUnder(name.box, true) == 0)
            continue;
        // With room for a count between it and the points first, then merely clear of them.
        const QRectF usual = name.box;
        std::optional<QRectF> fewest;
        int fewestUnder = 0;
        for (const bool roomy : {true, false}) {
            for (const QPoint shift : nameShifts()) {
                const QRectF box = usual.translated(shift.x() * g.unit / 4, shift.y() * g.unit / 4);
                if (!fits(box, sides[i][0], sides[i][1]))
                    continue;
                const int under = pointsUnder(box, roomy);
                if (under == 0 || (!roomy && (!fewest || under < fewestUnder))) {
                    fewest = box;
                    fewestUnder = under;
                }
                if (under == 0)
                    break;
            }
            if (fewest && fewestUnder == 0)
                break;
        }
        if (fewest)
            name.box = *fewest;
        g.namePlated[i] = !fewest || fewestUnder > 0;
    }
}

} // namespace TemperamentNames
