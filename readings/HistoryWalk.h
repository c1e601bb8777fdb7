#pragma once

// The walk over a span of the history that the trend's lines and the statistics share: every
// item's run breaks at a lost link and at a pause in the answers, so both join the same readings.

#include "readings/Gaps.h"
#include "readings/ReadingHistory.h"

// For the answers from `fromMs` to `toMs` on the monotonic clock, in order: breakRuns() where
// every item's run breaks, and takeSample(answer, sample) for each reading of an answer.
template <typename BreakRuns, typename TakeSample>
void walkHistory(const ReadingHistory &history, qint64 fromMs, qint64 toMs, BreakRuns breakRuns,
                 TakeSample takeSample) {
    const auto end = history.answers().end();
    auto answer = history.firstAnswerFrom(fromMs);
    qint64 previousMs = answer == end ? 0 : answer->monotonicMs;
    for (; answer != end && answer->monotonicMs <= toMs; ++answer) {
        const bool pause = answer->monotonicMs - previousMs > GapAfterMsecs;
        previousMs = answer->monotonicMs;
        if (answer->linkLost || pause)
            breakRuns();
        if (answer->linkLost)
            continue;
        for (const ReadingHistory::Sample &sample : answer->samples)
            if (sample.item >= 0)
                takeSample(*answer, sample);
    }
}
