#pragma once

#include "logic/AnswerKey.h"
#include "logic/AnswerSheet.h"

#include <QRandomGenerator>

#include <array>
#include <cmath>

// Simulated testees for the statistics' tests, from a seeded generator so that every run sees
// the same ones. An attentive testee answers from a trait level of their own on each scale:
// the keyed answer to an item comes with probability logistic(a (θ − b)), b the item's
// difficulty, so that the items of a scale go together and its alpha is positive.
namespace Protocols {

inline double normal(QRandomGenerator& random)
{
    // Box–Muller; 1 − u keeps the logarithm's argument above 0.
    const double u = 1 - random.generateDouble();
    const double v = random.generateDouble();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
}

// The answer that scores each item, by item (index item − 1), and its scale.
struct KeyedAnswer {
    Scale scale = Scale::Extraversion;
    bool yes = false;
};

inline std::array<KeyedAnswer, AnswerKey::ItemCount> keyedAnswers()
{
    std::array<KeyedAnswer, AnswerKey::ItemCount> keyed{};
    for (const KeyedItems& set : AnswerKey::sets()) {
        for (const int item : set.items)
            keyed[item - 1] = {set.scale, set.keyedAnswer == AnswerKey::Yes};
    }
    return keyed;
}

// Whether a testee gives each item's keyed answer, as a matrix row.
using KeyedRow = std::array<bool, AnswerKey::ItemCount>;

struct TraitModel {
    std::array<double, AnswerKey::ItemCount> difficulty{};
    double discrimination = 1.7;
    // Most children are sincere: their lie trait sits low, a mean score near 2.5 of 9.
    double lieMean = -1.2;

    explicit TraitModel(QRandomGenerator& random)
    {
        for (double& b : difficulty)
            b = 0.8 * normal(random);
    }

    KeyedRow keyedRow(QRandomGenerator& random) const
    {
        const double extraversion = normal(random);
        const double neuroticism = normal(random);
        const double lie = lieMean + normal(random);
        const auto keyed = keyedAnswers();
        KeyedRow row{};
        for (int i = 0; i < AnswerKey::ItemCount; ++i) {
            const double trait = keyed[i].scale == Scale::Extraversion  ? extraversion
                                 : keyed[i].scale == Scale::Neuroticism ? neuroticism
                                                                        : lie;
            const double p = 1 / (1 + std::exp(-discrimination * (trait - difficulty[i])));
            row[i] = random.generateDouble() < p;
        }
        return row;
    }
};

// The sheet of a keyed row: the keyed answer where the row says so, the other one elsewhere.
inline AnswerSheet sheetOf(const KeyedRow& row)
{
    const auto keyed = keyedAnswers();
    AnswerSheet sheet;
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        sheet.answeredYes[i] = row[i] == keyed[i].yes;
    return sheet;
}

// The lie score of a keyed row.
inline int lieOf(const KeyedRow& row)
{
    const auto keyed = keyedAnswers();
    int lie = 0;
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        lie += (row[i] && keyed[i].scale == Scale::Lie) ? 1 : 0;
    return lie;
}

} // namespace Protocols
