#pragma once

#include <QStringView>

#include <optional>
#include <span>

// The three scales of the inventory; the lie scale is reported as sincerity.
enum class Scale { Extraversion, Neuroticism, Lie };

// One of the key's sets: the items on which the keyed answer scores on the scale.
struct KeyedItems {
    Scale scale;
    QStringView keyedAnswer;
    std::span<const int> items;
};

namespace AnswerKey {

// The answers are the captions of the answer buttons, compared as whole strings.
inline constexpr QStringView Yes = u"Да";
inline constexpr QStringView No = u"Нет";

inline constexpr int ItemCount = 57;

// The key's five disjoint sets, in the order an answer is tested against them.
std::span<const KeyedItems> sets();

// The scale that answering `item` with `answer` scores on, if it scores at all.
std::optional<Scale> scaleScoredBy(int item, QStringView answer);

} // namespace AnswerKey
