/*
 * Holds the scoring key as fixed lists of item numbers, counted from 1, and finds the scale an
 * answer scores on by searching them.
 */
#include "logic/AnswerKey.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array extraversionNo{5, 15, 20, 29, 32, 34, 37, 41, 51};
constexpr std::array extraversionYes{1, 3, 8, 10, 13, 17, 22, 25, 27, 39, 44, 46, 49, 53, 56};
constexpr std::array neuroticismYes{2,  4,  7,  9,  11, 14, 16, 19, 21, 23, 26, 28,
                                    31, 33, 35, 38, 40, 43, 45, 47, 50, 52, 55, 57};
constexpr std::array lieNo{12, 18, 30, 42, 48, 54};
constexpr std::array lieYes{6, 24, 36};

// The entries only view the arrays above, whose static lifetime keeps the span from sets() valid.
const std::array<KeyedItems, 5> keySets{{
    {Scale::Extraversion, AnswerKey::No, extraversionNo},
    {Scale::Extraversion, AnswerKey::Yes, extraversionYes},
    {Scale::Neuroticism, AnswerKey::Yes, neuroticismYes},
    {Scale::Lie, AnswerKey::No, lieNo},
    {Scale::Lie, AnswerKey::Yes, lieYes},
}};

} // namespace

std::span<const KeyedItems> AnswerKey::sets()
{
    return keySets;
}

// Item 5 answered No gives Extraversion; answered Yes it matches no set and gives nullopt.
std::optional<Scale> AnswerKey::scaleScoredBy(int item, QStringView answer)
{
    for (const KeyedItems& set : keySets) {
        if (std::ranges::find(set.items, item) != set.items.end() && answer == set.keyedAnswer)
            return set.scale;
    }
    return std::nullopt;
}
