/*
 * Turns an answer sheet, its lie score and a set of thresholds into figures, marks and Russian
 * wording. of() gathers the counts in one pass over the items, takes the median from the recorded
 * times, and then sets the marks by holding the figures against the thresholds. The result keeps
 * its own copy of the thresholds, so speedText() quotes the limit the marks were judged by.
 * reasons() joins the wordings of the marks met, while shortText() and rank() need only the flags.
 */
#include "logic/ValidityMarks.h"

#include "logic/AnswerSheet.h"
#include "logic/RussianPlural.h"

#include <QLocale>
#include <QtAlgorithms>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QLocale& russian()
{
    // Built on the first call and shared from then on, so formatting a number constructs no
    // locale.
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// Seconds as Russian writes them, with one decimal: "0,8".
QString seconds(double ms)
{
    return russian().toString(ms / 1000.0, 'f', 1);
}

// A threshold in seconds without a needless decimal: "1", "1,5".
QString thresholdSeconds(qint32 ms)
{
    // The integer division loses nothing here, since the remainder is 0; 1500 leaves 500 and goes
    // through seconds().
    return ms % 1000 == 0 ? russian().toString(ms / 1000) : seconds(ms);
}

QString answers(qint64 count)
{
    // Russian picks among three forms by the count: 1 ответ, 2 ответа, 5 ответов.
    return countedNoun(count, QStringLiteral("ответ"), QStringLiteral("ответа"),
                       QStringLiteral("ответов"));
}

QString quoted(bool yes)
{
    return QStringLiteral("«%1»").arg(yes ? AnswerKey::Yes : AnswerKey::No);
}

// The k-th smallest (from 0) of the recorded times. Counting the times in 128 ms buckets finds
// the bucket that holds it, and only the few times in that bucket are then ordered: a full
// selection over all 57 costs several times more, and the marks are computed for every result
// a journal opens.
qint32 kthTime(const std::array<qint32, AnswerKey::ItemCount>& times, int k)
{
    // A shift by 7 divides by 128: 1000 ms falls in bucket 7, which spans 896 to 1023 ms.
    constexpr int Shift = 7;
    constexpr qint32 Buckets = 256; // the last one holds everything from 32.6 s on
    const auto bucketOf = [](qint32 ms) { return std::min(ms >> Shift, Buckets - 1); };
    std::array<quint8, Buckets> counts{};
    for (const qint32 ms : times) {
        // A time that was not recorded is left out here and in the second pass alike; a negative
        // one would also give a negative index.
        if (ms > 0)
            ++counts[std::size_t(bucketOf(ms))];
    }
    int below = 0;
    qint32 bucket = 0;
    // Stops at the bucket where the running count first exceeds `k`. With 3 times in bucket 2, 4
    // in bucket 5 and `k` = 4, it stops at bucket 5 with `below` = 3, and the wanted time is
    // number 1 (from 0) in it.
    while (below + counts[std::size_t(bucket)] <= k)
        below += counts[std::size_t(bucket++)];
    std::array<qint32, AnswerKey::ItemCount> inBucket{};
    int n = 0;
    for (const qint32 ms : times) {
        if (ms > 0 && bucketOf(ms) == bucket)
            inBucket[std::size_t(n++)] = ms;
    }
    const auto kth = inBucket.begin() + (k - below);
    // Only the first `n` places are ordered: the zeros behind them would otherwise pass for the
    // smallest times.
    std::nth_element(inBucket.begin(), kth, inBucket.begin() + n);
    return *kth;
}

// The median of the recorded times, none where there are none.
std::optional<double> median(const std::array<qint32, AnswerKey::ItemCount>& times, int timed)
{
    if (timed == 0)
        return std::nullopt;
    if (timed % 2 == 1)
        return double(kthTime(times, timed / 2));
    // With 56 times these are numbers 27 and 28 from 0. Adding them as doubles keeps the half and
    // cannot overflow qint32.
    return (double(kthTime(times, timed / 2 - 1)) + double(kthTime(times, timed / 2))) / 2;
}

} // namespace

