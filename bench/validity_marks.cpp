// The validity marks' own cost: computing them for 10⁶ results, against a loop that reads the
// same answers and times and does nothing else with them. Opening a result from the journal
// costs far more than either; what this adds to it is the difference, per result.
// The results come from a pool of 4,096 synthetic ones (random answers, log-normal times with
// a median of 3 s), cycled, so that they stay in the cache as an opened list does.
// Measured RUNS times each, in turn, and the medians printed.
//
// Usage: bench_validity_marks [RUNS]
// Prints "touch_ns=<per result> marks_ns=<per result> marked=<count>".
#include "logic/AnswerSheet.h"
#include "logic/ValidityMarks.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Results = 1000000;
constexpr int Pool = 4096;

struct Synthetic {
    AnswerSheet sheet;
    int lie = 0;
};

std::vector<Synthetic> pool()
{
    QRandomGenerator random(1);
    std::vector<Synthetic> results(Pool);
    for (Synthetic& r : results) {
        for (bool& yes : r.sheet.answeredYes)
            yes = random.bounded(2) == 1;
        for (qint32& ms : r.sheet.responseMs) {
            const double u = 1 - random.generateDouble();
            const double v = random.generateDouble();
            const double z = std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
            ms = qint32(3000 * std::exp(0.5 * z));
        }
        r.lie = int(random.bounded(10));
    }
    return results;
}

// Reads every answer and time, as the marks do, and keeps a sum so that nothing is left out.
qint64 touch(const std::vector<Synthetic>& results)
{
    qint64 sum = 0;
    for (int i = 0; i < Results; ++i) {
        const Synthetic& r = results[std::size_t(i % Pool)];
        for (int item = 0; item < AnswerKey::ItemCount; ++item)
            sum += r.sheet.responseMs[item] + (r.sheet.answeredYes[item] ? 1 : 0);
        sum += r.lie;
    }
    return sum;
}

qint64 marks(const std::vector<Synthetic>& results)
{
    qint64 marked = 0;
    for (int i = 0; i < Results; ++i) {
        const Synthetic& r = results[std::size_t(i % Pool)];
        marked += ValidityMarks::of(r.sheet, r.lie).marks ? 1 : 0;
    }
    return marked;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Work> double nsPerResult(Work work, qint64& keep)
{
    QElapsedTimer timer;
    timer.start();
    keep += work();
    return double(timer.nsecsElapsed()) / Results;
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<Synthetic> results = pool();
    std::vector<double> touched;
    std::vector<double> marked;
    qint64 keep = 0;
    qint64 count = marks(results); // warms the caches, unmeasured
    for (int run = 0; run < runs; ++run) {
        touched.push_back(nsPerResult([&results] { return touch(results); }, keep));
        marked.push_back(nsPerResult([&results] { return marks(results); }, keep));
    }
    std::printf("touch_ns=%.1f marks_ns=%.1f marked=%lld%s\n", median(touched), median(marked),
                count, keep == 0 ? " " : "");
    return 0;
}
