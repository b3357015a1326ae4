#include "logic/ScaleReliability.h"

#include "logic/AnswerSheet.h"
#include "logic/Distributions.h"
#include "logic/RussianPlural.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Figures = ScaleReliability::ScaleFigures;

// One item of a scale as the matrix needs it: where it is and which answer counts.
struct KeyedItem {
    int item = 0;
    bool keyedYes = false;
};

std::vector<KeyedItem> itemsOf(Scale scale)
{
    std::vector<KeyedItem> items;
    for (const KeyedItems& set : AnswerKey::sets()) {
        if (set.scale != scale)
            continue;
        for (const int item : set.items)
            items.push_back({item, set.keyedAnswer == AnswerKey::Yes});
    }
    std::ranges::sort(items, {}, &KeyedItem::item);
    return items;
}

// n times the sum of squared deviations of a sum and a sum of squares, exactly in whole numbers,
// so that a variance of 0 is found as 0 and not as rounding noise.
qint64 scaledSquares(qint64 n, qint64 sum, qint64 squares)
{
    return n * squares - sum * sum;
}

// Alpha over the items that vary in this group, `varying` of them: an item every result answered
// alike adds a constant to every total and nothing to its variance, and counting it would only
// change alpha's k / (k − 1). psych::alpha leaves such items out the same way.
void setAlpha(Figures& f, qint64 n, int varying, qint64 itemSquaresScaled,
              qint64 totalSquaresScaled)
{
    if (totalSquaresScaled == 0 || varying < 2)
        return;
    const double k = varying;
    const double alpha = k / (k - 1) * (1 - double(itemSquaresScaled) / double(totalSquaresScaled));
    f.alpha = alpha;
    const double df1 = double(n - 1);
    const double df2 = double(n - 1) * (k - 1);
    f.alphaLower = 1 - (1 - alpha) * Distributions::fQuantile(0.975, df1, df2);
    f.alphaUpper = 1 - (1 - alpha) * Distributions::fQuantile(0.025, df1, df2);
    f.measurementError = f.deviation * std::sqrt(1 - alpha);
    f.band = 1.96 * *f.measurementError;
}

Figures figuresOf(Scale scale, const QList<AnswerSheet>& results)
{
    const std::vector<KeyedItem> items = itemsOf(scale);
    const qint64 n = results.size();
    const std::size_t k = items.size();
    // The keyed answers, a row per result, and each result's total.
    std::vector<quint8> keyed(std::size_t(n) * k);
    std::vector<qint64> totals(std::size_t(n), 0);
    for (qint64 r = 0; r < n; ++r) {
        const AnswerSheet& sheet = results[r];
        for (std::size_t j = 0; j < k; ++j) {
            const bool hit = sheet.answeredYes[items[j].item - 1] == items[j].keyedYes;
            keyed[std::size_t(r) * k + j] = hit ? 1 : 0;
            totals[std::size_t(r)] += hit ? 1 : 0;
        }
    }
    qint64 totalSum = 0;
    qint64 totalSquares = 0;
    for (const qint64 t : totals) {
        totalSum += t;
        totalSquares += t * t;
    }

    Figures f;
    f.scale = scale;
    f.itemCount = int(k);
    const qint64 totalScaled = scaledSquares(n, totalSum, totalSquares);
    f.deviation = n > 1 ? std::sqrt(double(totalScaled) / double(n) / double(n - 1)) : 0;

    qint64 itemScaledSum = 0;
    int varying = 0;
    for (std::size_t j = 0; j < k; ++j) {
        // With x the item (0/1, so x² = x) and y the rest of the scale, y = total − x.
        qint64 x = 0;
        qint64 xy = 0;
        qint64 y = 0;
        qint64 yy = 0;
        for (qint64 r = 0; r < n; ++r) {
            const qint64 hit = keyed[std::size_t(r) * k + j];
            const qint64 rest = totals[std::size_t(r)] - hit;
            x += hit;
            xy += hit * rest;
            y += rest;
            yy += rest * rest;
        }
        const qint64 xScaled = scaledSquares(n, x, x);
        const qint64 yScaled = scaledSquares(n, y, yy);
        itemScaledSum += xScaled;
        varying += xScaled > 0 ? 1 : 0;
        ScaleReliability::Item item;
        item.item = items[j].item;
        item.keyedShare = n > 0 ? double(x) / double(n) : 0;
        if (xScaled > 0 && yScaled > 0)
            item.correctedItemTotal =
                double(n * xy - x * y) / std::sqrt(double(xScaled) * double(yScaled));
        item.weak =
            !item.correctedItemTotal || *item.correctedItemTotal < ScaleReliability::WeakItem;
        f.items.append(item);
    }
    setAlpha(f, n, varying, itemScaledSum, totalScaled);
    return f;
}

} // namespace

QString ScaleReliability::notEnoughText() const
{
    return QStringLiteral("Надёжность шкал считается для группы не меньше чем из %1, в этой "
                          "группе %2")
        .arg(countedNoun(MinimumResults, QStringLiteral("результата"),
                         QStringLiteral("результатов"), QStringLiteral("результатов")),
             countedNoun(count, QStringLiteral("результат"), QStringLiteral("результата"),
                         QStringLiteral("результатов")));
}

ScaleReliability ScaleReliability::of(const QList<AnswerSheet>& results)
{
    ScaleReliability reliability;
    reliability.count = int(results.size());
    if (!reliability.enough())
        return reliability;
    for (const Scale scale : {Scale::Extraversion, Scale::Neuroticism, Scale::Lie})
        reliability.scales.append(figuresOf(scale, results));
    return reliability;
}
