/*
 * Compares two groups' scores one scale at a time. Each list of scores is first reduced to count,
 * mean and deviation; Welch's test and Cohen's d are then worked out from those figures alone,
 * without going back to the scores. Nothing is kept between calls.
 */
#include "logic/GroupComparison.h"

#include "logic/Distributions.h"
#include "logic/GroupSummary.h"

#include <cmath>

namespace {

GroupComparison::Side sideOf(const QList<double>& scores)
{
    GroupComparison::Side side;
    side.count = int(scores.size());
    // An empty group keeps mean 0, so the difference is then the other group's mean, with its sign
    // reversed if the first is empty.
    if (scores.isEmpty())
        return side;
    double sum = 0;
    for (const double score : scores)
        sum += score;
    side.mean = sum / double(scores.size());
    // A single score leaves the deviation 0 and avoids dividing by n − 1 = 0.
    if (scores.size() > 1) {
        double squares = 0;
        for (const double score : scores)
            squares += (score - side.mean) * (score - side.mean);
        side.deviation = std::sqrt(squares / double(scores.size() - 1));
    }
    return side;
}

std::optional<GroupComparison::Welch> welchOf(const GroupComparison::Side& a,
                                              const GroupComparison::Side& b, double difference)
{
    if (a.count < 2 || b.count < 2)
        return std::nullopt;
    const double va = a.deviation * a.deviation / a.count;
    const double vb = b.deviation * b.deviation / b.count;
    const double error = std::sqrt(va + vb);
    // With no spread in either group, both t and the degrees of freedom would divide by zero.
    // Spread in one group is enough.
    if (error == 0)
        return std::nullopt;
    GroupComparison::Welch w;
    w.t = difference / error;
    // Scores 10, 12, 14 against 7, 9, 11 have deviations of 2, so va = vb = 4/3, t = 3 / 1.633 ≈
    // 1.84 and df = 4.
    w.df = (va + vb) * (va + vb) / (va * va / (a.count - 1) + vb * vb / (b.count - 1));
    // The lower tail is doubled, which by symmetry counts both directions.
    w.p = 2 * Distributions::tCdf(-std::fabs(w.t), w.df);
    // The 0.975 quantile leaves 2.5 % in each tail, hence a 95 % interval.
    const double half = Distributions::tQuantile(0.975, w.df) * error;
    w.lower = difference - half;
    w.upper = difference + half;
    return w;
}

std::optional<double> cohensDOf(const GroupComparison::Side& a, const GroupComparison::Side& b,
                                double difference)
{
    if (a.count < 2 || b.count < 2)
        return std::nullopt;
    // Two results on each side keep the divisor at 2 or more. Deviations of 2 in both groups pool
    // to 2, so a difference of 3 gives d = 1.5.
    const double pooled = std::sqrt(
        ((a.count - 1) * a.deviation * a.deviation + (b.count - 1) * b.deviation * b.deviation) /
        (a.count + b.count - 2));
    if (pooled == 0)
        return std::nullopt;
    return difference / pooled;
}

QList<double> scoresOf(const QList<GroupSummary::Member>& members, Scale scale)
{
    QList<double> scores;
    scores.reserve(members.size());
    for (const GroupSummary::Member& member : members) {
        switch (scale) {
        case Scale::Extraversion:
            scores << member.extraversion;
            break;
        case Scale::Neuroticism:
            scores << member.neuroticism;
            break;
        case Scale::Lie:
            scores << member.lie;
            break;
        }
    }
    return scores;
}

} // namespace

GroupComparison::ScaleFigures GroupComparison::ofScores(Scale scale, const QList<double>& first,
                                                        const QList<double>& second)
{
    ScaleFigures f;
    f.scale = scale;
    f.first = sideOf(first);
    f.second = sideOf(second);
    f.difference = f.first.mean - f.second.mean;
    f.welch = welchOf(f.first, f.second, f.difference);
    f.cohensD = cohensDOf(f.first, f.second, f.difference);
    return f;
}

GroupComparison GroupComparison::of(const QList<GroupSummary::Member>& first,
                                    const QList<GroupSummary::Member>& second)
{
    GroupComparison comparison;
    for (const Scale scale : {Scale::Extraversion, Scale::Neuroticism, Scale::Lie})
        comparison.scales.append(ofScores(scale, scoresOf(first, scale), scoresOf(second, scale)));
    return comparison;
}
