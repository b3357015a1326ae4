#pragma once

#include "logic/AnswerKey.h"

#include <QtGlobal>

#include <array>

// What the testee did, item by item: the answer given and how long it took. The scores are the
// test run's; this is the raw material behind them.
struct AnswerSheet {
    std::array<bool, AnswerKey::ItemCount> answeredYes{};
    // From the item appearing to its answer, in milliseconds.
    std::array<qint32, AnswerKey::ItemCount> responseMs{};

    bool operator==(const AnswerSheet&) const = default;
};