ValidityMarks ValidityMarks::of(const AnswerSheet& sheet, int lie,
                                const ValidityThresholds& thresholds)
{
    ValidityMarks v;
    v.thresholds = thresholds;
    v.lie = lie;

    // Without a branch on each answer (a run's end cannot be predicted; a pause is rare), and in
    // locals, which the pauses' list cannot alias.
    int run = 0;
    int longestRun = 0;
    bool longestRunYes = false;
    int yesCount = 0;
    int timedAnswers = 0;
    int fastAnswers = 0;
    const qint32 fastMs = thresholds.fastMs;
    const qint32 pauseMs = thresholds.pauseMs;
    bool previous = !sheet.answeredYes[0];
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        const bool yes = sheet.answeredYes[i];
        run = yes == previous ? run + 1 : 1;
        previous = yes;
        // Strictly longer, so the first of several equally long runs keeps its answer.
        const bool longer = run > longestRun;
        longestRun = longer ? run : longestRun;
        longestRunYes = longer ? yes : longestRunYes;
        yesCount += yes ? 1 : 0;
        const qint32 ms = sheet.responseMs[i];
        timedAnswers += ms > 0 ? 1 : 0;
        // The single & evaluates both comparisons and so adds no branch. An answer of exactly
        // `fastMs` is not quick.
        fastAnswers += (ms > 0) & (ms < fastMs) ? 1 : 0;
        if (ms > pauseMs) [[unlikely]]
            v.pauses.append({i + 1, ms});
    }
    v.longestRun = longestRun;
    v.longestRunYes = longestRunYes;
    v.yesCount = yesCount;
    v.timedAnswers = timedAnswers;
    v.fastAnswers = fastAnswers;
    v.yesShare = double(v.yesCount) / AnswerKey::ItemCount;
    v.medianMs = median(sheet.responseMs, v.timedAnswers);

    // Without the first condition a threshold of 0 quick answers would mark a sheet that has no
    // times.
    if (v.timedAnswers > 0 && v.fastAnswers >= thresholds.fastAnswers)
        v.marks |= TooFast;
    if (v.longestRun >= thresholds.sameAnswerRun)
        v.marks |= SameAnswer;
    if (v.yesCount >= thresholds.yesAtLeast || v.yesCount <= thresholds.yesAtMost)
        v.marks |= YesOrNoToAll;
    if (unreliableLie(lie, thresholds))
        v.marks |= Lie;
    return v;
}

QString ValidityMarks::speedText() const
{
    // Also guards the dereference of the median below.
    if (!medianMs)
        return QStringLiteral("время ответов не записано");
    return QStringLiteral("%1 из %2 быстрее %3 с, медиана %4 с")
        .arg(answers(fastAnswers), russian().toString(timedAnswers),
             thresholdSeconds(thresholds.fastMs), seconds(*medianMs));
}

QString ValidityMarks::runText() const
{
    return QStringLiteral("%1 %2 подряд").arg(answers(longestRun), quoted(longestRunYes));
}

QString ValidityMarks::yesText() const
{
    return QStringLiteral("%1 %2 из %3")
        .arg(answers(yesCount), quoted(true), russian().toString(AnswerKey::ItemCount));
}

QString ValidityMarks::lieText() const
{
    // The total is added up from the key, over all the sets of the Lie scale, so the wording
    // follows the key if it changes.
    qsizetype items = 0;
    for (const KeyedItems& set : AnswerKey::sets())
        items += set.scale == Scale::Lie ? qsizetype(set.items.size()) : 0;
    return QStringLiteral("искренность %1 из %2").arg(lie).arg(items);
}

QString ValidityMarks::pauseText(const ValidityPause& pause)
{
    // Dividing by a double keeps the fraction for the rounding: 150000 ms is 2.5 and becomes 3,
    // 125000 ms becomes 2.
    return QStringLiteral("пауза %1 мин на вопросе %2")
        .arg(std::lround(pause.ms / 60000.0))
        .arg(pause.item);
}

QStringList ValidityMarks::reasons() const
{
    QStringList texts;
    if (marks.testFlag(TooFast))
        texts << speedText();
    if (marks.testFlag(SameAnswer))
        texts << runText();
    if (marks.testFlag(YesOrNoToAll))
        texts << yesText();
    if (marks.testFlag(Lie))
        texts << lieText();
    return texts;
}

QStringList ValidityMarks::pauseTexts() const
{
    QStringList texts;
    for (const ValidityPause& pause : pauses)
        texts << pauseText(pause);
    return texts;
}

QString ValidityMarks::shortText(Marks marks)
{
    QStringList words;
    if (marks.testFlag(TooFast))
        words << QStringLiteral("быстро");
    if (marks.testFlag(SameAnswer))
        words << QStringLiteral("серия");
    if (marks.testFlag(YesOrNoToAll))
        words << QStringLiteral("да/нет");
    if (marks.testFlag(Lie))
        words << QStringLiteral("искр.");
    return words.join(QStringLiteral(", "));
}

int ValidityMarks::rank(Marks marks)
{
    const int bits = int(marks.toInt());
    // The flags together are at most 15, so a factor of 16 lets the number of marks decide first:
    // Lie alone gives 16 + 8 = 24, TooFast with SameAnswer 32 + 3 = 35. A further flag of 0x10
    // would need a larger factor.
    return qPopulationCount(quint32(bits)) * 16 + bits;
}
