#include "readings/SpanStatistics.h"

#include "readings/Gaps.h"
#include "readings/ItemSums.h"

#include <algorithm>
#include <cmath>

bool isPowerUnit(const QString &baseUnit) {
    return baseUnit == QLatin1String("W") || baseUnit == QLatin1String("var") ||
           baseUnit == QLatin1String("VA");
}

std::vector<ItemStatistics> spanStatistics(const ReadingHistory &history, qint64 fromMs, qint64 toMs) {
    std::vector<ItemSums> sums(history.items().size());
    const std::deque<ReadingHistory::Answer> &answers = history.answers();
    auto answer = std::lower_bound(
        answers.begin(), answers.end(), fromMs,
        [](const ReadingHistory::Answer &entry, qint64 msecs) { return entry.monotonicMs < msecs; });
    qint64 previousMs = answer == answers.end() ? 0 : answer->monotonicMs;
    for (; answer != answers.end() && answer->monotonicMs <= toMs; ++answer) {
        const bool pause = answer->monotonicMs - previousMs > GapAfterMsecs;
        previousMs = answer->monotonicMs;
        if (answer->linkLost || pause)
            for (ItemSums &item : sums)
                item.breakRun();
        if (answer->linkLost)
            continue;
        for (const ReadingHistory::Sample &sample : answer->samples) {
            if (sample.item < 0)
                continue;
            ItemSums &item = sums[size_t(sample.item)];
            if (std::isnan(sample.value))
                item.addOverload(answer->wallMs);
            else
                item.add(answer->monotonicMs, answer->wallMs, sample.value);
        }
    }
    std::vector<ItemStatistics> statistics;
    statistics.reserve(sums.size());
    for (size_t item = 0; item < sums.size(); ++item)
        statistics.push_back(sums[item].finish(history.items()[item].unit));
    return statistics;
}
