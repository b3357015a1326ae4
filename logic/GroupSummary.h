#pragma once

#include "logic/ValidityMarks.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A group of results seen together: how many of each temperament, the three scales' mean,
// standard deviation and range, the results whose lie score makes them unreliable, and the
// points of the temperament circle with how many results fall on each.
namespace GroupSummary {

// A lie score from this on makes a result unreliable, by the validity marks' default rule.
inline constexpr int UnreliableLie = ValidityThresholds{}.sincerity;
inline bool unreliable(int lie)
{
    return ValidityMarks::unreliableLie(lie);
}

// One result as the group sees it.
struct Member {
    QString name;
    QDateTime finishedAt;
    int extraversion = 0;
    int neuroticism = 0;
    int lie = 0;
    QString group; // empty: in no group
};

// One scale over the group. The standard deviation is the sample's (n − 1 in the denominator),
// and 0 for a group of one.
struct ScaleFigures {
    double mean = 0;
    double deviation = 0;
    int minimum = 0;
    int maximum = 0;
};

// How many results read as one temperament (Temperament::summary(): one of the four, the border
// of two on an axis, or the centre of the circle) and their share of the group, 0 to 1, and
// in whole percent. The percents of a group add up to 100: each share is rounded down and the
// points left over go to the largest remainders (the earlier in the list where they are equal),
// so that a page never shows 102 %.
struct TemperamentCount {
    QString temperament;
    int count = 0;
    double share = 0;
    int percent = 0;
};

// A point of the circle and how many results fall on it.
struct Place {
    int extraversion = 0;
    int neuroticism = 0;
    int count = 0;
};

struct Summary {
    int count = 0;
    // The four temperaments always, in the circle's order (melancholic, choleric, phlegmatic,
    // sanguine), then each border and the centre that any result reads as, in alphabetical order.
    QList<TemperamentCount> temperaments;
    // None for an empty group.
    std::optional<ScaleFigures> extraversion;
    std::optional<ScaleFigures> neuroticism;
    std::optional<ScaleFigures> lie;
    QList<Member> unreliable; // in the order given
    QList<Place> places;      // by extraversion, then neuroticism
};

Summary summarize(const QList<Member>& members);

} // namespace GroupSummary
