#pragma once

#include "ui/journal/TemperamentChart.h"

#include <QRectF>

#include <functional>

// Where the temperaments' names stand on the circle: where points would hide one, it steps aside
// within its quadrant.
namespace TemperamentNames {

// How many points would stand under or near `box`; `roomy` asks for room for a count between
// them as well.
using PointsUnder = std::function<int(const QRectF& box, bool roomy)>;

// Moves each name, where points crowd it, to the nearest place in its quadrant, inside the circle
// and clear of the axes, where `pointsUnder` finds no point, with room for a count between them if
// it can; where there is none, to the place with the fewest points under it, and plates it.
void place(TemperamentChart::Geometry& g, const PointsUnder& pointsUnder);

} // namespace TemperamentNames
