/*
 * Turns a list of results into one Summary. summarize() goes through the members once, counting
 * temperaments, circle points and unreliable results, then derives shares and percents from the
 * counts, and has figures() work out each scale on its own. The counting must be finished before
 * setPercents() runs, because pure temperaments, borders and centre share out the same 100 points.
 */
#include "logic/GroupSummary.h"

#include "logic/Temperament.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using GroupSummary::Member;
using GroupSummary::ScaleFigures;

std::optional<ScaleFigures> figures(const QList<Member>& members,
                                    const std::function<int(const Member&)>& score)
{
    if (members.isEmpty())
        return std::nullopt;
    ScaleFigures f;
    f.minimum = f.maximum = score(members.constFirst());
    double sum = 0;
    for (const Member& member : members) {
        const int value = score(member);
        sum += value;
        f.minimum = std::min(f.minimum, value);
        f.maximum = std::max(f.maximum, value);
    }
    const qsizetype n = members.size();
    f.mean = sum / double(n);
    // A single member keeps the deviation 0, as n - 1 would divide by zero. For scores 10 and 14
    // the mean is 12, the squares add up to 8 and the deviation is sqrt(8 / 1), about 2.83.
    if (n > 1) {
        double squares = 0;
        for (const Member& member : members)
            squares += (score(member) - f.mean) * (score(member) - f.mean);
        f.deviation = std::sqrt(squares / double(n - 1));
    }
    return f;
}

// Whole percents that add up to 100: the largest remainder method, in whole numbers, so that no
// rounding of doubles decides which share gets a point.
void setPercents(QList<GroupSummary::TemperamentCount>& counts, int total)
{
    if (total <= 0)
        return;
    int given = 0;
    QList<qsizetype> order;
    for (qsizetype i = 0; i < counts.size(); ++i) {
        // Three counts of 1 out of 3 get 33 each, 99 in all, with equal remainders of 1; the
        // stable sort keeps their order, so the first of them ends up with 34.
        counts[i].percent = counts[i].count * 100 / total;
        given += counts[i].percent;
        order << i;
    }
    const auto remainder = [&counts, total](qsizetype i) { return counts[i].count * 100 % total; };
    std::stable_sort(order.begin(), order.end(), [&remainder](qsizetype a, qsizetype b) {
        return remainder(a) > remainder(b);
    });
    // One pass is enough: the points left over are always fewer than the entries with a remainder,
    // so a count of 0 never gets one.
    for (qsizetype i = 0; given < 100 && i < order.size(); ++i, ++given)
        ++counts[order[i]].percent;
}

} // namespace

GroupSummary::Summary GroupSummary::summarize(const QList<Member>& members)
{
    Summary summary;
    summary.count = int(members.size());

    // The four temperaments in the circle's order, then the borders and the centre.
    using Temperament::Kind;
    for (const Kind kind : {Kind::Melancholic, Kind::Choleric, Kind::Phlegmatic, Kind::Sanguine})
        summary.temperaments.append({Temperament::name(kind), 0, 0});
    // The rank as key makes the map hand the borders and the centre back in alphabetical order,
    // without a sort.
    QMap<int, TemperamentCount> others; // by Temperament::sortRank()
    QMap<std::pair<int, int>, int> places;
    for (const Member& member : members) {
        const QString temperament = Temperament::summary(member.extraversion, member.neuroticism);
        // Matching by text works because summary() gives the bare name for a point inside one
        // quadrant; a border or the centre matches none of the four.
        auto pure = std::find_if(summary.temperaments.begin(), summary.temperaments.end(),
                                 [&temperament](const TemperamentCount& count) {
                                     return count.temperament == temperament;
                                 });
        if (pure != summary.temperaments.end()) {
            ++pure->count;
        } else {
            TemperamentCount& other =
                others[Temperament::sortRank(member.extraversion, member.neuroticism)];
            other.temperament = temperament;
            ++other.count;
        }
        ++places[{member.extraversion, member.neuroticism}];
        if (unreliable(member.lie))
            summary.unreliable.append(member);
    }
    for (const TemperamentCount& other : std::as_const(others))
        summary.temperaments.append(other);
    // An empty group keeps its four entries at 0 and is never divided by.
    if (summary.count > 0) {
        for (TemperamentCount& count : summary.temperaments)
            count.share = double(count.count) / summary.count;
        setPercents(summary.temperaments, summary.count);
    }
    for (auto place = places.cbegin(); place != places.cend(); ++place)
        summary.places.append({place.key().first, place.key().second, place.value()});

    summary.extraversion = figures(members, [](const Member& m) { return m.extraversion; });
    summary.neuroticism = figures(members, [](const Member& m) { return m.neuroticism; });
    summary.lie = figures(members, [](const Member& m) { return m.lie; });
    return summary;
}
