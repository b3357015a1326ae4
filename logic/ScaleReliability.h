#pragma once

#include "logic/AnswerKey.h"

#include <QList>
#include <QString>

#include <optional>

struct AnswerSheet;

// How far a group's scores on each scale can be trusted: the scale's internal consistency and
// what it means for one score, and how each item of the scale goes with the rest.
//
// Each scale is read as a matrix of 0/1, 1 where a result gave the item's keyed answer. A figure
// that the group cannot give is none, never NaN: the consistency and its interval and band where
// every result has the same total on the scale, an item's correlation where every result gave
// it the same answer or the rest of the scale the same total.
struct ScaleReliability {
    // Fewer results than this give no figures.
    static constexpr int MinimumResults = 10;
    // An item whose corrected item–total correlation is under this is marked.
    static constexpr double WeakItem = 0.20;

    struct Item {
        int item = 0;          // 1 to 57
        double keyedShare = 0; // the share of results that gave the keyed answer, 0 to 1
        // The item against the total of the scale's other items (Pearson's r).
        std::optional<double> correctedItemTotal;
        // Under WeakItem, or without a correlation: an item answered alike by all tells nothing.
        bool weak = false;
    };

    struct ScaleFigures {
        ::Scale scale = ::Scale::Extraversion;
        int itemCount = 0; // of the scale
        // KR-20, which for 0/1 items is Cronbach's alpha, over the items that not every result
        // answered alike (as psych::alpha counts them).
        std::optional<double> alpha;
        // Its 95 % confidence interval by Feldt's F distribution of (1 − alpha).
        std::optional<double> alphaLower;
        std::optional<double> alphaUpper;
        double deviation = 0; // of the totals, n − 1 in the denominator
        // The standard error of measurement, deviation · √(1 − alpha), and ± 1.96 of it.
        std::optional<double> measurementError;
        std::optional<double> band;
        QList<Item> items; // in item order
    };

    int count = 0;
    // Extraversion, neuroticism, lie; empty when count is under MinimumResults.
    QList<ScaleFigures> scales;

    bool enough() const { return count >= MinimumResults; }
    // Why a group too small shows no figures.
    QString notEnoughText() const;

    static ScaleReliability of(const QList<AnswerSheet>& results);
};
