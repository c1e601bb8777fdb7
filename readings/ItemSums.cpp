/*
 * Sums one item's readings in time order; finish() then turns the sums into statistics. add()
 * keeps lowest, highest, latest, a plain sum and a trapezoid area over time. It joins a reading to
 * the one before only while the run is unbroken and the gap is at most ItemGapAfterMsecs, and
 * addOverload() and breakRun() cut the run.
 */
#include "readings/ItemSums.h"

#include "readings/Gaps.h"

bool ItemSums::add(qint64 monotonicMs, qint64 wallMs, double value) {
    const TimedReading reading{value, wallMs, false};
    if (statistics.numbers == 0)
        statistics.lowest = reading;
    else if (value < statistics.lowest.value)
        statistics.lowest = reading;
    // Once an overload has been counted, highest stays that overload and numbers no longer replace
    // it.
    if (statistics.overloads == 0 && (statistics.numbers == 0 || value > statistics.highest.value))
        statistics.highest = reading;
    statistics.latest = reading;
    ++statistics.numbers;
    sum += value;
    // Example: 2 at 1000 ms, then 4 at 2500 ms, adds (2 + 4) / 2 × 1500 = 4500 to the area and
    // 1500 ms to meanOverMs.
    const bool joinedToLast = joined && monotonicMs - lastMs <= ItemGapAfterMsecs;
    if (joinedToLast) {
        const double span = double(monotonicMs - lastMs);
        area += (lastValue + value) / 2 * span;
        statistics.meanOverMs += monotonicMs - lastMs;
    }
    joined = true;
    lastMs = monotonicMs;
    lastValue = value;
    return joinedToLast;
}

void ItemSums::addOverload(qint64 wallMs) {
    const TimedReading reading{0, wallMs, true};
    if (statistics.overloads == 0)
        statistics.highest = reading;
    statistics.latest = reading;
    ++statistics.overloads;
    breakRun();
}

ItemStatistics ItemSums::finish(const QString &unit) {
    if (statistics.meanOverMs > 0)
        statistics.mean = area / double(statistics.meanOverMs);
    else if (statistics.numbers > 0)
        statistics.mean = sum / double(statistics.numbers);
    constexpr double MsecsPerHour = 3600.0 * 1000.0;
    if (isPowerUnit(unit))
        statistics.energy = area / MsecsPerHour;
    return statistics;
}
