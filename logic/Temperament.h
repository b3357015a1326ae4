#pragma once

#include <QList>
#include <QPointF>
#include <QString>

// The two-axis reading of the scores: extraversion across, neuroticism up, 0 to 24 each, the
// circle centred at 12/12 and its four quadrants named after the classical temperaments.
//
// A score of exactly 12 is the middle of its scale: the point then lies on an axis, and belongs
// to neither of the two quadrants it separates. It is read as the border of both; 12/12 is the
// centre of the circle and belongs to none of the four.
namespace Temperament {

inline constexpr int AxisMaximum = 24;
inline constexpr int AxisMiddle = 12;

enum class Kind {
    Sanguine,    // extravert, stable
    Choleric,    // extravert, unstable
    Phlegmatic,  // introvert, stable
    Melancholic, // introvert, unstable
};

// The quadrants the point touches: one inside a quadrant, two on an axis, four at the centre.
QList<Kind> kindsOf(int extraversion, int neuroticism);

QString name(Kind kind); // "сангвиник"

// What the list shows: "сангвиник", "сангвиник / холерик" on an axis, "центр круга" at 12/12.
QString summary(int extraversion, int neuroticism);

// The order of summary() texts, alphabetical, for sorting the list by temperament.
int sortRank(int extraversion, int neuroticism);

// The temperament in words, one sentence, for the detail of a result: where the point lies, and
// each scale as its band beside the score reads it. A score in the middle band of its scale
// (11-14) pronounces neither side, and the point is said to be near the quadrant beyond it, or
// near the centre.
QString description(int extraversion, int neuroticism);

// The point in the chart's own coordinates: a unit square with its origin at the top left, as
// a painter draws; extraversion grows to the right and neuroticism upwards. 0/0 is (0, 1),
// 24/24 is (1, 0) and 12/12 the centre (0.5, 0.5).
QPointF chartPoint(int extraversion, int neuroticism);

// What the chart shows, said in words for a screen reader, near the middle as description() is.
QString chartDescription(int extraversion, int neuroticism);

} // namespace Temperament
