#pragma once

#include "logic/AnswerKey.h"

#include <QList>

#include <optional>

namespace GroupSummary {
struct Member;
}

// Two groups side by side, scale by scale: each group's mean and standard deviation, and
// whether the difference is more than chance, by Welch's t test (which does not assume equal
// variances) and Cohen's d.
struct GroupComparison {
    // One group's scores on one scale.
    struct Side {
        int count = 0;
        double mean = 0;
        double deviation = 0; // n − 1 in the denominator; 0 for fewer than two results
    };

    // Welch's test of first mean − second mean. None where either group has fewer than two
    // results or both have no spread at all (every score the same): there is no error to
    // measure the difference against.
    struct Welch {
        double t = 0;
        double df = 0;    // Welch–Satterthwaite, not a whole number in general
        double p = 0;     // two-sided
        double lower = 0; // the 95 % confidence interval of the difference
        double upper = 0;
    };

    struct ScaleFigures {
        ::Scale scale = ::Scale::Extraversion;
        Side first;
        Side second;
        double difference = 0; // first mean − second mean
        std::optional<Welch> welch;
        // The difference over the pooled standard deviation,
        // √(((n₁ − 1) s₁² + (n₂ − 1) s₂²) / (n₁ + n₂ − 2)): Cohen's d, without Hedges'
        // small-sample correction. None where the pooled deviation is 0 or either group has
        // fewer than two results.
        std::optional<double> cohensD;
    };

    // Extraversion, neuroticism, lie.
    QList<ScaleFigures> scales;

    static GroupComparison of(const QList<GroupSummary::Member>& first,
                              const QList<GroupSummary::Member>& second);
    // One scale's scores of two groups.
    static ScaleFigures ofScores(::Scale scale, const QList<double>& first,
                                 const QList<double>& second);
};
