/*
 * Works out per-item statistics of the in-memory history over a span on the monotonic clock. The
 * walk hands every sample in the span to its item's ItemSums, and a NaN sample counts as an
 * overload. Every break the walk reports calls breakRun on all items at once. Each sum is then
 * finished with its item's unit, in the history's item order.
 */
#include "readings/SpanStatistics.h"

#include "readings/Gaps.h"
#include "readings/HistoryWalk.h"
#include "readings/ItemSums.h"

#include <algorithm>
#include <cmath>

bool isPowerUnit(const QString &baseUnit) {
    return baseUnit == QLatin1String("W") || baseUnit == QLatin1String("var") ||
           baseUnit == QLatin1String("VA");
}

std::vector<ItemStatistics> spanStatistics(const ReadingHistory &history, qint64 fromMs, qint64 toMs) {
    std::vector<ItemSums> sums(history.items().size());
    walkHistory(
        history, fromMs, toMs,
        [&sums] {
            for (ItemSums &item : sums)
                item.breakRun();
        },
        [&sums](const ReadingHistory::Answer &answer, const ReadingHistory::Sample &sample) {
            ItemSums &item = sums[size_t(sample.item)];
            if (std::isnan(sample.value))
                item.addOverload(answer.wallMs);
            else
                item.add(answer.monotonicMs, answer.wallMs, sample.value);
        });
    std::vector<ItemStatistics> statistics;
    statistics.reserve(sums.size());
    for (size_t item = 0; item < sums.size(); ++item)
        statistics.push_back(sums[item].finish(history.items()[item].unit));
    return statistics;
}
